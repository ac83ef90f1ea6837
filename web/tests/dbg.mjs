import { launch, serve } from './browser.mjs';
import { writeFileSync } from 'node:fs';
import { PNG } from 'pngjs';
const site = await serve('/work/wt/page/build-web/site');
const c = await launch();
const p = await c.browser.newPage();
p.on('console', (m) => console.log('console:', m.text()));
await p.setViewport({ width: 1280, height: 800 });
await p.goto(site.url + (process.argv[2] || '?from=runSphereMapping&clock=12:00:00.00&frames=900&unpaced'));
await p.waitForFunction(() => retrace.status !== null, { polling: 100 });
const got = await p.evaluate(() => ({ ...retrace.readCanvas(), source: retrace.pictureSize(), f: retrace.stats }));
console.log(got.width, got.height, got.source, got.f);
const rgb = Buffer.from(got.rgb, 'base64');
const png = new PNG({ width: got.width, height: got.height });
for (let i = 0; i < got.width * got.height; i++) { rgb.copy(png.data, i * 4, i * 3, i * 3 + 3); png.data[i * 4 + 3] = 255; }
writeFileSync('/tmp/canvas.png', PNG.sync.write(png));
await c.close(); site.close();
