"""Blog writes, blog assets and question progress.

API host, every route but the asset download needs "Authorization: Bearer":

  POST   /v1/blog/posts          JSON {id?, title, excerpt, topic_id, author?, content_md?,
                                 cover_image?, link?, source_site} -> {"data": post}
                                 (with "id": an update; only its author or an admin;
                                 an admin's edit of a packed post is kept as an override)
  DELETE /v1/blog/posts/{id}     -> {"data": {"id", "deleted": true}}
  POST   /v1/blog/assets         multipart "file" + "source_site" -> {"data": asset}
                                 (400 for no bytes, 413 over 10 MB, 415 for bytes that
                                 are no PNG, JPEG, GIF, WebP or BMP picture)
  GET    /v1/blog/assets/{id}/{name}   the uploaded bytes (public, like any image)
  POST   /v1/blog/topics         JSON {name, description?, id?, source_site} -> {"data": topic}
  DELETE /v1/blog/topics/{id}    -> {"data": {"id", "deleted": true}}
  GET    /v1/questions/progress  -> {"data": {"done_ids": [...]}} of the token's user
  POST   /v1/questions/progress  JSON {question_id, done, source_site}

A demo post ("post-demo-markdown", by demo) with a table, code and PNG images
from the web host's /static/ route is listed first while state["blog_markdown_demo"]
is on (from the start when ZLDK_FAKE_HOME_DEMO=1, as the README's run command sets it).

For the benches: state["blog_heavy_post"] (off) lists first a post ("post-heavy-tables", by
demo) of about 300 KB of Markdown with 600 tables and 40 PNG pictures (320x180) from the web
host's /static/ route, ending in the paragraph "全文完。"; state["blog_asset_max_bytes"]
(10 MB) is the largest upload taken.

Written posts and topics show up in the content reads of routes_content.py
through state["content_added"] / state["content_deleted"]. Everything is
in memory and starts again from the packed data on /reset.
"""

import datetime
import itertools
import os
import sys
import urllib.parse

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multipart_form  # noqa: E402  (lives beside this module)

