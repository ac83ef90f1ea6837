// What the page costs in headless chromium on this machine (figures, not a test): the
// bytes a first visit moves and the files' sizes, the time from navigation to the
// first frame, and each screen's share of one core in the page's main thread (the
// DevTools protocol's TaskDuration) at pixel ratios 1 and 2, with its frame rate;
// then the whole demo unpaced. With --out FILE, the figures go there as Markdown too.
//
//   node web/tests/figures.mjs --site build-web/site [--out docs/PERFORMANCE-web.md]
//        [--seconds 10] [--picture docs/web-page.png]
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { launch, serve } from './browser.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : fallback;
};
const siteDir = resolve(option('--site', 'build-web/site'));
const picture = option('--picture', null);
const out = option('--out', null);
const seconds = Number(option('--seconds', '10'));
const only = option('--screens', null);

const site = await serve(siteDir);
const chromium = await launch();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const lines = [];
const say = (line = '') => {
  console.log(line);
  lines.push(line);
};

async function open(query, viewport = { width: 1280, height: 800, deviceScaleFactor: 1 }) {
  const page = await chromium.browser.newPage();
  page.setDefaultTimeout(300000);
  await page.setViewport(viewport);
  await page.goto(site.url + query);
  return page;
}
const stats = (page) => page.evaluate(() => retrace.stats);
const taskSeconds = async (page) => (await page.metrics()).TaskDuration;

if (picture) {
  const page = await open('?from=runSphereMapping&clock=12:00:00.00', { width: 960, height: 750 });
  await page.waitForFunction(() => retrace.stats.lastFrame > 900, { polling: 50 });
  await page.screenshot({ path: picture });
  await page.close();
  console.log(`the page's picture: ${picture}`);
}

