// The PC's picture on the page's canvas, scaled as the native window scales it: blown
// up by a whole number on each axis to at least the canvas's size (nearest, so each
// pixel of the mode is a block of one colour), then resampled linearly down to it;
// only the canvas pixels on a seam between two blocks are a blend. The same taps and
// the same integer blends as the native scaler, so the canvas holds its pixels
// exactly. WebGL 2 does it in a shader from a texture of the picture; without it,
// canvas 2D from the same taps in script. ?nearest: plain nearest-neighbour.
//
// Where the browser can hand the canvas to a worker (OffscreenCanvas), the drawing is
// done there: the page's own thread then only copies the changed rows out of the
// module's memory, and the canvas's updates reach the screen without it.
'use strict';

// The drawers, the same code on the page and in the worker (which gets it as text).
function retracePictureDrawers() {
  // For each target pixel of one axis: the source pixel it starts from and the weight
  // (0..256) of the next one.
  function taps(source, target, nearest) {
    const first = new Uint16Array(target);
    const weight = new Uint16Array(target);
    if (nearest) {
      for (let o = 0; o < target; o++) first[o] = Math.floor(((2 * o + 1) * source) / (2 * target));
      return { first, weight };
    }
    const k = Math.max(1, Math.ceil(target / source));
    const texels = source * k;
    for (let o = 0; o < target; o++) {
      const centre = ((o + 0.5) * texels) / target - 0.5;
      const left = Math.floor(centre);
      const t0 = Math.min(Math.max(left, 0), texels - 1);
      const t1 = Math.min(Math.max(left + 1, 0), texels - 1);
      const w = Math.floor((centre - left) * 256 + 0.5);
      first[o] = Math.floor(t0 / k);
      weight[o] = Math.floor(t1 / k) === first[o] ? 0 : Math.min(w, 256);
    }
    return { first, weight };
  }

  const vertexShader = `#version 300 es
    void main() {
      vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
      gl_Position = vec4(corner - 1.0, 0.0, 1.0);
    }`;
  // One canvas pixel: its column's and its row's taps, up to four pixels of the
  // picture, blended across and then down in whole numbers as the native scaler does.
  const fragmentShader = `#version 300 es
    precision highp float;
    precision highp int;
    precision highp usampler2D;
    uniform usampler2D picture;
    uniform usampler2D columns;
    uniform usampler2D rows;
    uniform int targetHeight;
    out vec4 colour;
    // The picture holds the PC's colours as they are, 0x00RRGGBB of 6-bit components
    // (bytes B, G, R, 0), expanded here as everywhere a picture leaves the PC:
    // (v * 255 + 31) / 63, the division as a multiply and a shift (the same for each of
    // the 64 values, and far cheaper where the drawing is done in software).
    uvec3 pixel(int x, int y) {
      uvec3 v = texelFetch(picture, ivec2(x, y), 0).bgr & 63u;
      return ((v * 255u + 31u) * 4161u) >> 18u;
    }
    uvec3 blend(uvec3 a, uvec3 b, uint w) { return (a * (256u - w) + b * w) >> 8u; }
    uvec3 across(uvec2 c, int line, int lastColumn) {
      uvec3 a = pixel(int(c.x), line);
      if (c.y == 0u) return a;
      return blend(a, pixel(min(int(c.x) + 1, lastColumn), line), c.y);
    }
    void main() {
      int x = int(gl_FragCoord.x), y = targetHeight - 1 - int(gl_FragCoord.y);
      uvec2 c = texelFetch(columns, ivec2(x, 0), 0).rg;
      uvec2 r = texelFetch(rows, ivec2(y, 0), 0).rg;
      int lastColumn = textureSize(picture, 0).x - 1;
      uvec3 a = across(c, int(r.x), lastColumn);
      if (r.y != 0u) a = blend(a, across(c, int(r.x) + 1, lastColumn), r.y);
      colour = vec4(vec3(a) / 255.0, 1.0);
    }`;

  function webgl(canvas) {
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false,
                                             stencil: false, powerPreference: 'low-power' });
    if (!gl) return null;
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.bindVertexArray(gl.createVertexArray());
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    const texture = (unit, name) => {
      const t = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, t);
      for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
      for (const p of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T]) gl.texParameteri(gl.TEXTURE_2D, p, gl.CLAMP_TO_EDGE);
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
      return t;
    };
    const pictureTexture = texture(0, 'picture');
    const columnTexture = texture(1, 'columns');
    const rowTexture = texture(2, 'rows');
    const targetHeight = gl.getUniformLocation(program, 'targetHeight');
    let pictureWidth = 0, pictureHeight = 0;
    const uploadTaps = (unit, t, tapsOf) => {
      const pairs = new Uint16Array(tapsOf.first.length * 2);
      for (let i = 0; i < tapsOf.first.length; i++) {
        pairs[2 * i] = tapsOf.first[i];
        pairs[2 * i + 1] = tapsOf.weight[i];
      }
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RG16UI, tapsOf.first.length, 1, 0, gl.RG_INTEGER, gl.UNSIGNED_SHORT, pairs);
    };
    return {
      kind: 'webgl',
      // Rows `first` to `end` of the picture into the texture; all of them when its
      // size is new. False when nothing changed.
      upload(p) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, p.pitch);  // the picture's rows, then back to plain rows
        const rows = (first, end) => new Uint8Array(p.heap, p.offset + (first - (p.base ?? 0)) * p.pitch * 4,
                                                    ((end - first - 1) * p.pitch + p.width) * 4);
        const fresh = p.width !== pictureWidth || p.height !== pictureHeight;
        if (fresh) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8UI, p.width, p.height, 0, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE,
                        rows(0, p.height));
          pictureWidth = p.width;
          pictureHeight = p.height;
        } else if (p.first < p.end) {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, p.first, p.width, p.end - p.first, gl.RGBA_INTEGER,
                           gl.UNSIGNED_BYTE, rows(p.first, p.end));
        }
        gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        return fresh || p.first < p.end;
      },
      setTaps(columns, rows) {
        uploadTaps(1, columnTexture, columns);
        uploadTaps(2, rowTexture, rows);
      },
      render() {
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.uniform1i(targetHeight, canvas.height);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
      // The canvas's pixels, top row first, RGBA; drawn again to be read at once.
      read() {
        this.render();
        const data = new Uint8Array(canvas.width * canvas.height * 4);
        gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, data);
        const row = canvas.width * 4;
        const out = new Uint8Array(data.length);
        for (let y = 0; y < canvas.height; y++) out.set(data.subarray((canvas.height - 1 - y) * row, (canvas.height - y) * row), y * row);
        return out;
      },
    };
  }

  // The same taps and blends in script, into an image of the canvas's size.
  function canvas2d(canvas) {
    const context = canvas.getContext('2d', { alpha: false });
    let picture = null, width = 0, height = 0;
    const to8 = Array.from({ length: 64 }, (_, v) => Math.floor((v * 255 + 31) / 63));
    let columns = null, rows = null, image = null;
    const blend = (a, b, w) => {
      const keep = 256 - w;
      return ((((a & 0xff00ff) * keep + (b & 0xff00ff) * w) >>> 8) & 0xff00ff) |
             ((((a & 0x00ff00) * keep + (b & 0x00ff00) * w) >>> 8) & 0x00ff00);
    };
    // A line of the picture scaled across, as 0x00BBGGRR (the image's byte order).
    const lines = new Map();
    const across = (line) => {
      let out = lines.get(line);
      if (out) return out;
      out = new Uint32Array(columns.first.length);
      const base = line * width;
      for (let x = 0; x < out.length; x++) {
        const f = columns.first[x], w = columns.weight[x];
        const a = picture[base + f];
        out[x] = w === 0 ? a : blend(a, picture[base + Math.min(f + 1, width - 1)], w);
      }
      lines.set(line, out);
      return out;
    };
    return {
      kind: '2d',
      // The changed rows, expanded to 8 bits as 0x00BBGGRR.
      upload(p) {
        let first = p.first, end = p.end;
        if (p.width !== width || p.height !== height || !picture) {
          picture = new Uint32Array(p.width * p.height);
          width = p.width;
          height = p.height;
          first = 0;
          end = height;
        }
        if (first >= end) return false;
        const heap = new Uint32Array(p.heap, p.offset + (first - (p.base ?? 0)) * p.pitch * 4,
                                     (end - first - 1) * p.pitch + width);
        for (let y = first; y < end; y++) {
          for (let x = 0; x < width; x++) {
            const c = heap[(y - first) * p.pitch + x];
            picture[y * width + x] = to8[(c >> 16) & 63] | (to8[(c >> 8) & 63] << 8) | (to8[c & 63] << 16);
          }
        }
        return true;
      },
      setTaps(c, r) {
        columns = c;
        rows = r;
      },
      render() {
        if (!picture || !columns || columns.first.length !== canvas.width || rows.first.length !== canvas.height) return;
        if (!image || image.width !== canvas.width || image.height !== canvas.height) {
          image = context.createImageData(canvas.width, canvas.height);
        }
        const out = new Uint32Array(image.data.buffer);
        const w = canvas.width;
        lines.clear();
        for (let y = 0; y < canvas.height; y++) {
          const f = rows.first[y], weight = rows.weight[y];
          const a = across(f);
          const row = out.subarray(y * w, (y + 1) * w);
          if (weight === 0) {
            row.set(a);
          } else {
            const b = across(f + 1);
            for (let x = 0; x < w; x++) row[x] = blend(a[x], b[x], weight);
          }
          for (let x = 0; x < w; x++) row[x] |= 0xff000000;
          if (lines.size > 2) lines.delete(lines.keys().next().value);
        }
        context.putImageData(image, 0, 0);
      },
      read() {
        return new Uint8Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
      },
    };
  }

  // The picture's drawer on `canvas` (the page's or an OffscreenCanvas): WebGL 2
  // unless `use2d` or there is none. Made at `start()` or when first needed: a WebGL
  // context takes the browser a while to set up, which can be while the module is on
  // its way.
  return function create(canvas, { nearest = false, use2d = false } = {}) {
    let made = null;
    const drawing = () => {
      if (made) return made;
      if (!use2d) {
        try {
          made = webgl(canvas);
        } catch (e) {
          console.warn(`WebGL: ${e.message}; drawing with canvas 2D`);
          made = null;
        }
      }
      if (!made) made = canvas2d(canvas);
      return made;
    };
    let source = { width: 0, height: 0, dots: 1 };
    let tapsFor = '';
    let firstDrawn = null;
    const whenFirstDrawn = new Promise((resolve) => {
      firstDrawn = resolve;
    });
    const prepare = () => {
      const key = `${source.width}x${source.height}>${canvas.width}x${canvas.height}`;
      if (key === tapsFor || !source.width) return false;
      tapsFor = key;
      drawing().setTaps(taps(source.width, canvas.width, nearest), taps(source.height, canvas.height, nearest));
      return true;
    };
    return {
      start: () => void drawing(),
      get kind() { return drawing().kind; },
      get source() { return source; },
      get width() { return canvas.width; },
      get height() { return canvas.height; },
      whenFirstDrawn,
      // The canvas's size in pixels; drawn again to fit.
      resize(width, height) {
        if (canvas.width === width && canvas.height === height) return;
        canvas.width = width;
        canvas.height = height;
        this.resized();
      },
      // A new picture (see Module.page.present), a pixel of its mode each, `dots` dots
      // wide; drawn again only where it changed.
      draw(p) {
        source = { width: p.width, height: p.height, dots: p.dots };
        const changed = drawing().upload(p);
        if (prepare() || changed) made.render();
        firstDrawn?.(performance.now());
        firstDrawn = null;
      },
      // The canvas took a new size: the last picture drawn again to fit it.
      resized() {
        prepare();
        if (source.width) drawing().render();
      },
      // The canvas's pixels, top row first, RGBA.
      read: () => Promise.resolve(drawing().read()),
    };
  };
}

