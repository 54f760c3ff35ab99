#!/usr/bin/env python3
"""A stand-in for the GetItems endpoint, for the bibfetch tests only.

Usage: paapi_test_server.py CONFIG

CONFIG is a JSON file:
  {"cert": "...pem", "key": "...pem" (both optional: plain http without),
   "access_key": "...", "secret_key": "...", "port_file": "...", "log": "...",
   "answers": {"<ItemId>": [status, "body file"], ...}}

Every request is checked the way the service checks it: the signature is
recomputed from the received headers and body with the secret key; a wrong
one gets 403 InvalidSignature. Each request is appended to the log as one
JSON line (headers in received order, body, signature verdict).
"""
import hashlib
import hmac
import http.server
import json
import ssl
import sys

REGION = "us-west-2"
SERVICE = "ProductAdvertisingAPI"


def sign(key, text):
    return hmac.new(key, text.encode("utf-8"), hashlib.sha256).digest()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def check_signature(self, body):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("AWS4-HMAC-SHA256 Credential="):
            return False, "no AWS4 authorization"
        parts = dict(p.split("=", 1) for p in auth[len("AWS4-HMAC-SHA256 "):].split(","))
        credential = parts.get("Credential", "").split("/")
        if len(credential) != 5 or credential[0] != CONFIG["access_key"]:
            return False, "unknown access key"
        date_stamp = credential[1]
        if credential[2:] != [REGION, SERVICE, "aws4_request"]:
            return False, "wrong scope"
        signed = parts.get("SignedHeaders", "").split(";")
        canonical_headers = "".join(
            "%s:%s\n" % (name, " ".join(self.headers.get(name, "").split())) for name in signed)
        creq = "\n".join([self.command, self.path, "", canonical_headers,
                          ";".join(signed), hashlib.sha256(body).hexdigest()])
        amz_date = self.headers.get("x-amz-date", "")
        sts = "\n".join(["AWS4-HMAC-SHA256", amz_date,
                         "/".join([date_stamp, REGION, SERVICE, "aws4_request"]),
                         hashlib.sha256(creq.encode("utf-8")).hexdigest()])
        key = ("AWS4" + CONFIG["secret_key"]).encode("utf-8")
        for part in (date_stamp, REGION, SERVICE, "aws4_request"):
            key = sign(key, part)
        expected = hmac.new(key, sts.encode("utf-8"), hashlib.sha256).hexdigest()
        return hmac.compare_digest(expected, parts.get("Signature", "")), "signature"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        ok, why = self.check_signature(body)
        entry = {"path": self.path, "headers": list(self.headers.items()),
                 "body": body.decode("utf-8", "replace"), "signature_ok": ok}
        with open(CONFIG["log"], "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        if not ok:
            self.answer(403, json.dumps({"__type": "com.amazon.paapi5#InvalidSignatureException",
                                         "Errors": [{"Code": "InvalidSignature",
                                                     "Message": "The request has not been correctly signed. (%s)" % why}]}))
            return
        try:
            item = json.loads(body)["ItemIds"][0]
        except Exception:
            self.answer(400, '{"Errors":[{"Code":"MissingParameter","Message":"ItemIds"}]}')
            return
        status, path = CONFIG["answers"].get(item, [404, None])
        if path is None:
            self.answer(404, '{"Errors":[{"Code":"NotFound","Message":"no such item"}]}')
            return
        with open(path, "rb") as f:
            self.answer(status, f.read())


CONFIG = json.load(open(sys.argv[1], encoding="utf-8"))
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
if CONFIG.get("cert"):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CONFIG["cert"], CONFIG["key"])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(CONFIG["port_file"] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(CONFIG["port_file"] + ".tmp", CONFIG["port_file"])
server.serve_forever()