let version = '';
try {
  version = execFileSync('git', ['describe', '--always', '--dirty'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
} catch {}
say('# What the page costs');
say();
say('Written by `make web-figures` (web/tests/figures.mjs) in headless Chromium with WebGL in software ' +
    '(SwiftShader in the GPU process, as web/tests/browser.mjs starts it), ' +
    `on this machine (${cpus().length} cores, ${cpus()[0]?.model ?? 'unknown'}), the build ${version || 'of this tree'}.`);
say('Figures of one run on a machine shared with other work. The main thread\'s share is the DevTools protocol\'s ' +
    'TaskDuration over the wall time, the page\'s own thread only (the drawing itself runs in the GPU process).');
const load = () => `${loadavg()[0].toFixed(1)} on ${cpus().length} cores`;
say(`The machine's load at the start: ${load()} (a quiet machine is under 1 a core; a busy one stretches every figure).`);

// Transfer: what a first visit fetches, as the network saw it (the precompressed
// copies sent with their Content-Encoding), against the files as they are.
{
  const page = await chromium.browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  const sizes = new Map();
  cdp.on('Network.responseReceived', (e) => sizes.set(e.requestId, { url: e.response.url, encoding: e.response.headers['Content-Encoding'] || e.response.headers['content-encoding'] || '' }));
  cdp.on('Network.loadingFinished', (e) => {
    const s = sizes.get(e.requestId);
    if (s) s.bytes = e.encodedDataLength;
  });
  await page.goto(site.url + '?clock=12:00:00.00');
  await page.waitForFunction(() => retrace.stats.firstDrawMs !== null, { polling: 10 });
  await sleep(500);
  await page.close();
  say();
  say('## Transfer');
  say();
  say('Sent: the bytes on the wire, headers included, as the DevTools protocol counts them.');
  say();
  say('| file | on disk | sent | encoding |');
  say('|---|---:|---:|---|');
  let total = 0, raw = 0;
  for (const s of sizes.values()) {
    const name = new URL(s.url).pathname.replace(/^\//, '') || 'index.html';
    const size = statSync(join(siteDir, name)).size;
    total += s.bytes ?? 0;
    raw += size;
    say(`| ${name} | ${size} B | ${s.bytes} B | ${s.encoding || 'none'} |`);
  }
  say(`| all ${sizes.size} | ${raw} B | ${total} B | |`);
  const single = join(siteDir, '..', 'retrace.html');
  try {
    say();
    say(`The single file (make web-single): ${statSync(single).size} B.`);
  } catch {}
  const copies = readdirSync(siteDir).filter((f) => f.endsWith('.br') || f.endsWith('.gz'))
    .map((f) => `${f} ${statSync(join(siteDir, f)).size} B`);
  say(`Precompressed copies: ${copies.join(', ')}.`);
}

// The first frame: from navigation to the first picture on the canvas.
{
  const firsts = [];
  for (let i = 0; i < 5; i++) {
    const page = await open('?clock=12:00:00.00');
    await page.waitForFunction(() => retrace.stats.firstDrawMs !== null, { polling: 10 });
    firsts.push((await stats(page)).firstDrawMs);
    await page.close();
  }
  firsts.sort((a, b) => a - b);
  say();
  say('## The first frame');
  say();
  say(`From navigation to the first picture drawn: ${firsts[2].toFixed(0)} ms, the middle of 5 ` +
      `(least ${firsts[0].toFixed(0)} ms; all: ${firsts.map((f) => f.toFixed(0)).join(', ')}).`);
}

// Each screen paced, at 1280x800 with pixel ratio 1 and 2, the module's code warm (as
// it is for a visitor a minute into the demo: the browser keeps the optimised code of
// a module it has run).
{
  const warm = await open('?clock=12:00:00.00&unpaced');
  await sleep(8000);
  await warm.close();
  say();
  say(`## The main thread, each screen paced at 1280x800 (${seconds} s, from 2 s after the page has played the run ahead)`);
  say();
  say('| screen | pixel ratio 1 | pixel ratio 2 | frames a second | drawn by |');
  say('|---|---:|---:|---:|---|');
  let screens = ['drawLineArtTitle', 'runAnyKeyScreen', 'introText', 'runSphereMapping', 'runZoomDistort',
                 'runColouredLights', 'runObjectShow', 'runCircleBlobs', 'runPlasmaInBlobs', 'runMapWalk'];
  if (only) screens = screens.filter((s) => only.split(',').includes(s));
  const rows = screens.map((s) => [s, `?from=${s}&clock=12:00:00.00`]);
  if (!only || only.includes('runHiddenPart')) {
    rows.push(['runHiddenPart (first phase)', '?tail=-copper&clock=12:00:00.00']);
    rows.push(['runHiddenPart (raster effects)', '?tail=-copper&clock=12:00:00.00&keys=runHiddenPart%2B20:space']);
  }
  const worst = [0, 0];
  for (const [screen, query] of rows) {
    const cells = [];
    let rate = 0, drawer = '';
    for (const [i, ratio] of [1, 2].entries()) {
      const page = await open(query, { width: 1280, height: 800, deviceScaleFactor: ratio });
      // Once the page has played the run ahead in its idle time (its first seconds).
      // (A run ahead that waits for a key its script never types ends by itself.)
      await page.waitForFunction(() => retrace.playedAhead === true, { polling: 100, timeout: 90000 })
        .catch(() => {});
      await sleep(2000);
      const a = await stats(page), ta = await taskSeconds(page), wa = Date.now();
      await sleep(seconds * 1000);
      const b = await stats(page), tb = await taskSeconds(page), wb = Date.now();
      const share = (tb - ta) / ((wb - wa) / 1000);
      worst[i] = Math.max(worst[i], share);
      cells.push(`${(share * 100).toFixed(1)} %`);
      if (ratio === 1) rate = ((b.lastFrame - a.lastFrame) * 1000) / (b.lastDrawMs - a.lastDrawMs);
      drawer = await page.evaluate(() => retrace.drawer() + (retrace.drawnInWorker() ? ' in a worker' : ''));
      await page.close();
    }
    say(`| ${screen} | ${cells[0]} | ${cells[1]} | ${rate.toFixed(2)} | ${drawer} |`);
  }
  say(`| the most | ${(worst[0] * 100).toFixed(1)} % | ${(worst[1] * 100).toFixed(1)} % | | |`);
}

{
  const page = await open('?unpaced&clock=12:00:00.00&keys=runAnyKeyScreen%2B100:space');
  await page.waitForFunction(() => retrace.finished !== null, { polling: 100 });
  const { frames, virtualNs, wallMs } = await page.evaluate(() => retrace.finished);
  say();
  say(`The whole demo unpaced: ${frames} frames, ${(virtualNs / 1e9).toFixed(1)} s of virtual time in ` +
      `${(wallMs / 1000).toFixed(1)} s from navigation, ${(virtualNs / 1e6 / wallMs).toFixed(1)} times real time.`);
  await page.close();
}

// Seeks, paused (from the request to the moment's picture drawn), to the worst moments
// of their screens, each the first seek of a page paused as it starts. Cold: at once,
// before the page has played the run ahead (its first seconds), so replayed from the
// start. Played ahead: once the page has played the run ahead in its idle time, from
// the state kept last before the moment. Warm: in a page whose own run has been past
// the moment (an ?at past it), each seek after one back to where it was.
if (!only || only.includes('seeks')) {
  const seekMs = (page, moment) => page.evaluate((m) => new Promise((resolve) => {
    const before = retrace.stats.lastFrame;
    const t = performance.now();
    let done = false;
    retrace.on('draw', (f) => {
      if (!done && f !== before) {
        done = true;
        resolve(performance.now() - t);
      }
    });
    retrace.seekTo(m);
  }), moment);
  const paused = async (query, { ahead = false } = {}) => {
    const page = await open(query);
    await page.waitForFunction(() => retrace.stats.draws > 0, { polling: 20 });
    const t = Date.now();
    if (ahead) await page.waitForFunction(() => retrace.playedAhead === true, { polling: 50 });
    page.aheadMs = Date.now() - t;
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => retrace.paused === true, { polling: 20 });
    return page;
  };
  const figure = (times) => {
    const t = [...times].sort((a, b) => a - b);
    return `${t[0].toFixed(0)} / ${t[Math.floor(t.length / 2)].toFixed(0)}`;
  };
  const runs = 5;
  const moments = [['the 3D show\'s far end', 'runObjectShow+12500', '', 'after-runMapWalk+100'],
                   ['the walk\'s far end', 'runMapWalk+5000', '', 'after-runMapWalk+100'],
                   ['the hidden part\'s last phase', 'runHiddenPart+3600', '&tail=-copper', 'runHiddenPart+3500']];
  const rows = [], aheadMs = [];
  for (const [label, moment, tail, end] of moments) {
    const cold = [], ahead = [], warm = [];
    for (let i = 0; i < runs; i++) {
      let page = await paused(`?clock=12:00:00.00${tail}`);
      cold.push(await seekMs(page, moment));
      await page.close();
      page = await paused(`?clock=12:00:00.00${tail}`, { ahead: true });
      if (!tail) aheadMs.push(page.aheadMs);
      ahead.push(await seekMs(page, moment));
      await page.close();
    }
    const page = await paused(`?clock=12:00:00.00${tail}&at=${end}`);
    const back = (await stats(page)).lastFrame;
    for (let i = 0; i < runs; i++) {
      warm.push(await seekMs(page, moment));
      await seekMs(page, String(back));
    }
    await page.close();
    rows.push(`| ${label} (${moment}) | ${figure(cold)} | ${figure(ahead)} | ${figure(warm)} |`);
  }
  say();
  say(`## Seeks, paused, in ms (min / median of ${runs})`);
  say();
  say('From the seek asked for to the picture of its moment drawn, each the first seek of a page paused as ' +
      'it starts. Cold: at once, before the page has played the run ahead, so replayed from the start. ' +
      'Played ahead: once the page has played the whole run ahead, unseen, in the time it waits for the ' +
      'display (at most 6 ms of each refresh), from the state that run kept last before the moment. Warm: ' +
      'in a page whose own run has been past the moment (an ?at past it, or near its end for the hidden part), each seek after one back to ' +
      'where it was.');
  say();
  say('| moment | cold | played ahead | warm |');
  say('|---|---:|---:|---:|');
  for (const row of rows) say(row);
  say();
  say(`The page played the whole run ahead ${figure(aheadMs)} ms (min / median) after its first picture.`);
}

say();
say(`The machine's load at the end: ${load()}.`);

if (out) {
  writeFileSync(out, lines.join('\n') + '\n');
  console.log(`\nwritten to ${out}`);
}
await chromium.close();
site.close();
