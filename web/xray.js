'use strict';
// The x-ray view in the page: the panel the module draws of each frame (F3 turns it on
// and off, as in the window), beside the picture on a wide screen and below it on a
// narrow one. The module hands it over through Module.page.xray; the picture's stage
// gives up the room the panel takes, and page.js fits the picture into what is left.
(() => {
  const stage = document.getElementById('stage');
  const row = document.createElement('div');
  row.id = 'xray-row';
  // Moving the stage takes the keyboard from the picture: it goes back where it was.
  const focused = document.activeElement;
  stage.replaceWith(row);
  row.append(stage);
  if (focused && focused !== document.body) focused.focus({ preventScroll: true });
  const panel = document.createElement('canvas');
  panel.id = 'xray';
  panel.hidden = true;
  panel.setAttribute('role', 'img');
  panel.setAttribute('aria-label', 'The x-ray view: how the frame on show was made');
  row.append(panel);
  const style = document.createElement('style');
  style.textContent = `
    #xray-row { flex: 1; display: flex; flex-direction: row; min-height: 0; }
    #xray-row #stage { flex: 1; min-width: 0; }
    #xray { display: block; image-rendering: pixelated; align-self: center;
            height: 100%; max-height: 100%; aspect-ratio: 416 / 480; background: #181820; }
    #xray[hidden] { display: none; }
    @media (max-aspect-ratio: 4/3) {
      #xray-row { flex-direction: column; }
      #xray { height: auto; width: 100%; max-width: calc(45vh * 416 / 480); max-height: 45vh; }
    }`;
  document.head.append(style);
  const context = panel.getContext('2d');
  let image = null;

  // `rgb` holds `height` rows of `width` pixels, 3 bytes each; a width of 0 hides it.
  window.Module.page.xray = (rgb, width, height) => {
    if (!width) {
      panel.hidden = true;
      return;
    }
    if (panel.width !== width || panel.height !== height || !image) {
      panel.width = width;
      panel.height = height;
      image = context.createImageData(width, height);
    }
    const out = image.data;
    for (let i = 0, o = 0; i < width * height * 3; i += 3, o += 4) {
      out[o] = rgb[i];
      out[o + 1] = rgb[i + 1];
      out[o + 2] = rgb[i + 2];
      out[o + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    panel.hidden = false;
  };
})();
