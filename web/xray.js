'use strict';
// The x-ray view in the page: the panel the module draws of each frame (F3 turns it on
// and off, as in the window), beside the picture on a wide screen and below it on a
// narrow one. The module hands it over through Module.page.xray; the page's grid gives
// the stage what the panel leaves, and page.js fits the picture into the stage.
(() => {
  const stage = document.getElementById('stage');
  const panel = document.createElement('canvas');
  panel.id = 'xray';
  panel.hidden = true;
  panel.setAttribute('role', 'img');
  panel.setAttribute('aria-label', 'The x-ray view: how the frame on show was made');
  // A sibling of the stage, so that nothing moves the picture (and its keyboard focus).
  stage.after(panel);
  const style = document.createElement('style');
  style.textContent = `
    body { display: grid; grid-template-columns: minmax(0, 1fr) auto;
           grid-template-rows: minmax(0, 1fr) auto; }
    #stage { grid-row: 1; grid-column: 1; min-width: 0; }
    #bar { grid-row: 2; grid-column: 1 / span 2; }
    #xray { grid-row: 1; grid-column: 2; display: block; image-rendering: pixelated;
            align-self: center; height: 100%; aspect-ratio: 416 / 480; background: #181820; }
    #xray[hidden] { display: none; }
    @media (max-aspect-ratio: 4/3) {
      body { grid-template-columns: minmax(0, 1fr); grid-template-rows: minmax(0, 1fr) auto auto; }
      #xray { grid-row: 2; grid-column: 1; justify-self: center; height: 45vh; max-width: 100vw; }
      #bar { grid-row: 3; grid-column: 1; }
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
