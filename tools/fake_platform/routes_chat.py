"""The AI chat backend: sessions, models, health and chat replies.

Second API host:

  GET    /api/sessions?limit=&offset=   -> {"sessions": [{"id", "title", "last_message",
                                         "provider_id", "model", "updated_at"}, ...], "total",
                                         "limit", "offset"}; newest first
  GET    /api/session/{id}              -> {"session": {"id", "title", "provider_id", "model"},
                                         "messages": [{"role", "content", "created_at"}, ...]};
                                         404 {"error": "session_not_found"}
  DELETE /api/session/{id}              -> {"deleted": true, "id"}; 404 session_not_found
  GET    /api/models                    -> the provider shape: {"providers": [...],
                                         "default_provider_id"}, one "codex_cli" provider
                                         without models; the flat shape {"models": [...]} when
                                         state["chat_models_shape"] is "flat"
  GET    /api/health                    -> {"status": "ok", "service": "chat", "sessions": n}
  POST   /api/chat                      {session_id?, text, provider_id?, model?} ->
                                         {"session_id", "reply", "provider", "model"}
  POST   /api/chat/stream               the same body -> text/event-stream: "thinking" (with
                                         "elapsed_ms"; its "session_id" is the server's id, a
                                         new one for an absent or "m_" id), "provider",
                                         "text_delta" pieces, tool_start / tool_log / tool_end
                                         for two commands (the second fails), a "flag" when
                                         the text asks for one, "done" with "elapsed_ms",
                                         then "data: [DONE]". With state["chat_stream_format"]
                                         "bridge" the same turn in the bridge format instead:
                                         "turn.started", "item.started" / "item.updated" /
                                         "item.completed" command runs with exit codes and
                                         "agent_message" items. The demo prompt (DEMO_PROMPT)
                                         gets a plan, one read-only command and its
                                         explanation; a text holding "error" ends in an
                                         "error" event; one holding "long" or "长" gets a
                                         reply of about 6000 characters

API host:

  GET    /health                        -> {"status": "ok", "service": "platform"}

The other candidate paths a client may try (/api/chat/sessions, /api/session as a
list, /sessions, /session/{id}, /chat, ...) are not served: they answer 404.

Sessions belong to the bearer user (state["tokens"][token]["user_id"], else the
token itself; no token: a guest). Each user starts with three Chinese
conversations and one session of the workspace agent (its first message holds a
"[ Solver_Context ]" marker); state["chat_extra_sessions"] = N lists N more. A
reply is stored as the user's message and the assistant's text in the reply text
layout (the reply, then "---\\n[tools]\\n", "---\\n[flags]\\n" and "---\\n[provider]\\n"
sections). Tunables in state (POST /state): chat_delay_ms (40, the pace of the
streamed events), chat_models_shape ("providers" | "flat"), chat_extra_sessions (0),
chat_stream_format ("native" | "bridge"). For the benches: chat_reply_chars (0; when above 0 a
streamed reply's text is exactly that many characters of Markdown paragraphs and lists, ASCII
only, so characters are bytes), chat_delta_chars (8, the characters of one "text_delta"),
chat_tool_log_lines (0; when above 0 the turn runs one command, "make -j8 all", whose output
comes as that many "tool_log" events of one line each, before its "tool_end"; the reply is
then the short answer, unless chat_reply_chars says otherwise).
"""

import datetime
import itertools
import json

PROVIDER = "zelto-ai"
MODEL = "zelto-chat-1"
FLAG = "flag{zelto-chat-demo}"
DEMO_PROMPT = "请先给出一个 3 步排查计划，然后执行一个只读检测命令并解释结果。"
DEMO_PLAN = ("排查计划：\n1. 确认主机与开放端口；\n2. 只读检查关键配置与日志；\n3. 汇总风险并给出修复建议。\n\n"
             "下面执行一个只读检测命令：")
DEMO_COMMAND = ("uname -a", "Linux lab 6.1.0-zelto #1 SMP x86_64 GNU/Linux", True)
DEMO_EXPLAIN = "\n\n结果说明：内核为 6.1 系列，属于受支持版本；下一步可对照漏洞库检查补丁级别。"
LONG_PARAGRAPH = ("渗透测试复盘要点：先明确范围与授权，再记录每一步的输入、输出和判断依据；"
                  "对发现的问题按影响与可利用性排序，并给出可验证的修复建议。")

