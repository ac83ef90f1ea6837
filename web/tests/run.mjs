// The page's tests in a real browser: the site served on 127.0.0.1, Debian's chromium
// headless, each test a fresh page. Pictures and checksums are compared with the
// native build's (its --dump-png, the committed replay checksums).
//
//   node web/tests/run.mjs --site build-web/site --native build/retrace [NAME ...]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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
const root = resolve(new URL('../..', import.meta.url).pathname);
const only = argv;

const scratch = mkdtempSync(join(tmpdir(), 'retrace-web-test-'));
const site = await serve(siteDir);
const chromium = await launch();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const check = (ok, what) => {
  if (!ok) throw new Error(what);
};

async function open(query, { downloads, viewport } = {}) {
  const page = await chromium.browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.setDefaultTimeout(120000);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  if (downloads) {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  }
  await page.goto(site.url + query);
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

// The page's canvas read back at the picture's own size: it is blown up by whole
// numbers, so each block must be one colour, the picture's pixel.
async function canvasFrame(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const { width, height, data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const source = retrace.pictureSize();
    const kx = width / source.width, ky = height / source.height;
    const out = new Array(source.width * source.height * 3);
    let mixedBlocks = 0;
    for (let y = 0; y < source.height; y++) {
      for (let x = 0; x < source.width; x++) {
        const at = ((y * ky) * width + x * kx) * 4;
        for (let dy = 0; dy < ky; dy++) {
          for (let dx = 0; dx < kx; dx++) {
            const p = (((y * ky + dy) * width) + x * kx + dx) * 4;
            if (data[p] !== data[at] || data[p + 1] !== data[at + 1] || data[p + 2] !== data[at + 2]) mixedBlocks++;
          }
        }
        for (let c = 0; c < 3; c++) out[(y * source.width + x) * 3 + c] = data[at + c];
      }
    }
    return { width: source.width, height: source.height, rgb: out, kx, ky, mixedBlocks };
  });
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

  // A frame of the sphere mapping and one of the walk, read back from the canvas.
  async 'frames equal the native dumps'() {
    const shown = [];
    for (const [screen, frame] of [['runSphereMapping', 900], ['runMapWalk', 600]]) {
      // Large enough that the canvas blows the picture up twice on each axis.
      const page = await open(`?from=${screen}&clock=12:00:00.00&frames=${frame}&unpaced`,
                              { viewport: { width: 1400, height: 1120 } });
      await ended(page);
      const got = await canvasFrame(page);
      check(got.mixedBlocks === 0, `${screen}: ${got.mixedBlocks} canvas pixels unlike their block`);
      samePixels(got, nativeFrame(frame, ['--clock', '12:00:00.00', '--from', screen]), `${screen} frame ${frame}`);
      shown.push(`${screen} ${frame} (${got.width}x${got.height} at ${got.kx}x${got.ky})`);
      await page.close();
    }
    return shown.join(', ');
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
    await page.waitForFunction(() => retrace.events.length > 0, { polling: 50 });
    const { events } = await state(page);
    check(events[0].screen === 'runZoomDistort', `started with ${events[0].screen}`);
    const url = new URL(page.url());
    check(url.searchParams.get('from') === 'runZoomDistort' && url.searchParams.get('clock') === '12:00:00.00',
          `the address is ${page.url()}`);
    check(await page.$eval('#from', (s) => s.value) === 'runZoomDistort', 'the chooser does not say so');
  },

  // Paused from the bar, the picture stays; F12 downloads it as the window writes it
  // (4:3, as --dump-png --aspect 4:3 does), Shift+F12 dot for dot (as --dump-png).
  async 'pause, and F12 downloads the frame'() {
    const dir = join(scratch, 'downloads');
    const page = await open('?from=runSphereMapping&clock=12:00:00.00', { downloads: dir });
    await page.waitForFunction(() => retrace.stats.lastFrame > 250, { polling: 50 });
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
    await page.waitForFunction(() => retrace.stats.lastFrame > 100, { polling: 50 });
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

  // The address is outside input: the command line's parser checks it.
  async 'bad addresses are refused with a message'() {
    const said = [];
    for (const [query, words] of [['?clock=25:00:00.00', '--clock'], ['?from=nowhere', 'unknown screen'],
                                  ['?keys=zz:esc', '--keys'], ['?bogus=1', "unknown parameter 'bogus'"],
                                  ['?nearest=yes', 'takes no value']]) {
      const page = await open(query);
      await ended(page);
      const { status } = await state(page);
      const text = await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
      check(status === 2, `${query}: status ${status}`);
      check(text.includes(words), `${query}: the page says ${JSON.stringify(text)}`);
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
};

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
  for (const p of await chromium.browser.pages()) await p.close();
}
console.log(`${passed} passed, ${failed} failed`);
await chromium.close();
site.close();
rmSync(scratch, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
