// The page around the module: its address made into the program's command line, the
// keys handed to it, its pictures drawn on the canvas (picture.js), the bar under the
// picture, taps and the buttons for touch screens.
//
// The module (retrace.js, loaded last) finds everything it calls in Module.page. The
// page's other parts (scripts loaded after this one, before the module) hook in
// through window.retrace:
//   retrace.on(name, fn)       'screen' (name, frame, entered), 'state' (paused, speed),
//                              'draw' (frame), 'ended' (status), 'swipe' ({dx, dy, ms});
//   retrace.press(code)        a key pressed and let go, as if typed on the picture;
//   retrace.addControl(el)     a control placed in the bar, before the screen's name;
//   Module.page                where C++ calls of their own are answered.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('screen');
  const messageBox = $('message');
  const bar = $('bar');
  const playButton = $('play');
  const chooser = $('from');
  const nowShowing = $('now');
  const helpButton = $('help-button');
  const keysHelp = $('keys-help');

  const listeners = {};
  const emit = (name, ...args) => {
    for (const fn of listeners[name] || []) fn(...args);
  };

  // What the page tells about itself, for whoever drives it (the browser tests, the
  // figures script) and for the page's other parts.
  const page = (window.retrace = {
    events: [],
    stats: { refreshes: 0, draws: 0, maxDrawsPerRefresh: 0, firstDrawMs: null, lastFrame: 0 },
    status: null,
    finished: null,
    downloads: [],
    errors: [],
    sent: [],  // the key codes handed to the module, in order
    screen: null,  // the screen on the picture now
    params,
    on(name, fn) {
      (listeners[name] ||= []).push(fn);
    },
    press(code) {
      send({ code, flags: 1 }, { code, flags: 0 });
    },
    addControl(element) {
      bar.insertBefore(element, nowShowing);
    },
    pictureSize: () => ({ width: picture.source.width, height: picture.source.height, dots: picture.source.dots }),
    drawer: () => picture.kind,
    // Whether the picture is drawn in a worker (off the page's own thread).
    drawnInWorker: () => picture.inWorker === true,
    // The canvas's pixels, RGB in base64 (a promise: the drawing may be in a worker).
    async readCanvas() {
      const rgba = await picture.read();
      const rgb = new Uint8Array((rgba.length / 4) * 3);
      for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) rgb.set(rgba.subarray(i, i + 3), o);
      let text = '';
      for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
      return { width: picture.width, height: picture.height, rgb: btoa(text) };
    },
    readFile: (path) => Array.from(Module.FS.readFile(path, { encoding: 'utf8' }).split('\n')),
  });

  // The address's parameters are the command line's options, checked by the program's
  // own parser; the page adds only what a page needs, and refuses control characters
  // (a NUL would end the option's text early in the program).
  const valued = { at: '--at', from: '--from', screen: '--screen', clock: '--clock', keys: '--keys',
                   frames: '--frames', tail: null, 'checksum-frames': null };
  const flags = { nearest: '--nearest', 'hide-border': '--hide-border', unpaced: null, trace: null,
                  canvas2d: null };
  const hint = 'This page takes:\n' +
    '  ?at=MOMENT             start at that moment, exactly (SCREEN+N, a frame N, M:SS.S)\n' +
    '  ?from=SCREEN            start at that screen (the chooser under the picture)\n' +
    '  ?screen=SCREEN          play that screen alone\n' +
    '  ?clock=HH:MM:SS.hh      the time the demo reads at its start\n' +
    '  ?keys=SCRIPT            keys typed at given frames (frame:key, comma-separated)\n' +
    '  ?frames=N               stop after N frames\n' +
    '  ?tail=TEXT              the command tail (-copper: the hidden part)\n' +
    '  ?checksum-frames=LIST   checksums of those frames, kept in the page\n' +
    '  ?nearest                plain blocks instead of sharp scaling\n' +
    '  ?hide-border            the picture without its border\n' +
    '  ?unpaced                as fast as the machine goes\n' +
    '  ?trace                  the trace of the screens, kept in the page\n' +
    '  ?canvas2d               draw without WebGL';
  const controlCharacter = (text) => {
    const m = /[\u0000-\u001f\u007f]/.exec(text);
    return m ? `U+${m[0].charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}` : null;
  };
  function commandLine() {
    const args = ['--data', '/data'];
    const problems = [];
    let tail = null;
    for (const [name, value] of params) {
      const bad = controlCharacter(name) || controlCharacter(value);
      if (bad) {
        problems.push(`'${name.replace(/[\u0000-\u001f\u007f]/g, '?')}' holds a control character (${bad})`);
      } else if (name in valued) {
        if (name === 'tail') tail = value;
        else if (name === 'checksum-frames')
          args.push('--checksums', '/out/checksums', '--checksum-frames', value);
        // A '+' typed into an address arrives as a blank: neither a moment nor a key
        // script holds one otherwise.
        else if (name === 'at' || name === 'keys') args.push(valued[name], value.replace(/ /g, '+'));
        else args.push(valued[name], value);
      } else if (name in flags) {
        if (value !== '') problems.push(`'${name}' takes no value (it was given '${value}')`);
        else if (name === 'trace') args.push('--trace', '/out/trace');
        else if (flags[name]) args.push(flags[name]);
      } else {
        problems.push(`unknown parameter '${name}'`);
      }
    }
    if (tail !== null) args.push('--', tail);
    return { args, problems };
  }

  function showMessage(text) {
    messageBox.textContent = text;
    messageBox.hidden = false;
    canvas.hidden = true;
    for (const b of bar.querySelectorAll('button.needs-run')) b.disabled = true;
    messageBox.focus();
  }

  // The picture fills the largest 4:3 rectangle of the stage, counted in the display's
  // own pixels so that the sharp scaling lands on them.
  const nearest = params.has('nearest');
  const picture = window.RetracePicture(canvas, { nearest, use2d: params.has('canvas2d') });
  // The first picture on the canvas: drawn there, wherever the drawing is done.
  picture.whenFirstDrawn.then((ms) => {
    page.stats.firstDrawMs = ms;
  });
  function layout() {
    const area = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const areaWidth = Math.floor(area.width * ratio), areaHeight = Math.floor(area.height * ratio);
    let width = areaWidth, height = areaHeight;
    if (areaWidth * 3 >= areaHeight * 4) width = Math.max(1, Math.floor((areaHeight * 4) / 3));
    else height = Math.max(1, Math.floor((areaWidth * 3) / 4));
    picture.resize(width, height);
    Object.assign(canvas.style, {
      width: `${width / ratio}px`, height: `${height / ratio}px`,
      left: `${Math.floor((areaWidth - width) / 2) / ratio}px`,
      top: `${Math.floor((areaHeight - height) / 2) / ratio}px`,
    });
    fitHelp();
  }
  new ResizeObserver(layout).observe(stage);
  window.matchMedia?.(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener?.('change', layout);

  let drawsThisRefresh = 0;
  let waiting = null;  // a picture that came after this refresh's draw
  function draw(shown, frame) {
    picture.draw(shown);
    const s = page.stats;
    s.draws++;
    s.lastFrame = frame;
    s.lastDrawMs = performance.now();
    s.maxDrawsPerRefresh = Math.max(s.maxDrawsPerRefresh, ++drawsThisRefresh);
    emit('draw', frame);
  }

  // The display's refreshes: the module waits for the next one, and at most one new
  // picture is drawn in each. Told by the worker that draws, when there is one that
  // can (the page's own thread then has no animation frames to run), or else by the
  // page's animation frames.
  let refreshWaiters = [];
  function refresh(time) {
    page.stats.refreshes++;
    drawsThisRefresh = 0;
    if (waiting) {
      draw(waiting.shown, waiting.frame);
      waiting = null;
    }
    const waiters = refreshWaiters;
    refreshWaiters = [];
    for (const resolve of waiters) resolve(time);
  }
  let refreshedByWorker = false;
  function animationFrame(time) {
    if (refreshedByWorker) return;
    refresh(time);
    if (page.status === null) requestAnimationFrame(animationFrame);
  }
  requestAnimationFrame(animationFrame);
  picture.refreshes?.((time) => {
    refreshedByWorker = true;
    if (page.status === null) refresh(time);
    else picture.refreshes(null);
  });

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
    c.toBlob((blob) => page.offer(blob, name), 'image/png');
  }

  // A file offered as a download (a screenshot, a recording), named in page.downloads.
  page.offer = (blob, name) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    page.downloads.push(name);
  };

  // Keys: while the picture has the focus (it has it from the start), every key goes
  // to the module, which maps KeyboardEvent.code to the PC's keys; the page only keeps
  // them in order until the next frame boundary. Tab leaves the picture for the bar,
  // where keys act on the controls as anywhere on a page.
  const keys = [];
  function send(...events) {
    for (const e of events) {
      keys.push(e);
      page.sent.push(e.code);
    }
  }
  function modifiers(e) {
    return (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0) |
           (e.getModifierState('CapsLock') ? 16 : 0) | (e.getModifierState('NumLock') ? 32 : 0);
  }
  const toggleFullscreen = () => Module.page.fullscreen();  // controls.js
  const browserKeys = new Set(['F5', 'Tab']);  // reloading and moving the focus stay the browser's
  function keyEvent(e, down) {
    if (e.metaKey || browserKeys.has(e.code)) return;
    if (e.ctrlKey && (e.code === 'KeyW' || e.code === 'KeyT')) return;
    e.preventDefault();
    send({ code: e.code, flags: (down ? 1 : 0) | modifiers(e) | (e.repeat ? 64 : 0) });
  }
  canvas.addEventListener('keydown', (e) => keyEvent(e, true));
  canvas.addEventListener('keyup', (e) => keyEvent(e, false));
  // Keys held when the picture loses the keyboard are let go, or they would stick.
  const letGo = () => send({ code: '', flags: 128 });
  canvas.addEventListener('blur', letGo);
  window.addEventListener('blur', letGo);
  stage.addEventListener('dblclick', toggleFullscreen);
  // The focus once the page's other parts have placed their elements (moving the
  // picture in the document takes its focus away).
  // The drawer too: by then the module's script has asked for the module.
  document.addEventListener('DOMContentLoaded', () => {
    canvas.focus({ preventScroll: true });
    picture.start();
  });

  // Taps and swipes on the picture. A tap types a space where the demo waits for a
  // key (the any-key screen, the hidden part); a swipe across moves in time: to
  // whoever listens to 'swipe', or else a screen on (to the left) or back.
  const waitsForKeys = new Set();
  let touchStart = null;
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse') return;
    document.body.classList.add('touch');
    touchStart = { x: e.clientX, y: e.clientY, t: performance.now(), id: e.pointerId };
  });
  canvas.addEventListener('pointerup', (e) => {
    if (!touchStart || e.pointerId !== touchStart.id) return;
    const dx = e.clientX - touchStart.x, dy = e.clientY - touchStart.y;
    const ms = performance.now() - touchStart.t;
    touchStart = null;
    canvas.focus({ preventScroll: true });
    if (Math.hypot(dx, dy) < 12 && ms < 600) {
      if (waitsForKeys.has(page.screen)) page.press('Space');
    } else if (Math.abs(dx) > 40 && Math.abs(dx) > 2 * Math.abs(dy)) {
      if (listeners.swipe?.length) emit('swipe', { dx, dy, ms });
      else if (dx < 0) page.press('PageDown');
      else previousScreen();
    }
  });
  canvas.addEventListener('pointercancel', () => {
    touchStart = null;
  });
  if (window.matchMedia?.('(pointer: coarse)').matches) document.body.classList.add('touch');

  // The bar: buttons act as the window's keys do.
  const screenOrder = [];
  const titles = {};
  const startAt = (name) => {
    if (name) params.set('from', name);
    else params.delete('from');
    location.search = params.toString();
  };
  playButton.addEventListener('click', () => page.press('Pause'));
  // A button clicked with the mouse or a finger hands the keys back to the picture; one
  // pressed from the keyboard keeps the focus where the visitor put it.
  bar.addEventListener('click', (e) => {
    if (e.detail > 0 && e.target.closest('button')) canvas.focus({ preventScroll: true });
  });
  $('restart').addEventListener('click', () => location.reload());
  $('skip').addEventListener('click', () => page.press('Escape'));
  $('next').addEventListener('click', () => page.press('PageDown'));
  // The screen before this one, from its start; the first screen again from its start.
  function previousScreen() {
    const i = screenOrder.indexOf(page.screen);
    if (i > 0) startAt(screenOrder[i - 1]);
    else page.press('PageUp');
  }
  $('previous').addEventListener('click', previousScreen);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  chooser.addEventListener('change', () => startAt(chooser.value));

  // The key help: in the bar where it fits, behind the "?" button where it does not.
  function fitHelp() {
    if (keysHelp.classList.contains('open')) return;
    keysHelp.classList.remove('folded');
    const fits = keysHelp.clientWidth > 0 && keysHelp.scrollWidth <= keysHelp.clientWidth + 1;
    keysHelp.classList.toggle('folded', !fits);
    helpButton.hidden = fits;
  }
  function showHelp(open) {
    keysHelp.classList.toggle('open', open);
    helpButton.setAttribute('aria-expanded', String(open));
    if (!open) fitHelp();
  }
  helpButton.addEventListener('click', () => showHelp(!keysHelp.classList.contains('open')));
  document.addEventListener('keydown', (e) => {
    if (e.code === 'Escape' && keysHelp.classList.contains('open') && e.target !== canvas) {
      showHelp(false);
      helpButton.focus();
    }
  });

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
      nextRefresh: () => new Promise((resolve) => {
        picture.refreshTaken?.();
        refreshWaiters.push(resolve);
      }),
      yieldNow: () => new Promise((resolve) => {
        picture.refreshTaken?.();
        yielders.push(resolve);
        channel.port2.postMessage(0);
      }),
      // A picture in the module's memory: `height` rows of `width` pixels from
      // `offset`, `pitch` pixels apart; rows `first` to `end` changed since the last
      // one. One that comes after this refresh's draw waits for the next, copied whole.
      present(shown, frame) {
        if (drawsThisRefresh === 0) {
          draw(shown, frame);
          return;
        }
        const copy = new Uint32Array(shown.width * shown.height);
        const heap = new Uint32Array(shown.heap, shown.offset, (shown.height - 1) * shown.pitch + shown.width);
        for (let y = 0; y < shown.height; y++) {
          copy.set(heap.subarray(y * shown.pitch, y * shown.pitch + shown.width), y * shown.width);
        }
        waiting = { shown: { ...shown, heap: copy.buffer, offset: 0, pitch: shown.width, first: 0, end: shown.height },
                    frame };
      },
      download: savePng,
      screen(name, frame, entered) {
        page.events.push({ event: entered ? 'enter' : 'leave', screen: name, frame });
        if (entered) {
          page.screen = name;
          nowShowing.textContent = titles[name] || name;
          bar.dataset.screen = name;
        }
        emit('screen', name, frame, entered);
      },
      state(paused, speed) {
        playButton.textContent = paused ? 'Play' : 'Pause';
        playButton.setAttribute('aria-pressed', String(paused));
        bar.classList.toggle('paused', paused);
        page.paused = paused;
        page.speed = speed;
        emit('state', paused, speed);
      },
      finished(frames, virtualNs) {
        page.finished = { frames, virtualNs, wallMs: performance.now() };
      },
      ended(status) {
        // The last picture is on the canvas before the page says the run ended.
        if (waiting) {
          draw(waiting.shown, waiting.frame);
          waiting = null;
        }
        page.status = status;
        picture.refreshes?.(null);
        for (const b of bar.querySelectorAll('button.needs-run')) b.disabled = true;
        if (status === 0) {
          nowShowing.textContent = 'The end';
        } else {
          page.errors = stderr.slice();
          nowShowing.textContent = `Stopped (status ${status})`;
          showMessage(`The demo ended with status ${status}:\n\n` +
                      stderr.map((l) => l.replace(/^retrace: /, '')).join('\n') + `\n\n${hint}`);
        }
        emit('ended', status);
      },
      // A screen a line: its name in the code, its title for viewers, whether it waits
      // for keys, what it shows.
      screens(list) {
        for (const line of list.split('\n')) {
          if (!line) continue;
          const [name, title, waits, description] = line.split('\t');
          titles[name] = title;
          if (waits === '1') waitsForKeys.add(name);
          if (name === 'runHiddenPart') continue;  // not one to start at
          screenOrder.push(name);
          const option = document.createElement('option');
          option.value = name;
          option.textContent = title;
          option.title = description;
          if (params.get('from') === name) option.selected = true;
          chooser.appendChild(option);
        }
      },
    },
  };

  if (problems.length > 0) {
    page.status = 2;
    page.errors = problems;
    nowShowing.textContent = 'Not started';
    showMessage(`This address cannot be played:\n\n${problems.join('\n')}\n\n${hint}`);
  }

  // Installed or opened again offline: the served page keeps its files (not for a
  // browser driven by a program, whose tests ask for it when they mean to).
  if ('serviceWorker' in navigator && location.protocol.startsWith('http') && !navigator.webdriver) {
    window.addEventListener('load', () => {
      setTimeout(() => navigator.serviceWorker.register('sw.js').catch(() => {}), 3000);
    });
  }
})();
