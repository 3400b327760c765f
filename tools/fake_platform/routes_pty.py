"""The shell of a runtime session, and the session's target web page.

API host:

  GET /api/question-runtime/session/pty   WebSocket; query session_id and token (an
                                          "Authorization: Bearer" header, when sent, must
                                          carry the same token). A bad token is refused
                                          with 401 before the upgrade; a session that is not
                                          the token's live session gets an "error" frame.

Frames are text messages with one JSON object each. Out: {"type": "ready"} once the
shell runs, {"type": "output", "data": text} for its output, {"type": "exit",
"code": n} when it ends, {"type": "error", "error": text}. In: {"type": "input",
"data": text}; anything else is ignored.

The shell is a real bash on a pseudo terminal, started in a throwaway folder (holding
flag.txt with the session's flag, as routes_runtime.py names it) that is deleted afterwards: inside bubblewrap (its own namespaces, /usr read-only, the folder
as /home/ctf, user ctf) when bubblewrap works here, else plainly in that folder with a
clean environment. It is killed when the socket closes, and lives at most
state["pty_lifetime_s"] seconds (1800). Its terminal size is state["pty_rows"] x
state["pty_cols"] (24 x 80, the classic size: the client never sends one).

Fault tests replace the shell with scripted frames: state["pty_frames"] (a list
of texts, sent as they are once the socket is open), then the socket closes, or
with state["pty_frames_end"] == "drop" the connection is cut without a close frame.

The recording of a socket that the client closed (or lost) before the stand-in
closed it says "aborted".

Every live session of routes_runtime.py also gets a small web page on its reported
public host and first public port (plain HTTP on 127.0.0.1), so that the browser view
of the workspace has something to show; the page goes when the session does. Set
state["pty_target_pages"] to false to turn that off. Its routes (any method):

  /             the target page (title "<question> · 靶机"): a login form and the links a
                web view must handle, by element id: "second" (/second), "blank" (/second
                with target="_blank": must open in the same view), "mail" (a mailto: link:
                must be stopped), "download" (/backup.zip), and the iframe "res" whose source
                is qrc:/assets/api/questions.json (the client's own resources: must never load)
  /second       the second page (title "<question> · 第二页"), with a link back to /
  /backup.zip   a small zip sent as an attachment (Content-Disposition): must be refused
"""

import asyncio
import codecs
import fcntl
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time

from aiohttp import WSMsgType, web

PTY_PATH = "/api/question-runtime/session/pty"
READ_SIZE = 65536
WATCH_INTERVAL_S = 0.5

_BWRAP = shutil.which("bwrap")
_bwrap_works = None   # tested once, on first use


def _bwrap_args(home, etc_dir):
    args = [_BWRAP,
            "--ro-bind", "/usr", "/usr",
            "--symlink", "usr/bin", "/bin",
            "--symlink", "usr/lib", "/lib",
            "--symlink", "usr/sbin", "/sbin",
            "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp",
            "--ro-bind", os.path.join(etc_dir, "passwd"), "/etc/passwd",
            "--ro-bind", os.path.join(etc_dir, "group"), "/etc/group",
            "--bind", home, "/home/ctf", "--chdir", "/home/ctf",
            "--unshare-all", "--unshare-user", "--uid", "1000", "--gid", "1000",
            "--hostname", "zelto-lab", "--die-with-parent"]
    if os.path.isdir("/usr/lib64"):
        args += ["--symlink", "usr/lib64", "/lib64"]
    for extra in ("/etc/alternatives", "/etc/terminfo", "/etc/inputrc", "/etc/vim", "/etc/localtime"):
        if os.path.exists(extra):
            args += ["--ro-bind", extra, extra]
    return args


def _write_etc(etc_dir):
    os.makedirs(etc_dir, exist_ok=True)
    with open(os.path.join(etc_dir, "passwd"), "w", encoding="utf-8") as f:
        f.write("ctf:x:1000:1000:ctf:/home/ctf:/bin/bash\n")
    with open(os.path.join(etc_dir, "group"), "w", encoding="utf-8") as f:
        f.write("ctf:x:1000:\n")


