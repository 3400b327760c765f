"""The social API: users, friends and friend invites, direct messages, groups,
group invites and group messages, with one attachment per message.

API host. Every route but the attachment download needs a valid
"Authorization: Bearer" token (else 401 {"error": "unauthorized"}) and acts
for platform.user_for_token(token):

  GET    /api/social/users/search?q=&limit=10   -> {"items": [{id, username, display_name}]}
         users whose name or display name holds q (any letter case), never
         oneself, at most limit (1..50); the auth users and alice, bob, carol
  GET    /api/social/friends                    -> {"items": [{user_id, username, display_name}]}
  DELETE /api/social/friends/{user_id}          -> {"ok": true}; 404 not_friend
  GET    /api/social/friends/invites?box=inbox|outbox&status=pending|accepted|rejected
                                                -> {"items": [{id, from_user_id, from_username,
                                                   to_user_id, to_username, status, created_at}]}
  POST   /api/social/friends/invites            JSON {to_user_id?, to_username?} -> {"invite": ...}
         404 user_not_found, 400 cannot_invite_self, 409 already_friends / invite_pending
  POST   /api/social/friends/invites/{id}/respond   JSON {"action": "accept"|"reject"}
         404 invite_not_found, 403 not_invitee, 409 invite_not_pending, 400 bad_action
  GET    /api/social/dm/{user_id}/messages?limit=200  -> {"items": [message]} oldest first;
         403 not_friends
  POST   /api/social/dm/{user_id}/messages      JSON {content, friend_username?} or multipart
         "content", "friend_username", one file part "file" -> {"message": ...}; 403 not_friends
  GET    /api/social/groups                     -> {"items": [groups the user belongs to]}
  POST   /api/social/groups                     JSON {name, member_user_ids: [...]} -> {"group": ...}
         400 name_required; unknown member ids are left out
  GET    /api/social/groups/invites?box=inbox|outbox&status=pending
                                                -> {"items": [{id, group_id, group_name,
                                                   from_user_id, from_username, to_user_id,
                                                   to_username, status, created_at}]}
  POST   /api/social/groups/{id}/invites        JSON {to_user_id?, to_username?} -> {"invite": ...}
         members only (403 not_member); 404 group_not_found / user_not_found; 400 target_required;
         409 already_member / invite_pending
  POST   /api/social/groups/invites/{id}/respond    as for friends; an accept adds the member
  GET    /api/social/groups/{id}/messages?limit=200 -> members only (403), oldest first
  POST   /api/social/groups/{id}/messages       JSON {content} or multipart "content" + "file"

A message: {id, from_user_id, from_username, content, attachment_url, attachment_name,
attachment_mime, attachment_size, created_at}. An uploaded file is served, without a
token and with "X-Content-Type-Options: nosniff", at the absolute address
https://<api host>/api/social/attachments/{id}/{name}  (GET, no token). A file part over
20 MiB answers 413 file_too_large; a message with neither content nor file 400
{"error": "content_or_file_required"}. File names are read back with the form's
%22 / %0D / %0A escapes undone.

State (restored by /reset): state["social_users"] (alice, bob, carol beside
state["auth_users"]), state["social_friends"] ([[id, id], ...]),
state["social_friend_invites"], state["social_dm"], state["social_groups"] (each with
"member_ids"; the global search reads it), state["social_group_invites"],
state["social_group_messages"] ({group_id: [message]}).

Seeds: demo and admin are friends with a history holding a PNG and a text file;
alice's friend invite and admin's invite into "密码学讨论组" wait for demo; the group
"Pwn 夜读会" holds records with relative, "javascript:" and "file:" addresses.

tools/fake_platform/social_peer.py acts as another user through these routes.
"""

import itertools
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multipart_form  # noqa: E402
import routes_auth  # noqa: E402  (only for its PNG drawing)

MAX_FILE_BYTES = 20 * 1024 * 1024
SEED_TIME = "2024-04-12T10:00:00Z"

_attachments = {}   # id -> (bytes, mime, name); kept out of the JSON state
_counter = itertools.count(1)


def _next_id(prefix):
    return "%s-%d" % (prefix, next(_counter))


def _now():
    import datetime
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def _unescape_name(name):
    # The client escapes as browsers do; undo exactly those three.
    return name.replace("%22", '"').replace("%0D", "\r").replace("%0A", "\n")


