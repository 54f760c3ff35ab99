#!/usr/bin/env python3
"""A plain HTTP forwarding proxy on 127.0.0.1 for the ndlfetch tests.

Usage: forward_proxy.py <port file> <request log>
Binds a free port, writes it to the port file, and logs every request as
"<method> <absolute URL>\\t<Proxy-Authorization>". Requests are passed on
as they are (no redirect is followed), the Proxy-* headers stay here.
"""
import http.client
import http.server
import os
import sys
import urllib.parse

port_file, log_file = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def forward(self):
        with open(log_file, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\t{self.headers.get('Proxy-Authorization', '')}\n")
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or not url.hostname:
            self.send_error(400, "only absolute http addresses")
            return
        headers = {k: v for k, v in self.headers.items()
                   if not k.lower().startswith("proxy-") and k.lower() not in ("connection", "keep-alive")}
        target = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        target.request(self.command, url.path + ("?" + url.query if url.query else ""), headers=headers)
        answer = target.getresponse()
        body = answer.read()
        self.send_response(answer.status)
        for k, v in answer.getheaders():
            if k.lower() not in ("connection", "keep-alive", "transfer-encoding", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        target.close()

    do_GET = forward
    do_HEAD = forward

    def do_CONNECT(self):
        self.send_error(405, "no tunnels here")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
