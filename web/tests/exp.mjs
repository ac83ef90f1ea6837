import { launch, serve } from './browser.mjs';
const site = await serve('/work/wt/page/build-web/site');
const c = await launch();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
for (const [name, patch, q] of [
  ['webgl', '', ''],
  ['no texSubImage', 'WebGL2RenderingContext.prototype.texSubImage2D = function(){};', ''],
  ['no drawArrays', 'WebGL2RenderingContext.prototype.drawArrays = function(){};', ''],
  ['no upload no draw', 'WebGL2RenderingContext.prototype.drawArrays = function(){}; WebGL2RenderingContext.prototype.texSubImage2D = function(){};', ''],
  ['webgl', '', ''],
  ['2d', '', '&canvas2d'],
]) {
  const p = await c.browser.newPage();
  await p.setViewport({ width: 1280, height: 800 });
  if (patch) await p.evaluateOnNewDocument(patch);
  await p.goto(site.url + '?from=runSphereMapping&clock=12:00:00.00' + q);
  await sleep(2000);
  const a = (await p.metrics()), ta = Date.now();
  await sleep(4000);
  const b = (await p.metrics()), tb = Date.now();
  const w = (tb - ta) / 1000;
  console.log(name, 'task', ((b.TaskDuration - a.TaskDuration) / w * 100).toFixed(1), 'script', ((b.ScriptDuration - a.ScriptDuration) / w * 100).toFixed(1), 'layout', ((b.LayoutDuration - a.LayoutDuration) / w * 100).toFixed(1), 'style', ((b.RecalcStyleDuration - a.RecalcStyleDuration) / w * 100).toFixed(1));
  await p.close();
}
await c.close(); site.close();
