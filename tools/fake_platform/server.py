#!/usr/bin/python3
"""The stand-in platform: every endpoint the client uses, on 127.0.0.1 only.

    server.py --cert-dir DIR --port-file FILE [--api-port N] [--second-port N]
              [--web-port N] [--control-port N] [--watch-stdin]

Three TLS ports (the platform API host, the second API host and the web host)
answer through the route modules routes_*.py beside this file; a plain-HTTP
control port on 127.0.0.1 lets tests script answers and read what was sent.
Two more TLS ports serve certificates a client must refuse ("mismatch": signed
by the trusted CA for another name, "untrusted": signed by an unknown CA).
Port 0 picks a free port; once everything listens, the ports are written to
the port file as JSON in one atomic rename. See README.md for the route API.
"""

import argparse
import asyncio
import base64
import copy
import glob
import importlib.util
import json
import os
import re
import signal
import ssl
import sys
import time
import traceback
import urllib.parse

from aiohttp import web

HOSTS = ("api", "second", "web")
LOOPBACK = "127.0.0.1"

# Upper bounds that keep every handler finite whatever a script asks for.
STREAM_CAP_S = 120.0
DELAY_CAP_S = 60.0
MAX_BODY = 64 * 1024 * 1024

# Keys that make a script answer the request itself; a script with none of them
# only shapes the real handler's answer (delay, stream splitting, drop, stall).
ANSWER_KEYS = ("status", "body", "body_b64", "chunks", "drop", "stall", "stall_request")


def _parse_query(raw):
    """Query pairs in order; '+' stays '+' so a client that fails to encode it shows."""
    pairs = []
    if not raw:
        return pairs
    for part in raw.split("&"):
        if part == "":
            continue
        key, sep, value = part.partition("=")
        pairs.append([urllib.parse.unquote(key), urllib.parse.unquote(value) if sep else ""])
    return pairs


def _to_bytes(chunk):
    if isinstance(chunk, bytes):
        return chunk
    if isinstance(chunk, dict) and "b64" in chunk:
        return base64.b64decode(chunk["b64"])
    if isinstance(chunk, str):
        return chunk.encode("utf-8")
    return json.dumps(chunk, ensure_ascii=False).encode("utf-8")


def _split(data, offsets):
    cuts = sorted({int(o) for o in offsets if 0 < int(o) < len(data)})
    pieces, start = [], 0
    for cut in cuts:
        pieces.append(data[start:cut])
        start = cut
    pieces.append(data[start:])
    return [p for p in pieces if p]


