#!/usr/bin/env python3
"""Stands in for the Google Books volumes search on 127.0.0.1.

  GET <any path>?q=isbn:<isbn>[&key=...]
      <dir>/volumes-<isbn>.json      200 with that answer
      <dir>/error-<isbn>.json        its error.code as status, with the file
      anything else                  200 with <dir>/volumes-notfound.json

A request in absolute form (sent to this server as a proxy) is answered the
same way.

Usage: recorded_server.py <dir> <port file> <request log>
Binds a free port, writes it to the port file, and logs every request as
"<target>\t<User-Agent>\t<Proxy-Authorization>" to the log.
"""
import http.server
import json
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
    def do_GET(self):
        with open(log_file, "a", encoding="utf-8") as log:
            log.write("\t".join([self.path, self.headers.get("User-Agent", ""),
                                 self.headers.get("Proxy-Authorization", "")]) + "\n")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        isbn = query.get("q", [""])[0].removeprefix("isbn:")
        status, body = 200, read(f"volumes-{isbn}.json")
        if body is None:
            error = read(f"error-{isbn}.json")
            if error is not None:
                status, body = json.loads(error)["error"]["code"], error
            else:
                body = read("volumes-notfound.json")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
