#!/usr/bin/env python3
"""Canned answers of the update service for the update checker's tests.

Listens on 127.0.0.1 on a free port, prints the port on the first line of stdout,
and quits when its parent process goes away.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time

RELEASE = {
    "marlock": {
        "version": "1.0.5",
        "page": "https://tarnwick.com/marlock",
        "mac": "https://tarnwick.com/dl/Marlock-1.0.5.dmg",
        "windows": "https://tarnwick.com/dl/Marlock-1.0.5.exe",
    },
    "other": {"version": "9.9.9"},
}
RELEASE_BODY = json.dumps(RELEASE).encode()


def nested_release(depth):
    # a valid release plus one ignored member nested depth levels deep
    return (b'{"marlock":' + json.dumps(RELEASE["marlock"]).encode()
            + b',"notes":' + b"[" * depth + b"]" * depth + b"}")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def drip(self, count, pause, piece=b" "):
        self.send_response(200)
        self.send_header("Content-Length", str(count * len(piece)))
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        path = self.path
        origin = "http://127.0.0.1:%d" % self.server.server_address[1]

        if path == "/wp-json/twk/v1/latest":
            if self.headers.get("Accept") != "application/json":
                self.send_body(406, b"")
            else:
                self.send_body(200, RELEASE_BODY)
        elif path.startswith("/release/"):
            # the full release under another version
            release = dict(RELEASE["marlock"], version=path[len("/release/"):])
            self.send_body(200, json.dumps({"marlock": release}).encode())
        elif path == "/delayed":
            # the full release, after a while
            time.sleep(0.8)
            self.send_body(200, RELEASE_BODY)
        elif path == "/missing":
            self.send_body(404, RELEASE_BODY)
        elif path == "/empty":
            self.send_body(200, b"")
        elif path == "/blank":
            self.send_body(200, b"  \r\n\t  \n")
        elif path == "/not-json":
            self.send_body(200, b"<html><body>Under maintenance</body></html>", "text/html")
        elif path == "/binary":
            self.send_body(200, b'{"marlock":{"version":"1.0.5\xff\xfe"}}\xc3', "application/octet-stream")
        elif path == "/not-object":
            self.send_body(200, b'{"marlock": "1.0.5"}')
        elif path == "/bad-fields":
            self.send_body(200, json.dumps({"marlock": {
                "version": "v1.0.5", "page": "http://tarnwick.com/marlock",
                "mac": "https://tarnwick.com/a b.dmg", "windows": " HTTPS://tarnwick.com/w.exe "}}).encode())
        elif path == "/huge":
            # a valid release padded to several megabytes
            pad = b"x" * (4 * 1024 * 1024)
            self.send_body(200, RELEASE_BODY[:-1] + b',"pad":"' + pad + b'"}')
        elif path == "/deep":
            self.send_body(200, nested_release(20000))
        elif path == "/nested-a-little":
            self.send_body(200, nested_release(3))
        elif path == "/redirect-http":
            self.redirect(origin + "/wp-json/twk/v1/latest")
        elif path == "/redirect-relative":
            self.redirect("/wp-json/twk/v1/latest")
        elif path == "/slow":
            # headers at once, then a byte now and then: never finishes in time
            self.drip(200, 0.25)
        elif path == "/stall":
            # accepts the request and never answers
            time.sleep(30)
        elif path == "/trickle":
            # headers at once, then one byte a second for a minute
            self.drip(60, 1.0)
        elif path == "/steady":
            # headers at once, then a steady 200 bytes a second for a minute: never slow
            # enough to count as stalled, never done
            self.drip(12000, 0.05, b" " * 10)
        elif path.startswith("/stall-first/"):
            # the first request for this path stalls; later ones get the release
            with self.server.lock:
                first = path not in self.server.seen
                self.server.seen.add(path)
            if first:
                time.sleep(30)
            else:
                self.send_body(200, RELEASE_BODY)
        else:
            self.send_body(404, b"")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, *args):
        super().__init__(*args)
        self.lock = threading.Lock()
        self.seen = set()


def quit_with_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parent = os.getppid()
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=quit_with_parent, args=(parent,), daemon=True).start()
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
