"""Puts a post of picture bombs on a running stand-in, to look at how the client
copes: ten addresses of a PNG of about 100 KB that decodes to 8192x4096 RGBA
(128 MB of pixels each), served by scripts on the API host.

  /usr/bin/python3 tools/fake_platform/picture_demo.py PORTS_JSON [--same]

PORTS_JSON is the port file the stand-in wrote (scripts/run-client.sh keeps it
in build/demo/ports.json). With --same the ten images share one address.
The post is listed first among the blog posts, titled "图片炸弹演示".
"""

import base64
import json
import sys
import urllib.request
import zlib
import struct


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def bomb_png(width=8192, height=4096):
    row = b"\x00" + b"\x20\x80\xc0\xff" * width   # opaque teal
    packer = zlib.compressobj(9)
    body = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)   # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", body) + _chunk(b"IEND", b"")


def _control(port, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request) as answer:
        return answer.read()


def main():
    ports = json.load(open(sys.argv[1]))
    same = "--same" in sys.argv[2:]
    picture = bomb_png()
    print("bomb PNG: %d bytes" % len(picture))
    encoded = base64.b64encode(picture).decode()
    names = ["bomb.png"] * 10 if same else ["bomb-%d.png" % i for i in range(10)]
    tag = "-same" if same else ""
    for name in sorted(set(names)):
        _control(ports["control"], "/script", {"host": "api", "method": "GET", "path": "/pics/" + name,
                                               "body_b64": encoded, "content_type": "image/png"})
    base = "https://127.0.0.1:%d/pics/" % ports["api"]
    content = "\n\n".join(["# 图片炸弹演示"] + ["![%s](%s%s)" % (n, base, n) for n in names])
    post = {"id": "post-picture-bombs" + tag, "title": "图片炸弹演示" + tag, "author": "demo", "topic_id": "tools",
            "excerpt": "十张解码后 8192x4096 的图片。", "content_md": content,
            "published_at": "2025-05-01T08:00:00Z", "read_time_min": 1}
    with urllib.request.urlopen("http://127.0.0.1:%d/state" % ports["control"]) as answer:
        added = json.loads(answer.read()).get("content_added", {})
    posts = [p for p in added.get("blog_posts.json", []) if p.get("id") != post["id"]]
    added["blog_posts.json"] = [post] + posts
    _control(ports["control"], "/state", {"content_added": added})
    print("post added: post-picture-bombs%s (%s)" % (tag, "one address" if same else "ten addresses"))


if __name__ == "__main__":
    main()
