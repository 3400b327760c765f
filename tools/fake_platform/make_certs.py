#!/usr/bin/python3
"""Creates the stand-in platform's certificates with the openssl command line.

    make_certs.py DIR

DIR receives:
  ca.pem, ca.key               the stand-in's own certificate authority (trust ca.pem)
  server.pem, server.key       for 127.0.0.1 and localhost, signed by that CA
  mismatch.pem, mismatch.key   signed by that CA for another name only (name checks)
  untrusted_ca.pem             a second CA that nobody trusts
  untrusted.pem, untrusted.key for 127.0.0.1 and localhost, signed by the untrusted CA

Idempotent: when every file is there nothing is done. Files are generated in a
scratch folder and moved in with ca.pem last, under a lock, so a reader that
sees ca.pem sees a complete set.
"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

FILES = [
    "server.pem", "server.key",
    "mismatch.pem", "mismatch.key",
    "untrusted_ca.pem", "untrusted.pem", "untrusted.key",
    "ca.key", "ca.pem",  # ca.pem last: its presence marks a complete set
]

EC_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def run(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)


def make_ca(work, name, cn):
    run(["req", "-x509"] + EC_KEY + [
        "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650",
        "-subj", "/CN=" + cn,
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign",
    ], work)


def make_leaf(work, name, ca, san):
    run(["req"] + EC_KEY + ["-keyout", name + ".key", "-out", name + ".csr",
                            "-subj", "/CN=ZeltoLabDesk stand-in"], work)
    ext = os.path.join(work, name + ".ext")
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=%s\n" % san)
        f.write("basicConstraints=CA:FALSE\n")
        f.write("keyUsage=critical,digitalSignature,keyEncipherment\n")
        f.write("extendedKeyUsage=serverAuth\n")
    run(["x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
         "-CAcreateserial", "-out", name + ".pem", "-days", "825", "-sha256",
         "-extfile", ext], work)


def complete(target):
    return all(os.path.isfile(os.path.join(target, f)) for f in FILES)


def main(argv):
    if len(argv) != 2:
        print("usage: make_certs.py DIR", file=sys.stderr)
        return 2
    target = os.path.abspath(argv[1])
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if complete(target):
            return 0
        work = tempfile.mkdtemp(prefix=".gen-", dir=target)
        try:
            make_ca(work, "ca", "ZeltoLabDesk stand-in CA")
            make_leaf(work, "server", "ca", "IP:127.0.0.1,DNS:localhost")
            make_leaf(work, "mismatch", "ca", "DNS:mismatch.invalid")
            make_ca(work, "untrusted_ca", "ZeltoLabDesk untrusted CA")
            make_leaf(work, "untrusted", "untrusted_ca", "IP:127.0.0.1,DNS:localhost")
            for name in FILES:
                src = os.path.join(work, name)
                if name.endswith(".key"):
                    os.chmod(src, 0o600)
                os.replace(src, os.path.join(target, name))
        except subprocess.CalledProcessError as e:
            sys.stderr.write(e.stderr.decode("utf-8", "replace"))
            return 1
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
