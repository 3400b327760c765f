"""Question runtimes: availability, private sessions, submissions, guarded
commands, the workspace assistant stream and the workspace review.

API host, under /api/question-runtime:

  GET    /availability[?refresh=true]    token optional -> {"refreshed_at", "summary": {"total",
                                         "running", "unhealthy"}, "items": [...]}
  GET    /stream                         token optional; text/event-stream: an "availability"
                                         event at once, then every few seconds, ": keep-alive"
                                         comments between; ends after a bounded lifetime
  POST   /private/session/open           {question_id} -> the session (an open live one is reused)
  GET    /private/session/current        ?question_id= -> the live session, else
                                         404 {"error": "session_not_found"}
  POST   /session/close                  {session_id} -> {"closed": bool}
  POST   /session/heartbeat              {session_id} -> {"alive", "ttl", "expires_at"};
                                         404 session_not_found when unknown or expired
  POST   /submit                         {session_id, flag, wp_markdown} -> {"accepted",
                                         "validation_state", "submission_id", "matched", "message"}
  GET    /submissions                    ?question_id=&limit=&offset= -> {"total", "limit",
                                         "offset", "items"}
  DELETE /submissions/{id}               -> {"deleted": true, "id"}
  POST   /session/exec                   {session_id, command, confirm} -> {"success", "exit_code",
                                         "output", "error", "level", "reason"}; the guard of
                                         runtime_guard.py answers refusals
                                         403 {"error": "command_denied" | "command_confirm_required",
                                         "level", "reason", "scope"}
  POST   /workspace/chat/stream          {workspace_session_id, workspace_skill_token,
                                         chat_session_id?, text} -> text/event-stream of
                                         thinking / provider / text_delta / tool_* events, [DONE];
                                         the scripted assistant of runtime_guard.py announces
                                         one command for a task that names a flag, a scan or
                                         a subnet ("网段")
  POST   /workspace/review               the review; the other review paths the client tries
                                         first or later are not served (404)

Everything but the availability needs "Authorization: Bearer <token>"; sessions
and submissions belong to the token's user. The correct flag of a question is
flag{<question-id>-demo} unless state["runtime_flags"][question_id] says
otherwise. Tunables in state (POST /state): runtime_session_ttl_s (1800),
runtime_stream_interval_s (5), runtime_stream_lifetime_s (60),
runtime_chat_delay_ms (60), runtime_status ({question_id: {"status", "health"}}),
runtime_pending_questions ([question_id, ...]: their submissions answer
"validation_state" "pending", not matched, with an empty message; otherwise it
is "correct" or "incorrect").
"""

import datetime
import hashlib
import itertools
import json
import re
import secrets
import shlex
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runtime_guard  # noqa: E402  (lives beside this module)

SCOPE = "question_runtime_session"
REVIEW_PATH = "/api/question-runtime/workspace/review"

_counter = itertools.count(1)

_STRONG_WP = ("漏洞", "利用", "提权", "payload", "flag", "复现", "证据", "结论", "绕过")
_STRONG_CMD = ("nmap", "sqlmap", "ffuf", "gobuster", "hydra", "john", "hashcat", "python", "curl",
               "wget", "grep", "find", "strings", "nc", "bash", "awk", "sed", "base64", "xxd")
_TRIVIAL_CMD = ("clear", "pwd", "history", "date", "help", "exit", "ls")
_LABEL_SCORE = {"!": 1.0, "...": 0.7, "?!": 0.4, "???": 0.3, "-": 0.1, "x": 0.0}


def _now():
    return time.time()


def _iso(ts):
    return datetime.datetime.fromtimestamp(ts, datetime.timezone.utc).isoformat(
        timespec="seconds").replace("+00:00", "Z")


def _sse(event, data):
    return "event: %s\ndata: %s\n\n" % (event, json.dumps(data, ensure_ascii=False))


def _ttl(platform):
    return max(1, int(platform.state.get("runtime_session_ttl_s", 1800)))


def _questions(platform):
    try:
        data = platform.asset("questions.json").get("data")
    except FileNotFoundError:
        data = []
    return [q for q in (data if isinstance(data, list) else []) if isinstance(q, dict) and q.get("id")]


def _question(platform, question_id):
    for q in _questions(platform):
        if q["id"] == question_id:
            return q
    return None


def _kind_ports(question):
    track = str(question.get("track", "")).lower()
    if track == "web":
        return [80]
    if track == "pwn":
        return [9999]
    if track in ("crypto", "reverse", "misc"):
        return [22, 9000]
    return [22]


