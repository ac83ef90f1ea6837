#!/usr/bin/env python3
"""One HTML file that plays the demo on its own, opened from the file system: the
page's style and scripts written into it, and the module (with the data files it
holds) as gzip in base64, unpacked by the browser before it starts.

    python3 web/make_single.py SITE_DIR OUT.html
"""
import base64
import gzip
import pathlib
import re
import sys


def script(text):
    # Nothing in a script may close the element early.
    return '<script>' + re.sub(r'</(script)', r'<\\/\1', text, flags=re.I) + '</script>'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    html = (site / 'index.html').read_text()
    wasm = gzip.compress((site / 'retrace.wasm').read_bytes(), compresslevel=9, mtime=0)
    # The module is handed over by the page: no file is fetched.
    loader = ("window.Module.instantiateWasm = (imports, done) => {\n"
              "  const bytes = Uint8Array.from(atob(document.getElementById('module').textContent), (c) => c.charCodeAt(0));\n"
              "  new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer()\n"
              "    .then((b) => WebAssembly.instantiate(b, imports)).then((r) => done(r.instance, r.module));\n"
              "  return {};\n"
              "};")
    pieces = {
        '<link rel="stylesheet" href="page.css">': '<style>' + (site / 'page.css').read_text() + '</style>',
        '<link rel="preload" href="retrace.wasm" as="fetch" type="application/wasm" crossorigin>': '',
        '<link rel="manifest" href="manifest.webmanifest">': '',
        '<link rel="icon" href="icon.svg" type="image/svg+xml">':
            '<link rel="icon" href="data:image/svg+xml;base64,' +
            base64.b64encode((site / 'icon.svg').read_bytes()).decode() + '">',
        '<script src="page.js"></script>': script((site / 'page.js').read_text()) + '\n' + script(loader),
        '<script src="retrace.js"></script>':
            '<script id="module" type="application/octet-stream">' + base64.b64encode(wasm).decode() +
            '</script>\n' + script((site / 'retrace.js').read_text()),
    }
    for old, new in pieces.items():
        if old not in html:
            sys.exit(f'make_single.py: {old} is not in index.html')
        html = html.replace(old, new)
    # The page's other parts, each written in where it was loaded.
    html = re.sub(r'<script src="([\w.-]+\.js)"></script>', lambda m: script((site / m.group(1)).read_text()), html)
    out.write_text(html)
    print(f'{out}: {out.stat().st_size} bytes')


if __name__ == '__main__':
    main()
