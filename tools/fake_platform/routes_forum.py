"""The forum under /api/forum on the API host.

  GET  /api/forum/threads?page&page_size&sort&status -> {"items", "page", "page_size", "total", "has_next"}
       sort: latest_reply (default), latest, hot; pinned threads first.
       status: published (default); pending/rejected only for administrators.
  GET  /api/forum/threads/{id}              -> {"thread": thread}   (counts a view)
  GET  /api/forum/threads/{id}/posts?limit&offset -> {"items", "total", "limit", "offset"}
  GET  /api/forum/threads/{id}/attachments  -> {"items": [attachment]}
  POST /api/forum/threads                   JSON or multipart {category_id, title, content_md, tags, file?}
                                            -> {"thread": thread}
  POST /api/forum/threads/{id}/posts        JSON or multipart {content_md, file?} -> {"post": post}
  POST /api/forum/threads/{id}/attachments  multipart "file" -> {"attachment": attachment}
  POST /api/forum/moderation/{id}           JSON {action: approve|reject|pin|unpin|lock|unlock},
                                            administrators only -> {"thread": thread}
  GET  /api/forum/files/{id}/{name}         an uploaded file (public)
  GET  /avatars/{name}.png                  a small PNG (the seeded record avatars)
  GET  /api/profile/{id}  (second API host and web host, public) -> a profile whose avatar
       the thread page looks up: u-alice answers "user"."avatar" as a "/" path on the second
       host; u-bob a blank "avatar_url" beside an "avatar"; u-demo answers only on the web
       host; anyone else is unknown (404) on both.
  GET  /static/avatars/{name}.png (second host; the web host serves every /static/ PNG)

State switches (POST /state on the control port):
  forum_many_replies  bool  t-1002 has 230 replies
  forum_hostile       bool  adds bad items: a reply with markup in its name, attachments with
                            a negative and a huge size, "IMAGE/PNG", a 30 MB preview image and
                            links of other schemes
  forum_seeded_thread  null  {"replies": N, "attachments": M}: thread t-1100 (listed first) has N
                            replies of 1 to 3 KB of Markdown each, the last one ending in
                            "（第 N 楼，完）", and M attachments (every other one a 320x180 PNG,
                            the others text files, one in two bound to a reply), for the benches
  forum_markdown_shapes bool thread t-1101 has four replies of hard Markdown shapes, each under
                            40 000 characters: one paragraph of 19 999 one-character lines,
                            "- " 19 999 times, "1. " 13 000 times, a one-column table of 9 700 rows

Approved threads read "published", the status the client allows replies on.

Reads take the token when one is sent (it decides what pending threads one
sees); writes need a valid one. A thread from a non-administrator that
carries an outside link waits for moderation. State lives in state["forum"]
and starts again from the seed on /reset.
"""

import datetime
import os
import sys
import urllib.parse

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multipart_form  # noqa: E402  (lives beside this module)

MAX_ATTACHMENT_BYTES = 20 * 1024 * 1024
MAX_TAGS = 8
ACTIONS = ("approve", "reject", "pin", "unpin", "lock", "unlock")

_file_bytes = {}   # attachment id -> (mime, bytes); kept out of the JSON state


def _now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def _thread(tid, title, content, author, name, created, reply_at, tags, status="published",
            pinned=False, locked=False, views=0, avatar_key="author_avatar_url", record_avatar=True):
    t = {"id": tid, "category_id": 1, "title": title, "content_md": content,
         "author_user_id": author, "author_name": name, "status": status,
         "pinned": pinned, "locked": locked, "reply_count": 0, "view_count": views,
         "tags": tags, "created_at": created, "updated_at": reply_at, "last_reply_at": reply_at}
    # Some seeded authors have no record avatar, so the profile look-up decides.
    t[avatar_key] = "/avatars/%s.png" % author if record_avatar else ""
    return t


