#!/usr/bin/env python3
"""The layer check itself: a tree with wrong-way includes fails, naming each
file and line; a tree that only includes downwards passes."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_layers.py")

CASES = [
    # (files of the tree, expected exit code, texts the report must hold)
    ({"pages/a/p.cpp": '#include "widgets/theme/t.h"\n#include "services/core/s.h"\n#include "p.moc"\n',
      "services/core/s.h": '#include "api/pub/x.h"\n#include "platform/json.h"\n'}, 0, ["one-way"]),
    ({"widgets/theme/t.cpp": 'int a;\n#include "shell/main_shell.h"\n'}, 1,
     ['widgets/theme/t.cpp:2: widgets includes "shell/main_shell.h"']),
    ({"api/pub/x.cpp": '#include "services/core/s.h"\n', "platform/j.h": '  #  include "api/pub/x.h"\n'}, 1,
     ["api/pub/x.cpp:1:", "platform/j.h:1:", "2 wrong-way"]),
    ({"services/s.cpp": '#include "zeltopub/old.h"\n'}, 1, ['"zeltopub/old.h", which is in no layer']),
    ({"misc/m.cpp": "\n"}, 1, ["folder 'misc' is not a layer"]),
]


def main() -> int:
    failures = 0
    for files, code, texts in CASES:
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = pathlib.Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            run = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
            missing = [t for t in texts if t not in run.stdout]
            if run.returncode != code or missing:
                failures += 1
                print(f"FAIL {sorted(files)}: exit {run.returncode} (want {code}), missing {missing}\n{run.stdout}")
    print("ok" if not failures else f"{failures} case(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