def _runtime_item(platform, index, question):
    qid = question["id"]
    # A few runtimes are stopped or sick so the client has something to show.
    if index % 5 == 4:
        status, health = "stopped", "unknown"
    elif index % 7 == 3:
        status, health = "running", "unhealthy"
    else:
        status, health = "running", "healthy"
    override = platform.state.get("runtime_status", {}).get(qid)
    if isinstance(override, dict):
        status = override.get("status", status)
        health = override.get("health", health)
    return {
        "question_id": qid,
        "resource_kind": "container",
        "resource_id": "rt-" + qid,
        "resource_name": "%s 靶机" % question.get("title", qid),
        "status": status,
        "health": health,
        "intro": "%s 方向的独立靶机，开启后仅你可访问。" % question.get("track", ""),
        "image_ref": "registry.lab.internal/zl/%s:latest" % qid,
    }


def _availability(platform):
    items = [_runtime_item(platform, i, q) for i, q in enumerate(_questions(platform))]
    return {
        "refreshed_at": _iso(platform.state.setdefault("runtime_refreshed_at", _now())),
        "summary": {
            "total": len(items),
            "running": sum(1 for i in items if i["status"] == "running"),
            "unhealthy": sum(1 for i in items if i["health"] == "unhealthy"),
        },
        "items": items,
    }


def _user_id(platform, token):
    return platform.user_for_token(token).get("user_id", "u-demo")


def _sessions(platform):
    return platform.state.setdefault("runtime_sessions", {})


def _live_session(platform, token, session_id):
    session = _sessions(platform).get(session_id)
    if not session or session["user_id"] != _user_id(platform, token):
        return None
    if session["expires_ts"] <= _now():
        return None
    return session


def _session_answer(session):
    out = {k: v for k, v in session.items() if k not in ("user_id", "expires_ts", "flag")}
    return out


async def _json_body(platform, request):
    try:
        body = await request.json()
    except (ValueError, UnicodeDecodeError):
        platform.fail(400, "bad_request", detail="JSON body expected")
    if not isinstance(body, dict):
        platform.fail(400, "bad_request", detail="JSON object expected")
    return body


def _text(body, key):
    value = body.get(key)
    return value.strip() if isinstance(value, str) else ""


def _int_query(platform, request, key, default):
    raw = request.query.get(key, "")
    if raw == "":
        return default
    try:
        return int(raw)
    except ValueError:
        platform.fail(400, "bad_request", detail="%s must be an integer" % key)


def _expected_flag(platform, question_id):
    return platform.state.get("runtime_flags", {}).get(question_id, "flag{%s-demo}" % question_id)


def _run_fake(platform, session, command):
    """(exit_code, output, error) of a command in the pretend environment."""
    try:
        argv = shlex.split(command)
    except ValueError:
        return 2, "", "sh: syntax error: unterminated quoted string"
    if not argv:
        return 0, "", ""
    name = argv[0]
    flag = _expected_flag(platform, session["question_id"])
    if name == "id":
        return 0, "uid=1000(ctf) gid=1000(ctf) groups=1000(ctf)", ""
    if name == "whoami":
        return 0, "ctf", ""
    if name == "pwd":
        return 0, "/home/ctf", ""
    if name == "hostname":
        return 0, session["target_host"], ""
    if name == "uname":
        return 0, "Linux %s 6.1.0-lab x86_64 GNU/Linux" % session["target_host"], ""
    if name == "ls":
        return 0, "flag.txt  notes.md  www", ""
    if name == "echo":
        return 0, " ".join(argv[1:]), ""
    if name == "cat":
        if any(a.endswith("flag") or a.endswith("flag.txt") for a in argv[1:]):
            return 0, flag, ""
        if any(a.endswith("notes.md") for a in argv[1:]):
            return 0, "# notes\n目标服务监听在 %s" % ", ".join(map(str, session["target_ports"])), ""
        return 1, "", "cat: %s: No such file or directory" % (argv[1] if len(argv) > 1 else "")
    if name == "nmap":
        lines = ["Nmap scan report for %s (%s)" % (session["target_host"], session["target_ip"]),
                 "PORT     STATE SERVICE"]
        for port in session["target_ports"]:
            service = {80: "http", 22: "ssh", 9999: "unknown", 9000: "cslistener"}.get(port, "unknown")
            lines.append("%-8s open  %s" % ("%d/tcp" % port, service))
        return 0, "\n".join(lines), ""
    if name in ("curl", "wget"):
        return 0, "<html><head><title>%s</title></head><body>login</body></html>" % session["question_id"], ""
    return 127, "", "sh: 1: %s: not found" % name


