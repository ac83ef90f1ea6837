// The page served on 127.0.0.1 as `make web-serve` serves it (web/serve.py: the
// precompressed copies with their Content-Encoding) and Debian's chromium, headless,
// driven by puppeteer-core.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export function findChromium() {
  if (process.env.RETRACE_CHROMIUM) return process.env.RETRACE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no chromium on the PATH (set RETRACE_CHROMIUM to one)');
}

// The site's folder on an address of its own; resolves to { url, close }.
export function serve(dir) {
  return new Promise((resolve, reject) => {
    const script = new URL('../serve.py', import.meta.url).pathname;
    const server = spawn('python3', ['-u', script, dir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
    // However this process ends (a failure's process.exit too), the server goes with it.
    const stop = () => server.kill();
    process.on('exit', stop);
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/port (\d+)/);
      if (m) {
        resolve({ url: `http://127.0.0.1:${m[1]}/`, close: () => {
          process.off('exit', stop);
          server.kill();
        } });
      }
    });
    server.on('exit', (code) => reject(new Error(`the file server ended (${code})`)));
  });
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'retrace-chromium-'));
  // WebGL in software (SwiftShader) for the page's own content.
  const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, '--window-size=1000,780'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
                                           defaultViewport: { width: 1000, height: 780 } });
  // Ended otherwise than by close(), puppeteer kills the browser; its profile goes too.
  const forget = () => {
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 3 });
    } catch {}
  };
  process.on('exit', forget);
  return {
    browser,
    async close() {
      await browser.close();
      process.off('exit', forget);
      forget();
    },
  };
}
