// Seeking in the page: a bar along the bottom of the picture with a mark and a name
// at every screen's start (a click goes there), and a button that copies a link to
// the moment on the picture: ?at=FRAME&clock=... (and the keys that led there), which
// reopens the page at that exact picture. The keys of the window seek here too (the
// module's controls): Left and Right 5 s, with Shift 30 s, Home to the start.
//
// A link whose moment the demo does not reach, or cannot read, says so and plays the
// demo from its start. Loaded after page.js, before the module.
'use strict';

(function () {
  const page = window.retrace;
  const params = page.params;
  const bar = document.getElementById('bar');
  const notKept = 'retrace-bad-at';

  // A link's moment that could not be shown: the message from the page before, here.
  const said = sessionStorage.getItem(notKept);
  if (said) {
    sessionStorage.removeItem(notKept);
    page.seekNotice = said;
  }

  const seek = document.createElement('div');
  seek.id = 'seek';
  seek.setAttribute('role', 'slider');
  seek.setAttribute('aria-label', 'Where the demo is (a click goes there)');
  seek.setAttribute('aria-valuemin', '0');
  seek.setAttribute('aria-valuemax', '0');
  seek.setAttribute('aria-valuenow', '0');
  // Out of the Tab order: the picture's own keys seek (Left, Right, Home), and Tab goes
  // from the picture to the bar's controls.
  seek.tabIndex = -1;
  // Over the bottom of the picture, as the window's timeline: shown while the pointer
  // is near it or the bar has the focus, and for 2 s after a seek; the picture keeps
  // its size. The canvas never holds it.
  Object.assign(seek.style, {
    position: 'absolute', left: '0', right: '0', bottom: '0', height: '2.6em', padding: '0 0.6em',
    cursor: 'pointer', font: '11px sans-serif', color: '#ddd', userSelect: 'none', zIndex: '2',
    background: 'rgba(0, 0, 0, 0.75)', boxSizing: 'border-box', opacity: '0', transition: 'opacity 0.2s',
  });
  const track = document.createElement('div');
  Object.assign(track.style, { position: 'absolute', left: '0.6em', right: '0.6em', bottom: '0.5em', height: '4px',
                               background: '#555' });
  const played = document.createElement('div');
  Object.assign(played.style, { position: 'absolute', left: '0', bottom: '0', height: '4px', width: '0',
                                background: '#bbb' });
  track.appendChild(played);
  const head = document.createElement('div');
  Object.assign(head.style, { position: 'absolute', bottom: '-4px', width: '4px', height: '12px',
                              marginLeft: '-2px', background: '#ffd040' });
  const marks = document.createElement('div');
  Object.assign(marks.style, { position: 'absolute', left: '0', right: '0', bottom: '0', top: '-2em' });
  track.append(marks, head);
  seek.append(track);

  const notice = document.createElement('div');
  notice.id = 'seek-notice';
  notice.setAttribute('role', 'status');
  Object.assign(notice.style, { position: 'absolute', left: '0', right: '0', top: '0', padding: '0.3em 0.6em',
                                font: '12px sans-serif', color: '#ffd040', background: 'rgba(0, 0, 0, 0.75)',
                                zIndex: '2' });
  const say = (text) => {
    notice.textContent = text;
    notice.hidden = !text;
  };
  say(page.seekNotice || '');

  const copy = document.createElement('button');
  copy.type = 'button';
  copy.id = 'copy-link';
  copy.className = 'needs-run';
  copy.textContent = 'Copy a link to this moment';
  copy.title = 'A link that opens the page at the picture shown now';

  const stage = document.getElementById('stage');
  if (getComputedStyle(stage).position === 'static') stage.style.position = 'relative';
  stage.append(seek, notice);
  page.addControl(copy);

  let shownUntil = 0, pointerNear = false;
  const showSeek = () => {
    // Above the controls' overlay while it shows.
    const band = document.getElementById('overlay');
    seek.style.bottom = band && !band.hidden ? `${band.offsetHeight}px` : '0';
    const on = pointerNear || document.activeElement === seek || performance.now() < shownUntil;
    seek.style.opacity = on ? '1' : '0';
    page.seekBarShown = on;
    placeHead();
  };
  const shownAfterSeek = () => {
    shownUntil = performance.now() + 2000;
    showSeek();
    setTimeout(showSeek, 2050);
  };
  stage.addEventListener('pointermove', (e) => {
    const r = stage.getBoundingClientRect();
    pointerNear = e.clientY > r.bottom - r.height / 5;
    showSeek();
  });
  stage.addEventListener('pointerleave', () => {
    pointerNear = false;
    showSeek();
  });
  seek.addEventListener('focus', showSeek);
  seek.addEventListener('blur', showSeek);

  let timeline = { frames: 0, marks: [] };
  let frame = 0;
  let clock = params.get('clock') || '';
  // Those who wait for the keys of a link to the picture drawn: the module works them
  // out when asked, at its next frame boundary.
  let linkWaiters = [];

  const at = (f) => (timeline.frames > 0 ? Math.min(1, f / timeline.frames) : 0);
  // The head moves only while the bar shows (and when it comes to show): a style
  // changed on every frame would cost the page a restyle, a layout and a paint each
  // time, for a bar nobody sees.
  let placed = null;
  function placeHead() {
    if (seek.style.opacity !== '1' && placed !== null) return;
    const key = `${frame}/${timeline.frames}`;
    if (key === placed) return;
    placed = key;
    const x = `${at(frame) * 100}%`;
    head.style.left = x;
    played.style.width = x;
    seek.setAttribute('aria-valuenow', String(frame));
    seek.setAttribute('aria-valuemax', String(timeline.frames));
    seek.setAttribute('aria-valuetext', `frame ${frame} of about ${timeline.frames}`);
  }
  function placeMarks() {
    marks.textContent = '';
    timeline.marks.forEach((m, i) => {
      const next = timeline.marks[i + 1];
      const mark = document.createElement('div');
      mark.className = 'seek-mark';
      mark.dataset.screen = m.screen;
      mark.textContent = m.title;
      mark.title = m.title;
      Object.assign(mark.style, {
        position: 'absolute', left: `${at(m.frame) * 100}%`, bottom: '0.5em', paddingLeft: '3px',
        borderLeft: '1px solid #eee', height: '2em', lineHeight: '1.2em', overflow: 'hidden',
        whiteSpace: 'nowrap', textOverflow: 'clip', opacity: m.known ? '1' : '0.6',
        width: next ? `calc(${(at(next.frame) - at(m.frame)) * 100}% - 4px)` : 'auto',
      });
      marks.appendChild(mark);
    });
  }

  // The module's news, and what the page asks of it.
  Object.assign(window.Module.page, {
    seeks: [],
    timeline(json) {
      timeline = JSON.parse(json);
      page.timeline = timeline;
      placeMarks();
      placeHead();
    },
    playedAhead() {
      page.playedAhead = true;
    },
    linkAsked: null,
    link(runClock, keys) {
      clock = runClock;
      const waiters = linkWaiters;
      linkWaiters = [];
      for (const resolve of waiters) resolve(keys);
    },
  });
  page.seekTo = (moment) => {
    window.Module.page.seeks.push(String(moment));
    shownAfterSeek();
  };
  page.on('draw', (f) => {
    // Far from the frame before: a seek came there (a key of the module's controls too).
    const far = frame !== 0 && (f < frame || f > frame + 10);
    frame = f;
    if (far) shownAfterSeek();
    else if (seek.style.opacity === '1') showSeek();
  });

  seek.addEventListener('click', (e) => {
    const r = track.getBoundingClientRect();
    const f = Math.round(((e.clientX - r.left) / r.width) * timeline.frames);
    page.seekTo(Math.max(1, Math.min(f, timeline.frames - 1)));
    document.getElementById('screen').focus({ preventScroll: true });
  });
  // On the bar itself: the arrows 5 s (Shift 30 s) through the module's controls, Home.
  seek.addEventListener('keydown', (e) => {
    if (!['ArrowLeft', 'ArrowRight', 'Home'].includes(e.code)) return;
    e.preventDefault();
    const flags = e.shiftKey ? 2 : 0;
    window.Module.page.keys.push({ code: e.code, flags: 1 | flags }, { code: e.code, flags });
  });

  // The link: the frame on the picture, the clock the run started with, and the keys
  // that led there (the address's and those typed since, as far as they are on the way
  // the run took to the picture) in one script. A promise: the module answers at its
  // next frame boundary.
  page.linkToThisMoment = () => new Promise((resolve) => {
    const at = frame;
    linkWaiters.push((typed) => {
      const link = new URLSearchParams();
      for (const [name, value] of params) {
        if (!['at', 'from', 'screen', 'clock', 'keys', 'frames', 'checksum-frames', 'trace'].includes(name))
          link.append(name, value);
      }
      link.set('at', String(at));
      if (clock) link.set('clock', clock);
      if (typed) link.set('keys', typed);
      resolve(`${location.origin}${location.pathname}?${link.toString()}`);
    });
    window.Module.page.linkAsked = at;
  });
  // page.link: the last link copied, null while it is being worked out.
  copy.addEventListener('click', async () => {
    page.link = null;
    const link = await page.linkToThisMoment();
    page.link = link;
    say(`Link: ${link}`);
    navigator.clipboard?.writeText(link).then(() => say('A link to this moment is copied.'), () => {});
    setTimeout(() => say(''), 6000);
  });

  // A moment the run did not reach or could not read: said, and the demo from its start.
  page.on('ended', (status) => {
    if (status !== 2 || !params.has('at')) return;
    if (!page.errors.some((line) => line.includes('--at'))) return;
    sessionStorage.setItem(notKept, `This link's moment cannot be shown (${
      page.errors.map((l) => l.replace(/^retrace: /, '')).join(' ')}): the demo plays from its start.`);
    params.delete('at');
    location.search = params.toString();
  });
})();
