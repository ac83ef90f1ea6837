#!/usr/bin/env python3
"""The site served on this machine as a static server should serve it: a file that has
a precompressed copy beside it (NAME.br, NAME.gz) is sent as that copy, with
Content-Encoding and Vary: Accept-Encoding, to a browser that accepts it; .wasm as
application/wasm. Loopback only.

    python3 web/serve.py DIR [PORT]      (PORT 0: any free one; the port is printed)
"""
import http.server
import os
import sys

ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml'}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        accepted = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        for encoding, suffix in ENCODINGS:
            if encoding in accepted and os.path.isfile(path + suffix) and os.path.isfile(path):
                try:
                    f = open(path + suffix, 'rb')
                except OSError:
                    break
                self.send_response(200)
                self.send_header('Content-Type', self.guess_type(path))
                self.send_header('Content-Encoding', encoding)
                self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
                self.send_header('Vary', 'Accept-Encoding')
                self.send_header('Cache-Control', 'no-cache')
                self.end_headers()
                return f
        return super().send_head()

    def end_headers(self):
        if not any(h.lower().startswith(b'cache-control') for h in self._headers_buffer):
            self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def end_with_parent():
    """On Linux, the server ends when the program that started it does, however that
    ends (a test killed, a make stopped)."""
    try:
        import ctypes
        import signal
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() == 1:  # the parent was gone already
            sys.exit(0)
    except (OSError, AttributeError):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    end_with_parent()
    directory = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    handler = lambda *a, **k: Handler(*a, directory=directory, **k)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as server:
        print(f'Serving {directory} on http://127.0.0.1:{server.server_address[1]}/ (port {server.server_address[1]})',
              flush=True)
        server.serve_forever()


if __name__ == '__main__':
    main()
