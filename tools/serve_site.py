#!/usr/bin/python3
"""Serves the page's site on 127.0.0.1 until interrupted, as `make serve`
does: the files as they are, each gzip-compressed for a browser that
accepts it (every browser does), so that a load transfers a third of the
site's bytes.

    /usr/bin/python3 tools/serve_site.py SITE [PORT]

PORT 0 (the default) takes a free port; the first line on standard output
says which: "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ...".
"""

import functools
import gzip
import http.server
import os
import sys

COMPRESSED = {".html", ".js", ".wasm", ".svg", ".css", ".csv", ".txt"}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
    cache = {}  # path -> (mtime, size, compressed bytes)

    def compressed(self, path):
        status = os.stat(path)
        key = (status.st_mtime_ns, status.st_size)
        entry = self.cache.get(path)
        if entry is None or entry[0] != key:
            with open(path, "rb") as file:
                entry = (key, gzip.compress(file.read(), compresslevel=9, mtime=0))
            self.cache[path] = entry
        return entry[1]

    def send_compressed(self, with_body):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if not accepts or os.path.splitext(path)[1] not in COMPRESSED or not os.path.isfile(path):
            return False
        body = self.compressed(path)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        if with_body:
            self.wfile.write(body)
        return True

    def do_GET(self):
        if not self.send_compressed(True):
            super().do_GET()

    def do_HEAD(self):
        if not self.send_compressed(False):
            super().do_HEAD()


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    handler = functools.partial(SiteHandler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        host, port = server.server_address[:2]
        print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/) ...", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