class Platform:
    """What route modules see: routes, state, recordings, helpers."""

    STREAM_CAP_S = STREAM_CAP_S

    def __init__(self, root):
        self.root = root
        self.assets_dir = os.path.normpath(os.path.join(root, "..", "..", "assets", "api"))
        self._initial_state = {"invalid_tokens": ["invalid-token"], "tokens": {}}
        self.state = copy.deepcopy(self._initial_state)
        self.scripts = []
        self.recordings = {h: [] for h in HOSTS}
        self.routes = []          # (hosts, method, pattern, handler)
        self.reset_hooks = []
        self.modules = []
        self.module_errors = []
        self.ports = {}

    # ---- route module API -------------------------------------------------

    def route(self, host, method, path_pattern, handler):
        """Registers handler(request) for host ('api', 'second', 'web', '*' or a list)."""
        if host == "*":
            hosts = list(HOSTS)
        elif isinstance(host, str):
            hosts = [host]
        else:
            hosts = list(host)
        for h in hosts:
            if h not in HOSTS:
                raise ValueError("unknown host %r" % h)
        self.routes.append((hosts, method.upper(), path_pattern, handler))

    def default_state(self, key, value):
        """Declares a state entry with its value after start and after every reset."""
        self._initial_state[key] = copy.deepcopy(value)
        self.state[key] = copy.deepcopy(value)

    def on_reset(self, hook):
        self.reset_hooks.append(hook)

    def asset(self, name):
        """Decoded JSON of assets/api/<name>, read afresh on every call."""
        with open(os.path.join(self.assets_dir, name), encoding="utf-8") as f:
            return json.load(f)

    @staticmethod
    def json_response(data, status=200, headers=None):
        return web.Response(status=status, headers=headers,
                            body=json.dumps(data, ensure_ascii=False).encode("utf-8"),
                            content_type="application/json", charset="utf-8")

    @staticmethod
    def fail(status, error="error", **extra):
        """Raises an HTTP error whose body is {"error": error, ...}."""
        body = dict({"error": error}, **extra)
        raise _json_http_error(status, body)

    @staticmethod
    def bearer(request):
        """The bearer token of the request, or None."""
        value = request.headers.get("Authorization", "")
        scheme, _, token = value.partition(" ")
        token = token.strip()
        if scheme.lower() != "bearer" or not token:
            return None
        return token

    def token_valid(self, token):
        return bool(token) and token not in self.state.get("invalid_tokens", [])

    def require_token(self, request):
        """The valid bearer token of the request; else 401 {"error": "unauthorized"}."""
        token = self.bearer(request)
        if not self.token_valid(token):
            self.fail(401, "unauthorized")
        return token

    def user_for_token(self, token):
        """The user a token stands for: state["tokens"][token], else a demo user."""
        user = self.state.get("tokens", {}).get(token)
        if user:
            return user
        return {"user_id": "u-demo", "user_name": "demo", "is_admin": False}

    async def stream(self, request, chunks, content_type="text/event-stream", status=200,
                     headers=None, chunk_delay_ms=0):
        """Sends chunks (str, bytes, or an async iterable of them) as a streamed answer.

        A shaping script on the request may split the whole body at byte offsets
        (split_at), space the chunks (chunk_delay_ms), drop the connection after
        N chunks (drop_after) or stall after N chunks (stall_after). The whole
        stream never lasts longer than STREAM_CAP_S.
        """
        shape = request.get("zl_shape") or {}
        return await _send_stream(request, chunks, status=status, content_type=content_type,
                                  headers=headers, shape=shape, chunk_delay_ms=chunk_delay_ms)

    @staticmethod
    async def wait(request, seconds):
        """Sleeps up to `seconds` (capped); ends the handler if the client leaves."""
        await _wait(request, seconds)

    @staticmethod
    def client_gone(request):
        return _client_gone(request)

    # ---- control ----------------------------------------------------------

    def reset(self):
        self.scripts.clear()
        for rec in self.recordings.values():
            rec.clear()
        self.state = copy.deepcopy(self._initial_state)
        for hook in self.reset_hooks:
            hook(self)

    def find_script(self, host, method, path, raw_path):
        # The first added matching script wins until its `times` run out, so
        # scripts added in order answer requests in order; "fallback" scripts
        # answer only when no other script matches.
        ordered = [r for r in self.scripts if not r.get("fallback")] + \
                  [r for r in self.scripts if r.get("fallback")]
        for rule in ordered:
            if rule["host"] not in ("*", host):
                continue
            if rule["method"] not in ("*", method):
                continue
            pattern = rule["path"]
            if pattern.endswith("*"):
                prefix = pattern[:-1]
                if not (path.startswith(prefix) or raw_path.startswith(prefix)):
                    continue
            elif pattern not in (path, raw_path):
                continue
            if rule["times"] is not None:
                if rule["times"] <= 0:
                    continue
                rule["times"] -= 1
            rule["used"] += 1
            return rule
        return None

    def load_modules(self):
        for path in sorted(glob.glob(os.path.join(self.root, "routes_*.py"))):
            name = os.path.splitext(os.path.basename(path))[0]
            try:
                spec = importlib.util.spec_from_file_location("fake_platform_" + name, path)
                module = importlib.util.module_from_spec(spec)
                spec.loader.exec_module(module)
                module.setup(self)
                self.modules.append(name)
            except Exception:  # one broken module must not take the others down
                text = traceback.format_exc()
                self.module_errors.append({"module": name, "error": text})
                sys.stderr.write("fake_platform: %s failed to load:\n%s" % (name, text))


_ERROR_CLASSES = {}