// The worker's side: a drawer on the canvas handed over, driven by the page's messages.
function retracePictureWorker(create) {
  let picture = null;
  let canvas = null;
  // The display's refreshes, told to the page when it asks: one at a time, the next
  // once the page is done with the one before (a page kept busy gets one refresh
  // after, not all it missed). A buffer of rows drawn goes back with the next.
  let ticking = false, scheduled = false, taken = true, spare = null;
  const tick = (time) => {
    scheduled = false;
    if (!ticking) return;
    if (taken) {
      taken = false;
      self.postMessage({ kind: 'refresh', time: performance.timeOrigin + time, spare }, spare ? [spare] : []);
      spare = null;
    }
    scheduled = true;
    self.requestAnimationFrame(tick);
  };
  self.onmessage = ({ data: m }) => {
    if (m.kind === 'start') {
      canvas = m.canvas;
      picture = create(canvas, m.options);
      picture.start();
      self.postMessage({ kind: 'drawer', drawer: picture.kind, ticks: typeof self.requestAnimationFrame === 'function' });
    } else if (m.kind === 'ticks') {
      ticking = m.on;
      if (ticking && !scheduled) {
        scheduled = true;
        self.requestAnimationFrame(tick);
      }
    } else if (m.kind === 'taken') {
      taken = true;
    } else if (m.kind === 'draw') {
      picture.draw(m.picture);
      if (m.taken) taken = true;
      if (m.first) self.postMessage({ kind: 'drawn', time: performance.timeOrigin + performance.now() });
      // The rows' buffer back, for the page to fill again.
      if (ticking) {
        spare = m.picture.heap;
      } else {
        self.postMessage({ kind: 'spare', spare: m.picture.heap }, [m.picture.heap]);
      }
    } else if (m.kind === 'size') {
      picture.resize(m.width, m.height);
    } else if (m.kind === 'read') {
      picture.read().then((rgba) => self.postMessage({ kind: 'read', id: m.id, rgba }, [rgba.buffer]));
    }
  };
}

