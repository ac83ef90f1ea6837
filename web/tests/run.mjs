// The page's tests in a real browser: the site served on 127.0.0.1, Debian's chromium
// headless, each test a fresh page. Pictures and checksums are compared with the
// native build's (its --dump-png, the committed replay checksums).
//
//   node web/tests/run.mjs --site build-web/site --single build-web/retrace.html \
//        --native build/retrace --scaler build/retrace_sharp_scale [NAME ...]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PNG } from 'pngjs';
import { launch, serve } from './browser.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : fallback;
};
const siteDir = resolve(option('--site', 'build-web/site'));
const native = resolve(option('--native', 'build/retrace'));
const scaler = resolve(option('--scaler', 'build/retrace_sharp_scale'));
const single = resolve(option('--single', 'build-web/retrace.html'));
const axeSource = new URL('../node_modules/axe-core/axe.min.js', import.meta.url).pathname;
const root = resolve(new URL('../..', import.meta.url).pathname);
const only = argv;

const scratch = mkdtempSync(join(tmpdir(), 'retrace-web-test-'));
const site = await serve(siteDir);
const chromium = await launch();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const check = (ok, what) => {
  if (!ok) throw new Error(what);
};

async function open(query, { downloads, viewport, address, noWorker } = {}) {
  const page = await chromium.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  // A browser that cannot hand a canvas to a worker: the page draws on its own thread.
  if (noWorker) await page.evaluateOnNewDocument(() => delete HTMLCanvasElement.prototype.transferControlToOffscreen);
  page.setDefaultTimeout(120000);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  if (downloads) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  await page.goto((address ?? site.url) + query);
  page.problems = problems;
  return page;
}
const state = (page) => page.evaluate(() => ({ events: retrace.events, stats: retrace.stats,
                                               status: retrace.status, paused: retrace.paused }));
const ended = (page) => page.waitForFunction(() => retrace.status !== null, { polling: 200 });
const entered = (page, screen) =>
  page.waitForFunction((s) => retrace.events.some((e) => e.event === 'enter' && e.screen === s),
                       { polling: 50 }, screen);
const left = (page, screen) =>
  page.waitForFunction((s) => retrace.events.some((e) => e.event === 'leave' && e.screen === s),
                       { polling: 50 }, screen);