def _review_label_wp(line, seen):
    key = line.lower()
    if key in seen:
        return "-", "与前文重复"
    seen.add(key)
    strong = any(w in key for w in _STRONG_WP)
    if strong and len(line) >= 12:
        return "!", "包含关键利用步骤与证据"
    if len(line) >= 8:
        return "...", "描述尚可，可补充证据"
    if "?" in line or "？" in line:
        return "?!", "表述存在疑问"
    return "???", "信息过少，建议补充学习"


def _review_label_cmd(line, seen):
    key = " ".join(line.split()).lower()
    if key in seen:
        return "-", "重复执行"
    seen.add(key)
    name = key.split(" ", 1)[0] if key else ""
    if name in _TRIVIAL_CMD:
        return "x", "与解题无关的命令"
    if name in _STRONG_CMD:
        return "!", "有效的侦察或利用命令"
    return "...", "命令与题目相关性一般"


def _review(body):
    wp_lines = [str(x) for x in body.get("wp_lines") or [] if str(x).strip()]
    commands = [str(x) for x in body.get("command_lines") or [] if str(x).strip()]
    strict = body.get("strict_recheck") is True
    seen_wp, seen_cmd = set(), set()
    wp_reviews, cmd_reviews = [], []
    for i, line in enumerate(wp_lines, 1):
        label, reason = _review_label_wp(line, seen_wp)
        wp_reviews.append({"line_number": i, "scope": "wp", "label": label, "reason": reason})
    for i, line in enumerate(commands, 1):
        label, reason = _review_label_cmd(line, seen_cmd)
        cmd_reviews.append({"line_number": i, "scope": "cmd", "label": label, "reason": reason})

    def mean(reviews):
        return sum(_LABEL_SCORE[r["label"]] for r in reviews) / len(reviews) if reviews else 0.0

    if wp_reviews and cmd_reviews:
        score = (mean(wp_reviews) * 0.58 + mean(cmd_reviews) * 0.42) * 100
    else:
        score = mean(wp_reviews or cmd_reviews) * 100
    if strict:
        score -= 5
    score = round(max(0.0, min(100.0, score)), 1)
    summary = "复核完成：按严格标准重新评定。" if strict else (
        "WriteUp 结构完整，关键步骤有据可查。" if score >= 80 else "思路基本清晰，建议补充关键证据与命令输出。")
    return {"data": {"final_score": score, "summary": summary, "reference": body.get("reference", ""),
                     "wp_line_reviews": wp_reviews, "command_line_reviews": cmd_reviews}}


