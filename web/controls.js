// What the shared controls ask of the page (the module decides when): fullscreen by
// the Fullscreen API, a recording of the canvas as WebM through MediaRecorder offered
// as a download, and the overlay line over the bottom of the picture. Loaded after
// page.js, it adds these to Module.page.
'use strict';

(function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');

  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    if (window.retrace) window.retrace.downloads.push(name);
  }

  function fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // 1: recording began; 0: the recording stopped and is offered as `name`; -1: this
  // browser has no way to record the canvas.
  let recorder = null;
  function record(name) {
    if (recorder) {
      recorder.stop();
      recorder = null;
      return 0;
    }
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].find(
      (t) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(t));
    if (!type || !canvas.captureStream) return -1;
    let started;
    try {
      started = new MediaRecorder(canvas.captureStream(), { mimeType: type });
    } catch (e) {
      return -1;
    }
    const chunks = [];
    started.ondataavailable = (e) => {
      if (e.data.size > 0) chunks.push(e.data);
    };
    started.onstop = () => offer(new Blob(chunks, { type: 'video/webm' }), name);
    started.start(1000);
    recorder = started;
    return 1;
  }

  // White text on a band of translucent black, over the bottom of the stage; the
  // canvas, and so a recording, never holds it.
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
