// The page around the module: its address made into the program's command line, the
// keys handed to it, its pictures drawn on the canvas, and the bar under the picture.
// The module (retrace.js, loaded after this) finds everything it calls in Module.page.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const messageBox = document.getElementById('message');
  const playButton = document.getElementById('play');
  const restartButton = document.getElementById('restart');
  const chooser = document.getElementById('from');
  const nowShowing = document.getElementById('now');

  // What the page tells about itself, for whoever drives it (the browser tests, the
  // figures script): screens entered and left, draws, the end.
  const page = (window.retrace = {
    events: [],
    stats: { refreshes: 0, draws: 0, maxDrawsPerRefresh: 0, firstDrawMs: null, lastFrame: 0 },
    status: null,
    finished: null,
    downloads: [],
    errors: [],
    pictureSize: () => ({ width: source.width, height: source.height }),
    readFile: (path) => Array.from(Module.FS.readFile(path, { encoding: 'utf8' }).split('\n')),
  });

  // The address's parameters are the command line's options, checked by the program's
  // own parser; the page adds only what a page needs.
  const valued = { from: '--from', screen: '--screen', clock: '--clock', keys: '--keys',
                   frames: '--frames', tail: null, 'checksum-frames': null };
  const flags = { nearest: '--nearest', 'hide-border': '--hide-border', unpaced: null, trace: null };
  function commandLine() {
    const args = ['--data', '/data'];
    const problems = [];
    let tail = null;
    for (const [name, value] of params) {
      if (name in valued) {
        if (name === 'tail') tail = value;
        else if (name === 'checksum-frames')
          args.push('--checksums', '/out/checksums', '--checksum-frames', value);
        else args.push(valued[name], value);
      } else if (name in flags) {
        if (value !== '') problems.push(`'${name}' takes no value (it was given '${value}')`);
        else if (name === 'trace') args.push('--trace', '/out/trace');
        else if (flags[name]) args.push(flags[name]);
      } else {
        problems.push(`unknown parameter '${name}'; this page takes ` +
                      Object.keys(valued).concat(Object.keys(flags)).join(', '));
      }
    }
    if (tail !== null) args.push('--', tail);
    return { args, problems };
  }

  function showMessage(text) {
    messageBox.textContent = text;
    messageBox.hidden = false;
    canvas.hidden = true;
  }

  // Pictures: drawn at their size into a canvas of their own, blown up from there by
  // whole numbers (nearest) into the page's canvas, which the browser then scales
  // smoothly to the 4:3 rectangle: sharp pixels at any size. ?nearest: plain blocks.
  const nearest = params.has('nearest');
  if (nearest) canvas.classList.add('nearest');
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d', { alpha: false });
  let hasPicture = false;

  function layout() {
    if (!hasPicture) return;
    const area = stage.getBoundingClientRect();
    const cssWidth = Math.max(1, Math.floor(Math.min(area.width, (area.height * 4) / 3)));
    const cssHeight = Math.max(1, Math.floor((cssWidth * 3) / 4));
    const ratio = window.devicePixelRatio || 1;
    const kx = nearest ? 1 : Math.max(1, Math.floor((cssWidth * ratio) / source.width));
    const ky = nearest ? 1 : Math.max(1, Math.floor((cssHeight * ratio) / source.height));
    if (canvas.width !== source.width * kx || canvas.height !== source.height * ky) {
      canvas.width = source.width * kx;
      canvas.height = source.height * ky;
    }
    Object.assign(canvas.style, {
      width: `${cssWidth}px`, height: `${cssHeight}px`,
      left: `${Math.floor((area.width - cssWidth) / 2)}px`,
      top: `${Math.floor((area.height - cssHeight) / 2)}px`,
    });
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  let drawsThisRefresh = 0;
  let waiting = null;  // a picture that came after this refresh's draw
  function draw(rgba, width, height, frame) {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    sourceContext.putImageData(
      new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
    hasPicture = true;
    layout();
    const s = page.stats;
    s.draws++;
    s.lastFrame = frame;
    s.lastDrawMs = performance.now();
    if (s.firstDrawMs === null) s.firstDrawMs = s.lastDrawMs;
    s.maxDrawsPerRefresh = Math.max(s.maxDrawsPerRefresh, ++drawsThisRefresh);
  }

  // The display's refreshes: the module waits for the next one, and at most one new
  // picture is drawn in each.
  let refreshWaiters = [];
  function refresh(time) {
    page.stats.refreshes++;
    drawsThisRefresh = 0;
    if (waiting) {
      draw(waiting.rgba, waiting.width, waiting.height, waiting.frame);
      waiting = null;
    }
    const waiters = refreshWaiters;
    refreshWaiters = [];
    for (const resolve of waiters) resolve(time);
    requestAnimationFrame(refresh);
  }
  requestAnimationFrame(refresh);

  // Unpaced, the module only lets the page breathe: a message to itself is the
  // shortest way round the event loop.
  const channel = new MessageChannel();
  let yielders = [];
  channel.port1.onmessage = () => {
    const waiters = yielders;
    yielders = [];
    for (const resolve of waiters) resolve();
  };

  function savePng(rgba, width, height, name) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    c.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      page.downloads.push(name);
    }, 'image/png');
  }

  // Keys: the module maps KeyboardEvent.code to the PC's keys; the page only keeps
  // them in order until the next frame boundary.
  const keys = [];
  const browserKeys = new Set(['F5']);  // reloading stays the browser's
  function modifiers(e) {
    return (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0) |
           (e.getModifierState('CapsLock') ? 16 : 0) | (e.getModifierState('NumLock') ? 32 : 0);
  }
  function keyEvent(e, down) {
    if (e.target === chooser || e.metaKey || browserKeys.has(e.code)) return;
    if (e.ctrlKey && (e.code === 'KeyW' || e.code === 'KeyT')) return;
    e.preventDefault();
    keys.push({ code: e.code, flags: (down ? 1 : 0) | modifiers(e) | (e.repeat ? 64 : 0) });
  }
  window.addEventListener('keydown', (e) => keyEvent(e, true));
  window.addEventListener('keyup', (e) => keyEvent(e, false));
  window.addEventListener('blur', () => keys.push({ code: '', flags: 128 }));
  stage.addEventListener('dblclick', () => Module.page.fullscreen());

  playButton.addEventListener('click', () => {
    keys.push({ code: 'Pause', flags: 1 }, { code: 'Pause', flags: 0 });
    playButton.blur();
  });
  restartButton.addEventListener('click', () => location.reload());
  chooser.addEventListener('change', () => {
    if (chooser.value) params.set('from', chooser.value);
    else params.delete('from');
    location.search = params.toString();
  });

  const descriptions = {};
  const stderr = [];
  const { args, problems } = commandLine();

  window.Module = {
    arguments: args,
    noInitialRun: problems.length > 0,
    preRun: [() => Module.FS.mkdir('/out')],
    print: (line) => console.log(line),
    printErr: (line) => {
      stderr.push(line);
      console.warn(line);
    },
    page: {
      unpaced: params.has('unpaced'),
      keys,
      nextRefresh: () => new Promise((resolve) => refreshWaiters.push(resolve)),
      yieldNow: () => new Promise((resolve) => {
        yielders.push(resolve);
        channel.port2.postMessage(0);
      }),
      present(rgba, width, height, frame) {
        if (drawsThisRefresh > 0) waiting = { rgba: rgba.slice(), width, height, frame };
        else draw(rgba, width, height, frame);
      },
      download: savePng,
      screen(name, frame, entered) {
        page.events.push({ event: entered ? 'enter' : 'leave', screen: name, frame });
        if (entered) nowShowing.textContent = `${name}: ${descriptions[name] || ''}`;
      },
      state(paused, speed) {
        playButton.textContent = paused ? 'Play' : 'Pause';
        nowShowing.classList.toggle('paused', paused);
        page.paused = paused;
        page.speed = speed;
      },
      finished(frames, virtualNs) {
        page.finished = { frames, virtualNs, wallMs: performance.now() };
      },
      ended(status) {
        page.status = status;
        playButton.disabled = true;
        if (status === 0) {
          nowShowing.textContent = 'the end';
        } else {
          page.errors = stderr.slice();
          showMessage(`The demo ended with status ${status}:\n\n` +
                      stderr.map((l) => l.replace(/^retrace: /, '')).join('\n') +
                      '\n\nThe address takes the options of the command line: ?from=SCREEN, ' +
                      '?clock=HH:MM:SS.hh, ?keys=SCRIPT, ?tail=TEXT.');
        }
      },
      screens(list) {
        for (const line of list.split('\n')) {
          if (!line) continue;
          const [name, description] = line.split('\t');
          descriptions[name] = description;
          const option = document.createElement('option');
          option.value = name;
          option.textContent = name;
          if (params.get('from') === name) option.selected = true;
          chooser.appendChild(option);
        }
      },
    },
  };

  if (problems.length > 0) {
    page.status = 2;
    page.errors = problems;
    playButton.disabled = true;
    showMessage(`This address cannot be played:\n\n${problems.join('\n')}`);
  }
})();