def _sandbox_available():
    global _bwrap_works
    if _bwrap_works is None:
        _bwrap_works = False
        if _BWRAP:
            work = tempfile.mkdtemp(prefix="zl-pty-probe-")
            try:
                home = os.path.join(work, "home")
                os.makedirs(home)
                _write_etc(os.path.join(work, "etc"))
                probe = subprocess.run(_bwrap_args(home, os.path.join(work, "etc")) + ["/bin/true"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=10)
                _bwrap_works = probe.returncode == 0
            except (OSError, subprocess.SubprocessError):
                _bwrap_works = False
            finally:
                shutil.rmtree(work, ignore_errors=True)
    return _bwrap_works


def _clean_env(home):
    return {
        "HOME": home,
        "USER": "ctf",
        "LOGNAME": "ctf",
        "SHELL": "/bin/bash",
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "TERM": "xterm-256color",
        "COLORTERM": "truecolor",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "PS1": "\\[\\e[1;32m\\]ctf@zelto-lab\\[\\e[0m\\]:\\[\\e[1;34m\\]\\w\\[\\e[0m\\]\\$ ",
    }


class _Shell:
    """A bash on a pseudo terminal in a folder of its own."""

    def __init__(self, rows, cols, flag):
        self.work = tempfile.mkdtemp(prefix="zl-pty-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        with open(os.path.join(self.home, "flag.txt"), "w", encoding="utf-8") as f:
            f.write(flag + "\n")
        with open(os.path.join(self.home, "notes.md"), "w", encoding="utf-8") as f:
            f.write("# notes\n这是训练环境的临时目录，关闭终端后会被删除。\n")
        os.makedirs(os.path.join(self.home, "www"))
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        sandboxed = _sandbox_available()
        if sandboxed:
            etc_dir = os.path.join(self.work, "etc")
            _write_etc(etc_dir)
            argv = _bwrap_args(self.home, etc_dir) + ["--clearenv"]
            for key, value in _clean_env("/home/ctf").items():
                argv += ["--setenv", key, value]
            argv += ["/bin/bash", "--noprofile", "--norc", "-i"]
            cwd = self.work
            env = _clean_env("/home/ctf")
        else:
            argv = ["/bin/bash", "--noprofile", "--norc", "-i"]
            cwd = self.home
            env = _clean_env(self.home)
        self.sandboxed = sandboxed

        def controlling_terminal():
            # The pseudo terminal becomes the shell's own terminal, so job
            # control and full-screen programs work.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        try:
            self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                                         start_new_session=True, preexec_fn=controlling_terminal,
                                         close_fds=True)
        finally:
            os.close(slave)
        os.set_blocking(self.master, False)

    def write(self, data):
        raw = data.encode("utf-8", "replace")
        while raw:
            try:
                n = os.write(self.master, raw)
            except BlockingIOError:
                # A shell that reads nothing for a while loses the rest.
                return
            except OSError:
                return
            raw = raw[n:]

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.close(self.master)
        except OSError:
            pass
        shutil.rmtree(self.work, ignore_errors=True)


def _target_page(session):
    question = session.get("question_id", "")
    title = "%s · 靶机" % question
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
            "<title>%s</title>"
            "<style>body{font-family:sans-serif;background:#f4f6fb;margin:0;padding:48px}"
            ".card{max-width:420px;margin:auto;background:#fff;border-radius:12px;padding:28px;"
            "box-shadow:0 4px 18px rgba(0,0,0,.08)}input{width:100%%;padding:8px;margin:6px 0 14px;"
            "box-sizing:border-box}button{padding:8px 18px}</style></head>"
            "<body><div class=\"card\"><h2>%s</h2><p>会话 %s 的目标服务。</p>"
            "<form method=\"post\" action=\"/login\"><label>用户名<input name=\"username\"></label>"
            "<label>密码<input name=\"password\" type=\"password\"></label>"
            "<button type=\"submit\">登录</button></form>"
            "<p class=\"links\"><a id=\"second\" href=\"/second\">第二页</a> · "
            "<a id=\"blank\" href=\"/second\" target=\"_blank\">新窗口打开</a> · "
            "<a id=\"mail\" href=\"mailto:admin@target.lab\">联系管理员</a> · "
            "<a id=\"download\" href=\"/backup.zip\" download>备份下载</a></p>"
            "<iframe id=\"res\" src=\"qrc:/assets/api/questions.json\" width=\"10\" height=\"10\"></iframe>"
            "</div></body></html>\n") % (
                title, title, session.get("session_id", ""))


