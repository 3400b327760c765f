#!/usr/bin/python3
"""Checks the stand-in platform end to end: selftest.py CERT_DIR

Starts a private server on free ports and checks TLS against its own CA,
the refusal of the two bad certificates, the token rule of the content
routes, a scripted error, a dropped connection, a streamed answer, the
recording of requests and that every route module loaded. Exits non-zero
on the first failure.
"""

import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 10


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def start(cert_dir, work):
    port_file = os.path.join(work, "ports.json")
    proc = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "server.py"), "--cert-dir", cert_dir,
         "--port-file", port_file, "--watch-stdin"],
        stdin=subprocess.PIPE)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise Failure("server.py ended with %s" % proc.returncode)
        try:
            with open(port_file, encoding="utf-8") as f:
                return proc, json.load(f)
        except (OSError, ValueError):
            time.sleep(0.05)
    proc.kill()
    raise Failure("no port file")


def control(ports, method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", ports["control"], timeout=TIMEOUT)
    data = None if body is None else json.dumps(body).encode("utf-8")
    conn.request(method, path, body=data, headers={"Content-Type": "application/json"})
    resp = conn.getresponse()
    out = json.loads(resp.read() or b"null")
    conn.close()
    check(resp.status == 200, "control %s %s answered %s" % (method, path, resp.status))
    return out


def tls(cert_dir):
    ctx = ssl.create_default_context(cafile=os.path.join(cert_dir, "ca.pem"))
    ctx.check_hostname = True
    return ctx


def call(ports, ctx, method, path, host="api", headers=None, body=None):
    conn = http.client.HTTPSConnection("127.0.0.1", ports[host], context=ctx, timeout=TIMEOUT)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        resp = conn.getresponse()
        return resp.status, resp.getheader("Content-Type", ""), resp.read()
    finally:
        conn.close()


def run(cert_dir):
    work = tempfile.mkdtemp(prefix="zldk-selftest-")
    proc, ports = start(cert_dir, work)
    try:
        for name in ("api", "second", "web", "control", "mismatch", "untrusted"):
            check(isinstance(ports.get(name), int), "port file lacks %s" % name)
        health = control(ports, "GET", "/health")
        check(not health["errors"], "route modules failed: %s" % health["errors"])
        check("routes_content" in health["modules"], "routes_content not loaded")

        ctx = tls(cert_dir)
        # TLS with the stand-in's CA; the token rule of the content routes.
        status, ctype, body = call(ports, ctx, "GET", "/v1/auth/validate",
                                   headers={"Authorization": "Bearer selftest"})
        check(status == 200 and ctype.startswith("application/json"), "validate: %s %s" % (status, body))
        check(json.loads(body)["data"]["valid"] is True, "validate: not valid")
        status, _, body = call(ports, ctx, "GET", "/v1/questions?page=1&page_size=5")
        check(status == 401 and json.loads(body) == {"error": "unauthorized"}, "no token: %s %s" % (status, body))
        status, _, body = call(ports, ctx, "GET", "/v1/questions?page=1&page_size=5",
                               headers={"Authorization": "Bearer invalid-token"})
        check(status == 401, "invalid token accepted")
        status, _, body = call(ports, ctx, "GET", "/v1/questions?page=1&page_size=5",
                               headers={"Authorization": "Bearer t"})
        check(status == 200 and json.loads(body)["meta"]["page_size"] == 5, "questions: %s" % body)

        # Certificates a client must refuse.
        for name in ("mismatch", "untrusted"):
            try:
                call(ports, ctx, "GET", "/", host=name)
            except ssl.SSLCertVerificationError:
                pass
            else:
                raise Failure("%s certificate was accepted" % name)

        # A scripted error, then the real handler again once `times` ran out.
        control(ports, "POST", "/reset", {})
        control(ports, "POST", "/script", {"host": "api", "method": "GET", "path": "/v1/topics",
                                           "status": 500, "body": {"error": "boom"}, "times": 1})
        auth = {"Authorization": "Bearer t"}
        status, _, body = call(ports, ctx, "GET", "/v1/topics", headers=auth)
        check(status == 500 and json.loads(body) == {"error": "boom"}, "scripted 500: %s %s" % (status, body))
        status, _, _ = call(ports, ctx, "GET", "/v1/topics", headers=auth)
        check(status == 200, "script did not run out: %s" % status)

        # A dropped connection gives no answer at all.
        control(ports, "POST", "/script", {"host": "api", "path": "/v1/drop*", "drop": True})
        try:
            status, _, _ = call(ports, ctx, "GET", "/v1/drop/x")
        except (http.client.RemoteDisconnected, ConnectionError, ssl.SSLError, socket.timeout):
            pass
        else:
            raise Failure("dropped connection answered %s" % status)

        # A streamed answer split at byte offsets arrives whole and in order.
        control(ports, "POST", "/script", {"host": "second", "path": "/stream", "body": "data: 1\n\n",
                                           "split_at": [3, 6], "content_type": "text/event-stream"})
        status, ctype, body = call(ports, ctx, "GET", "/stream", host="second")
        check(status == 200 and body == b"data: 1\n\n" and ctype.startswith("text/event-stream"),
              "stream: %s %r" % (status, body))

        # Recording: order of the query kept, '+' not read as a space, JSON body parsed.
        call(ports, ctx, "POST", "/v1/echo?b=2&a=x%2By&a=%20", host="web",
             headers={"Content-Type": "application/json", "X-Check": "1"}, body=b'{"k":[1,2]}')
        seen = control(ports, "GET", "/requests?host=web")
        check(len(seen) == 1, "web recorded %d requests" % len(seen))
        rec = seen[0]
        check(rec["query"] == [["b", "2"], ["a", "x+y"], ["a", " "]], "query: %s" % rec["query"])
        check(rec["json"] == {"k": [1, 2]} and rec["headers"].get("x-check") == "1", "record: %s" % rec)
        api = control(ports, "GET", "/requests?host=api")
        check([r["path"] for r in api] == ["/v1/topics", "/v1/topics", "/v1/drop/x"], "api paths: %s" % api)
        check(api[2]["dropped"] is True, "drop not recorded")

        control(ports, "POST", "/state", {"flag": 1})
        check(control(ports, "GET", "/state").get("flag") == 1, "state not set")
        control(ports, "POST", "/reset", {})
        check("flag" not in control(ports, "GET", "/state"), "reset kept state")
        check(control(ports, "GET", "/requests?host=api") == [], "reset kept recordings")
    finally:
        proc.stdin.close()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=10)
        try:
            os.remove(os.path.join(work, "ports.json"))
            os.rmdir(work)
        except OSError:
            pass
    check(proc.returncode == 0, "server exit status %s" % proc.returncode)


def main(argv):
    if len(argv) != 2:
        print("usage: selftest.py CERT_DIR", file=sys.stderr)
        return 2
    cert_dir = os.path.abspath(argv[1])
    if not os.path.isfile(os.path.join(cert_dir, "ca.pem")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_certs.py"), cert_dir], check=True, timeout=120)
    try:
        run(cert_dir)
    except Failure as e:
        print("selftest FAILED: %s" % e, file=sys.stderr)
        return 1
    print("selftest passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
