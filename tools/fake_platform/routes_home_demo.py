"""Home tab demo content: more posts and projects, images, hostile items.

State switches (POST /state on the control port):

  home_demo     bool  twenty more blog posts and eight more projects, so every
                      pager pages; on from the start when ZLDK_FAKE_HOME_DEMO=1
                      (the README's run command sets it)
  home_hostile  bool  adds the hostile items below to posts, topics and projects

Image addresses of the packed content ("https://www.zeltolab.example/static/...")
are rewritten to the web host of this program, which answers every
GET /static/{name}.png with a small PNG drawn here.

Hostile images on the web host:
  GET /hostile/huge.png        30 MB of PNG-looking bytes
  GET /hostile/wide.png        a PNG header declaring 60000 x 60000
  GET /hostile/to-file.png     302 to file:///etc/passwd
  GET /hostile/stall.png       headers, then nothing for a minute
"""

import asyncio
import os
import struct
import zlib

from aiohttp import web

PACKED_IMAGE_PREFIX = "https://www.zeltolab.example/static/"
TOPICS = ("web", "pwn", "crypto", "reverse", "misc")


def _png(width, height, seed):
    """A small gradient PNG; the seed shifts its colours."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(((x * 255 // max(1, width - 1) + seed * 40) % 256,
                           (y * 255 // max(1, height - 1) + seed * 15) % 256,
                           (140 + seed * 25) % 256))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def _declared_png(width, height):
    """A PNG that declares a size and holds one empty data chunk."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b"")


def _web_base(platform):
    port = platform.ports.get("web")
    return "https://127.0.0.1:%d/" % port if port else None


def _rewrite(platform, value):
    base = _web_base(platform)
    if base and isinstance(value, str) and value.startswith(PACKED_IMAGE_PREFIX):
        return base + "static/" + value[len(PACKED_IMAGE_PREFIX):]
    return value


def _demo_posts(platform):
    posts = []
    for i in range(1, 21):
        posts.append({
            "id": "post-demo-%02d" % i,
            "title": "演示文章 %02d：%s 入门笔记" % (i, TOPICS[i % len(TOPICS)].upper()),
            "excerpt": "第 %d 篇演示文章，用来翻页与预览：从环境搭建到复盘记录，一步一步走完。" % i,
            "content_md": "# 演示文章 %d\n\n正文。" % i,
            "author": ("alice", "bob", "carol")[i % 3],
            "topic_id": TOPICS[i % len(TOPICS)],
            "cover_image": PACKED_IMAGE_PREFIX + "covers/demo-%02d.png" % i,
            "published_at": "2025-03-%02dT08:00:00Z" % (i % 28 + 1),
            "read_time_min": 3 + i % 7,
            "link": "",
        })
    return posts


def _demo_projects():
    return [{
        "id": "proj-demo-%d" % i,
        "title": "演示项目 %d" % i,
        "summary": "第 %d 个演示项目：靶场演练与复盘。" % i,
        "status": ("进行中", "规划中", "已完成")[i % 3],
        "tags": ["demo", "演练"],
        "link": "https://www.zeltolab.example/projects/demo-%d" % i,
    } for i in range(1, 9)]


HOSTILE_TEXTS = (
    '<img src="file:///dev/zero">',
    "<b>x</b>",
    "长" * 100000,
    "第一行\n第二行\r\n第三行",
    "\u202eevil\u202c \u2066isolate\u2069 \u200fRTL",
)


def _hostile_posts(platform):
    base = _web_base(platform) or "https://127.0.0.1/"
    images = ["file:///etc/passwd", "qrc:/assets/api/hero.json", "javascript:alert(1)", "//host/x",
              base + "hostile/huge.png", base + "hostile/wide.png", base + "hostile/to-file.png",
              base + "hostile/stall.png"]
    posts = []
    for i, text in enumerate(HOSTILE_TEXTS):
        posts.append({"id": "post-hostile-%d" % i, "title": text, "excerpt": text, "author": text,
                      "topic_id": text[:40], "cover_image": images[i % len(images)], "read_time_min": 1})
    posts.append("not an object")
    posts.append(["nor", "this"])
    return posts