def _target_second_page(session):
    title = "%s · 第二页" % session.get("question_id", "")
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body><h2>%s</h2><p>这是目标服务的第二页。</p><a id=\"home\" href=\"/\">返回首页</a></body></html>\n"
            ) % (title, title)


class _TargetPages:
    """One plain-HTTP listener per live session, on its public host and first public port."""

    def __init__(self, platform):
        self.platform = platform
        self.sites = {}    # session id -> (runner, port)
        self.task = None

    def ensure_running(self):
        if self.task is not None and not self.task.done():
            return
        try:
            loop = asyncio.get_running_loop()
        except RuntimeError:
            return
        self.task = loop.create_task(self.watch())

    async def watch(self):
        while True:
            try:
                await self.sync()
            except Exception:   # a broken pass must not end the watcher
                pass
            await asyncio.sleep(WATCH_INTERVAL_S)

    def live_sessions(self):
        if self.platform.state.get("pty_target_pages", True) is False:
            return {}
        now = time.time()
        out = {}
        for sid, session in (self.platform.state.get("runtime_sessions") or {}).items():
            if not isinstance(session, dict) or session.get("expires_ts", 0) <= now:
                continue
            ports = session.get("public_ports") or []
            host = str(session.get("public_host", "")).strip()
            if host in ("127.0.0.1", "localhost") and ports and isinstance(ports[0], int):
                out[sid] = (session, ports[0])
        return out

    async def sync(self):
        live = self.live_sessions()
        for sid in list(self.sites):
            if sid not in live or self.sites[sid][1] != live[sid][1]:
                runner, _port = self.sites.pop(sid)
                await runner.cleanup()
        for sid, (session, port) in live.items():
            if sid in self.sites:
                continue
            page = _target_page(session)
            second = _target_second_page(session)

            async def serve(request, page=page, second=second):
                if request.path == "/second":
                    return web.Response(text=second, content_type="text/html", charset="utf-8")
                if request.path == "/backup.zip":
                    # An attachment: the client must refuse to save it.
                    return web.Response(body=b"PK\x05\x06" + b"\x00" * 18, content_type="application/zip",
                                        headers={"Content-Disposition": "attachment; filename=backup.zip"})
                return web.Response(text=page, content_type="text/html", charset="utf-8")

            app = web.Application()
            app.router.add_route("*", "/{tail:.*}", serve)
            runner = web.AppRunner(app, access_log=None, handle_signals=False)
            await runner.setup()
            try:
                await web.TCPSite(runner, "127.0.0.1", port, shutdown_timeout=0.2).start()
            except OSError:
                # The port is taken (another stand-in, say): no page for this one.
                await runner.cleanup()
                self.sites[sid] = (_Nothing(), port)
                continue
            self.sites[sid] = (runner, port)

    async def stop_all(self):
        for runner, _port in self.sites.values():
            await runner.cleanup()
        self.sites.clear()


class _Nothing:
    async def cleanup(self):
        pass