def setup(platform):
    platform.default_state("runtime_sessions", {})
    platform.default_state("runtime_submissions", [])

    def need_session(token, session_id):
        session = _live_session(platform, token, session_id) if session_id else None
        if session is None:
            platform.fail(404, "session_not_found")
        return session

    async def availability(request):
        if request.headers.get("Authorization"):
            platform.require_token(request)
        if request.query.get("refresh") == "true":
            platform.state["runtime_refreshed_at"] = _now()
        return platform.json_response(_availability(platform))

    async def availability_stream(request):
        if request.headers.get("Authorization"):
            platform.require_token(request)
        interval = max(0.2, float(platform.state.get("runtime_stream_interval_s", 5)))
        lifetime = min(float(platform.state.get("runtime_stream_lifetime_s", 60)), platform.STREAM_CAP_S)
        keep_alive = min(2.0, interval / 2)

        async def events():
            yield ": connected\n\n"
            yield _sse("availability", _availability(platform))
            end = time.monotonic() + lifetime
            next_push = time.monotonic() + interval
            while time.monotonic() < end:
                await platform.wait(request, max(0.05, min(keep_alive, next_push - time.monotonic(),
                                                           end - time.monotonic())))
                if time.monotonic() >= next_push:
                    platform.state["runtime_refreshed_at"] = _now()
                    yield _sse("availability", _availability(platform))
                    next_push += interval
                else:
                    yield ": keep-alive\n\n"

        return await platform.stream(request, events())

    async def open_session(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        question_id = _text(body, "question_id")
        if not question_id:
            platform.fail(400, "question_id_required")
        question = _question(platform, question_id)
        if question is None:
            platform.fail(404, "question_not_found")
        index = [q["id"] for q in _questions(platform)].index(question_id)
        item = _runtime_item(platform, index, question)
        if item["status"] != "running":
            platform.fail(409, "runtime_unavailable", reason="runtime is %s" % item["status"])
        user_id = _user_id(platform, token)
        for session in _sessions(platform).values():
            if (session["user_id"] == user_id and session["question_id"] == question_id
                    and session["expires_ts"] > _now()):
                return platform.json_response(_session_answer(session))

        n = next(_counter)
        session_id = "rs-%d-%s" % (n, secrets.token_hex(4))
        skill_token = secrets.token_urlsafe(18)
        expires = _now() + _ttl(platform)
        ports = _kind_ports(question)
        public_ports = [30000 + (n * 10 + i) % 20000 for i in range(len(ports))]
        session = {
            "session_id": session_id,
            "question_id": question_id,
            "resource_kind": "container",
            "resource_id": item["resource_id"],
            "session_mode": "private",
            "topology": "single",
            "target_host": "target-%s.lab.internal" % question_id,
            "target_ip": "10.13.%d.%d" % (n % 250, 10 + index),
            "target_network": "zl-lab-%s" % session_id,
            "target_ports": ports,
            "public_host": "127.0.0.1",
            "public_ports": public_ports,
            "public_access_hint": "公网入口 127.0.0.1:%s" % ", ".join(map(str, public_ports)),
            "access_hint": "在工作区终端中访问 target-%s.lab.internal" % question_id,
            "intro": item["intro"],
            "expires_at": _iso(expires),
            "workspace_skill_token": skill_token,
            "workspace_skill_expires_at": _iso(expires),
            "workspace_skill_prompt_version": "v1",
            "workspace_skill_sha256": hashlib.sha256(skill_token.encode()).hexdigest(),
            "user_id": user_id,
            "expires_ts": expires,
        }
        _sessions(platform)[session_id] = session
        return platform.json_response(_session_answer(session))

    async def current_session(request):
        token = platform.require_token(request)
        question_id = request.query.get("question_id", "").strip()
        if not question_id:
            platform.fail(400, "question_id_required")
        user_id = _user_id(platform, token)
        for session in _sessions(platform).values():
            if (session["user_id"] == user_id and session["question_id"] == question_id
                    and session["expires_ts"] > _now()):
                return platform.json_response(_session_answer(session))
        platform.fail(404, "session_not_found")

    async def close_session(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session_id = _text(body, "session_id")
        session = _sessions(platform).get(session_id)
        if session is None or session["user_id"] != _user_id(platform, token):
            return platform.json_response({"closed": False, "session_id": session_id})
        del _sessions(platform)[session_id]
        return platform.json_response({"closed": True, "session_id": session_id})

    async def heartbeat(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session = need_session(token, _text(body, "session_id"))
        ttl = _ttl(platform)
        session["expires_ts"] = _now() + ttl
        session["expires_at"] = _iso(session["expires_ts"])
        session["workspace_skill_expires_at"] = session["expires_at"]
        return platform.json_response({"alive": True, "ttl": ttl, "expires_at": session["expires_at"]})

    async def submit(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session = need_session(token, _text(body, "session_id"))
        flag = _text(body, "flag")
        markdown = _text(body, "wp_markdown")
        if not flag or not markdown:
            platform.fail(400, "flag_and_wp_markdown_required")
        matched = flag == _expected_flag(platform, session["question_id"])
        # Questions named in state["runtime_pending_questions"] are checked later.
        pending = session["question_id"] in (platform.state.get("runtime_pending_questions") or [])
        if pending:
            matched = False
            state = "pending"
        else:
            state = "correct" if matched else "incorrect"
        now = _iso(_now())
        submission = {
            "id": "sub-%d-%s" % (next(_counter), secrets.token_hex(3)),
            "session_id": session["session_id"],
            "question_id": session["question_id"],
            "flag": flag,
            "wp_markdown": markdown,
            "validation_state": state,
            "created_at": now,
            "updated_at": now,
            "user_id": session["user_id"],
        }
        platform.state["runtime_submissions"].insert(0, submission)
        return platform.json_response({
            "accepted": True,
            "validation_state": submission["validation_state"],
            "submission_id": submission["id"],
            "matched": matched,
            "message": "" if pending else ("flag 正确，WriteUp 已记录" if matched else "flag 不正确，请再检查一下"),
        })

    async def list_submissions(request):
        token = platform.require_token(request)
        user_id = _user_id(platform, token)
        question_id = request.query.get("question_id", "").strip()
        limit = _int_query(platform, request, "limit", 20)
        offset = max(0, _int_query(platform, request, "offset", 0))
        if limit <= 0:
            limit = 20
        mine = [s for s in platform.state["runtime_submissions"] if s["user_id"] == user_id
                and (not question_id or s["question_id"] == question_id)]
        page = [{k: v for k, v in s.items() if k != "user_id"} for s in mine[offset:offset + limit]]
        return platform.json_response({"total": len(mine), "limit": limit, "offset": offset, "items": page})

    async def delete_submission(request):
        token = platform.require_token(request)
        user_id = _user_id(platform, token)
        submission_id = request.match_info["submission_id"]
        items = platform.state["runtime_submissions"]
        for i, s in enumerate(items):
            if s["id"] == submission_id and s["user_id"] == user_id:
                del items[i]
                return platform.json_response({"deleted": True, "id": submission_id})
        platform.fail(404, "submission_not_found")

    async def exec_command(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session = need_session(token, _text(body, "session_id"))
        command = _text(body, "command")
        if not command:
            platform.fail(400, "command_required")
        code, level, reason = runtime_guard.check(command, body.get("confirm") is True, platform.state)
        if code is not None:
            platform.fail(403, code, level=level, reason=reason, scope=SCOPE)
        exit_code, output, error = _run_fake(platform, session, command)
        return platform.json_response({"success": exit_code == 0, "exit_code": exit_code, "output": output,
                                       "error": error, "level": level, "reason": reason})

    async def chat_stream(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session = need_session(token, _text(body, "workspace_session_id"))
        if _text(body, "workspace_skill_token") != session["workspace_skill_token"]:
            platform.fail(403, "workspace_skill_auth_failed", reason="skill token does not match the session")
        text = _text(body, "text")
        if not text:
            platform.fail(400, "text_required")
        chat_id = _text(body, "chat_session_id") or "wc-" + secrets.token_hex(4)
        delay = max(0, int(platform.state.get("runtime_chat_delay_ms", 60))) / 1000.0
        reply, command, reason = runtime_guard.assistant_plan(session, text)

        async def events():
            yield ": stream open\n\n"
            yield _sse("thinking", {"status": "分析题目中...", "chat_session_id": chat_id})
            await platform.wait(request, delay)
            yield _sse("provider", {"provider": "zelto-lab", "model": "demo-1", "chat_session_id": chat_id})
            for start in range(0, len(reply), 6):
                await platform.wait(request, delay)
                yield _sse("text_delta", {"delta": reply[start:start + 6], "chat_session_id": chat_id})
            if command:
                # Announced only: the workspace runs it through the guarded exec.
                await platform.wait(request, delay)
                yield _sse("tool_start", {"command": command, "reason": reason, "chat_session_id": chat_id})
                await platform.wait(request, delay)
                code, _level, _reason = runtime_guard.check(command, True, platform.state)
                yield _sse("tool_end", {"success": code is None, "command": command})
            await platform.wait(request, delay)
            yield "data: [DONE]\n\n"

        return await platform.stream(request, events())

    async def review(request):
        token = platform.require_token(request)
        body = await _json_body(platform, request)
        session_id = _text(body, "session_id")
        # Not a 404: that would send the client on to the next review path.
        if _live_session(platform, token, session_id) is None:
            platform.fail(409, "session_not_active")
        if not body.get("wp_lines") and not body.get("command_lines"):
            platform.fail(400, "nothing_to_review")
        return platform.json_response(_review(body))

    base = "/api/question-runtime"
    platform.route("api", "GET", base + "/availability", availability)
    platform.route("api", "GET", base + "/stream", availability_stream)
    platform.route("api", "POST", base + "/private/session/open", open_session)
    platform.route("api", "GET", base + "/private/session/current", current_session)
    platform.route("api", "POST", base + "/session/close", close_session)
    platform.route("api", "POST", base + "/session/heartbeat", heartbeat)
    platform.route("api", "POST", base + "/submit", submit)
    platform.route("api", "GET", base + "/submissions", list_submissions)
    platform.route("api", "DELETE", base + "/submissions/{submission_id}", delete_submission)
    platform.route("api", "POST", base + "/session/exec", exec_command)
    platform.route("api", "POST", base + "/workspace/chat/stream", chat_stream)
    platform.route("api", "POST", REVIEW_PATH, review)
