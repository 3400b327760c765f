"""Acts as another user on a running stand-in, through its social routes, so a
client signed in as demo has someone to talk to.

  social_peer.py PORTS_JSON CA_PEM USER COMMAND [ARGS...]

USER is a seeded social user (alice, bob, carol) or any auth user; the peer
gets a token of its own for that user through the control port (kept beside
the tokens issued by sign-in). Commands:

  invite-friend NAME            send a friend invite to NAME
  accept-friend [FROM]          accept the pending friend invites (from FROM only)
  dm USER_ID TEXT [FILE]        send a direct message, with a file part
  group-invite GROUP_ID NAME    invite NAME into a group
  accept-group                  accept the pending group invites
  group GROUP_ID TEXT [FILE]    post into a group
  list-dm USER_ID | list-group GROUP_ID | groups | friends   print the records

Each answer is printed as JSON; a refused call exits with status 1.
"""

import http.client
import json
import mimetypes
import os
import ssl
import sys
import urllib.parse
import uuid

TIMEOUT = 15


def control(ports, method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", ports["control"], timeout=TIMEOUT)
    conn.request(method, path, body=None if body is None else json.dumps(body),
                 headers={"Content-Type": "application/json"})
    resp = conn.getresponse()
    return json.loads(resp.read() or b"null")


def token_for(ports, user):
    state = control(ports, "GET", "/state")
    ids = {u["username"]: u["id"] for u in state.get("social_users", [])}
    for name, u in state.get("auth_users", {}).items():
        ids.setdefault(name, u["id"])
    if user not in ids:
        sys.exit("unknown user %r" % user)
    token = "tok-peer-" + user
    tokens = state.get("tokens", {})
    tokens[token] = {"user_id": ids[user], "user_name": user, "is_admin": False}
    control(ports, "POST", "/state", {"tokens": tokens})
    return token


class Api:
    def __init__(self, ports, ca, token):
        self.port = ports["api"]
        self.ctx = ssl.create_default_context(cafile=ca)
        self.token = token

    def call(self, method, path, body=None, files=None):
        headers = {"Authorization": "Bearer " + self.token}
        data = None
        if files is not None:
            boundary = uuid.uuid4().hex
            parts = []
            for key, value in (body or {}).items():
                parts.append(('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                              % (boundary, key, value)).encode("utf-8"))
            name = os.path.basename(files)
            escaped = name.replace('"', "%22").replace("\r", "%0D").replace("\n", "%0A")
            mime = mimetypes.guess_type(name)[0] or "application/octet-stream"
            with open(files, "rb") as f:
                content = f.read()
            parts.append(('--%s\r\nContent-Disposition: form-data; name="file"; filename="%s"\r\n'
                          'Content-Type: %s\r\n\r\n' % (boundary, escaped, mime)).encode("utf-8") + content + b"\r\n")
            parts.append(("--%s--\r\n" % boundary).encode("utf-8"))
            data = b"".join(parts)
            headers["Content-Type"] = "multipart/form-data; boundary=" + boundary
        elif body is not None:
            data = json.dumps(body).encode("utf-8")
            headers["Content-Type"] = "application/json"
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=TIMEOUT, context=self.ctx)
        conn.request(method, path, body=data, headers=headers)
        resp = conn.getresponse()
        answer = json.loads(resp.read() or b"null")
        if resp.status >= 300:
            print(json.dumps(answer, ensure_ascii=False))
            sys.exit(1)
        return answer


def seg(value):
    return urllib.parse.quote(value, safe="")


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        ports = json.load(f)
    api = Api(ports, argv[2], token_for(ports, argv[3]))
    command, args = argv[4], argv[5:]
    if command == "invite-friend":
        out = api.call("POST", "/api/social/friends/invites", {"to_username": args[0]})
    elif command in ("accept-friend", "accept-group"):
        base = "/api/social/friends/invites" if command == "accept-friend" else "/api/social/groups/invites"
        pending = api.call("GET", base + "?box=inbox&status=pending")["items"]
        out = []
        for invite in pending:
            if command == "accept-friend" and args and invite.get("from_username") != args[0]:
                continue
            out.append(api.call("POST", base + "/" + seg(invite["id"]) + "/respond", {"action": "accept"}))
    elif command in ("dm", "group"):
        path = ("/api/social/dm/%s/messages" if command == "dm" else "/api/social/groups/%s/messages") % seg(args[0])
        body = {"content": args[1]}
        out = api.call("POST", path, body, files=args[2] if len(args) > 2 else None)
    elif command == "group-invite":
        out = api.call("POST", "/api/social/groups/%s/invites" % seg(args[0]), {"to_username": args[1]})
    elif command == "list-dm":
        out = api.call("GET", "/api/social/dm/%s/messages?limit=200" % seg(args[0]))
    elif command == "list-group":
        out = api.call("GET", "/api/social/groups/%s/messages?limit=200" % seg(args[0]))
    elif command == "groups":
        out = api.call("GET", "/api/social/groups")
    elif command == "friends":
        out = api.call("GET", "/api/social/friends")
    else:
        sys.exit("unknown command %r\n%s" % (command, __doc__))
    print(json.dumps(out, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main(sys.argv)