def setup(platform):
    platform.default_state("home_demo", os.environ.get("ZLDK_FAKE_HOME_DEMO") == "1")
    platform.default_state("home_hostile", False)

    def extend(p, file, items):
        out = [dict(i, cover_image=_rewrite(p, i.get("cover_image"))) if isinstance(i, dict) else i
               for i in items]
        if p.state.get("home_hostile"):
            if file == "blog_posts.json":
                out = _hostile_posts(p) + out
            elif file == "blog_topics.json":
                out = out + [{"id": "web", "name": "重复的 web"}, {"id": "empty-name", "name": ""},
                             {"id": "html", "name": "<b>x</b>"}, 42]
            elif file == "projects.json":
                out = [{"id": "proj-hostile", "title": HOSTILE_TEXTS[0], "summary": HOSTILE_TEXTS[2],
                        "status": HOSTILE_TEXTS[4], "tags": ["<b>x</b>", "\u202eevil"],
                        "link": "javascript:alert(1)"}] + out
        if p.state.get("home_demo"):
            if file == "blog_posts.json":
                out = out + _demo_posts(p)
            elif file == "projects.json":
                out = out + _demo_projects()
        return out

    def extend_block(p, file, answer):
        data = answer.get("data") if isinstance(answer, dict) else None
        if not isinstance(data, dict):
            return answer
        data = dict(data)
        if "background_image" in data:
            data["background_image"] = _rewrite(p, data["background_image"])
        if p.state.get("home_hostile") and file == "hero.json":
            data.update({"title": HOSTILE_TEXTS[0], "subtitle": HOSTILE_TEXTS[3], "tagline": HOSTILE_TEXTS[2],
                         "background_image": (_web_base(p) or "") + "hostile/wide.png",
                         "highlights": [{"label": HOSTILE_TEXTS[1], "value": HOSTILE_TEXTS[4]}, "x"]})
        if p.state.get("home_hostile") and file == "about.json":
            data.update({"mission": HOSTILE_TEXTS[0], "vision": HOSTILE_TEXTS[2], "values": [HOSTILE_TEXTS[1], 7]})
        return dict(answer, data=data)

    if not hasattr(platform, "content_extenders"):
        platform.content_extenders = []
    if not hasattr(platform, "block_extenders"):
        platform.block_extenders = []
    platform.content_extenders.append(extend)
    platform.block_extenders.append(extend_block)

    images = {}

    async def static_png(request):
        name = request.match_info["name"]
        if name not in images:
            seed = zlib.crc32(name.encode("utf-8")) % 7
            images[name] = _png(320, 180, seed) if "hero" in name else _png(96, 64, seed)
        return web.Response(body=images[name], content_type="image/png")

    async def huge(_request):
        return web.Response(body=b"\x89PNG\r\n\x1a\n" + b"\0" * (30 * 1024 * 1024), content_type="image/png")

    async def wide(_request):
        return web.Response(body=_declared_png(60000, 60000), content_type="image/png")

    async def to_file(_request):
        raise web.HTTPFound("file:///etc/passwd")

    async def stall(request):
        response = web.StreamResponse(headers={"Content-Type": "image/png"})
        await response.prepare(request)
        await response.write(b"\x89PNG")
        await asyncio.sleep(60)
        return response

    platform.route("web", "GET", "/static/{name:.+}", static_png)
    platform.route("web", "GET", "/hostile/huge.png", huge)
    platform.route("web", "GET", "/hostile/wide.png", wide)
    platform.route("web", "GET", "/hostile/to-file.png", to_file)
    platform.route("web", "GET", "/hostile/stall.png", stall)