def _post(pid, tid, floor, content, author, name, created, parent="", record_avatar=True):
    return {"id": pid, "thread_id": tid, "parent_post_id": parent, "floor_no": floor,
            "content_md": content, "author_user_id": author, "author_name": name,
            "author_avatar_url": "/avatars/%s.png" % author if record_avatar else "",
            "like_count": 0, "created_at": created}


def _attachment(aid, tid, post_id, name, filename, mime, size, url):
    return {"id": aid, "thread_id": tid, "post_id": post_id, "uploader_user_id": "", "uploader_name": name,
            "filename": filename, "mime_type": mime, "size_bytes": size, "url": url,
            "created_at": "2024-04-08T10:05:00Z"}


PROFILE_USERS = ("u-alice", "u-bob", "u-demo")


def _seed():
    threads = [
        _thread("t-1001", "新人报到：从零开始的 Web 安全之路",
                "大家好，我是刚入门的新人。\n\n目前在刷 **SQL 注入** 相关的题目，有没有推荐的学习顺序？",
                "u-alice", "林小白", "2024-04-08T09:12:00Z", "2024-04-12T14:20:00Z", ["新人", "Web"],
                pinned=True, views=132, record_avatar=False),
        _thread("t-1002", "ret2win 题目的栈对齐问题",
                "在 64 位环境下调用 `system` 崩溃了，排查后发现是 `movaps` 要求 16 字节对齐：\n\n"
                "```\npayload = b'A' * 40 + p64(ret) + p64(win)\n```",
                "u-bob", "老周", "2024-04-10T21:40:00Z", "2024-04-11T08:05:00Z", ["Pwn", "栈溢出"],
                views=87, avatar_key="avatar_url"),
        _thread("t-1003", "私有环境启动慢的排查记录",
                "开启环境后大约 40 秒才能连上终端，记录一下排查过程，供参考。",
                "u-demo", "demo", "2024-04-11T10:00:00Z", "2024-04-11T10:00:00Z", ["环境", "经验"],
                locked=True, views=45, record_avatar=False),
        _thread("t-1004", "推荐一个抓包工具的教程",
                "这里有一篇不错的教程：https://example.invalid/capture-guide",
                "u-bob", "老周", "2024-04-12T16:30:00Z", "2024-04-12T16:30:00Z", ["工具"],
                status="pending"),
    ]
    posts = {
        "t-1001": [
            _post("p-2001", "t-1001", 2, "建议先把基础的联合查询注入做熟，再看盲注。", "u-bob", "老周",
                  "2024-04-08T10:02:00Z"),
            _post("p-2002", "t-1001", 3, "题库里“Web 入门”专题的顺序就挺合适的。", "u-demo", "demo",
                  "2024-04-12T14:20:00Z", parent="p-2001", record_avatar=False),
            _post("p-2004", "t-1001", 4, "同问，**盲注**有没有好的练习题？", "u-ghost", "游客甲",
                  "2024-04-12T15:00:00Z", record_avatar=False),
        ],
        "t-1002": [
            _post("p-2003", "t-1002", 2, "多加一个 `ret` gadget 就好了，同样踩过坑。", "u-alice", "林小白",
                  "2024-04-11T08:05:00Z", record_avatar=False),
        ],
        "t-1003": [],
        "t-1004": [],
    }
    for t in threads:
        t["reply_count"] = len(posts[t["id"]])
    # Absolute urls are written at answer time from the host asked (see _with_host).
    attachments = {
        "t-1001": [
            _attachment("a-3001", "t-1001", "", "林小白", "sqli-notes.png", "image/png", 0,
                        "https://{api}/api/forum/files/a-3001/sqli-notes.png"),
            _attachment("a-3002", "t-1001", "p-2001", "老周", "union-select.png", "image/png", 0,
                        "https://{api}/api/forum/files/a-3002/union-select.png"),
            _attachment("a-3003", "t-1001", "", "林小白", "checklist.txt", "text/plain", 0,
                        "https://{api}/api/forum/files/a-3003/checklist.txt"),
            _attachment("a-3004", "t-1001", " p-2001 ", "老周", "payloads.txt", "text/plain", 0,
                        "/api/forum/files/a-3004/payloads.txt"),
        ],
        "t-1002": [], "t-1003": [], "t-1004": []}
    return {"threads": threads, "posts": posts, "attachments": attachments, "next_id": 5000}


