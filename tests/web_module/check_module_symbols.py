#!/usr/bin/env python3
"""Fails when the web module needs a symbol of the client that the client
does not export: the module would then fail to load at the first web view.

    check_module_symbols.py MODULE EXECUTABLE...
"""
import subprocess
import sys


def symbols(path: str, *flags: str) -> set[str]:
    out = subprocess.run(["nm", "-D", *flags, path], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    # The client's own classes are in namespace zl; everything else comes from Qt and the C++ runtime.
    needed = {s for s in symbols(sys.argv[1], "--undefined-only") if "2zl" in s}
    if not needed:
        print(f"{sys.argv[1]}: needs nothing of the client (not a web module?)")
        return 1
    failed = False
    for exe in sys.argv[2:]:
        missing = sorted(needed - symbols(exe, "--defined-only"))
        for name in missing:
            print(f"{exe}: does not export {name}")
        failed |= bool(missing)
    if not failed:
        print(f"{len(needed)} symbols of the client used by the module, all exported")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