def _json_http_error(status, body):
    cls = _ERROR_CLASSES.get(status)
    if cls is None:
        cls = type("JsonHTTPError%d" % status, (web.HTTPException,), {"status_code": status})
        _ERROR_CLASSES[status] = cls
    return cls(text=json.dumps(body, ensure_ascii=False), content_type="application/json")


def _client_gone(request):
    transport = request.transport
    return transport is None or transport.is_closing()


async def _wait(request, seconds):
    """Sleeps, but ends the handler as soon as the client has gone.

    aiohttp 3.8 does not cancel a handler whose client disconnects, so a
    waiting handler looks for itself; the recording then says "aborted".
    """
    end = time.monotonic() + max(0.0, min(float(seconds), DELAY_CAP_S))
    while True:
        if _client_gone(request):
            _mark_aborted(request)
            raise asyncio.CancelledError()
        left = end - time.monotonic()
        if left <= 0:
            return
        await asyncio.sleep(min(left, 0.05))


def _mark_aborted(request):
    record = request.get("zl_record")
    if record is not None and not record["dropped"]:
        record["aborted"] = True


def _drop(request):
    """Closes the connection without another byte; the handler ends here."""
    record = request.get("zl_record")
    if record is not None:
        record["dropped"] = True
    transport = request.transport
    if transport is not None:
        transport.abort()
    raise asyncio.CancelledError()


async def _stall(request, deadline):
    """Keeps the connection open and silent until the client leaves or the cap."""
    while time.monotonic() < deadline:
        await _wait(request, min(DELAY_CAP_S, deadline - time.monotonic()))


async def _collect(chunks, deadline):
    out = []
    if hasattr(chunks, "__aiter__"):
        async for c in chunks:
            out.append(_to_bytes(c))
            if time.monotonic() > deadline:
                break
    else:
        out = [_to_bytes(c) for c in chunks]
    return out


async def _send_stream(request, chunks, status, content_type, headers, shape, chunk_delay_ms):
    deadline = time.monotonic() + STREAM_CAP_S
    delay_ms = shape.get("chunk_delay_ms", chunk_delay_ms) or 0
    split_at = shape.get("split_at")
    drop_after = shape.get("drop_after")
    stall_after = shape.get("stall_after")

    resp = web.StreamResponse(status=status, headers=headers)
    resp.content_type = content_type
    if content_type.startswith("text/") or content_type.endswith("json"):
        resp.charset = "utf-8"
    resp.enable_chunked_encoding()
    await resp.prepare(request)

    if split_at is not None:
        source = _split(b"".join(await _collect(chunks, deadline)), split_at)
    elif hasattr(chunks, "__aiter__"):
        source = chunks
    else:
        source = [_to_bytes(c) for c in chunks]

    sent = 0

    async def emit(data):
        nonlocal sent
        if drop_after is not None and sent >= int(drop_after):
            _drop(request)
        if stall_after is not None and sent >= int(stall_after):
            await _stall(request, deadline)
            _drop(request)
        if sent and delay_ms:
            await _wait(request, delay_ms / 1000.0)
        try:
            await resp.write(data)
        except ConnectionResetError:
            _mark_aborted(request)
            raise asyncio.CancelledError()
        sent += 1
        record = request.get("zl_record")
        if record is not None:
            record["sent_bytes"] += len(data)

    if hasattr(source, "__aiter__"):
        async for c in source:
            if time.monotonic() > deadline:
                break
            await emit(_to_bytes(c))
    else:
        for c in source:
            if time.monotonic() > deadline:
                break
            await emit(c)
    if drop_after is not None and sent >= int(drop_after):
        _drop(request)
    if stall_after is not None and sent >= int(stall_after):
        await _stall(request, deadline)
        _drop(request)
    await resp.write_eof()
    return resp


async def _repeated(pieces, times):
    """The pieces `times` over, made as they are sent: a large body from a small script."""
    for _ in range(times):
        for piece in pieces:
            yield piece


