// What the shared controls ask of the page (the module decides when): fullscreen by
// the Fullscreen API, a recording of the pictures as WebM through MediaRecorder offered
// as a download, and the overlay line over the bottom of the picture. Loaded after
// page.js, it adds these to Module.page.
'use strict';

(function () {
  const stage = document.getElementById('stage');


  function fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // Recordings are of the PC's picture as the module hands it over (not of the page's
  // canvas, whose WebGL drawing a capture may not see), at 4:3: each picture drawn dot
  // for dot into a canvas of its own, and that scaled into the one recorded.
  const kRecordWidth = 960, kRecordHeight = 720;
  const to8 = Array.from({ length: 64 }, (_, v) => Math.floor((v * 255 + 31) / 63));
  let recorder = null, source = null, recorded = null;
  let drawn = 0;  // pictures drawn into the recording

  // The rows `first` to `end` of the picture (all of them when its size changed):
  // pixels of the PC's own 6-bit colours, `dots` dots wide each.
  function keep(shown) {
    const width = shown.width * shown.dots;
    let { first, end } = shown;
    if (source.canvas.width !== width || source.canvas.height !== shown.height) {
      source.canvas.width = width;
      source.canvas.height = shown.height;
      source.image = source.context.createImageData(width, shown.height);
      first = 0;
      end = shown.height;
    }
    if (first >= end) return;
    const heap = new Uint32Array(shown.heap, shown.offset, (shown.height - 1) * shown.pitch + shown.width);
    const out = new Uint32Array(source.image.data.buffer);
    for (let y = first; y < end; y++) {
      for (let x = 0; x < shown.width; x++) {
        const c = heap[y * shown.pitch + x];
        const rgba = (to8[(c >> 16) & 63] | (to8[(c >> 8) & 63] << 8) | (to8[c & 63] << 16) |
                      0xff000000) >>> 0;
        for (let d = 0; d < shown.dots; d++) out[y * width + x * shown.dots + d] = rgba;
      }
    }
    source.context.putImageData(source.image, 0, 0, 0, first, width, end - first);
    recorded.drawImage(source.canvas, 0, 0, kRecordWidth, kRecordHeight);
    drawn++;
  }
  const present = window.Module.page.present;
  window.Module.page.present = (shown, frame) => {
    if (recorder) keep(shown);
    present(shown, frame);
  };

  // 1: recording began; 0: the recording stopped and is offered as `name`; 2: it
  // stopped with no picture shown while it was on (paused, the tab hidden), so there is
  // no video to offer; -1: this browser has no way to record.
  function record(name) {
    if (recorder) {
      const empty = drawn === 0;
      if (empty) recorder.onstop = null;
      recorder.stop();
      recorder = null;
      return empty ? 2 : 0;
    }
    drawn = 0;
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].find(
      (t) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(t));
    const target = document.createElement('canvas');
    if (!type || !target.captureStream) return -1;
    target.width = kRecordWidth;
    target.height = kRecordHeight;
    const sourceCanvas = document.createElement('canvas');
    source = { canvas: sourceCanvas, context: sourceCanvas.getContext('2d'), image: null };
    recorded = target.getContext('2d', { alpha: false });
    recorded.imageSmoothingEnabled = true;
    let started;
    try {
      started = new MediaRecorder(target.captureStream(), { mimeType: type });
    } catch (e) {
      return -1;
    }
    const chunks = [];
    started.ondataavailable = (e) => {
      if (e.data.size > 0) chunks.push(e.data);
    };
    started.onstop = () => {
      if (chunks.length > 0) window.retrace.offer(new Blob(chunks, { type: 'video/webm' }), name);
    };
    started.start(1000);
    recorder = started;
    return 1;
  }

  // White text on a band of translucent black, over the bottom of the stage; no
  // picture, and so no recording, holds it.
  const band = document.createElement('pre');
  band.id = 'overlay';
  Object.assign(band.style, {
    position: 'absolute', left: '0', right: '0', bottom: '0', margin: '0', padding: '0.3em 0.6em',
    background: 'rgba(0, 0, 0, 0.7)', color: '#f0f0f0', font: '12px monospace',
    whiteSpace: 'pre-wrap', pointerEvents: 'none',
  });
  band.hidden = true;
  if (getComputedStyle(stage).position === 'static') stage.style.position = 'relative';
  stage.appendChild(band);
  function overlay(text) {
    band.textContent = text.replace(/\n$/, '');
    band.hidden = text === '';
    if (window.retrace) window.retrace.overlay = band.textContent;
  }

  Object.assign(window.Module.page, { fullscreen, record, overlay });
})();
