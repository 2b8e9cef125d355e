#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for a page that runs the WebAssembly engine, with the two headers
that make the page cross-origin isolated, which is what lets it share memory with the engine's
worker (and so reach a running search with "stop"):

  Cross-Origin-Opener-Policy: same-origin      the page gets a browsing context group of its own
  Cross-Origin-Embedder-Policy: require-corp   it loads only what is its own or says it may be
                                               loaded (CORP or CORS)

usage: tools/serve.py [FOLDER] [--port N] [--no-isolation] [--seconds S]

FOLDER defaults to the current one; --port 0 takes any free port. --no-isolation leaves the two
headers out, to see a page as a server without them shows it. The address is printed on the
first line. Only files inside FOLDER are served, to this machine only; --seconds ends the server
after that long (for scripts), and so does Ctrl-C.
"""
import argparse
import functools
import http.server
import os
import sys
import threading

# What browsers need to see: module scripts must come as JavaScript, and the engine's worker
# refuses anything else.
TYPES = {".js": "text/javascript", ".mjs": "text/javascript", ".wasm": "application/wasm",
         ".json": "application/json", ".map": "application/json", ".ts": "text/plain",
         ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml"}


class Handler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        # A page under development is reloaded often: always the files as they are now.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write("serve: %s %s\n" % (self.address_string(), format % args))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("folder", nargs="?", default=".")
    ap.add_argument("--port", type=int, default=8000)
    ap.add_argument("--no-isolation", action="store_true",
                    help="leave out the Cross-Origin-Opener/Embedder-Policy headers")
    ap.add_argument("--seconds", type=float, default=0, help="stop after this many seconds")
    args = ap.parse_args()
    folder = os.path.abspath(args.folder)
    if not os.path.isdir(folder):
        sys.exit(f"serve: no folder {args.folder!r}")

    handler = functools.partial(Handler, directory=folder)
    Handler.isolation = not args.no_isolation
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    host, port = server.server_address[:2]
    mode = "cross-origin isolated" if Handler.isolation else "without the isolation headers"
    print(f"http://{host}:{port}/  ({folder}, {mode})", flush=True)
    if args.seconds > 0:
        threading.Timer(args.seconds, server.shutdown).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