async def _answer_script(request, rule):
    if rule.get("delay_ms"):
        await _wait(request, rule["delay_ms"] / 1000.0)
    status = int(rule.get("status", 200))
    headers = dict(rule.get("headers") or {})
    content_type = rule.get("content_type")

    if "body_b64" in rule:
        body = base64.b64decode(rule["body_b64"])
        content_type = content_type or "application/octet-stream"
    elif "body" in rule:
        value = rule["body"]
        if isinstance(value, str):
            body = value.encode("utf-8")
            content_type = content_type or "text/plain; charset=utf-8"
        else:
            body = json.dumps(value, ensure_ascii=False).encode("utf-8")
            content_type = content_type or "application/json"
    else:
        body = b""

    if "chunks" in rule or "split_at" in rule:
        chunks = rule["chunks"] if "chunks" in rule else [body]
        repeat = max(1, int(rule.get("repeat", 1)))
        shape = dict(rule)
        if rule.get("drop"):
            shape["drop_after"] = len(chunks) * repeat if "split_at" not in rule else 1 << 30
        if rule.get("stall"):
            shape["stall_after"] = len(chunks) * repeat if "split_at" not in rule else 1 << 30
        if repeat > 1:
            chunks = _repeated([_to_bytes(c) for c in chunks], repeat)
        return await _send_stream(request, chunks, status=status,
                                  content_type=content_type or "text/event-stream",
                                  headers=headers, shape=shape, chunk_delay_ms=0)
    if rule.get("drop"):
        _drop(request)
    if rule.get("stall"):
        await _stall(request, time.monotonic() + STREAM_CAP_S)
        _drop(request)

    headers["Content-Type"] = content_type or "application/octet-stream"
    return web.Response(status=status, body=body, headers=headers)


def _make_host_app(platform, host):
    @web.middleware
    async def middleware(request, handler):
        raw_path, _, raw_query = request.raw_path.partition("?")
        record = {
            "method": request.method,
            "path": request.path,
            "raw_path": raw_path,
            "query": _parse_query(raw_query),
            "raw_query": raw_query,
            "headers": {},
            "body": "",
            "body_b64": "",
            "json": None,
            "aborted": False,
            "dropped": False,
            "sent_bytes": 0,
            # Monotonic milliseconds: when the request came in and when its
            # answer was made (for a stream: when its last byte went out).
            "started_ms": time.monotonic() * 1000.0,
            "ended_ms": None,
        }
        for name, value in request.headers.items():
            key = name.lower()
            if key in record["headers"]:
                record["headers"][key] += ", " + value
            else:
                record["headers"][key] = value
        platform.recordings[host].append(record)
        request["zl_record"] = record
        request["zl_host"] = host
        request["zl_shape"] = None
        try:
            return await dispatch(request, handler, record, raw_path)
        except (asyncio.CancelledError, ConnectionResetError):
            if not record["dropped"]:
                record["aborted"] = True
            raise asyncio.CancelledError()
        finally:
            record["ended_ms"] = time.monotonic() * 1000.0

    async def dispatch(request, handler, record, raw_path):
        rule = platform.find_script(host, request.method, request.path, raw_path)
        if rule is not None and rule.get("stall_request"):
            # Reads nothing of the body: the client's upload stalls once the
            # socket buffers are full.
            await _stall(request, time.monotonic() + STREAM_CAP_S)
            _drop(request)

        body = await request.read()
        record["body"] = body.decode("utf-8", "replace")
        record["body_b64"] = base64.b64encode(body).decode("ascii")
        if body:
            try:
                record["json"] = json.loads(body.decode("utf-8"))
            except (ValueError, UnicodeDecodeError):
                pass
        if rule is not None:
            if any(k in rule for k in ANSWER_KEYS):
                return await _answer_script(request, rule)
            request["zl_shape"] = rule
            if rule.get("delay_ms"):
                await _wait(request, rule["delay_ms"] / 1000.0)

        if request.match_info.http_exception is not None:
            exc = request.match_info.http_exception
            return platform.json_response({"error": "not_found" if exc.status == 404 else
                                           "method_not_allowed"}, status=exc.status)
        return await handler(request)

    app = web.Application(middlewares=[middleware], client_max_size=MAX_BODY)
    app["platform"] = platform
    for hosts, method, pattern, handler in platform.routes:
        if host in hosts:
            app.router.add_route(method, pattern, handler)
    return app