def _seed_attachments():
    _attachments.clear()
    _attachments["att-seed-png"] = (routes_auth._avatar_png(96), "image/png", "靶场拓扑.png")
    _attachments["att-seed-txt"] = ("nmap -sV 10.0.0.5\n端口 22, 80 开放\n".encode("utf-8"),
                                    "text/plain; charset=utf-8", "扫描记录.txt")


def _seed_dm():
    def msg(i, who, to, content, att=None):
        m = {"id": "dm-seed-%d" % i, "from_user_id": "u-" + who, "from_username": who,
             "to_user_id": "u-" + to, "content": content, "attachment_id": att,
             "created_at": SEED_TIME}
        return m
    return [
        msg(1, "admin", "demo", "你好，靶场环境已经准备好了。"),
        msg(2, "demo", "admin", "收到，我先看看拓扑。"),
        msg(3, "admin", "demo", "拓扑图在这里：", "att-seed-png"),
        msg(4, "admin", "demo", "", "att-seed-txt"),
        msg(5, "demo", "admin", "谢谢！扫描结果我晚点发你。"),
    ]


def _seed_group_messages():
    def raw(i, who, content, url="", name="", mime=""):
        return {"id": "gm-seed-%d" % i, "from_user_id": "u-" + who, "from_username": who,
                "content": content, "attachment_url": url, "attachment_name": name,
                "attachment_mime": mime, "created_at": SEED_TIME}
    return {
        "grp-web-101": [raw(1, "admin", "欢迎加入 Web 安全入门小组！"),
                        raw(2, "demo", "大家好，我是 demo。")],
        "grp-pwn-night": [raw(3, "admin", "今晚读 ROP 一章。"),
                          raw(4, "admin", "相对地址的附件", "/files/notes.pdf", "notes.pdf", "application/pdf"),
                          raw(5, "admin", "脚本地址", "javascript:alert(1)", "点我", "image/png"),
                          raw(6, "admin", "本地文件", "file:///etc/passwd", "passwd", "text/plain")],
    }


