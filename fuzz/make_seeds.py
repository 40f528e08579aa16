#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that are not copies of test fixtures.

Run from the source folder: python3 fuzz/make_seeds.py. The development keys are
derived as the settings derive them (16-byte MD5 blocks of a label).
"""
import base64
import hashlib
import io
import json
import os
import struct
import sys
import zipfile

sys.path.insert(0, "tests/lite/fixtures")
import textstore  # noqa: E402


def derived_key(name):
    key = b""
    block = 0
    while len(key) < 64:
        key += hashlib.md5(("Vantor development " + name + "/" + str(block)).encode()).digest()
        block += 1
    return key[:64]


KEYS = [derived_key("scramble key " + str(i)) for i in range(32)]
SYS_KEY = derived_key("system data key")


def xor(data, key, start):
    return bytes(b ^ key[(start + i) % len(key)] for i, b in enumerate(data))


def put(target, name, data):
    d = os.path.join("fuzz", "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


init = json.dumps({"ServerName": "Local", "ServerURL": "http://127.0.0.1:1/game", "ResURL": "http://127.0.0.1:1/res/",
                   "LogURL": "http://127.0.0.1:1/log/", "Error": "", "Time": 1700000000123}).encode()
put("net_initanswer_fuzz", "scrambled", bytes([0]) + base64.b64encode(xor(init, KEYS[0], 0)))
put("net_initanswer_fuzz", "plain_base64", bytes([1]) + base64.b64encode(init))
put("net_initanswer_fuzz", "plain", bytes([2]) + init)
put("net_verinfo_fuzz", "ver.json", open("demo/Resources/ver.json", "rb").read())
put("lite_settings_fuzz", "settings.json", json.dumps(
    {"ServerKey": "Vk7Qm2Xr9Lp4Tz6Hn1Bw8Cd3Fs5Gj0Ya", "Keys": [k.hex() for k in KEYS], "SysDataKey": SYS_KEY.hex(),
     "TimeScale": 0.5}, indent=2))
put("lite_settings_fuzz", "partial.json", '{"ServerKey":"abc","TimeScale":1,"Other":[1]}')
put("net_webresinfo_fuzz", "record.json", '{"name":"pkg.bin","ver":"3","size":5,"mtime":0}')
put("net_webresinfo_fuzz", "numbers.json", '{"name":"a","ver":7,"size":5.5,"mtime":-3}')

for method, name in ((zipfile.ZIP_STORED, "stored.zip"), (zipfile.ZIP_DEFLATED, "deflated.zip")):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        # A fixed date, so that the seeds do not change from run to run.
        z.writestr(zipfile.ZipInfo("0", (2020, 1, 1, 0, 0, 0)), b"MZ" + bytes(range(256)) * 4, method)
        z.writestr(zipfile.ZipInfo("1", (2020, 1, 1, 0, 0, 0)), b"symbols " * 32, method)
    put("lite_initpackage_fuzz", name, buf.getvalue())

for name, text in (("ucid", "0123456789abcdef0123456789abcdef"), ("runs", "12"), ("notes", "h\u00e9llo \U0001F600")):
    body = text.encode()
    key = bytes((i * 37 + 11) & 0xFF for i in range(64))
    data = struct.pack("<i", textstore.int_hash(text)) + textstore.scramble(body, "fuzz", key)
    put("lite_textstore_fuzz", name, data)
    put("lite_textstore_fuzz", name + "_plain", struct.pack("<i", textstore.int_hash(text)) + body)

put("lite_linesfile_fuzz", "utf8.txt", "[section]\n  key = 1\n\tother = two\n")
put("lite_linesfile_fuzz", "utf16le.txt", b"\xff\xfe" + "a = 1\n  b = 2\n".encode("utf-16-le"))
put("lite_linesfile_fuzz", "bom8.txt", b"\xef\xbb\xbf" + "x\n y\n".encode())


def text(s):
    b = s.encode()
    return struct.pack("<i", len(b)) + b


log = text("Item.1") + b"\x01" + text("Item.1") + b"\x02" + text("count") + b"\x02" + struct.pack("<i", 7)
log += text("Item.1") + b"\x02" + text("name") + b"\x07" + text("gold")
log += text("Item.1") + b"\x02" + text("w") + b"\x05" + struct.pack("<d", 1.5) + text(".2") + b"\x03"
put("lite_syncdata_fuzz", "log", log)
put("lite_keywords_fuzz", "words", "bad\nword\n\u574f\n\0this bad word is \u574f text")
put("persist_jsonsavedata_fuzz", "record.json", '{"a":1,"b":[1,2.5,"3"],"0":"x","c":{"d":true}}')
put("persist_jsonsavedata_fuzz", "strings.json", '{"a":"12","b":"1,2,3","0":[true,null]}')
put("net_prefs_fuzz", "prefs", '{"a":"1","data_m":"{\\"a\\":\\"[1,2]\\"}"}\0{"a":"[1,2]","b":"{\\"k\\":1.5}"}')
atlas = ('{"frames": [{"filename": "icon", "frame": {"x": 0, "y": 0, "w": 4, "h": 4}, "rotated": true, "trimmed": false,'
         ' "spriteSourceSize": {"x": 0, "y": 0, "w": 4, "h": 4}, "sourceSize": {"w": 4, "h": 4},'
         ' "pivot": {"x": 0.5, "y": 0.5}}], "meta": {"app": "packer", "version": "1.0", "image": "a.png",'
         ' "format": "RGBA8888", "size": {"w": 8, "h": 8}, "scale": "1", "smartupdate": "$x$"}}')
put("res_tpatlas_fuzz", "atlas.json", atlas)
put("platform_uipackage_fuzz", "StartupUI.json", open("demo/Resources/UI/StartupUI.json", "rb").read())
put("platform_uipackage_fuzz", "Game.json", open("demo/ui_init/UI/Game.json", "rb").read())


def lightmap_seed():
    # The recorded house of the lightmap test (FuzzedDataProvider order: bools and
    # integers are taken from the end of the input, floats as well). Easier to build by
    # hand than to mirror the provider: random-looking bytes of a fixed pattern give a
    # scene, an asset of a few lightmaps and items, and a tree.
    return bytes((i * 73 + 29) & 0xFF for i in range(96))


put("res_lightmap_fuzz", "house", lightmap_seed())
put("res_lightmap_fuzz", "empty_scene", bytes(32))
# The stored texts of the script save test: a mapped record and a script's own text.
put("persist_scriptsave_fuzz", "plain.json",
    '{"name":"q","level":-4,"big":9007199254740993,"speed":0.25,"mood":7,"slots":[5,6,7],"tags":["x","y,z"],'
    '"inner":{"ratio":0.5,"on":true},"Title":"T","ReadOnly":99}')
put("persist_scriptsave_fuzz", "hero", "zed:12")