def _seed_files():
    from routes_home_demo import _png  # noqa: E402  (lives beside this module)
    text = "1. 联合查询\n2. 报错注入\n3. 盲注\n".encode("utf-8")
    return {"a-3001": ("image/png", _png(96, 64, 1)), "a-3002": ("image/png", _png(96, 64, 3)),
            "a-3003": ("text/plain", text), "a-3004": ("text/plain", b"' OR 1=1 --\n")}


def _many_replies(tid):
    return [_post("p-9%03d" % i, tid, i + 2, "第 %d 楼：\n\n" % (i + 1) + "- 记录\n" * 3, "u-alice", "林小白",
                  "2024-04-11T09:%02d:00Z" % (i % 60), record_avatar=False) for i in range(230)]


SEEDED_THREAD = "t-1100"
SHAPES_THREAD = "t-1101"


def _seeded_markdown(i):
    """About 1 to 3 KB of Markdown, as a long discussion has."""
    text = "## 第 %d 楼\n\n" % i
    target = 1024 + (i * 37) % 2048
    n = 0
    while len(text.encode("utf-8")) < target:
        text += "这是一段 **经验复盘**，包含 `inline code` 和 [链接](https://example.invalid/%d)。\n\n" % n
        n += 1
        if n % 4 == 0:
            text += "- 列表项一\n- 列表项二\n\n```\npayload = b'A' * 40\n```\n\n"
    return text


