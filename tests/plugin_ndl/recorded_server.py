#!/usr/bin/env python3
"""Serves recorded service answers on 127.0.0.1 for the ndlfetch tests.

  /sru?...query=isbn=<code>...   <dir>/sru-<code>.xml, else the not-found
                                 answer; <dir>/sru-<code>.status: that status
                                 with an empty body
  /openbd?isbn=<isbn>            <dir>/openbd-<isbn>.json, else [null]
  /thumbnail/<isbn>.jpg          <dir>/thumb-<isbn>.jpg, else 404
  /moved/<rest>                  302 to /<rest> with the same query

Usage: recorded_server.py <dir> <port file> <request log>
Binds a free port, writes it to the port file, and logs every request as
"<path and query>\t<User-Agent>\t<method>\t<Proxy-Authorization>" to the
log (the last one empty when absent, as it always should be here).
"""
import http.server
import os
import sys
import urllib.parse

root, port_file, log_file = sys.argv[1], sys.argv[2], sys.argv[3]


def read(name):
    path = os.path.join(root, name)
    if os.path.isfile(path):
        with open(path, "rb") as f:
            return f.read()
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, body_wanted):
        with open(log_file, "a", encoding="utf-8") as log:
            log.write(f"{self.path}\t{self.headers.get('User-Agent', '')}\t{self.command}"
                      f"\t{self.headers.get('Proxy-Authorization', '')}\n")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        status, body, kind = 404, b"", "text/plain"
        if url.path.startswith("/moved/"):
            target = url.path.removeprefix("/moved") + ("?" + url.query if url.query else "")
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/sru":
            code = query.get("query", [""])[0].removeprefix("isbn=")
            forced = read(f"sru-{code}.status")
            if forced is not None:
                status, body = int(forced), b""
            else:
                body = read(f"sru-{code}.xml") or read("sru-notfound.xml")
                status, kind = 200, "text/xml; charset=utf-8"
        elif url.path == "/openbd":
            body = read(f"openbd-{query.get('isbn', [''])[0]}.json") or b"[null]"
            status, kind = 200, "application/json; charset=utf-8"
        elif url.path.startswith("/thumbnail/"):
            name = "thumb-" + url.path.rsplit("/", 1)[1]
            found = read(name)
            if found is not None:
                status, body, kind = 200, found, "image/jpeg"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body_wanted:
            self.wfile.write(body)

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