function runNative(args) {
  try {
    execFileSync(native, ['--headless', '--quiet', '--data', join(root, 'data'), ...args],
                 { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    throw new Error(`the native build failed: ${String(e.stderr).slice(0, 300)}`);
  }
}

// The native build's PNG of a frame, decoded.
function nativeFrame(frame, args) {
  const out = join(scratch, `native-${frame}-${args.join('_').replace(/[^\w]/g, '')}`);
  runNative(['--frames', String(frame), '--dump-frames', String(frame), '--dump-png', out, ...args]);
  return PNG.sync.read(readFileSync(join(out, `frame-${String(frame).padStart(6, '0')}.png`)));
}

// The canvas as it is, and what the native sharp scaler makes of the same frame at
// the canvas's size (the native build's dump of it, scaled by the native scaler).
async function canvasPixels(page) {
  const got = await page.evaluate(async () => ({ ...(await retrace.readCanvas()), source: retrace.pictureSize(),
                                                 drawer: retrace.drawer(), inWorker: retrace.drawnInWorker() }));
  return { ...got, rgb: Buffer.from(got.rgb, 'base64') };
}
function nativeScaled(png, dots, width, height) {
  const rgb = Buffer.alloc(png.width * png.height * 3);
  for (let i = 0; i < png.width * png.height; i++) png.data.copy(rgb, i * 3, i * 4, i * 4 + 3);
  const input = join(scratch, 'in.ppm'), output = join(scratch, 'out.ppm');
  writeFileSync(input, Buffer.concat([Buffer.from(`P6\n${png.width} ${png.height}\n255\n`), rgb]));
  execFileSync(scaler, [input, String(dots), String(width), String(height), output]);
  const ppm = readFileSync(output);
  return { width, height, rgb: ppm.subarray(ppm.length - width * height * 3) };
}
function sameImage(got, want, what) {
  check(got.width === want.width && got.height === want.height,
        `${what}: ${got.width}x${got.height}, expected ${want.width}x${want.height}`);
  let differ = 0, first = null;
  for (let i = 0; i < got.width * got.height; i++) {
    const p = i * 3;
    if (got.rgb[p] !== want.rgb[p] || got.rgb[p + 1] !== want.rgb[p + 1] || got.rgb[p + 2] !== want.rgb[p + 2]) {
      differ++;
      first ??= `(${i % got.width}, ${Math.floor(i / got.width)})`;
    }
  }
  check(differ === 0, `${what}: ${differ} pixels differ, the first at ${first}`);
}
// The run's frame number of the n-th frame of a screen started at with --from.
function frameOf(screen, n) {
  const file = join(scratch, 'frame-of');
  runNative(['--clock', '12:00:00.00', '--from', screen, '--checksums', file, '--checksum-frames', `${screen}+${n}`]);
  return Number(readFileSync(file, 'utf8').split(' ')[1]);
}
// Frame `n` of a screen, played unpaced to it at a size, read from the canvas and
// compared with the native scaler's; returns the canvas.
async function checkFrame(screen, n, { viewport, extra = '', address, noWorker } = {}) {
  const frame = frameOf(screen, n);
  const page = await open(`?from=${screen}&clock=12:00:00.00&frames=${frame}&unpaced${extra}`,
                          { viewport, address, noWorker });
  await ended(page);
  const got = await canvasPixels(page);
  const want = nativeScaled(nativeFrame(frame, ['--clock', '12:00:00.00', '--from', screen]), got.source.dots,
                            got.width, got.height);
  sameImage(got, want, `${screen} frame ${frame} (${got.drawer}, ${got.width}x${got.height})`);
  await page.close();
  return got;
}
// Accessibility: axe-core's rules on the page as it stands.
async function audit(page) {
  await page.addScriptTag({ path: axeSource });
  const result = await page.evaluate(async () => {
    const r = await axe.run(document);
    return r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return result;
}

function samePixels(got, png, what) {
  check(got.width === png.width && got.height === png.height,
        `${what}: ${got.width}x${got.height}, the native frame is ${png.width}x${png.height}`);
  let differ = 0, first = null;
  for (let i = 0; i < got.width * got.height; i++) {
    for (let c = 0; c < 3; c++) {
      if (got.rgb[i * 3 + c] !== png.data[i * 4 + c]) {
        differ++;
        first ??= `(${i % got.width}, ${Math.floor(i / got.width)})`;
        break;
      }
    }
  }
  check(differ === 0, `${what}: ${differ} pixels differ from the native frame, the first at ${first}`);
}

const tests = {
  // F3, as in the window: the x-ray panel beside the picture on a wide screen, below it
  // on a narrow one, and gone on F3 again.
  async 'F3 shows the x-ray view'() {
    const notes = [];
    for (const [name, viewport, beside] of [['wide', { width: 1400, height: 700 }, true],
                                            ['narrow', { width: 420, height: 800 }, false]]) {
      const page = await open('?screen=runCircleBlobs&clock=12:00:00.00', { viewport });
      await page.waitForFunction(() => retrace.stats.lastFrame > 30, { polling: 50 });
      await page.focus('#screen');
      await page.keyboard.press('F3');
      await page.waitForFunction(() => !document.getElementById('xray').hidden, { polling: 50 });
      // The picture is fitted into what the panel leaves by the page's resize observer,
      // which the browser runs at its next rendering step: two animation frames on.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const r = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const panel = document.getElementById('xray');
        return { picture: box('screen'), panel: box('xray'), width: panel.width, height: panel.height };
      });
      check(r.width === 416 && r.height === 480, `${name}: a panel of ${r.width}x${r.height}`);
      check(r.panel.width > 100, `${name}: the panel is ${r.panel.width} pixels wide`);
      if (beside) check(r.panel.left >= r.picture.right - 1, `${name}: the panel is not beside the picture`);
      else check(r.panel.top >= r.picture.bottom - 1, `${name}: the panel is not below the picture`);
      await page.keyboard.press('F3');
      await page.waitForFunction(() => document.getElementById('xray').hidden, { polling: 50 });
      notes.push(`${name} ${beside ? 'beside' : 'below'}`);
      await page.close();
    }
    return notes.join(', ');
  },

  // 70.09 frames a virtual second, as the wall clock sees the page draw them, and
  // never more than one picture a refresh.
  async pace() {
    const page = await open('?clock=12:00:00.00');
    await page.waitForFunction(() => retrace.stats.lastFrame > 70, { polling: 50 });
    const a = (await state(page)).stats;
    await sleep(4000);
    const b = (await state(page)).stats;
    const rate = ((b.lastFrame - a.lastFrame) * 1000) / (b.lastDrawMs - a.lastDrawMs);
    check(rate > 68.5 && rate < 71.7, `${rate.toFixed(2)} frames a second`);
    check(b.maxDrawsPerRefresh === 1, `${b.maxDrawsPerRefresh} draws in one refresh`);
    check(b.draws <= b.refreshes, `${b.draws} draws in ${b.refreshes} refreshes`);
    return `${rate.toFixed(2)} frames a second, ${b.draws} draws in ${b.refreshes} refreshes`;
  },

  // A stall (here the page's thread kept busy for a second, as a hidden tab or a
  // slow machine would) starts the pacing afresh: the demo goes on from where it
  // stood instead of racing through the second it missed.
  async 'a stall is not caught up'() {
    const page = await open('?clock=12:00:00.00');
    await page.waitForFunction(() => retrace.stats.lastFrame > 70, { polling: 50 });
    const before = (await state(page)).stats.lastFrame;
    await page.evaluate(() => {
      const t = performance.now();
      while (performance.now() - t < 1000);
    });
    await sleep(500);
    const after = (await state(page)).stats.lastFrame;
    // Half a second of frames (35), and whatever was due when the stall began.
    check(after - before < 60, `${after - before} frames in the 1.5 s around a 1 s stall`);
    return `${after - before} frames in the 1.5 s around a 1 s stall`;
  },

  // The canvas holds exactly what the native sharp scaler makes of the frame at the
  // canvas's size: at 1280x800 (the picture 1017x763, blown up 4x2 from 328x415 and
  // then resampled), at pixel ratio 2, and for the 640x480 mode's thin lines and text.
  async 'the canvas equals the native sharp scaler'() {
    const shown = [];
    for (const [screen, frame, viewport] of [
      ['runSphereMapping', 900, { width: 1280, height: 800 }],
      ['runMapWalk', 600, { width: 1280, height: 800 }],
      ['runAnyKeyScreen', 150, { width: 1280, height: 800 }],
      ['runSphereMapping', 900, { width: 700, height: 560, deviceScaleFactor: 2 }],
    ]) {
      const got = await checkFrame(screen, frame, { viewport });
      shown.push(`${screen} ${frame} at ${got.width}x${got.height}`);
    }
    const first = shown[0].split(' at ')[1];
    check(first === '1017x763', `at 1280x800 the picture is ${first}`);
    return shown.join(', ');
  },

  // Canvas 2D, the fallback without WebGL, gives the same pixels as WebGL; so do both
  // on the page's own thread, where the browser has no canvas for a worker.
  async 'WebGL and canvas 2D draw the same pixels, in a worker or not'() {
    const viewport = { width: 1280, height: 800 };
    const a = await checkFrame('runSphereMapping', 900, { viewport });
    const b = await checkFrame('runSphereMapping', 900, { viewport, extra: '&canvas2d' });
    check(a.drawer === 'webgl' && b.drawer === '2d', `drawn by ${a.drawer} and ${b.drawer}`);
    sameImage(b, a, 'canvas 2D against WebGL');
    const c = await checkFrame('runSphereMapping', 900, { viewport, noWorker: true });
    const d = await checkFrame('runSphereMapping', 900, { viewport, extra: '&canvas2d', noWorker: true });
    check(a.inWorker && b.inWorker && !c.inWorker && !d.inWorker,
          `in a worker: ${[a, b, c, d].map((x) => `${x.drawer} ${x.inWorker}`).join(', ')}`);
    check(c.drawer === 'webgl' && d.drawer === '2d', `on the page's thread drawn by ${c.drawer} and ${d.drawer}`);
    sameImage(c, a, 'WebGL on the page\'s thread against WebGL in a worker');
    sameImage(d, a, 'canvas 2D on the page\'s thread against WebGL in a worker');
    return `${a.width}x${a.height}`;
  },

  // The one file, opened from the file system, plays and draws the same pixels.
  async 'the single file plays from file://'() {
    const got = await checkFrame('runSphereMapping', 900, { viewport: { width: 1280, height: 800 },
                                                            address: `file://${single}` });
    return `${got.width}x${got.height}, ${(readFileSync(single).length / 1024).toFixed(0)} KiB`;
  },

  // Escape, pressed and let go at once (within one frame), ends the title and with it
  // the opening; the any-key screen returns without a key.
  async 'Escape skips the title'() {
    const page = await open('?clock=12:00:00.00');
    await page.waitForFunction(() => retrace.stats.lastFrame > 60, { polling: 50 });
    await page.keyboard.press('Escape');
    await left(page, 'runAnyKeyScreen');
    const { events } = await state(page);
    const title = events.find((e) => e.event === 'leave' && e.screen === 'drawLineArtTitle');
    check(title.frame < 200, `the title left at frame ${title.frame}`);
    return `the title left at frame ${title.frame}`;
  },

  async 'space ends the any-key screen'() {
    const page = await open('?from=runAnyKeyScreen&clock=12:00:00.00');
    await entered(page, 'runAnyKeyScreen');
    await sleep(1500);
    const before = (await state(page)).stats.lastFrame;
    await page.keyboard.press('Space');
    await entered(page, 'drawWavyCaption');
    const { events } = await state(page);
    const leave = events.find((e) => e.event === 'leave' && e.screen === 'runAnyKeyScreen');
    check(leave.frame > before, 'left before the key');
    return `left at frame ${leave.frame}, the key about frame ${before}`;
  },

  async '"x" ends the 3D show and the run'() {
    const page = await open('?from=runObjectShow&clock=12:00:00.00');
    await entered(page, 'runObjectShow');
    await sleep(1000);
    await page.keyboard.press('KeyX');
    await ended(page);
    const { events, status } = await state(page);
    check(status === 0, `status ${status}`);
    check(events.at(-1).screen === 'runObjectShow', `the last screen was ${events.at(-1).screen}`);
    return `ended after frame ${(await state(page)).stats.lastFrame}`;
  },

  async '?tail=-copper plays the hidden part'() {
    const page = await open('?tail=-copper&clock=12:00:00.00');
    await entered(page, 'runHiddenPart');
    await sleep(500);
    const { events } = await state(page);
    check(events.length === 1, `screens: ${events.map((e) => e.screen)}`);
  },

  async 'the chooser starts at the chosen screen'() {
    const page = await open('?clock=12:00:00.00');
    await entered(page, 'drawLineArtTitle');
    await Promise.all([page.waitForNavigation(), page.select('#from', 'runZoomDistort')]);
    await page.waitForFunction(() => retrace.events.some((e) => e.event === 'enter'), { polling: 50 });
    const { events } = await state(page);
    const first = events.find((e) => e.event === 'enter').screen;
    check(first === 'runZoomDistort', `started with ${first}`);
    const url = new URL(page.url());
    check(url.searchParams.get('from') === 'runZoomDistort' && url.searchParams.get('clock') === '12:00:00.00',
          `the address is ${page.url()}`);
    check(await page.$eval('#from', (s) => s.value) === 'runZoomDistort', 'the chooser does not say so');
    // Viewers' names in the chooser and the bar; the code's names in the trace.
    const names = await page.$$eval('#from option', (o) => o.map((x) => x.textContent));
    check(names.join() === 'the beginning,Line-art title,Any-key screen,Wavy caption,Intro text,Sphere mapping,' +
          'Zoom-distort,Coloured lights,3D object show,Circle blobs,Plasma inside blobs,Map walk',
          `the chooser offers ${names}`);
    await page.waitForFunction(() => document.getElementById('now').textContent === 'Zoom-distort', { polling: 50 });
  },

  // Paused from the bar, the picture stays; F12 downloads it as the window writes it
  // (4:3, as --dump-png --aspect 4:3 does), Shift+F12 dot for dot (as --dump-png).
  async 'pause, and F12 downloads the frame'() {
    const dir = join(scratch, 'downloads');
    const page = await open('?from=runSphereMapping&clock=12:00:00.00', { downloads: dir });
    await page.waitForFunction(() => retrace.stats.draws > 250, { polling: 50 });
    await page.click('#play');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    await sleep(300);
    const a = (await state(page)).stats.lastFrame;
    await sleep(700);
    const b = (await state(page)).stats.lastFrame;
    check(a === b, `the frames went on while paused: ${a}, then ${b}`);
    await page.keyboard.press('F12');
    await page.keyboard.down('Shift');
    await page.keyboard.press('F12');
    await page.keyboard.up('Shift');
    const name = `retrace-frame-${String(b).padStart(6, '0')}`;
    const files = [`${name}.png`, `${name}-dots.png`];
    for (let i = 0; i < 100 && !files.every((f) => existsSync(join(dir, f))); i++) await sleep(100);
    for (const [file, aspect] of [[files[0], ['--aspect', '4:3']], [files[1], []]]) {
      check(existsSync(join(dir, file)), `no ${file} among ${existsSync(dir) ? readdirSync(dir) : '(none)'}`);
      const png = PNG.sync.read(readFileSync(join(dir, file)));
      const want = nativeFrame(b, ['--clock', '12:00:00.00', '--from', 'runSphereMapping', ...aspect]);
      const rgb = [];
      for (let i = 0; i < png.width * png.height; i++) rgb.push(png.data[i * 4], png.data[i * 4 + 1], png.data[i * 4 + 2]);
      samePixels({ width: png.width, height: png.height, rgb }, want, file);
    }
    await page.click('#play');
    await page.waitForFunction((f) => retrace.stats.lastFrame > f + 20, { polling: 50 }, b);
    return `frame ${b}, ${files.join(' and ')}`;
  },

  // The window's other keys: "." steps a frame while paused, PgDn plays the next
  // screen, PgUp this one from its start.
  async 'frame step, next screen and restart keys'() {
    const page = await open('?from=runSphereMapping&clock=12:00:00.00');
    await page.waitForFunction(() => retrace.stats.draws > 100, { polling: 50 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    await sleep(300);
    const a = (await state(page)).stats.lastFrame;
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Period');
      await sleep(150);
    }
    const b = (await state(page)).stats.lastFrame;
    check(b === a + 3, `three steps went from frame ${a} to ${b}`);
    await page.keyboard.press('PageDown');
    await entered(page, 'runZoomDistort');
    await page.keyboard.press('PageUp');
    await page.waitForFunction(() => retrace.events.filter((e) => e.event === 'enter' && e.screen === 'runZoomDistort').length === 2,
                               { polling: 50 });
    check((await state(page)).paused === false, 'still paused after the jump');
    return `frames ${a} to ${b} in three steps`;
  },

  // A visitor with a touch screen alone watches from the start: a tap on the title is
  // no key; on the any-key screen a tap is the key it asks for, and the intro follows.
  async 'taps alone get a touch visitor through the any-key screen'() {
    const page = await open('?clock=12:00:00.00',
                            { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });
    await entered(page, 'drawLineArtTitle');
    const box = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await sleep(1000);
    await page.touchscreen.tap(...box);
    await sleep(300);
    check((await page.evaluate(() => retrace.sent.filter(Boolean))).length === 0, 'a tap on the title typed a key');
    check(await page.$eval('#skip', (b) => b.getBoundingClientRect().width > 0), 'no Skip button on a touch screen');
    await entered(page, 'runAnyKeyScreen');
    await sleep(1500);
    await page.touchscreen.tap(...box);
    await entered(page, 'introText');
    const { events } = await state(page);
    const names = events.filter((e) => e.event === 'enter').map((e) => e.screen);
    check(names.join() === 'drawLineArtTitle,drawLineArtTitle,runAnyKeyScreen,drawWavyCaption,introText',
          `the screens: ${names}`);
    // The touch buttons act as the keys: Skip ends the intro.
    await page.tap('#skip');
    await entered(page, 'runSphereMapping');
    // A swipe to the left is the next screen.
    await page.touchscreen.touchStart(box[0] + 100, box[1]);
    await page.touchscreen.touchMove(box[0] + 20, box[1] + 5);
    await page.touchscreen.touchMove(box[0] - 100, box[1] + 5);
    await page.touchscreen.touchEnd();
    await entered(page, 'runZoomDistort');
    return `keys sent: ${(await page.evaluate(() => retrace.sent)).join(' ')}`;
  },

  // From the keyboard alone: Tab leaves the picture for the bar, Space and Enter press
  // the focused button and never reach the PC (the any-key screen would end), and back
  // on the picture Space is the PC's key again.
  async 'a keyboard-only visitor uses the bar'() {
    const page = await open('?from=runAnyKeyScreen&clock=12:00:00.00');
    await entered(page, 'runAnyKeyScreen');
    check(await page.evaluate(() => document.activeElement.id) === 'screen', 'the picture has no focus at the start');
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.id) === 'play', 'Tab did not reach Pause');
    check(await page.$eval('#play', (b) => getComputedStyle(b).outlineStyle !== 'none'), 'the focus is not shown');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => retrace.paused === false, { polling: 50 });
    await sleep(1500);
    const { events } = await state(page);
    check(!events.some((e) => e.event === 'leave' && e.screen === 'runAnyKeyScreen'),
          'a key reached the PC: the any-key screen ended');
    const sent = (await page.evaluate(() => retrace.sent)).filter(Boolean);
    check(sent.join() === 'Pause,Pause,Pause,Pause', `sent to the module: ${sent}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    check(await page.evaluate(() => document.activeElement.id) === 'screen', 'Shift+Tab did not go back');
    await page.keyboard.press('Space');
    await left(page, 'runAnyKeyScreen');
  },

  // A phone held upright: the picture the screen's width, the bar wrapped under it
  // with every control whole on the screen; the key help behind "?".
  async 'a portrait phone shows the picture and the whole bar'() {
    const page = await open('?from=runSphereMapping&clock=12:00:00.00',
                            { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });
    await page.waitForFunction(() => retrace.stats.draws > 200, { polling: 50 });
    await page.screenshot({ path: join(scratch, 'portrait.png') });
    if (process.env.RETRACE_WEB_SHOTS) await page.screenshot({ path: join(process.env.RETRACE_WEB_SHOTS, 'portrait-390x844.png') });
    const layout = await page.evaluate(() => {
      const out = [];
      for (const el of document.querySelectorAll('#bar > *')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || getComputedStyle(el).display === 'none') continue;
        out.push({ id: el.id || el.tagName, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
                   cut: el.scrollWidth > el.clientWidth + 1 });
      }
      const c = document.getElementById('screen').getBoundingClientRect();
      return { controls: out, canvas: [c.width, c.height], bar: document.getElementById('bar').getBoundingClientRect().top };
    });
    for (const c of layout.controls) {
      check(c.left >= 0 && c.right <= 390 && c.bottom <= 844 && !c.cut, `${c.id} is cut: ${JSON.stringify(c)}`);
    }
    check(Math.round(layout.canvas[0]) === 390, `the picture is ${layout.canvas[0]} px wide`);
    const ids = layout.controls.map((c) => c.id);
    for (const id of ['play', 'skip', 'previous', 'next', 'fullscreen', 'now', 'help-button']) {
      check(ids.includes(id), `no ${id} in the bar: ${ids}`);
    }
    await page.tap('#help-button');
    const help = await page.$eval('#keys-help', (h) => { const r = h.getBoundingClientRect(); return [r.left, r.right, h.textContent]; });
    check(help[0] >= 0 && help[1] <= 390 && help[2].includes('Esc skips'), `the key help: ${help}`);
    return `${layout.controls.length} controls, the bar at y ${layout.bar.toFixed(0)}`;
  },

  // No violation of axe-core's rules: the page playing (wide, and as a phone with the
  // key help open) and the page with an error.
  async 'the accessibility audit finds nothing'() {
    const found = [];
    for (const [query, viewport, open_] of [
      ['?from=runSphereMapping&clock=12:00:00.00', { width: 1280, height: 800 }, false],
      ['?from=runSphereMapping&clock=12:00:00.00', { width: 390, height: 844, isMobile: true, hasTouch: true }, true],
      ['?clock=99', { width: 1280, height: 800 }, false],
    ]) {
      const page = await open(query, { viewport });
      await page.waitForFunction(() => retrace.stats.draws > 0 || retrace.status !== null, { polling: 50 });
      if (open_) await page.tap('#help-button');
      found.push(...(await audit(page)).map((v) => `${query}: ${v}`));
      await page.close();
    }
    check(found.length === 0, found.join('; '));
  },

  // Served as `make web-serve` serves it: the module as its brotli copy (gzip for a
  // browser without brotli); the offline worker keeps the page, which then plays
  // with the network gone.
  async 'served compressed, and offline once seen'() {
    const page = await open('?from=runSphereMapping&clock=12:00:00.00');
    const sizes = await page.evaluate(async () => {
      const r = await fetch('retrace.wasm', { cache: 'no-store' });
      await new Promise((r) => setTimeout(r, 100));
      const entry = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/retrace.wasm')).at(-1);
      return { type: r.headers.get('content-type'), bytes: (await r.arrayBuffer()).byteLength,
               sent: entry.encodedBodySize, decoded: entry.decodedBodySize };
    });
    const raw = readFileSync(join(siteDir, 'retrace.wasm')).length;
    const brotli = readFileSync(join(siteDir, 'retrace.wasm.br')).length;
    check(sizes.type === 'application/wasm' && sizes.bytes === raw && sizes.sent === brotli,
          `retrace.wasm came as ${JSON.stringify(sizes)}; on disk ${raw} B, its .br ${brotli} B`);
    await page.evaluate(async () => {
      await navigator.serviceWorker.register('sw.js');
      await navigator.serviceWorker.ready;
    });
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction(() => retrace.stats.draws > 70, { polling: 50 });
    await page.setOfflineMode(false);
    return `retrace.wasm: ${raw} B sent as ${sizes.sent} B`;
  },

  // The address is outside input: the command line's parser checks it.
  async 'bad addresses are refused with a message'() {
    const said = [];
    for (const [query, words] of [['?clock=25:00:00.00', '--clock'], ['?from=nowhere', 'unknown screen'],
                                  ['?keys=zz:esc', '--keys'], ['?bogus=1', "unknown parameter 'bogus'"],
                                  ['?nearest=yes', 'takes no value'],
                                  ['?screen=plasma%00x', "'screen' holds a control character (U+0000)"],
                                  ['?tail=-copper%0A', "'tail' holds a control character (U+000A)"]]) {
      const page = await open(query);
      await ended(page);
      const { status } = await state(page);
      const text = await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
      check(status === 2, `${query}: status ${status}`);
      check(text.includes(words), `${query}: the page says ${JSON.stringify(text)}`);
      // The hint names every parameter; the bar says the demo is not playing.
      for (const name of ['?from=', '?screen=', '?clock=', '?keys=', '?frames=', '?tail=', '?checksum-frames=',
                          '?nearest', '?hide-border', '?unpaced', '?trace', '?canvas2d']) {
        check(text.includes(name), `${query}: the hint does not name ${name}`);
      }
      const bar = await page.evaluate(() => ({ now: document.getElementById('now').textContent,
                                               pause: document.getElementById('play').disabled,
                                               look: getComputedStyle(document.getElementById('play')).color }));
      check(/^(Not started|Stopped)/.test(bar.now) && bar.pause && bar.look === 'rgb(119, 119, 119)',
            `${query}: the bar shows ${JSON.stringify(bar)}`);
      said.push(text.split('\n').find((l) => l.includes(words)).trim());
      await page.close();
    }
    return said.join(' | ');
  },

  // The replay's runs, unpaced in the page: the same checksums as the committed ones.
  async 'checksums equal the replay goldens'() {
    const runs = readFileSync(join(root, 'tests/replay/runs.txt'), 'utf8').split('\n')
      .filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t'));
    const counts = [];
    for (const [name, options] of runs) {
      const words = options.trim().split(/\s+/);
      const query = new URLSearchParams();
      for (let i = 0; i < words.length; i++) {
        if (words[i] === '--') query.set('tail', words.slice(i + 1).join(' '));
        if (words[i] === '--') break;
        query.set(words[i].replace(/^--/, ''), words[++i]);
      }
      const page = await open(`?${query}&unpaced`);
      await ended(page);
      const got = (await page.evaluate(() => retrace.readFile('/out/checksums'))).filter(Boolean);
      const want = readFileSync(join(root, `tests/replay/${name}.sums`), 'utf8').split('\n').filter(Boolean);
      const wrong = want.filter((l, i) => got[i] !== l);
      check(got.length === want.length && wrong.length === 0,
            `${name}: ${got.length} lines for ${want.length}; first unlike: ${wrong[0]}`);
      counts.push(`${name} ${got.length}`);
      await page.close();
    }
    return counts.join(', ');
  },

  // --at in the page: moments across every screen, the driver's gaps and the hidden
  // part, each with the checksums of the run played through natively there.
  async 'every moment shows what the run played through shows there'() {
    const clock = '07:13:42.57';
    const moments = [
      ['drawLineArtTitle+450'], ['after-drawLineArtTitle+70'], ['drawLineArtTitle#2+300'],
      ['runAnyKeyScreen+100'], ['after-drawWavyCaption+100'], ['introText+700'], ['introText+3950'],
      ['runSphereMapping+900'], ['runZoomDistort+1900'], ['after-runZoomDistort+15'],
      ['runColouredLights+600'], ['runObjectShow+3600'], ['runObjectShow+12500'], ['runCircleBlobs+1200'],
      ['runPlasmaInBlobs+100'], ['runPlasmaInBlobs+2750'], ['runMapWalk+3000'], ['runMapWalk+5000'],
      ['after-runMapWalk+200'], ['20000'], ['runHiddenPart+250', '-copper'], ['runHiddenPart+1500', '-copper'],
      ['runHiddenPart+3600', '-copper'],
    ];
    const played = {};
    for (const tail of ['', '-copper']) {
      const file = join(scratch, `played${tail}`);
      const list = moments.filter((m) => (m[1] ?? '') === tail).map((m) => m[0]).join(',');
      runNative(['--clock', clock, '--checksums', file, '--checksum-frames', list, ...(tail ? ['--', tail] : [])]);
      for (const line of readFileSync(file, 'utf8').split('\n').filter(Boolean)) {
        const [label, ...rest] = line.split(' ');
        played[label] = rest.join(' ');
      }
    }
    const wrong = [];
    let slowest = 0;
    for (const [moment, tail] of moments) {
      const frame = played[moment].split(' ')[0];
      const started = Date.now();
      const page = await open(`?clock=${clock}&at=${encodeURIComponent(moment)}&frames=${frame}` +
                              `&checksum-frames=${frame}&unpaced${tail ? `&tail=${tail}` : ''}`);
      await ended(page);
      slowest = Math.max(slowest, Date.now() - started);
      const got = (await page.evaluate(() => retrace.readFile('/out/checksums'))).filter(Boolean);
      const line = got[0]?.split(' ').slice(1).join(' ');
      if (got.length !== 1 || line !== played[moment]) wrong.push(`${moment}: ${got[0]} for ${played[moment]}`);
      await page.close();
    }
    check(wrong.length === 0, wrong.join('; '));
    return `${moments.length} moments, the slowest page ${(slowest / 1000).toFixed(1)} s`;
  },

  // "Copy a link to this moment" while paused, opened in a fresh page: the same canvas
  // as the native --at dump of that frame.
  async 'a copied link reopens the same picture'() {
    const page = await open('?clock=12:00:00.00&at=runCircleBlobs+300');
    await page.waitForFunction(() => retrace.stats.draws > 30, { polling: 50 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    await sleep(300);
    await page.click('#copy-link');
    await page.waitForFunction(() => retrace.link, { polling: 20 });
    const link = await page.evaluate(() => retrace.link);
    const shownFrame = (await state(page)).stats.lastFrame;
    const url = new URL(link);
    const frame = Number(url.searchParams.get('at'));
    check(frame === shownFrame, `the link's moment is ${frame}, the picture's frame ${shownFrame}`);
    check(url.searchParams.get('clock') === '12:00:00.00', `the link's clock: ${link}`);
    // The key the any-key screen got on the way is the link's too.
    check(url.searchParams.get('keys') === 'runAnyKeyScreen+210:space+2', `the link's keys: ${link}`);
    await page.close();
    const again = await open(`${url.search}&frames=${frame}&unpaced`);
    await ended(again);
    const got = await canvasPixels(again);
    const want = nativeScaled(nativeFrame(frame, ['--clock', '12:00:00.00', '--at', String(frame)]),
                              got.source.dots, got.width, got.height);
    sameImage(got, want, `the link's frame ${frame}`);
    return `frame ${frame}: ${url.search}`;
  },

  // A key typed, a seek back before it and another key: the link carries the second
  // alone, reopens the same canvas as the native --at dump, and plays on to the end.
  async 'a link after a seek back carries only the keys on the way to its moment'() {
    const page = await open('?clock=12:00:00.00&at=runAnyKeyScreen+50');
    const leaves = (n) => page.waitForFunction((k) => retrace.events.filter(
      (e) => e.event === 'leave' && e.screen === 'runAnyKeyScreen').length >= k, { polling: 20 }, n);
    await page.waitForFunction(() => retrace.stats.draws > 5, { polling: 20 });
    await page.keyboard.press('KeyP');
    await leaves(1);
    // Back into the screen, before the key: it waits again, and a Q ends it.
    const back = frameOf('runAnyKeyScreen', 20);
    await page.evaluate(() => retrace.seekTo('runAnyKeyScreen+20'));
    await page.waitForFunction((f) => retrace.stats.lastFrame >= f && retrace.stats.lastFrame < f + 100,
                               { polling: 20 }, back);
    await page.keyboard.press('KeyQ');
    await leaves(2);
    await page.waitForFunction(() => retrace.events.some((e) => e.event === 'enter' && e.screen === 'introText'),
                               { polling: 50 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    await sleep(300);
    await page.click('#copy-link');
    await page.waitForFunction(() => retrace.link, { polling: 20 });
    const link = new URL(await page.evaluate(() => retrace.link));
    const frame = Number(link.searchParams.get('at'));
    const keys = link.searchParams.get('keys');
    check(/^runAnyKeyScreen\+\d+:q\+\d+$/.test(keys), `the link's keys: ${keys}`);
    await page.close();
    const again = await open(`${link.search}&frames=${frame}&unpaced`);
    await ended(again);
    check((await state(again)).status === 0, `the link's run ended with status ${(await state(again)).status}`);
    const got = await canvasPixels(again);
    const want = nativeScaled(nativeFrame(frame, ['--clock', '12:00:00.00', '--at', String(frame), '--keys', keys]),
                              got.source.dots, got.width, got.height);
    sameImage(got, want, `the link's frame ${frame}`);
    await again.close();
    const on = await open(`${link.search}&unpaced`);
    await ended(on);
    const status = (await state(on)).status;
    check(status === 0, `played on from the link, the run ended with status ${status}`);
    return `frame ${frame}: ${link.search}`;
  },

  // A link whose moment lies past the end: a message, and the demo from its start.
  async 'a bad moment says so and plays from the start'() {
    const page = await open('?clock=12:00:00.00&at=runMapWalk+9000');
    // The run goes to its end looking for the moment, then the page opens again (which
    // may be before this looks: the page's address says which one is open).
    await page.waitForFunction(() => !new URLSearchParams(location.search).has('at') &&
                               window.retrace?.stats.draws > 10, { polling: 100, timeout: 120000 });
    check(!new URL(page.url()).searchParams.has('at'), `the page is ${page.url()}`);
    const notice = await page.$eval('#seek-notice', (n) => n.textContent);
    check(/cannot be shown.*past the end.*plays from its start/.test(notice), `the page says: ${notice}`);
    check(await page.$eval('#message', (m) => m.hidden), 'the demo does not play');
    const first = (await state(page)).events.find((e) => e.event === 'enter');
    check(first?.screen === 'drawLineArtTitle' && first.frame === 0, `it started with ${JSON.stringify(first)}`);
    return notice;
  },

  // Seeks in the page, paused (the moment's picture is drawn and the page waits): from
  // the end of a run played through once, to the far ends of the 3D show and the walk.
  async 'seek figures'() {
    // Paced from there, so that the run is paused before it ends.
    const page = await open('?clock=12:00:00.00&at=after-runMapWalk+100');
    await page.waitForFunction(() => retrace.stats.draws > 0, { polling: 20, timeout: 240000 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 50 });
    const end = (await state(page)).stats.lastFrame;
    const figures = [];
    for (const moment of ['runObjectShow+12500', 'runMapWalk+5000', 'introText+4000']) {
      const frame = (() => {
        const file = join(scratch, 'seek-frame');
        runNative(['--clock', '12:00:00.00', '--checksums', file, '--checksum-frames', moment]);
        return Number(readFileSync(file, 'utf8').split(' ')[1]);
      })();
      const times = [];
      for (let i = 0; i < 5; i++) {
        const ms = await page.evaluate((m, f) => new Promise((resolve) => {
          const t = performance.now();
          retrace.on('draw', (drawn) => {
            if (drawn === f && t) resolve(performance.now() - t);
          });
          retrace.seekTo(m);
        }), moment, frame);
        times.push(ms);
        await page.evaluate((f) => retrace.seekTo(String(f)), end);
        await page.waitForFunction((f) => retrace.stats.lastFrame === f, { polling: 20 }, end);
      }
      times.sort((a, b) => a - b);
      figures.push(`${moment} min ${times[0].toFixed(0)} ms, median ${times[2].toFixed(0)} ms`);
      check(times[2] < 1000, `${moment}: a median of ${times[2].toFixed(0)} ms`);
    }
    return figures.join('; ');
  },

  // The page plays the whole run ahead in its idle time, as the window does on a thread:
  // then a seek to the far end of the 3D show, the first one, shows its frame exactly.
  async 'once played ahead, a first seek far ahead is exact'() {
    const page = await open('?clock=12:00:00.00');
    await page.waitForFunction(() => retrace.playedAhead === true, { polling: 100 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 20 });
    const frame = frameOf('runObjectShow', 12500);
    await page.evaluate(() => retrace.seekTo('runObjectShow+12500'));
    await page.waitForFunction((f) => retrace.stats.lastFrame === f, { polling: 20 }, frame);
    const got = await canvasPixels(page);
    const want = nativeScaled(nativeFrame(frame, ['--clock', '12:00:00.00']), got.source.dots, got.width, got.height);
    sameImage(got, want, `frame ${frame}`);
    const { stats } = await state(page);
    return `frame ${frame}; ${stats.draws} draws in ${stats.refreshes} refreshes before it`;
  },

  // A key in the any-key screen takes the run off the course played ahead (which typed
  // its own key there): the page plays ahead again from the next screen, and a far seek
  // then shows the frame of the visitor's course exactly, as the native build with the
  // link's keys has it.
  async 'after a key of the visitor, played ahead again, a far seek is exact'() {
    const page = await open('?clock=12:00:00.00&at=runAnyKeyScreen+50');
    await page.waitForFunction(() => retrace.stats.draws > 5, { polling: 20 });
    await page.keyboard.press('KeyP');
    await page.waitForFunction(() => retrace.events.some((e) => e.event === 'enter' && e.screen === 'drawWavyCaption'),
                               { polling: 20 });
    await page.evaluate(() => { retrace.playedAhead = false; });
    await page.waitForFunction(() => retrace.playedAhead === true, { polling: 100 });
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 20 });
    const before = (await state(page)).stats.lastFrame;
    await page.evaluate(() => retrace.seekTo('runMapWalk+3000'));
    await page.waitForFunction((f) => retrace.stats.lastFrame > f + 20000, { polling: 20 }, before);
    await sleep(300);
    await page.click('#copy-link');
    await page.waitForFunction(() => retrace.link, { polling: 20 });
    const link = new URL(await page.evaluate(() => retrace.link));
    const frame = Number(link.searchParams.get('at')), keys = link.searchParams.get('keys');
    check(/^runAnyKeyScreen\+\d+:p\+\d+$/.test(keys), `the link's keys: ${keys}`);
    const got = await canvasPixels(page);
    const want = nativeScaled(nativeFrame(frame, ['--clock', '12:00:00.00', '--keys', keys]),
                              got.source.dots, got.width, got.height);
    sameImage(got, want, `frame ${frame}`);
    return `frame ${frame} with ${keys}`;
  },

  // Every 10th frame of the whole demo against the native build's.
  async 'every 10th frame of the whole demo equals the native build'() {
    // The run ends at frame 33989.
    const frames = Array.from({ length: 3398 }, (_, i) => (i + 1) * 10).join(',');
    const args = ['--clock', '12:00:00.00', '--keys', 'runAnyKeyScreen+100:space'];
    const file = join(scratch, 'native-every-10th');
    runNative([...args, '--checksums', file, '--checksum-frames', frames]);
    const want = readFileSync(file, 'utf8').split('\n').filter(Boolean);
    const page = await open(`?clock=12:00:00.00&keys=${encodeURIComponent(args[3])}&checksum-frames=${frames}&unpaced`);
    await ended(page);
    const got = (await page.evaluate(() => retrace.readFile('/out/checksums'))).filter(Boolean);
    const wrong = want.filter((l, i) => got[i] !== l);
    check(got.length === want.length && wrong.length === 0,
          `${got.length} lines for ${want.length}; first unlike: ${wrong[0]}`);
    return `${got.length} frames`;
  },

  // The any-key screen left alone for 10 seconds, every frame of it against the native
  // build's: its fan and rings take new random values every pass, and the page types
  // nothing by itself. The native run is headless, which would type a space 3 seconds
  // in unless its key script says otherwise: its one key comes as its last frame
  // begins, after the frames compared.
  async 'the any-key screen without a key equals the native build'() {
    const first = frameOf('runAnyKeyScreen', 1), last = first + 699;
    const frames = `${first}-${last}`;
    const file = join(scratch, 'native-any-key');
    runNative(['--clock', '12:00:00.00', '--from', 'runAnyKeyScreen', '--frames', String(last + 1),
               '--keys', `${last + 1}:space`, '--checksums', file, '--checksum-frames', frames]);
    const want = readFileSync(file, 'utf8').split('\n').filter(Boolean);
    const page = await open(`?from=runAnyKeyScreen&clock=12:00:00.00&frames=${last}` +
                            `&checksum-frames=${frames}&unpaced`);
    await ended(page);
    const { got, sent, events } = await page.evaluate(() => ({
      got: retrace.readFile('/out/checksums').filter(Boolean), sent: retrace.sent, events: retrace.events }));
    check(sent.length === 0, `the page typed ${sent.join(' ')}`);
    check(!events.some((e) => e.event === 'leave' && e.screen === 'runAnyKeyScreen'), 'the screen ended');
    const wrong = want.filter((l, i) => got[i] !== l);
    check(want.length === 700 && got.length === 700 && wrong.length === 0,
          `${got.length} lines for ${want.length}; first unlike: ${wrong[0]}`);
    return `frames ${frames}`;
  },
};

// The browser's first tab stays open: a browser left with no tab at all now and then
// refuses the next one ("Session with given id not found").
const firstTab = (await chromium.browser.pages())[0];
let passed = 0, failed = 0;
for (const [name, test] of Object.entries(tests)) {
  if (only.length && !only.some((o) => name.includes(o))) continue;
  const started = Date.now();
  try {
    const note = await test();
    const pages = await chromium.browser.pages();
    const problems = pages.flatMap((p) => p.problems ?? []);
    check(problems.length === 0, `errors on the page: ${problems.join('; ')}`);
    passed++;
    console.log(`ok    ${name}${note ? `: ${note}` : ''} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL  ${name}: ${e.message}`);
  }
  for (const p of await chromium.browser.pages()) if (p !== firstTab) await p.close();
}
console.log(`${passed} passed, ${failed} failed`);
await chromium.close();
site.close();
rmSync(scratch, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