def _seeded_thread(replies, attachments):
    thread = _thread(SEEDED_THREAD, "长帖：%d 条回复与 %d 个附件" % (replies, attachments), _seeded_markdown(0),
                     "u-alice", "林小白", "2024-04-13T09:00:00Z", "2024-04-14T09:00:00Z", ["长帖"],
                     views=999, record_avatar=False)
    posts = []
    for i in range(replies):
        content = _seeded_markdown(i + 1)
        if i == replies - 1:
            content += "（第 %d 楼，完）" % (i + 2)
        posts.append(_post("p-8%04d" % i, SEEDED_THREAD, i + 2, content, ("u-alice", "u-bob", "u-demo")[i % 3],
                           "用户%d" % (i % 17), "2024-04-13T%02d:%02d:00Z" % (10 + i // 60 % 10, i % 60),
                           record_avatar=False))
    thread["reply_count"] = len(posts)
    files = []
    for i in range(attachments):
        picture = i % 2 == 0
        aid = "a-8%03d" % i
        name = "shot-%02d.png" % i if picture else "notes-%02d.txt" % i
        post_id = posts[(i * 7) % len(posts)]["id"] if posts and i % 2 else ""
        files.append(_attachment(aid, SEEDED_THREAD, post_id, "林小白", name,
                                 "image/png" if picture else "text/plain", 0,
                                 "https://{api}/api/forum/files/%s/%s" % (aid, name)))
    return thread, posts, files


def _seeded_file(aid):
    """The bytes of a seeded thread's attachment, made when first asked for."""
    try:
        i = int(aid[len("a-8"):])
    except ValueError:
        return None
    if i % 2 == 0:
        from routes_home_demo import _png  # noqa: E402  (lives beside this module)
        return "image/png", _png(320, 180, i % 7)
    return "text/plain", ("第 %d 份笔记\n" % i).encode("utf-8") * 200


def _shapes_thread():
    thread = _thread(SHAPES_THREAD, "Markdown 形状：长列表、嵌套与大表格", "四种难排版的 Markdown，各在一楼。",
                     "u-bob", "老周", "2024-04-13T08:00:00Z", "2024-04-13T12:00:00Z", ["Markdown"],
                     avatar_key="avatar_url", record_avatar=False)
    shapes = [
        "x\n" * 19998 + "x",
        "- " * 19999,
        "1. " * 13000,
        "|列|\n|-|\n" + "".join("|%d|\n" % (i % 10) for i in range(9700)),
    ]
    posts = [_post("p-7%03d" % i, SHAPES_THREAD, i + 2, text, "u-bob", "老周", "2024-04-13T1%d:00:00Z" % i,
                   record_avatar=False) for i, text in enumerate(shapes)]
    thread["reply_count"] = len(posts)
    return thread, posts, []


def _hostile_items():
    posts = [_post("p-6001", "t-1001", 90, "<script>alert(1)</script> **粗体** [链接](javascript:alert(1))",
                   "u-hostile", "<b>坏名字</b>", "2024-04-13T00:00:00Z", record_avatar=False)]
    attachments = [
        _attachment("a-6001", "t-1001", "", "<i>x</i>", "negative.bin", "application/octet-stream", -5,
                    "https://{api}/api/forum/files/a-6001/negative.bin"),
        _attachment("a-6002", "t-1001", "", "x", "huge.bin", "application/octet-stream", 2 ** 62,
                    "https://{api}/api/forum/files/a-6002/huge.bin"),
        _attachment("a-6003", "t-1001", "", "x", "CAPS.PNG", "IMAGE/PNG", 10,
                    "https://{api}/api/forum/files/a-3001/sqli-notes.png"),
        _attachment("a-6004", "t-1001", "", "x", "huge.png", "image/png", 30 * 1024 * 1024,
                    "https://{web}/hostile/huge.png"),
        _attachment("a-6005", "t-1001", "", "x", "local.txt", "text/plain", 1, "file:///etc/passwd"),
        _attachment("a-6006", "t-1001", "", "x", "script.txt", "text/plain", 1, "javascript:alert(1)"),
        _attachment("a-6007", "t-1001", "", "x", "custom.txt", "text/plain", 1, "zldk://x"),
    ]
    return posts, attachments


def _int_arg(platform, request, key, default, low=None, high=None):
    raw = request.query.get(key)
    if raw is None or raw == "":
        return default
    try:
        value = int(raw)
    except ValueError:
        platform.fail(400, "bad_request", detail="%s must be an integer" % key)
    if low is not None and value < low:
        value = low
    if high is not None and value > high:
        value = high
    return value


def setup(platform):
    platform.default_state("forum", _seed())
    platform.default_state("forum_many_replies", False)
    platform.default_state("forum_hostile", False)
    platform.default_state("forum_seeded_thread", None)
    platform.default_state("forum_markdown_shapes", False)

    tunable_cache = {}

    def tunable_threads():
        """(thread, posts, attachments) of the bench threads switched on in state."""
        out = []
        seeded = platform.state.get("forum_seeded_thread")
        if isinstance(seeded, dict):
            key = ("seeded", int(seeded.get("replies", 200)), int(seeded.get("attachments", 20)))
            if key not in tunable_cache:
                tunable_cache[key] = _seeded_thread(key[1], key[2])
            out.append(tunable_cache[key])
        if platform.state.get("forum_markdown_shapes"):
            if "shapes" not in tunable_cache:
                tunable_cache["shapes"] = _shapes_thread()
            out.append(tunable_cache["shapes"])
        return out

    def tunable_thread(tid):
        for found in tunable_threads():
            if found[0]["id"] == tid:
                return found
        return None

    def reset_files(_p=None):
        _file_bytes.clear()
        _file_bytes.update(_seed_files())

    reset_files()
    platform.on_reset(reset_files)

    def host_of(name):
        port = platform.ports.get(name)
        return "127.0.0.1:%d" % port if port else name

    def with_hosts(attachment):
        a = dict(attachment)
        a["url"] = a["url"].replace("{api}", host_of("api")).replace("{web}", host_of("web"))
        found = _file_bytes.get(a["id"])
        if found is not None and not a.get("size_bytes"):
            a["size_bytes"] = len(found[1])
        return a

    def forum():
        return platform.state.setdefault("forum", _seed())

    def new_id(prefix):
        f = forum()
        f["next_id"] += 1
        return "%s-%d" % (prefix, f["next_id"])

    def viewer(request):
        """The user behind a valid token, or None; reads never fail for a token."""
        token = platform.bearer(request)
        if not platform.token_valid(token):
            return None
        return platform.user_for_token(token)

    def writer(request):
        return platform.user_for_token(platform.require_token(request))

    def visible(thread, user):
        if thread["status"] == "published":
            return True
        return user is not None and (user.get("is_admin") or user.get("user_id") == thread["author_user_id"])

    def thread_or_404(request, user):
        tid = request.match_info["id"]
        found = tunable_thread(tid)
        if found is not None:
            return found[0]
        for t in forum()["threads"]:
            if t["id"] == tid and visible(t, user):
                return t
        platform.fail(404, "thread_not_found")

    async def read_fields(request):
        """(fields, file part) of a JSON or multipart write."""
        parts = await multipart_form.read_form(request)
        if parts is not None:
            values = multipart_form.fields(parts)
            fields = {k: (v if k == "tags" else v[0]) for k, v in values.items()}
            return fields, multipart_form.file_part(parts)
        try:
            body = await request.json()
        except ValueError:
            platform.fail(400, "bad_request", detail="JSON or multipart body expected")
        if not isinstance(body, dict):
            platform.fail(400, "bad_request", detail="JSON object expected")
        return body, None

    def text_field(fields, key):
        value = fields.get(key, "")
        if value is None:
            return ""
        if not isinstance(value, str):
            platform.fail(400, "bad_request", detail="%s must be a string" % key)
        return value

    def store_file(part, thread, post_id, user, host):
        if len(part.data) > MAX_ATTACHMENT_BYTES:
            platform.fail(413, "file_too_large")
        aid = new_id("a")
        filename = part.filename or "attachment.bin"
        mime = part.content_type or "application/octet-stream"
        _file_bytes[aid] = (mime, part.data)
        attachment = {
            "id": aid, "thread_id": thread["id"], "post_id": post_id,
            "uploader_user_id": user.get("user_id", ""), "uploader_name": user.get("user_name", ""),
            "filename": filename, "mime_type": mime, "size_bytes": len(part.data),
            "url": "https://%s/api/forum/files/%s/%s" % (host, aid, urllib.parse.quote(filename, safe="")),
            "created_at": _now(),
        }
        forum()["attachments"].setdefault(thread["id"], []).append(attachment)
        return attachment

    async def list_threads(request):
        user = viewer(request)
        page = _int_arg(platform, request, "page", 1, low=1)
        size = _int_arg(platform, request, "page_size", 20, low=1, high=100)
        status = request.query.get("status", "").strip() or "published"
        if status not in ("published", "pending", "rejected"):
            platform.fail(400, "bad_status")
        if status != "published" and not (user and user.get("is_admin")):
            platform.fail(403, "forbidden", detail="moderation lists are for administrators")
        items = [t for t in forum()["threads"] if t["status"] == status]
        if status == "published":
            items += [found[0] for found in tunable_threads()]
        sort = request.query.get("sort", "").strip() or "latest_reply"
        if sort == "latest":
            items.sort(key=lambda t: t["created_at"], reverse=True)
        elif sort == "hot":
            items.sort(key=lambda t: (t["reply_count"], t["view_count"]), reverse=True)
        else:
            items.sort(key=lambda t: t["last_reply_at"], reverse=True)
        items.sort(key=lambda t: not t["pinned"])   # stable: pinned first, order kept
        start = (page - 1) * size
        return platform.json_response({"items": items[start:start + size], "page": page, "page_size": size,
                                       "total": len(items), "has_next": start + size < len(items)})

    async def get_thread(request):
        thread = thread_or_404(request, viewer(request))
        thread["view_count"] += 1
        return platform.json_response({"thread": thread})

    async def list_posts(request):
        thread = thread_or_404(request, viewer(request))
        limit = _int_arg(platform, request, "limit", 50, low=1, high=500)
        offset = _int_arg(platform, request, "offset", 0, low=0)
        posts = forum()["posts"].get(thread["id"], [])
        found = tunable_thread(thread["id"])
        if found is not None:
            posts = found[1]
        if platform.state.get("forum_many_replies") and thread["id"] == "t-1002":
            posts = _many_replies("t-1002")
        if platform.state.get("forum_hostile") and thread["id"] == "t-1001":
            posts = posts + _hostile_items()[0]
        return platform.json_response({"items": posts[offset:offset + limit], "total": len(posts),
                                       "limit": limit, "offset": offset})

    async def list_attachments(request):
        thread = thread_or_404(request, viewer(request))
        items = list(forum()["attachments"].get(thread["id"], []))
        found = tunable_thread(thread["id"])
        if found is not None:
            items = list(found[2])
        if platform.state.get("forum_hostile") and thread["id"] == "t-1001":
            items += _hostile_items()[1]
        return platform.json_response({"items": [with_hosts(a) for a in items]})

    async def create_thread(request):
        user = writer(request)
        fields, part = await read_fields(request)
        title = text_field(fields, "title").strip()
        content = text_field(fields, "content_md").strip()
        if not title:
            platform.fail(400, "title_required")
        if not content and (part is None or not part.data):
            platform.fail(400, "content_or_attachment_required")
        tags = fields.get("tags") or []
        if not isinstance(tags, list) or not all(isinstance(t, str) for t in tags):
            platform.fail(400, "bad_request", detail="tags must be a list of strings")
        if len(tags) > MAX_TAGS:
            platform.fail(400, "too_many_tags")
        try:
            category = int(fields.get("category_id", 1))
        except (TypeError, ValueError):
            platform.fail(400, "bad_request", detail="category_id must be an integer")
        now = _now()
        has_link = "http://" in content or "https://" in content
        status = "pending" if has_link and not user.get("is_admin") else "published"
        thread = {"id": new_id("t"), "category_id": category, "title": title, "content_md": content,
                  "author_user_id": user.get("user_id", ""), "author_name": user.get("user_name", ""),
                  "author_avatar_url": "", "status": status, "pinned": False, "locked": False,
                  "reply_count": 0, "view_count": 0, "tags": tags, "created_at": now,
                  "updated_at": now, "last_reply_at": now}
        f = forum()
        f["threads"].append(thread)
        f["posts"][thread["id"]] = []
        f["attachments"][thread["id"]] = []
        if part is not None and part.data:
            store_file(part, thread, "", user, request.host)
        return platform.json_response({"thread": thread}, status=201)

    async def create_reply(request):
        user = writer(request)
        thread = thread_or_404(request, user)
        if thread["locked"]:
            platform.fail(403, "thread_locked")
        if thread["status"] != "published":
            platform.fail(403, "thread_not_open")
        fields, part = await read_fields(request)
        content = text_field(fields, "content_md").strip()
        if not content and (part is None or not part.data):
            platform.fail(400, "content_or_attachment_required")
        posts = forum()["posts"].setdefault(thread["id"], [])
        now = _now()
        post = _post(new_id("p"), thread["id"], len(posts) + 2, content, user.get("user_id", ""),
                     user.get("user_name", ""), now)
        post["author_avatar_url"] = ""
        posts.append(post)
        thread["reply_count"] = len(posts)
        thread["last_reply_at"] = thread["updated_at"] = now
        if part is not None and part.data:
            store_file(part, thread, post["id"], user, request.host)
        return platform.json_response({"post": post}, status=201)

    async def upload_attachment(request):
        user = writer(request)
        thread = thread_or_404(request, user)
        if thread["locked"]:
            platform.fail(403, "thread_locked")
        parts = await multipart_form.read_form(request)
        if parts is None:
            platform.fail(400, "bad_request", detail="multipart/form-data expected")
        part = multipart_form.file_part(parts)
        if part is None:
            platform.fail(400, "file_required")
        if not part.data:
            platform.fail(400, "empty_file")
        return platform.json_response({"attachment": store_file(part, thread, "", user, request.host)},
                                      status=201)

    async def moderate(request):
        user = writer(request)
        if not user.get("is_admin"):
            platform.fail(403, "forbidden", detail="administrators only")
        thread = thread_or_404(request, user)
        try:
            body = await request.json()
        except ValueError:
            platform.fail(400, "bad_request", detail="JSON body expected")
        action = body.get("action") if isinstance(body, dict) else None
        if action not in ACTIONS:
            platform.fail(400, "bad_action", detail="action must be one of " + ", ".join(ACTIONS))
        if action == "approve":
            thread["status"] = "published"
        elif action == "reject":
            thread["status"] = "rejected"
        else:
            key = "pinned" if action in ("pin", "unpin") else "locked"
            thread[key] = action in ("pin", "lock")
        thread["updated_at"] = _now()
        return platform.json_response({"thread": thread})

    async def download(request):
        aid = request.match_info["id"]
        found = _file_bytes.get(aid)
        if found is None and aid.startswith("a-8"):
            found = _seeded_file(aid)
            if found is not None:
                _file_bytes[aid] = found
        if found is None:
            platform.fail(404, "not_found")
        mime, data = found
        return web.Response(body=data, headers={"Content-Type": mime})

    async def avatar_png(request):
        from routes_home_demo import _png  # noqa: E402
        name = request.match_info["name"]
        return web.Response(body=_png(48, 48, sum(name.encode("utf-8")) % 7),
                            headers={"Content-Type": "image/png"})

    def profile_on(host):
        async def profile(request):
            uid = request.match_info["id"]
            if host == "second" and uid == "u-alice":
                return platform.json_response({"user": {"id": uid, "avatar": "/static/avatars/u-alice.png"}})
            if host == "second" and uid == "u-bob":
                return platform.json_response({"user": {"id": uid, "avatar_url": "  ",
                                                        "avatar": "https://%s/static/avatars/u-bob.png"
                                                                  % host_of("second")}})
            if host == "web" and uid == "u-demo":
                return platform.json_response({"id": uid, "avatar_url": "/static/avatars/u-demo.png"})
            if uid in PROFILE_USERS:
                # Known, but without an avatar on this host: the next one is asked.
                return platform.json_response({"user": {"id": uid}})
            platform.fail(404, "user_not_found")
        return profile

    api = "api"
    platform.route("second", "GET", "/api/profile/{id}", profile_on("second"))
    platform.route("web", "GET", "/api/profile/{id}", profile_on("web"))
    platform.route("second", "GET", "/static/avatars/{name:[^/]+\\.png}", avatar_png)
    platform.route(api, "GET", "/avatars/{name}", avatar_png)
    platform.route(api, "GET", "/api/forum/threads", list_threads)
    platform.route(api, "POST", "/api/forum/threads", create_thread)
    platform.route(api, "GET", "/api/forum/threads/{id}", get_thread)
    platform.route(api, "GET", "/api/forum/threads/{id}/posts", list_posts)
    platform.route(api, "POST", "/api/forum/threads/{id}/posts", create_reply)
    platform.route(api, "GET", "/api/forum/threads/{id}/attachments", list_attachments)
    platform.route(api, "POST", "/api/forum/threads/{id}/attachments", upload_attachment)
    platform.route(api, "POST", "/api/forum/moderation/{id}", moderate)
    platform.route(api, "GET", "/api/forum/files/{id}/{name}", download)
