"""Sign-in, registration, token check and account profile, on the API host and
the second API host alike (the client tries the API host first).

  POST /api/auth/login, /api/login        JSON {username, password}
       -> {"token", "user": account}; 401 {"error": "invalid_credentials", "message"}
  POST /api/auth/register, /api/register  JSON {username, password}
       -> {"token", "user": account} (without "token" while
          state["auth_register_returns_token"] is false); while
          state["auth_register_requires_email_verification"] is set (true or
          "true") the answer holds no token and carries that value as
          "requires_email_verification"; 409 for a taken name, 400 for a blank
          name or a password shorter than 6; a seeded social user's name
          (alice, bob, carol) registers as that user, with the same id
  GET  /api/auth/me       -> {"user": account}            (Bearer token)
  GET  /api/auth/profile  -> {"data": {"user": account}}  (Bearer token)
  GET  /v1/auth/validate  on the second host (routes_content.py serves the API host)
  GET  /static/avatars/{name}.png  on the second host: a small PNG (the demo
       account's avatar); no token needed

An account: {"id", "username", "display_name", "role", "email", "avatar_url"}.
Demo users are listed in README.md. Registered users and issued tokens live in
memory (state["auth_users"], state["tokens"]) and are gone after /reset.
Passwords are kept only as salted hashes, so GET /state never shows one.
"""

import hashlib
import secrets
import struct
import zlib

from aiohttp import web

HOSTS = ["api", "second"]
MIN_PASSWORD = 6
MAX_USERNAME = 64


def _hash(salt, password):
    return hashlib.sha256((salt + "\0" + password).encode("utf-8")).hexdigest()


def _user(user_id, username, display_name, role, email, password, avatar_url=""):
    salt = secrets.token_hex(8)
    return {"id": user_id, "username": username, "display_name": display_name, "role": role,
            "email": email, "avatar_url": avatar_url, "salt": salt,
            "password_hash": _hash(salt, password)}


def _demo_users():
    return {
        "demo": _user("u-demo", "demo", "Demo 学员", "student", "demo@zeltolab.test", "demo123456",
                      "/static/avatars/demo.png"),
        "admin": _user("u-admin", "admin", "平台管理员", "admin", "admin@zeltolab.test", "admin123456"),
    }


def _avatar_png(side=64):
    # A plain blue disc with a lighter ring, drawn here so no file is needed.
    rows = []
    c = (side - 1) / 2.0
    for y in range(side):
        row = bytearray([0])
        for x in range(side):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d < side * 0.30:
                row += bytes((0xF2, 0xB8, 0x4B, 0xFF))
            elif d < side * 0.5:
                row += bytes((0x24, 0x59, 0xB7, 0xFF))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows)))
            + chunk(b"IEND", b""))


def _account(user):
    return {k: user.get(k, "") for k in ("id", "username", "display_name", "role", "email", "avatar_url")}


def setup(platform):
    platform.default_state("auth_users", _demo_users())
    platform.default_state("auth_register_returns_token", True)

    async def credentials(request):
        try:
            body = await request.json()
        except ValueError:
            body = None
        if not isinstance(body, dict):
            platform.fail(400, "bad_request", message="请求体必须是 JSON 对象")
        username = body.get("username")
        password = body.get("password")
        if not isinstance(username, str) or not username.strip() or not isinstance(password, str) or not password:
            platform.fail(400, "bad_request", message="用户名和密码不能为空")
        return username.strip(), password

    def issue_token(user):
        token = "tok-" + secrets.token_hex(16)
        platform.state.setdefault("tokens", {})[token] = {
            "user_id": user["id"], "user_name": user["username"], "is_admin": user.get("role") == "admin"}
        return token

    async def login(request):
        username, password = await credentials(request)
        user = platform.state["auth_users"].get(username)
        if user is None or _hash(user["salt"], password) != user["password_hash"]:
            platform.fail(401, "invalid_credentials", message="用户名或密码错误")
        return platform.json_response({"token": issue_token(user), "user": _account(user)})

    async def register(request):
        username, password = await credentials(request)
        if len(username) > MAX_USERNAME:
            platform.fail(400, "bad_request", message="用户名过长")
        if len(password) < MIN_PASSWORD:
            platform.fail(400, "weak_password", message="密码至少 %d 位" % MIN_PASSWORD)
        users = platform.state["auth_users"]
        if username in users:
            platform.fail(409, "username_taken", message="用户名已存在")
        # A seeded social user (alice, bob, carol) who registers becomes that
        # user, so a second client can sign in as someone demo can find.
        seeded = [u for u in platform.state.get("social_users", []) if u.get("username") == username]
        user_id = seeded[0]["id"] if seeded else "u-" + secrets.token_hex(6)
        user = _user(user_id, username, username, "student", "", password)
        users[username] = user
        answer = {"user": _account(user)}
        verification = platform.state.get("auth_register_requires_email_verification")
        if verification in (True, "true"):
            answer["requires_email_verification"] = verification
        elif platform.state.get("auth_register_returns_token", True):
            answer["token"] = issue_token(user)
        return platform.json_response(answer, status=201)

    def account_of(request):
        token = platform.require_token(request)
        known = platform.user_for_token(token)
        user = platform.state["auth_users"].get(known.get("user_name", ""))
        if user is not None:
            return _account(user)
        return {"id": known.get("user_id", ""), "username": known.get("user_name", ""),
                "display_name": known.get("user_name", ""),
                "role": "admin" if known.get("is_admin") else "student", "email": "", "avatar_url": ""}

    async def me(request):
        return platform.json_response({"user": account_of(request)})

    async def profile(request):
        return platform.json_response({"data": {"user": account_of(request)}})

    async def validate(request):
        token = platform.require_token(request)
        user = platform.user_for_token(token)
        return platform.json_response({"data": {
            "valid": True, "user_id": user.get("user_id", ""), "user_name": user.get("user_name", ""),
            "is_admin": bool(user.get("is_admin", False))}})

    avatar = _avatar_png()

    async def avatar_png(_request):
        return web.Response(body=avatar, content_type="image/png")

    for path in ("/api/auth/login", "/api/login"):
        platform.route(HOSTS, "POST", path, login)
    for path in ("/api/auth/register", "/api/register"):
        platform.route(HOSTS, "POST", path, register)
    platform.route(HOSTS, "GET", "/api/auth/me", me)
    platform.route(HOSTS, "GET", "/api/auth/profile", profile)
    platform.route("second", "GET", "/v1/auth/validate", validate)
    platform.route("second", "GET", "/static/avatars/{name:[A-Za-z0-9_-]+}.png", avatar_png)
