// What the page costs in headless chromium on this machine (figures, not a test): the
// size of the .wasm, the time from navigation to the first frame, each screen's share
// of one core in the page's main thread and its frame rate, and the whole demo unpaced.
//
//   node web/tests/figures.mjs --site build-web/site [--picture docs/web-page.png]
import { statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch, serve } from './browser.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : fallback;
};
const siteDir = resolve(option('--site', 'build-web/site'));
const picture = option('--picture', null);
const seconds = Number(option('--seconds', '5'));

const site = await serve(siteDir);
const chromium = await launch();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function open(query) {
  const page = await chromium.browser.newPage();
  page.setDefaultTimeout(300000);
  await page.goto(site.url + query);
  return page;
}
const stats = (page) => page.evaluate(() => retrace.stats);
const taskSeconds = async (page) => (await page.metrics()).TaskDuration;

if (picture) {
  const page = await open('?from=runSphereMapping&clock=12:00:00.00');
  await page.setViewport({ width: 960, height: 750 });
  await page.waitForFunction(() => retrace.stats.lastFrame > 900, { polling: 50 });
  await page.screenshot({ path: picture });
  await page.close();
  console.log(`the page's picture: ${picture}`);
}

const wasm = statSync(join(siteDir, 'retrace.wasm')).size;
console.log(`retrace.wasm: ${wasm} bytes (${(wasm / 1024).toFixed(0)} KiB)`);

const firsts = [];
for (let i = 0; i < 3; i++) {
  const page = await open('?clock=12:00:00.00');
  await page.waitForFunction(() => retrace.stats.firstDrawMs !== null, { polling: 10 });
  firsts.push((await stats(page)).firstDrawMs);
  await page.close();
}
firsts.sort((a, b) => a - b);
console.log(`navigation to the first frame: ${firsts[1].toFixed(0)} ms (the middle of 3; ${firsts.map((f) => f.toFixed(0)).join(', ')})`);

console.log(`\neach screen paced, ${seconds} s after 2 s of warming up:`);
console.log('screen                 main thread   frames a second   draws a refresh');
const screens = ['drawLineArtTitle', 'runAnyKeyScreen', 'introText', 'runSphereMapping', 'runZoomDistort',
                 'runColouredLights', 'runObjectShow', 'runCircleBlobs', 'runPlasmaInBlobs', 'runMapWalk'];
const rows = screens.map((s) => [s, `?from=${s}&clock=12:00:00.00`]);
rows.push(['runHiddenPart', '?tail=-copper&clock=12:00:00.00&keys=runHiddenPart%2B20:space']);
let worst = 0;
for (const [screen, query] of rows) {
  const page = await open(query);
  await sleep(2000);
  const a = await stats(page), ta = await taskSeconds(page), wa = Date.now();
  await sleep(seconds * 1000);
  const b = await stats(page), tb = await taskSeconds(page), wb = Date.now();
  const share = (tb - ta) / ((wb - wa) / 1000);
  worst = Math.max(worst, share);
  const rate = ((b.lastFrame - a.lastFrame) * 1000) / (b.lastDrawMs - a.lastDrawMs);
  const draws = (b.draws - a.draws) / (b.refreshes - a.refreshes);
  console.log(`${screen.padEnd(22)} ${(share * 100).toFixed(1).padStart(9)} %   ${rate.toFixed(2).padStart(12)}   ${draws.toFixed(2).padStart(13)}`);
  await page.close();
}
console.log(`the most: ${(worst * 100).toFixed(1)} % of one core`);

const page = await open('?unpaced&clock=12:00:00.00&keys=runAnyKeyScreen%2B100:space');
await page.waitForFunction(() => retrace.finished !== null, { polling: 100 });
const { frames, virtualNs, wallMs } = await page.evaluate(() => retrace.finished);
console.log(`\nthe whole demo unpaced: ${frames} frames, ${(virtualNs / 1e9).toFixed(1)} s of virtual time in ` +
            `${(wallMs / 1000).toFixed(1)} s from navigation: ${(virtualNs / 1e6 / wallMs).toFixed(1)} times real time`);

await chromium.close();
site.close();
