#!/usr/bin/env python3
"""An independent client of the reference server program, for its tests.

Usage: server_client.py SETTINGS.json BASE_URL RES_FILE_NAME RES_FILE_PATH
Speaks the game-server protocol with its own reading of the rules (hashlib, base64,
zlib), exercises the resource server, the report endpoint and a fault rule, and
prints one JSON object with what it saw.
"""
import base64
import hashlib
import json
import sys
import urllib.error
import urllib.parse
import urllib.request
import zlib

settings_file, base, res_name, res_path = sys.argv[1:5]
with open(settings_file, encoding="utf-8") as f:
    settings = json.load(f)
keys = [bytes.fromhex(k) for k in settings["Keys"]]
server_key = settings["ServerKey"]


def xor(data, key, start):
    return bytes(b ^ key[(start + i) % len(key)] for i, b in enumerate(data))


def post(url, fields):
    body = urllib.parse.urlencode(fields).encode("ascii")
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def game(act, data, t, sign_key=server_key):
    key = keys[t % len(keys)]
    ks = (t // 100) % len(key)
    ucid, user = "fedcba9876543210fedcba9876543210", ""
    fields = [
        ("a", base64.b64encode(xor(act.encode(), key, ks + len(key) // 2)).decode()),
        ("d", base64.b64encode(xor(data.encode(), key, ks)).decode()),
        ("t", str(t)), ("c", ucid), ("r", "3"), ("p", "1.5"), ("u", user),
        ("s", hashlib.md5((ucid + str(t) + sign_key + user).encode()).hexdigest()),
        ("_ts_", "1"),
    ]
    status, body = post(base + "/init", fields)
    answer = xor(base64.b64decode(body), key, ks).decode() if body else ""
    return status, answer


out = {}
status, answer = game("init", json.dumps({"os": "test"}), 1722334455667)
out["init"] = json.loads(answer)
status, answer = game("init", "{}", 8250, sign_key="wrong")
out["badSign"] = json.loads(answer)

status, ver = post(base + "/res/" + res_name + ".ver", [("_ts_", "1")])
record = json.loads(ver)
with open(res_path, "rb") as f:
    content = f.read()
out["recordOk"] = record == {"name": res_name, "crc": zlib.crc32(content), "size": len(content), "time": record["time"]}
status, body = post(base + "/res/" + res_name + "." + str(record["crc"]), [("_ts_", "1")])
out["fileOk"] = status == 200 and body == content
out["wrongCrc"] = post(base + "/res/" + res_name + "." + str(record["crc"] + 1), [("_ts_", "1")])[0]

post(base + "/log/client_error", [("data", json.dumps({"msg": "first"}))])
post(base + "/log/client_error", [("data", "not json\nsecond line")])

rule = json.dumps([{"path": "/res/" + res_name + ".ver", "kind": "status", "status": 503, "from": 1, "to": 1}])
urllib.request.urlopen(urllib.request.Request(base + "/_control/faults", data=rule.encode()), timeout=10).read()
out["faulted"] = [post(base + "/res/" + res_name + ".ver", [("_ts_", "1")])[0] for _ in range(2)]
print(json.dumps(out), flush=True)