BUILD_COMMAND = ("make -j8 all", "build finished", True)
BUILD_LOG_LINE = "[%d/%d] CC src/module/part.o -O2 -Wall -c part.c\n"
SIZED_PARAGRAPHS = (
    "Step {n}: check the service banner, then confirm the version against the advisory list.",
    "- keep the request and the answer of each probe\n- note what changed between two tries",
    "The **login form** sends `user` and `pass`; a single quote in `user` gives a SQL error.",
    "1. list the open ports\n2. read the configuration\n3. write down each finding with its proof",
)

_ids = itertools.count(1)


def _sized_reply(size):
    """Markdown paragraphs and lists, exactly `size` characters long."""
    parts = []
    total = 0
    n = 0
    while total < size:
        piece = SIZED_PARAGRAPHS[n % len(SIZED_PARAGRAPHS)].format(n=n + 1) + "\n\n"
        parts.append(piece)
        total += len(piece)
        n += 1
    text = "".join(parts)[:size]
    # No trailing blank: the client trims a reply's end.
    return text[:-1] + "." if text.endswith((" ", "\n")) else text

_SEEDS = [
    {
        "id": "s-web-101",
        "title": "SQL 注入入门",
        "messages": [
            ("user", "什么是 SQL 注入？"),
            ("assistant", "SQL 注入是把用户输入拼进查询语句造成的漏洞。先找输入点，再观察报错回显。\n\n"
                          "---\n[tools]\n- sqlmap -u http://target/?id=1 -> 参数 id 可注入 -> boolean-based"
                          "\n\n---\n[provider]\n" + PROVIDER),
        ],
    },
    {
        "id": "s-net-102",
        "title": "端口扫描思路",
        "messages": [
            ("user", "扫描一台主机应该从哪里开始？"),
            ("assistant", "先做全端口快速扫描，再对开放端口做服务识别。\n- 不要一上来就用激进参数"),
        ],
    },
    {
        "id": "s-crypto-103",
        "title": "古典密码练习",
        "messages": [
            ("user", "凯撒密码怎么破解？"),
            ("assistant", "枚举 25 种位移，挑出可读的明文即可。"),
        ],
    },
    {
        "id": "s-agent-104",
        "title": "工作区助手",
        "messages": [
            ("user", "[ Solver_Context ]\n题目：web-101\n[current_user_request]\n帮我看看这个页面"),
            ("assistant", "好的，我先看看页面源码。"),
        ],
    },
]


def _now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def _session(session_id, title, messages, provider=PROVIDER, model=MODEL):
    stamp = _now()
    return {
        "id": session_id,
        "title": title,
        "provider_id": provider,
        "model": model,
        "updated_at": stamp,
        "messages": [{"role": r, "content": t, "created_at": stamp} for r, t in messages],
    }


def _reply_text(reply, tool_lines, flags, provider):
    parts = []
    if reply.strip():
        parts.append(reply.strip())
    if tool_lines:
        parts.append("---\n[tools]\n" + "\n".join("- " + line for line in tool_lines))
    if flags:
        parts.append("---\n[flags]\n" + "\n".join("- " + f for f in flags))
    if provider.strip():
        parts.append("---\n[provider]\n" + provider.strip())
    return "\n\n".join(parts)


def _sse(event, data):
    return "event: %s\ndata: %s\n\n" % (event, json.dumps(data, ensure_ascii=False))


