#!/usr/bin/env python3
"""Serves the browser build's site on the loopback address only, with the MIME types the game
needs (.wasm, .svg, .ogg, .webmanifest), until stopped. Prints the address once listening.

Usage: serve.py SITE_DIR [PORT]   (PORT 0 picks a free one)
"""
import functools
import http.server
import sys


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".svg": "image/svg+xml",
        ".ogg": "audio/ogg",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
        ".html": "text/html",
    }

    def end_headers(self):
        # A new build is seen at once; the service worker keeps the offline copy.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        # Cross-origin isolated: the page's timer then has fine steps (the benchmark's taps), and
        # the site loads nothing from another origin anyway.
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, format, *args):  # quiet: the tests read their own output
        pass


def main():
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    handler = functools.partial(SiteHandler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