def setup(platform):
    platform.default_state("social_users", [
        {"id": "u-alice", "username": "alice", "display_name": "Alice 安"},
        {"id": "u-bob", "username": "bob", "display_name": "Bob 博"},
        {"id": "u-carol", "username": "carol", "display_name": "Carol 卡"},
    ])
    platform.default_state("social_friends", [["u-demo", "u-admin"]])
    platform.default_state("social_friend_invites", [
        {"id": "fi-seed-alice", "from_user_id": "u-alice", "from_username": "alice",
         "to_user_id": "u-demo", "to_username": "demo", "status": "pending", "created_at": SEED_TIME}])
    platform.default_state("social_dm", _seed_dm())
    platform.default_state("social_groups", [
        {"id": "grp-web-101", "name": "Web 安全入门小组", "owner_user_id": "u-demo",
         "owner_username": "demo", "created_at": "2024-03-02T09:00:00Z",
         "updated_at": "2024-04-10T12:30:00Z", "member_ids": ["u-demo", "u-admin"]},
        {"id": "grp-pwn-night", "name": "Pwn 夜读会", "owner_user_id": "u-admin",
         "owner_username": "admin", "created_at": "2024-02-14T20:00:00Z",
         "updated_at": "2024-04-12T21:15:00Z", "member_ids": ["u-admin", "u-demo"]},
        {"id": "grp-crypto", "name": "密码学讨论组", "owner_user_id": "u-admin",
         "owner_username": "admin", "created_at": "2024-01-20T08:00:00Z",
         "updated_at": "2024-03-30T10:00:00Z", "member_ids": ["u-admin"]},
    ])
    platform.default_state("social_group_invites", [
        {"id": "gi-seed-crypto", "group_id": "grp-crypto", "group_name": "密码学讨论组",
         "from_user_id": "u-admin", "from_username": "admin", "to_user_id": "u-demo",
         "to_username": "demo", "status": "pending", "created_at": SEED_TIME}])
    platform.default_state("social_group_messages", _seed_group_messages())
    _seed_attachments()
    platform.on_reset(lambda _p: _seed_attachments())


    # ---- helpers -------------------------------------------------------------

    def me(request):
        token = platform.require_token(request)
        user = platform.user_for_token(token)
        return user.get("user_id", ""), user.get("user_name", "")

    def users():
        out = {}
        for u in platform.state.get("auth_users", {}).values():
            out[u["id"]] = {"id": u["id"], "username": u["username"],
                            "display_name": u.get("display_name", u["username"])}
        for u in platform.state.get("social_users", []):
            out.setdefault(u["id"], dict(u))
        for t in platform.state.get("tokens", {}).values():
            uid = t.get("user_id")
            if uid and uid not in out:
                out[uid] = {"id": uid, "username": t.get("user_name", uid),
                            "display_name": t.get("user_name", uid)}
        return out

    def find_user(user_id, username):
        all_users = users()
        user_id = (user_id or "").strip() if isinstance(user_id, str) else ""
        username = (username or "").strip() if isinstance(username, str) else ""
        if user_id:
            return all_users.get(user_id)
        if username:
            for u in all_users.values():
                if u["username"].lower() == username.lower():
                    return u
        return None

    def are_friends(a, b):
        return any(set(p) == {a, b} for p in platform.state["social_friends"])

    def limit_of(request, default):
        try:
            return max(1, min(int(request.query.get("limit", default)), 500))
        except ValueError:
            return default

    async def body_json(request):
        try:
            body = await request.json()
        except ValueError:
            body = None
        if not isinstance(body, dict):
            platform.fail(400, "bad_request")
        return body

    def public_message(request, m):
        out = {k: v for k, v in m.items() if k not in ("attachment_id", "to_user_id")}
        att = m.get("attachment_id")
        if att and att in _attachments:
            data, mime, name = _attachments[att]
            out["attachment_url"] = "https://%s/api/social/attachments/%s/%s" % (
                request.host, att, urllib.parse.quote(name, safe=""))
            out["attachment_name"] = name
            out["attachment_mime"] = mime
            out["attachment_size"] = len(data)
        else:
            for k in ("attachment_url", "attachment_name", "attachment_mime"):
                out.setdefault(k, "")
        return out

    async def read_message(request):
        """(content, attachment id or None, friend_username) of a send."""
        if multipart_form.is_multipart(request):
            parts = await multipart_form.read_form(request) or []
            fields = multipart_form.fields(parts)
            content = (fields.get("content") or [""])[0]
            friend = (fields.get("friend_username") or [""])[0]
            files = [p for p in parts if p.filename is not None]
            if len(files) > 1:
                platform.fail(400, "one_file_only")
            att = None
            if files:
                f = files[0]
                if len(f.data) > MAX_FILE_BYTES:
                    platform.fail(413, "file_too_large", max_bytes=MAX_FILE_BYTES)
                att = _next_id("att")
                name = _unescape_name(f.filename) or "attachment.bin"
                _attachments[att] = (f.data, f.content_type or "application/octet-stream", name)
        else:
            body = await body_json(request)
            content = body.get("content", "")
            friend = body.get("friend_username", "")
            att = None
        if not isinstance(content, str):
            content = ""
        content = content.strip()
        if not content and att is None:
            platform.fail(400, "content_or_file_required")
        return content, att, friend

    # ---- users and friends ---------------------------------------------------

    async def search_users(request):
        my_id, _ = me(request)
        q = request.query.get("q", "").strip().lower()
        limit = max(1, min(limit_of(request, 10), 50))
        hits = []
        for u in users().values():
            if u["id"] == my_id:
                continue
            if not q or q in u["username"].lower() or q in u.get("display_name", "").lower():
                hits.append(u)
        return platform.json_response({"items": hits[:limit]})

    async def list_friends(request):
        my_id, _ = me(request)
        all_users = users()
        items = []
        for pair in platform.state["social_friends"]:
            if my_id in pair:
                other = pair[1] if pair[0] == my_id else pair[0]
                u = all_users.get(other, {"id": other, "username": other, "display_name": other})
                items.append({"user_id": other, "username": u["username"],
                              "display_name": u.get("display_name", u["username"])})
        return platform.json_response({"items": items})

    async def remove_friend(request):
        my_id, _ = me(request)
        other = request.match_info["user_id"]
        before = len(platform.state["social_friends"])
        platform.state["social_friends"] = [p for p in platform.state["social_friends"] if set(p) != {my_id, other}]
        if len(platform.state["social_friends"]) == before:
            platform.fail(404, "not_friend")
        return platform.json_response({"ok": True})

    def list_invites(request, key, my_id):
        box = request.query.get("box", "inbox")
        status = request.query.get("status", "")
        side = "to_user_id" if box != "outbox" else "from_user_id"
        items = [i for i in platform.state[key] if i[side] == my_id and (not status or i["status"] == status)]
        return platform.json_response({"items": items})

    async def friend_invites(request):
        my_id, _ = me(request)
        return list_invites(request, "social_friend_invites", my_id)

    async def add_friend(request):
        my_id, my_name = me(request)
        body = await body_json(request)
        target = find_user(body.get("to_user_id"), body.get("to_username"))
        if target is None:
            platform.fail(404, "user_not_found")
        if target["id"] == my_id:
            platform.fail(400, "cannot_invite_self")
        if are_friends(my_id, target["id"]):
            platform.fail(409, "already_friends")
        for i in platform.state["social_friend_invites"]:
            if i["status"] == "pending" and {i["from_user_id"], i["to_user_id"]} == {my_id, target["id"]}:
                platform.fail(409, "invite_pending")
        invite = {"id": _next_id("fi"), "from_user_id": my_id, "from_username": my_name,
                  "to_user_id": target["id"], "to_username": target["username"],
                  "status": "pending", "created_at": _now()}
        platform.state["social_friend_invites"].append(invite)
        return platform.json_response({"invite": invite}, status=201)

    async def respond(request, key, on_accept):
        my_id, _ = me(request)
        body = await body_json(request)
        action = body.get("action")
        if action not in ("accept", "reject"):
            platform.fail(400, "bad_action")
        invite_id = request.match_info["id"]
        invite = next((i for i in platform.state[key] if i["id"] == invite_id), None)
        if invite is None:
            platform.fail(404, "invite_not_found")
        if invite["to_user_id"] != my_id:
            platform.fail(403, "not_invitee")
        if invite["status"] != "pending":
            platform.fail(409, "invite_not_pending")
        invite["status"] = "accepted" if action == "accept" else "rejected"
        if action == "accept":
            on_accept(invite)
        return platform.json_response({"invite": invite})

    async def respond_friend(request):
        def accept(invite):
            pair = [invite["from_user_id"], invite["to_user_id"]]
            if not are_friends(*pair):
                platform.state["social_friends"].append(pair)
        return await respond(request, "social_friend_invites", accept)

    # ---- direct messages -------------------------------------------------------

    async def dm_messages(request):
        my_id, _ = me(request)
        other = request.match_info["user_id"]
        if not are_friends(my_id, other):
            platform.fail(403, "not_friends")
        items = [public_message(request, m) for m in platform.state["social_dm"]
                 if {m["from_user_id"], m["to_user_id"]} == {my_id, other}]
        return platform.json_response({"items": items[-limit_of(request, 200):]})

    async def send_dm(request):
        my_id, my_name = me(request)
        other = request.match_info["user_id"]
        if not are_friends(my_id, other):
            platform.fail(403, "not_friends")
        content, att, _friend = await read_message(request)
        m = {"id": _next_id("dm"), "from_user_id": my_id, "from_username": my_name, "to_user_id": other,
             "content": content, "attachment_id": att, "created_at": _now()}
        platform.state["social_dm"].append(m)
        return platform.json_response({"message": public_message(request, m)}, status=201)

    # ---- groups ----------------------------------------------------------------

    def group_of(group_id):
        g = next((g for g in platform.state["social_groups"] if g["id"] == group_id), None)
        if g is None:
            platform.fail(404, "group_not_found")
        return g

    def public_group(g):
        return {k: v for k, v in g.items() if k != "member_ids"}

    async def list_groups(request):
        my_id, _ = me(request)
        mine = [public_group(g) for g in platform.state["social_groups"] if my_id in g.get("member_ids", [])]
        return platform.json_response({"items": mine})

    async def create_group(request):
        my_id, my_name = me(request)
        body = await body_json(request)
        name = body.get("name")
        if not isinstance(name, str) or not name.strip():
            platform.fail(400, "name_required")
        known = users()
        members = [my_id]
        ids = body.get("member_user_ids") or []
        for uid in ids if isinstance(ids, list) else []:
            if isinstance(uid, str) and uid in known and uid not in members:
                members.append(uid)
        g = {"id": _next_id("grp"), "name": name.strip(), "owner_user_id": my_id, "owner_username": my_name,
             "created_at": _now(), "updated_at": _now(), "member_ids": members}
        platform.state["social_groups"].append(g)
        platform.state["social_group_messages"].setdefault(g["id"], [])
        return platform.json_response({"group": public_group(g)}, status=201)

    async def group_invites(request):
        my_id, _ = me(request)
        return list_invites(request, "social_group_invites", my_id)

    async def invite_to_group(request):
        my_id, my_name = me(request)
        g = group_of(request.match_info["id"])
        if my_id not in g["member_ids"]:
            platform.fail(403, "not_member")
        body = await body_json(request)
        uid, uname = body.get("to_user_id"), body.get("to_username")
        if not (isinstance(uid, str) and uid.strip()) and not (isinstance(uname, str) and uname.strip()):
            platform.fail(400, "target_required")
        target = find_user(uid, uname)
        if target is None:
            platform.fail(404, "user_not_found", message="用户不存在")
        if target["id"] in g["member_ids"]:
            platform.fail(409, "already_member")
        for i in platform.state["social_group_invites"]:
            if i["status"] == "pending" and i["group_id"] == g["id"] and i["to_user_id"] == target["id"]:
                platform.fail(409, "invite_pending")
        invite = {"id": _next_id("gi"), "group_id": g["id"], "group_name": g["name"], "from_user_id": my_id,
                  "from_username": my_name, "to_user_id": target["id"], "to_username": target["username"],
                  "status": "pending", "created_at": _now()}
        platform.state["social_group_invites"].append(invite)
        return platform.json_response({"invite": invite}, status=201)

    async def respond_group(request):
        def accept(invite):
            g = next((g for g in platform.state["social_groups"] if g["id"] == invite["group_id"]), None)
            if g is not None and invite["to_user_id"] not in g["member_ids"]:
                g["member_ids"].append(invite["to_user_id"])
        return await respond(request, "social_group_invites", accept)

    def member_group(request, my_id):
        g = group_of(request.match_info["id"])
        if my_id not in g["member_ids"]:
            platform.fail(403, "not_member")
        return g

    async def group_messages(request):
        my_id, _ = me(request)
        g = member_group(request, my_id)
        msgs = platform.state["social_group_messages"].get(g["id"], [])
        items = [public_message(request, m) for m in msgs]
        return platform.json_response({"items": items[-limit_of(request, 200):]})

    async def send_group(request):
        my_id, my_name = me(request)
        g = member_group(request, my_id)
        content, att, _ = await read_message(request)
        m = {"id": _next_id("gm"), "from_user_id": my_id, "from_username": my_name, "content": content,
             "attachment_id": att, "created_at": _now()}
        platform.state["social_group_messages"].setdefault(g["id"], []).append(m)
        return platform.json_response({"message": public_message(request, m)}, status=201)

    # ---- attachments (no token) ------------------------------------------------

    async def download(request):
        from aiohttp import web
        att = _attachments.get(request.match_info["id"])
        if att is None:
            platform.fail(404, "attachment_not_found")
        data, mime, _name = att
        return web.Response(body=data, headers={"Content-Type": mime, "X-Content-Type-Options": "nosniff"})

    api = "api"
    s = "/api/social"
    platform.route(api, "GET", s + "/users/search", search_users)
    platform.route(api, "GET", s + "/friends", list_friends)
    platform.route(api, "GET", s + "/friends/invites", friend_invites)
    platform.route(api, "POST", s + "/friends/invites", add_friend)
    platform.route(api, "POST", s + "/friends/invites/{id}/respond", respond_friend)
    platform.route(api, "DELETE", s + "/friends/{user_id}", remove_friend)
    platform.route(api, "GET", s + "/dm/{user_id}/messages", dm_messages)
    platform.route(api, "POST", s + "/dm/{user_id}/messages", send_dm)
    platform.route(api, "GET", s + "/groups", list_groups)
    platform.route(api, "POST", s + "/groups", create_group)
    platform.route(api, "GET", s + "/groups/invites", group_invites)
    platform.route(api, "POST", s + "/groups/invites/{id}/respond", respond_group)
    platform.route(api, "POST", s + "/groups/{id}/invites", invite_to_group)
    platform.route(api, "GET", s + "/groups/{id}/messages", group_messages)
    platform.route(api, "POST", s + "/groups/{id}/messages", send_group)
    platform.route(api, "GET", s + "/attachments/{id}/{name}", download)