def _make_control_app(platform):
    routes = web.RouteTableDef()

    @routes.post("/reset")
    async def reset(_request):
        platform.reset()
        return platform.json_response({"ok": True})

    @routes.post("/script")
    async def script(request):
        rule = await request.json()
        if not isinstance(rule, dict) or not rule.get("path"):
            return platform.json_response({"error": "path is required"}, status=400)
        rule["host"] = rule.get("host", "api")
        rule["method"] = rule.get("method", "*").upper()
        times = rule.get("times")
        rule["times"] = None if times is None else int(times)
        rule["used"] = 0
        platform.scripts.append(rule)
        return platform.json_response({"ok": True, "index": len(platform.scripts) - 1})

    @routes.get("/requests")
    async def requests(request):
        host = request.query.get("host", "api")
        if host not in HOSTS:
            return platform.json_response({"error": "unknown host"}, status=400)
        records = platform.recordings[host]
        if request.query.get("text") == "0":
            # Without the body as text: a binary upload's NULs are six bytes
            # each in JSON, and the body is in body_b64 too.
            records = [{k: v for k, v in r.items() if k != "body"} for r in records]
        return platform.json_response(records)

    @routes.post("/state")
    async def set_state(request):
        data = await request.json()
        if not isinstance(data, dict):
            return platform.json_response({"error": "object expected"}, status=400)
        platform.state.update(data)
        return platform.json_response(platform.state)

    @routes.get("/state")
    async def get_state(_request):
        return platform.json_response(platform.state)

    @routes.get("/health")
    async def health(_request):
        return platform.json_response({"modules": platform.modules,
                                       "errors": platform.module_errors})

    app = web.Application(client_max_size=MAX_BODY)
    app.add_routes(routes)
    return app


def _tls_context(cert_dir, name):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(cert_dir, name + ".pem"), os.path.join(cert_dir, name + ".key"))
    return ctx


def _write_port_file(path, ports):
    tmp = "%s.tmp.%d" % (path, os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(ports, f)
    os.replace(tmp, path)


async def _bare_app():
    async def ok(_request):
        return web.Response(text="ok")
    app = web.Application()
    app.router.add_route("*", "/{tail:.*}", ok)
    return app


async def main_async(args):
    root = os.path.dirname(os.path.abspath(__file__))
    platform = Platform(root)
    platform.load_modules()

    runners = []
    ports = {}

    async def serve(name, app, port, ctx):
        runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await runner.setup()
        # A short shutdown: stalled handlers are not worth waiting for.
        site = web.TCPSite(runner, LOOPBACK, port, ssl_context=ctx, reuse_address=True,
                           shutdown_timeout=0.5)
        await site.start()
        runners.append(runner)
        ports[name] = site._server.sockets[0].getsockname()[1]

    tls = _tls_context(args.cert_dir, "server")
    await serve("api", _make_host_app(platform, "api"), args.api_port, tls)
    await serve("second", _make_host_app(platform, "second"), args.second_port, tls)
    await serve("web", _make_host_app(platform, "web"), args.web_port, tls)
    await serve("control", _make_control_app(platform), args.control_port, None)
    await serve("mismatch", await _bare_app(), 0, _tls_context(args.cert_dir, "mismatch"))
    await serve("untrusted", await _bare_app(), 0, _tls_context(args.cert_dir, "untrusted"))

    platform.ports = dict(ports)   # route modules build addresses on the other hosts from these
    _write_port_file(args.port_file, ports)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    if args.watch_stdin:
        # The test process holds our stdin; when it ends for any reason, so do we.
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)

        async def watch():
            while await reader.read(4096):
                pass
            stop.set()
        asyncio.ensure_future(watch())

    await stop.wait()
    for runner in runners:
        await runner.cleanup()


def main():
    parser = argparse.ArgumentParser(description="ZeltoLabDesk stand-in platform")
    parser.add_argument("--cert-dir", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--api-port", type=int, default=0)
    parser.add_argument("--second-port", type=int, default=0)
    parser.add_argument("--web-port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--watch-stdin", action="store_true",
                        help="exit when stdin reaches its end (the parent has gone)")
    args = parser.parse_args()
    asyncio.run(main_async(args))


if __name__ == "__main__":
    main()