def setup(platform):
    platform.default_state("chat_store", {})
    platform.default_state("chat_delay_ms", 40)
    platform.default_state("chat_models_shape", "providers")
    platform.default_state("chat_extra_sessions", 0)
    platform.default_state("chat_stream_format", "native")
    platform.default_state("chat_reply_chars", 0)
    platform.default_state("chat_delta_chars", 8)
    platform.default_state("chat_tool_log_lines", 0)

    def user_key(request):
        token = platform.bearer(request)
        if not token:
            return "guest"
        user = platform.state.get("tokens", {}).get(token)
        return "user:" + user["user_id"] if user and user.get("user_id") else "token:" + token

    def sessions_of(request):
        store = platform.state.setdefault("chat_store", {})
        key = user_key(request)
        if key not in store:
            store[key] = [_session(s["id"], s["title"], s["messages"]) for s in _SEEDS]
        return store[key]

    def listed(request):
        sessions = list(reversed(sessions_of(request)))
        extra = int(platform.state.get("chat_extra_sessions", 0) or 0)
        for i in range(max(0, extra)):
            sessions.append({"id": "s-extra-%04d" % i, "title": "练习记录 %d" % i, "provider_id": PROVIDER,
                             "model": MODEL, "updated_at": _now(),
                             "messages": [{"role": "user", "content": "第 %d 题怎么做？" % i}]})
        return sessions

    def find(request, session_id):
        for session in listed(request):
            if session["id"] == session_id:
                return session
        platform.fail(404, "session_not_found")

    async def body_of(request):
        try:
            body = await request.json()
        except (ValueError, UnicodeDecodeError):
            platform.fail(400, "invalid_json")
        if not isinstance(body, dict):
            platform.fail(400, "invalid_json")
        text = str(body.get("text") or "").strip()
        if not text:
            platform.fail(400, "text_required")
        return body, text

    def open_session(request, body, text):
        """The session a chat goes to: the named one, else a new one (an "m_" id is local)."""
        wanted = str(body.get("session_id") or "").strip()
        if wanted and not wanted.startswith("m_"):
            for session in sessions_of(request):
                if session["id"] == wanted:
                    return session
        session = _session("s-%d" % next(_ids), text.replace("\n", " ")[:18], [],
                           str(body.get("provider_id") or PROVIDER), str(body.get("model") or MODEL))
        sessions_of(request).append(session)
        return session

    def answer_for(text):
        return "收到：%s。我们先确认目标范围，再逐步验证每个假设。" % text

    def store_turn(request, session, text, reply_text):
        stamp = _now()
        session["messages"].append({"role": "user", "content": text, "created_at": stamp})
        session["messages"].append({"role": "assistant", "content": reply_text, "created_at": stamp})
        session["updated_at"] = stamp
        # The list is newest first: the session moves to the end of the store.
        store = sessions_of(request)
        store[:] = [s for s in store if s is not session] + [session]

    async def list_sessions(request):
        sessions = listed(request)
        try:
            limit = max(1, int(request.query.get("limit", "200")))
            offset = max(0, int(request.query.get("offset", "0")))
        except ValueError:
            platform.fail(400, "invalid_paging")
        items = []
        for s in sessions[offset:offset + limit]:
            last = s["messages"][-1]["content"] if s["messages"] else ""
            items.append({"id": s["id"], "title": s["title"], "last_message": last,
                          "provider_id": s["provider_id"], "model": s["model"], "updated_at": s["updated_at"]})
        return platform.json_response({"sessions": items, "total": len(sessions), "limit": limit, "offset": offset})

    async def get_session(request):
        session = find(request, request.match_info["id"])
        return platform.json_response({
            "session": {"id": session["id"], "title": session["title"], "provider_id": session["provider_id"],
                        "model": session["model"]},
            "messages": session["messages"],
        })

    async def delete_session(request):
        session = find(request, request.match_info["id"])
        store = sessions_of(request)
        if not any(s is session for s in store):
            platform.fail(409, "listed_only", reason="the extra sessions cannot be deleted")
        store[:] = [s for s in store if s is not session]
        return platform.json_response({"deleted": True, "id": session["id"]})

    async def models(_request):
        if platform.state.get("chat_models_shape") == "flat":
            return platform.json_response({"models": [
                {"model": MODEL, "provider_id": PROVIDER, "name": "Zelto Chat"},
                "zelto-reasoner",
            ]})
        return platform.json_response({
            "providers": [
                {"id": PROVIDER, "name": "Zelto AI", "api_format": "openai", "models": [MODEL, "zelto-reasoner"]},
                {"id": "codex", "name": "Codex CLI", "api_format": "codex_cli"},
            ],
            "default_provider_id": PROVIDER,
        })

    async def chat_health(request):
        return platform.json_response({"status": "ok", "service": "chat", "sessions": len(listed(request))})

    async def platform_health(_request):
        return platform.json_response({"status": "ok", "service": "platform"})

    async def chat(request):
        body, text = await body_of(request)
        session = open_session(request, body, text)
        reply = answer_for(text)
        store_turn(request, session, text, _reply_text(reply, [], [], PROVIDER))
        return platform.json_response({"session_id": session["id"], "reply": reply, "provider": PROVIDER,
                                       "model": session["model"]})

    def turn_plan(text):
        """What a streamed reply holds: (reply pieces, commands, flags, error text or None)."""
        if text.strip() == DEMO_PROMPT:
            return [DEMO_PLAN, DEMO_EXPLAIN], [DEMO_COMMAND], [], None
        lowered = text.lower()
        if "error" in lowered:
            return ["正在处理..."], [], [], "上游模型调用失败（演示错误）"
        reply = answer_for(text)
        if "long" in lowered or "长" in text:
            reply = reply + "\n\n" + "\n\n".join("%d. %s" % (i + 1, LONG_PARAGRAPH) for i in range(60))
        commands = [
            ("nmap -sV 10.0.0.5", "22/tcp open ssh -> OpenSSH 8.9", True),
            ("cat /root/flag.txt", "Permission denied", False),
            ("ls -la /var/www", "index.php\nconfig.php\nuploads/", True),
        ]
        wants_flag = "flag" in lowered or "旗" in text
        size = int(platform.state.get("chat_reply_chars", 0) or 0)
        if size > 0:
            reply = _sized_reply(size)
        if int(platform.state.get("chat_tool_log_lines", 0) or 0) > 0:
            commands = [BUILD_COMMAND]
        return [reply], commands, [FLAG] if wants_flag else [], None

    async def chat_stream(request):
        body, text = await body_of(request)
        session = open_session(request, body, text)
        sid = session["id"]
        delay = max(0, int(platform.state.get("chat_delay_ms", 40) or 0)) / 1000.0
        pieces, commands, flags, error = turn_plan(text)
        bridge = platform.state.get("chat_stream_format") == "bridge"
        tool_lines = []
        for command, output, _ok in commands:
            tool_lines += [command, command + " -> " + output]
        reply = error if error else "".join(pieces)
        # Stored before the stream starts, so a client that stops listening
        # still finds the turn in the session.
        store_turn(request, session, text, _reply_text(reply, tool_lines, flags, PROVIDER))

        step = max(1, int(platform.state.get("chat_delta_chars", 8) or 8))
        log_lines = max(0, int(platform.state.get("chat_tool_log_lines", 0) or 0))

        def chunks_of(piece):
            return [piece[i:i + step] for i in range(0, len(piece), step)]

        def logs_of(command, output):
            if command != BUILD_COMMAND[0] or log_lines <= 0:
                return [output]
            return [BUILD_LOG_LINE % (n + 1, log_lines) for n in range(log_lines)]

        async def native():
            yield ": chat stream\n\n"
            yield _sse("thinking", {"content": "分析问题中...", "status": "思考中...", "elapsed_ms": 120,
                                    "session_id": sid})
            await platform.wait(request, delay)
            yield _sse("provider", {"provider": PROVIDER, "model": session["model"], "session_id": sid})
            for index, piece in enumerate(pieces):
                for part in chunks_of(piece):
                    await platform.wait(request, delay)
                    yield _sse("text_delta", {"delta": part, "session_id": sid})
                if error:
                    await platform.wait(request, delay)
                    yield _sse("error", {"error": error, "session_id": sid})
                    return
                # The commands run after the first piece (the demo: its plan).
                if index == 0:
                    for command, output, ok in commands:
                        await platform.wait(request, delay)
                        yield _sse("tool_start", {"command": command})
                        for line in logs_of(command, output):
                            yield _sse("tool_log", {"command": command, "output": line})
                        await platform.wait(request, delay)
                        yield _sse("tool_end", {"command": command, "output": output, "success": ok})
            for flag in flags:
                yield _sse("flag", {"flag": flag})
            await platform.wait(request, delay)
            yield _sse("done", {"elapsed_ms": 900, "session_id": sid})
            yield "data: [DONE]\n\n"

        def bridge_event(data):
            return "data: %s\n\n" % json.dumps(data, ensure_ascii=False)

        async def bridged():
            yield bridge_event({"type": "turn.started", "session_id": sid})
            for index, piece in enumerate(pieces):
                await platform.wait(request, delay)
                if error:
                    yield bridge_event({"type": "turn.failed", "error": {"message": error}, "detail": error})
                    return
                yield bridge_event({"type": "item.completed",
                                    "item": {"type": "agent_message", "text": piece}, "session_id": sid})
                if index == 0:
                    for number, (command, output, ok) in enumerate(commands):
                        item = {"id": "cmd_%d" % number, "type": "command_execution", "command": command}
                        await platform.wait(request, delay)
                        yield bridge_event({"type": "item.started", "item": dict(item, status="in_progress")})
                        yield bridge_event({"type": "item.updated", "item": dict(item, aggregated_output=output)})
                        await platform.wait(request, delay)
                        yield bridge_event({"type": "item.completed",
                                            "item": dict(item, aggregated_output=output, exit_code=0 if ok else 1,
                                                         status="completed" if ok else "failed")})
            await platform.wait(request, delay)
            yield bridge_event({"type": "turn.completed", "session_id": sid})
            yield "data: [DONE]\n\n"

        return await platform.stream(request, bridged() if bridge else native())

    platform.route("second", "GET", "/api/sessions", list_sessions)
    platform.route("second", "GET", "/api/session/{id:.+}", get_session)
    platform.route("second", "DELETE", "/api/session/{id:.+}", delete_session)
    platform.route("second", "GET", "/api/models", models)
    platform.route("second", "GET", "/api/health", chat_health)
    platform.route("second", "POST", "/api/chat", chat)
    platform.route("second", "POST", "/api/chat/stream", chat_stream)
    platform.route("api", "GET", "/health", platform_health)