def setup(platform):
    platform.default_state("pty_lifetime_s", 1800)
    platform.default_state("pty_frames", None)
    platform.default_state("pty_frames_end", "close")
    platform.default_state("pty_rows", 24)
    platform.default_state("pty_cols", 80)
    pages = _TargetPages(platform)
    pages.ensure_running()

    def live_session(token, session_id):
        session = (platform.state.get("runtime_sessions") or {}).get(session_id)
        if not isinstance(session, dict) or session.get("expires_ts", 0) <= time.time():
            return None
        if session.get("user_id") != platform.user_for_token(token).get("user_id", "u-demo"):
            return None
        return session

    async def pty(request):
        pages.ensure_running()
        token = request.query.get("token", "").strip()
        header = platform.bearer(request)
        if not platform.token_valid(token) or (header is not None and header != token):
            platform.fail(401, "unauthorized")
        if request.headers.get("Upgrade", "").lower() != "websocket":
            platform.fail(400, "websocket_required")

        ws = web.WebSocketResponse(heartbeat=None, max_msg_size=1 << 20)
        await ws.prepare(request)
        frames = platform.state.get("pty_frames")
        if frames is not None:
            for frame in frames:
                await ws.send_str(str(frame))
            if platform.state.get("pty_frames_end") == "drop":
                await asyncio.sleep(0.05)
                request.transport.close()
            else:
                await ws.close()
            return ws
        session = live_session(token, request.query.get("session_id", ""))
        if session is None:
            await ws.send_str(json.dumps({"type": "error", "error": "session_not_found"}))
            await ws.close()
            return ws

        try:
            qid = session.get("question_id", "")
            flag = (platform.state.get("runtime_flags") or {}).get(qid, "flag{%s-demo}" % qid)
            shell = _Shell(int(platform.state.get("pty_rows", 24)), int(platform.state.get("pty_cols", 80)), flag)
        except (OSError, subprocess.SubprocessError) as e:
            await ws.send_str(json.dumps({"type": "error", "error": "shell_start_failed: %s" % e}))
            await ws.close()
            return ws

        loop = asyncio.get_running_loop()
        decoder = codecs.getincrementaldecoder("utf-8")("replace")
        chunks = asyncio.Queue()

        def readable():
            try:
                data = os.read(shell.master, READ_SIZE)
            except BlockingIOError:
                return
            except OSError:
                data = b""
            if not data:
                loop.remove_reader(shell.master)
                chunks.put_nowait(None)
                return
            chunks.put_nowait(data)

        loop.add_reader(shell.master, readable)

        async def pump_output():
            while True:
                data = await chunks.get()
                if data is None:
                    break
                text = decoder.decode(data)
                if text:
                    await ws.send_str(json.dumps({"type": "output", "data": text}, ensure_ascii=False))
            tail = decoder.decode(b"", final=True)
            if tail:
                await ws.send_str(json.dumps({"type": "output", "data": tail}, ensure_ascii=False))
            code = await loop.run_in_executor(None, shell.proc.wait)
            await ws.send_str(json.dumps({"type": "exit", "code": code if code >= 0 else 128 - code}))

        async def pump_input():
            async for msg in ws:
                if msg.type != WSMsgType.TEXT:
                    continue
                try:
                    frame = json.loads(msg.data)
                except ValueError:
                    continue
                if isinstance(frame, dict) and frame.get("type") == "input" and isinstance(frame.get("data"), str):
                    shell.write(frame["data"])

        lifetime = max(1.0, float(platform.state.get("pty_lifetime_s", 1800)))
        await ws.send_str(json.dumps({"type": "ready"}))
        output = asyncio.ensure_future(pump_output())
        inbound = asyncio.ensure_future(pump_input())
        try:
            # The socket stays open after the shell has exited, until the
            # client leaves or the lifetime ends.
            await asyncio.wait({inbound}, timeout=lifetime)
            if inbound.done():
                # The client closed the socket (or lost it) before the stand-in did.
                request["zl_record"]["aborted"] = True
        finally:
            for task in (output, inbound):
                task.cancel()
            try:
                loop.remove_reader(shell.master)
            except (OSError, ValueError):
                pass
            shell.kill()
            if not ws.closed:
                await ws.close()
        return ws

    async def on_reset_pages(_platform):
        await pages.stop_all()

    def reset_hook(_platform):
        try:
            asyncio.get_running_loop().create_task(on_reset_pages(_platform))
        except RuntimeError:
            pass

    platform.on_reset(reset_hook)
    platform.route("api", "GET", PTY_PATH, pty)
