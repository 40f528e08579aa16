#!/usr/bin/env python3
"""An independent game-server peer for the client's tests.

It decodes each form post of the game-server protocol with its own reading of the
rules (hashlib, base64), checks the signature, and answers scrambled with the
request's key. Usage: game_peer.py SETTINGS.json; prints the port, then serves
127.0.0.1 until killed.

Paths: /game (keys from the settings), /plain (a client without keys: act and data
in plain text, answers plain Base64), /fail (always HTTP 500).
Actions: "peek" answers what the peer decoded; "history" the acts and data of every
request so far; "html" answers "<html>" unencoded; "empty" answers ""; anything
else answers its data.
"""
import base64
import hashlib
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

with open(sys.argv[1], encoding="utf-8") as f:
    SETTINGS = json.load(f)
KEYS = [bytes.fromhex(k) for k in SETTINGS["Keys"]]
SERVER_KEY = SETTINGS["ServerKey"]
HISTORY = []


def xor(data: bytes, key: bytes, start: int) -> bytes:
    if not key:
        return data
    return bytes(b ^ key[(start + i) % len(key)] for i, b in enumerate(data))


def unscramble(text: str, key: bytes, start: int) -> str:
    if text == "":
        return ""
    return xor(base64.b64decode(text, validate=True), key, start).decode("utf-8")


def scramble(text: str, key: bytes, start: int) -> str:
    if text == "":
        return ""
    return base64.b64encode(xor(text.encode("utf-8"), key, start)).decode("ascii")


class Peer(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status: int, body: str):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("ascii")
        path = self.path.split("?")[0]
        if path == "/fail":
            return self.answer(500, "failed")
        fields = urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=True)
        form = dict(fields)
        t = int(form["t"])
        keyed = path == "/game"
        key = KEYS[t % len(KEYS)] if keyed else b""
        ks = (t // 100) % len(key) if keyed else 0
        act = unscramble(form["a"], key, ks + len(key) // 2) if keyed else form["a"]
        data = unscramble(form["d"], key, ks) if keyed else form["d"]
        expected = hashlib.md5((form["c"] + form["t"] + SERVER_KEY + form["u"]).encode("utf-8")).hexdigest()
        HISTORY.append({"act": act, "data": data, "t": t})
        if act == "peek":
            reply = json.dumps({
                "act": act, "data": data, "t": t, "ks": ks, "keyIndex": t % len(KEYS) if keyed else -1,
                "signOk": form["s"] == expected, "fields": [k for k, _ in fields],
                "c": form["c"], "r": form["r"], "p": form["p"], "u": form["u"],
            }, ensure_ascii=False)
        elif act == "history":
            reply = json.dumps(HISTORY[:-1], ensure_ascii=False)
        elif act == "html":
            return self.answer(200, "<html>")
        elif act == "empty":
            reply = ""
        else:
            reply = data
        if keyed:
            return self.answer(200, scramble(reply, key, ks))
        return self.answer(200, base64.b64encode(reply.encode("utf-8")).decode("ascii") if reply else "")


server = ThreadingHTTPServer(("127.0.0.1", 0), Peer)
print(server.server_address[1], flush=True)
server.serve_forever()