POSTS = "blog_posts.json"
TOPICS = "blog_topics.json"
MAX_ASSET_BYTES = 10 * 1024 * 1024
# Leading bytes of the pictures a post may hold.
_IMAGE_MAGIC = (b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff", b"GIF87a", b"GIF89a", b"BM")


def _is_image(data):
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return True
    return any(data.startswith(magic) for magic in _IMAGE_MAGIC)

# Uploaded bytes stay out of the JSON state (GET /state must stay printable).
_asset_bytes = {}
_counter = itertools.count(1)


def _now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def _content_bucket(platform, kind, file):
    return platform.state.setdefault(kind, {}).setdefault(file, [])


DEMO_POST_ID = "post-demo-markdown"


def _demo_post(platform):
    port = platform.ports.get("web") if hasattr(platform, "ports") else None
    base = "https://127.0.0.1:%d/static/" % port if port else "https://127.0.0.1/static/"
    content = "\n".join([
        "# Markdown 演示", "",
        "一篇带 **表格**、`代码` 和图片的演示文章。", "",
        "| 题目 | 分类 | 分值 |", "|---|---|---:|",
        "| web-01 | Web | 100 |", "| pwn-02 | Pwn | 300 |", "| crypto-03 | Crypto | 200 |", "",
        "```python", "from pwn import remote", "io = remote('127.0.0.1', 9999)",
        "io.sendline(b'A' * 40)", "print(io.recvall())", "```", "",
        "![拓扑图](%shero-demo-topology.png)" % base, "",
        "![截图](%sdemo-screenshot.png)" % base, "",
        "> 图片只经由客户端的图片获取器加载。", "",
    ])
    return {"id": DEMO_POST_ID, "title": "Markdown 演示：表格、代码与图片", "author": "demo",
            "excerpt": "表格、代码块和两张 PNG 图片的渲染演示。", "topic_id": "tools",
            "content_md": content, "cover_image": base + "covers/demo-markdown.png",
            "published_at": "2025-04-01T08:00:00Z", "read_time_min": 2,
            "link": "https://www.zeltolab.example/blog/" + DEMO_POST_ID}


HEAVY_POST_ID = "post-heavy-tables"


def _heavy_post(platform):
    port = platform.ports.get("web") if hasattr(platform, "ports") else None
    base = "https://127.0.0.1:%d/static/" % port if port else "https://127.0.0.1/static/"
    lines = ["# 长文：600 张表格与 40 张图片", ""]
    for i in range(600):
        lines += ["## 第 %d 节 端口与服务" % (i + 1), "",
                  "本节记录第 %d 台主机的扫描结果，**开放端口**与 `服务版本` 如下表。" % (i + 1), "",
                  "| 端口 | 服务 | 版本 | 结论 |", "|---:|---|---|---|"]
        for row in range(4):
            lines.append("| %d | svc-%d | 1.%d.%d | %s |" % (20 + row * 1000 + i, row, i % 10, row,
                                                          ("需复查", "正常", "高危", "已修复")[(i + row) % 4]))
        lines.append("")
        if i % 15 == 7:
            lines += ["![第 %d 张拓扑图](%shero-heavy-%02d.png)" % (i // 15 + 1, base, i // 15), ""]
    # A blank line after the last table: text right under a table would join its last cell.
    text = "\n".join(lines) + "\n"
    filler = "复盘：先明确范围与授权，再记录每一步的输入、输出和判断依据，并给出可验证的修复建议。\n\n"
    while len(text.encode("utf-8")) < 300 * 1024 - 64:
        text += filler
    text += "全文完。\n"
    return {"id": HEAVY_POST_ID, "title": "长文：600 张表格与 40 张图片", "author": "demo",
            "excerpt": "一篇约 300 KB 的长文，用来看详情页的表现。", "topic_id": "tools",
            "content_md": text, "cover_image": base + "covers/heavy.png",
            "published_at": "2025-04-02T08:00:00Z", "read_time_min": 60,
            "link": "https://www.zeltolab.example/blog/" + HEAVY_POST_ID}


def _packed_items(platform, file):
    try:
        packed = platform.asset(file).get("data")
    except FileNotFoundError:
        packed = []
    packed = list(packed) if isinstance(packed, list) else []
    if file == POSTS and platform.state.get("blog_markdown_demo"):
        packed.insert(0, _demo_post(platform))
    if file == POSTS and platform.state.get("blog_heavy_post"):
        packed.insert(0, _heavy_post(platform))
    return packed


def _find(platform, file, item_id):
    """(item, where) of the visible item with this id; where is "added" or "packed"."""
    deleted = set(platform.state.get("content_deleted", {}).get(file, []))
    if item_id in deleted:
        return None, None
    for item in platform.state.get("content_added", {}).get(file, []):
        if item.get("id") == item_id:
            return item, "added"
    overrides = platform.state.get("content_overrides", {}).get(file, {})
    if item_id in overrides:
        return overrides[item_id], "packed"
    packed = _packed_items(platform, file)
    for item in packed if isinstance(packed, list) else []:
        if isinstance(item, dict) and item.get("id") == item_id:
            return item, "packed"
    return None, None


def _owner_or_admin(platform, token, file, item_id):
    user = platform.user_for_token(token)
    if user.get("is_admin"):
        return
    owners = platform.state.get("blog_owners", {}).get(file, {})
    if owners.get(item_id) != user.get("user_id"):
        platform.fail(403, "forbidden", detail="only the author or an administrator may change this")


async def _json_object(platform, request):
    try:
        body = await request.json()
    except ValueError:
        platform.fail(400, "bad_request", detail="JSON body expected")
    if not isinstance(body, dict):
        platform.fail(400, "bad_request", detail="JSON object expected")
    return body


def _text(platform, body, key, required=False):
    value = body.get(key)
    if value is None:
        if required:
            platform.fail(400, "%s_required" % key)
        return None
    if not isinstance(value, str):
        platform.fail(400, "bad_request", detail="%s must be a string" % key)
    if required and not value.strip():
        platform.fail(400, "%s_required" % key)
    return value


def setup(platform):
    platform.on_reset(lambda _p: _asset_bytes.clear())
    platform.default_state("blog_owners", {POSTS: {DEMO_POST_ID: "u-demo"}})
    platform.default_state("blog_markdown_demo", os.environ.get("ZLDK_FAKE_HOME_DEMO") == "1")
    platform.default_state("blog_heavy_post", False)
    platform.default_state("blog_asset_max_bytes", MAX_ASSET_BYTES)

    def extend(p, file, items):
        """The demo post first, and the overrides in place of the packed posts."""
        if file != POSTS:
            return items
        out = list(items)
        if p.state.get("blog_markdown_demo"):
            out.insert(len(p.state.get("content_added", {}).get(file, [])), _demo_post(p))
        if p.state.get("blog_heavy_post"):
            out.insert(len(p.state.get("content_added", {}).get(file, [])), _heavy_post(p))
        overrides = p.state.get("content_overrides", {}).get(file, {})
        return [overrides.get(i.get("id"), i) if isinstance(i, dict) else i for i in out]

    if not hasattr(platform, "content_extenders"):
        platform.content_extenders = []
    platform.content_extenders.append(extend)

    def remember_owner(file, item_id, token):
        owners = platform.state.setdefault("blog_owners", {}).setdefault(file, {})
        owners[item_id] = platform.user_for_token(token).get("user_id")

    async def submit_post(request):
        token = platform.require_token(request)
        body = await _json_object(platform, request)
        post_id = (_text(platform, body, "id") or "").strip()
        title = _text(platform, body, "title", required=True)
        excerpt = _text(platform, body, "excerpt") or ""
        topic_id = _text(platform, body, "topic_id") or ""
        content = _text(platform, body, "content_md")
        user = platform.user_for_token(token)
        author = (_text(platform, body, "author") or "").strip() or user.get("user_name", "")

        existing, where = _find(platform, POSTS, post_id) if post_id else (None, None)
        if existing is not None:
            _owner_or_admin(platform, token, POSTS, post_id)
            if where == "packed":
                # Kept beside the packed data, which stays as shipped.
                post = dict(existing)
                platform.state.setdefault("content_overrides", {}).setdefault(POSTS, {})[post_id] = post
            else:
                post = existing
        else:
            if not post_id:
                post_id = "post-%d-%s" % (next(_counter), datetime.datetime.now().strftime("%H%M%S"))
            if content is None or not content.strip():
                platform.fail(400, "content_md_required")
            post = {"id": post_id, "published_at": _now()}
            _content_bucket(platform, "content_added", POSTS).insert(0, post)
            remember_owner(POSTS, post_id, token)

        post.update({"title": title, "excerpt": excerpt, "topic_id": topic_id, "author": author})
        if content is not None and content.strip():
            post["content_md"] = content
            post["read_time_min"] = max(1, len(content) // 400)
        for key in ("cover_image", "link"):
            value = _text(platform, body, key)
            if value:
                post[key] = value
        post.setdefault("content_md", "")
        post.setdefault("read_time_min", 1)
        post.setdefault("cover_image", "")
        post.setdefault("link", "")
        return platform.json_response({"data": post})

    async def delete_post(request):
        token = platform.require_token(request)
        post_id = request.match_info["id"]
        existing, where = _find(platform, POSTS, post_id)
        if existing is None:
            platform.fail(404, "not_found")
        _owner_or_admin(platform, token, POSTS, post_id)
        if where == "added":
            bucket = _content_bucket(platform, "content_added", POSTS)
            bucket[:] = [p for p in bucket if p.get("id") != post_id]
        _content_bucket(platform, "content_deleted", POSTS).append(post_id)
        return platform.json_response({"data": {"id": post_id, "deleted": True}})

    async def upload_asset(request):
        platform.require_token(request)
        parts = await multipart_form.read_form(request)
        if parts is None:
            platform.fail(400, "bad_request", detail="multipart/form-data expected")
        part = multipart_form.file_part(parts)
        if part is None:
            platform.fail(400, "file_required")
        if not part.data:
            platform.fail(400, "empty_file")
        if len(part.data) > int(platform.state.get("blog_asset_max_bytes", MAX_ASSET_BYTES)):
            platform.fail(413, "file_too_large")
        if not _is_image(part.data):
            platform.fail(415, "unsupported_media_type", detail="only pictures may be uploaded")
        asset_id = "asset-%d" % next(_counter)
        filename = part.filename or "upload.bin"
        mime = part.content_type or "application/octet-stream"
        _asset_bytes[asset_id] = (mime, part.data)
        url = "https://%s/v1/blog/assets/%s/%s" % (request.host, asset_id, urllib.parse.quote(filename, safe=""))
        source_site = (multipart_form.fields(parts).get("source_site") or [""])[0]
        return platform.json_response({"data": {
            "id": asset_id, "url": url, "filename": filename, "mime_type": mime,
            "size_bytes": len(part.data), "source_site": source_site,
        }})

    async def download_asset(request):
        found = _asset_bytes.get(request.match_info["id"])
        if found is None:
            platform.fail(404, "not_found")
        mime, data = found
        return web.Response(body=data, headers={"Content-Type": mime})

    async def create_topic(request):
        token = platform.require_token(request)
        body = await _json_object(platform, request)
        name = (_text(platform, body, "name") or "").strip()
        if not name:
            platform.fail(400, "name_required")
        topic_id = (_text(platform, body, "id") or "").strip()
        if topic_id:
            existing, _where = _find(platform, TOPICS, topic_id)
            if existing is not None:
                platform.fail(409, "topic_exists")
        else:
            topic_id = "topic-%d" % next(_counter)
        topic = {"id": topic_id, "name": name,
                 "description": (_text(platform, body, "description") or "").strip(), "article_count": 0}
        deleted = _content_bucket(platform, "content_deleted", TOPICS)
        if topic_id in deleted:
            deleted.remove(topic_id)
        _content_bucket(platform, "content_added", TOPICS).append(topic)
        remember_owner(TOPICS, topic_id, token)
        return platform.json_response({"data": topic})

    async def delete_topic(request):
        token = platform.require_token(request)
        topic_id = request.match_info["id"]
        existing, where = _find(platform, TOPICS, topic_id)
        if existing is None:
            platform.fail(404, "not_found")
        _owner_or_admin(platform, token, TOPICS, topic_id)
        if where == "added":
            bucket = _content_bucket(platform, "content_added", TOPICS)
            bucket[:] = [t for t in bucket if t.get("id") != topic_id]
        _content_bucket(platform, "content_deleted", TOPICS).append(topic_id)
        return platform.json_response({"data": {"id": topic_id, "deleted": True}})

    def done_ids_of(token):
        user_id = platform.user_for_token(token).get("user_id", "")
        return platform.state.setdefault("question_progress", {}).setdefault(user_id, [])

    async def get_progress(request):
        token = platform.require_token(request)
        return platform.json_response({"data": {"done_ids": list(done_ids_of(token))}})

    async def set_progress(request):
        token = platform.require_token(request)
        body = await _json_object(platform, request)
        question_id = _text(platform, body, "question_id", required=True)
        done = body.get("done")
        if not isinstance(done, bool):
            platform.fail(400, "bad_request", detail="done must be a boolean")
        ids = done_ids_of(token)
        if done and question_id not in ids:
            ids.append(question_id)
        elif not done and question_id in ids:
            ids.remove(question_id)
        return platform.json_response({"data": {"question_id": question_id, "done": done,
                                                "done_ids": list(ids)}})

    api = "api"
    platform.route(api, "POST", "/v1/blog/posts", submit_post)
    platform.route(api, "DELETE", "/v1/blog/posts/{id}", delete_post)
    platform.route(api, "POST", "/v1/blog/assets", upload_asset)
    platform.route(api, "GET", "/v1/blog/assets/{id}/{name}", download_asset)
    platform.route(api, "POST", "/v1/blog/topics", create_topic)
    platform.route(api, "DELETE", "/v1/blog/topics/{id}", delete_topic)
    platform.route(api, "GET", "/v1/questions/progress", get_progress)
    platform.route(api, "POST", "/v1/questions/progress", set_progress)