window.RetracePicture = (function () {
  const create = retracePictureDrawers();

  // The same drawer in a worker, on the canvas handed over to it: its pictures, its size
  // and its reads as messages, in order. Null when the browser cannot.
  function inWorker(canvas, options) {
    if (typeof canvas.transferControlToOffscreen !== 'function' || typeof Worker !== 'function') return null;
    const text = `'use strict';\n${retracePictureDrawers};\n${retracePictureWorker};\n` +
      'retracePictureWorker(retracePictureDrawers());\n';
    let worker;
    try {
      worker = new Worker(URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
    } catch (e) {
      console.warn(`no worker to draw in (${e.message}): drawing on the page's thread`);
      return null;
    }
    let width = canvas.width, height = canvas.height;
    const offscreen = canvas.transferControlToOffscreen();
    worker.postMessage({ kind: 'start', canvas: offscreen, options }, [offscreen]);
    let kind = options.use2d ? '2d' : 'webgl';
    let source = { width: 0, height: 0, dots: 1 };
    const reads = new Map();
    let spare = null;  // a buffer the worker is done with
    const keep = (buffer) => {
      if (buffer && (!spare || spare.byteLength < buffer.byteLength)) spare = buffer;
    };
    // Whether the page is done with the refresh told last (said with the next picture,
    // or when it waits for the next refresh without one).
    let ticks = false, onRefresh = null, refreshTaken = true;
    let firstDrawn = null, drawnOnce = false;
    const whenFirstDrawn = new Promise((resolve) => {
      firstDrawn = resolve;
    });
    let nextRead = 0;
    worker.onerror = (e) => console.warn(`the worker that draws the picture: ${e.message}`);
    // The worker and its canvas go with the page, at once (not with a page the browser
    // keeps to show again).
    window.addEventListener('pagehide', (e) => {
      if (!e.persisted) worker.terminate();
    });
    worker.onmessage = ({ data: m }) => {
      if (m.kind === 'drawer') {
        kind = m.drawer;
        ticks = m.ticks;
        if (ticks && onRefresh) worker.postMessage({ kind: 'ticks', on: true });
      } else if (m.kind === 'refresh') {
        keep(m.spare);
        refreshTaken = false;
        onRefresh?.(m.time - performance.timeOrigin);
      } else if (m.kind === 'drawn') {
        firstDrawn(m.time - performance.timeOrigin);
      } else if (m.kind === 'spare') {
        keep(m.spare);
      } else if (m.kind === 'read') {
        reads.get(m.id)(m.rgba);
        reads.delete(m.id);
      }
    };
    return {
      start() {},
      get kind() { return kind; },
      get source() { return source; },
      get width() { return width; },
      get height() { return height; },
      inWorker: true,
      // `fn(time)` at each of the display's refreshes, as the worker sees them (its
      // time as the page's performance.now() counts), while the worker can tell them;
      // null: no more.
      refreshes(fn) {
        const was = onRefresh;
        onRefresh = fn;
        if (ticks && !was !== !fn) worker.postMessage({ kind: 'ticks', on: !!fn });
      },
      // The page is done with this refresh: the next may come.
      refreshTaken() {
        if (refreshTaken) return;
        refreshTaken = true;
        worker.postMessage({ kind: 'taken' });
      },
      // When the worker had drawn the first picture (its time, as the page's
      // performance.now() counts).
      whenFirstDrawn,
      resize(w, h) {
        if (w === width && h === height) return;
        width = w;
        height = h;
        worker.postMessage({ kind: 'size', width, height });
      },
      // The changed rows copied out of the module's memory (all of them for a picture of
      // a new size), and handed over.
      draw(p) {
        const fresh = p.width !== source.width || p.height !== source.height;
        const first = fresh ? 0 : p.first, end = fresh ? p.height : p.end;
        source = { width: p.width, height: p.height, dots: p.dots };
        const rows = first < end ? (end - first - 1) * p.pitch + p.width : 0;
        const start = p.offset + (first - (p.base ?? 0)) * p.pitch * 4;
        let heap = spare;
        spare = null;
        if (!heap || heap.byteLength < rows * 4) heap = new ArrayBuffer(p.height * p.pitch * 4);
        new Uint8Array(heap, 0, rows * 4).set(new Uint8Array(p.heap, start, rows * 4));
        worker.postMessage({ kind: 'draw', first: !drawnOnce, taken: !refreshTaken,
                             picture: { heap, offset: 0, base: first, width: p.width, height: p.height, pitch: p.pitch,
                                        dots: p.dots, first, end } }, [heap]);
        drawnOnce = true;
        refreshTaken = true;
      },
      resized() {},
      read() {
        const id = nextRead++;
        return new Promise((resolve) => {
          reads.set(id, resolve);
          worker.postMessage({ kind: 'read', id });
        });
      },
    };
  }

  return (canvas, options = {}) => inWorker(canvas, options) || create(canvas, options);
})();
