#!/usr/bin/env python3
"""Fails when a file under src/ includes a layer above its own.

Layers, top to bottom: app, startup, shell, pages, widgets, services, api,
platform. A file may include its own layer and the layers below it. Every
quoted include must name a layer folder first ("services/core/x.h"); generated
files without a folder ("x.moc") are left alone.

    check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

ORDER = ["app", "startup", "shell", "pages", "widgets", "services", "api", "platform"]
RANK = {name: i for i, name in enumerate(ORDER)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c") or not path.is_file():
            continue
        rel = path.relative_to(src)
        own = rel.parts[0]
        if own not in RANK:
            if len(rel.parts) > 1:
                problems.append(f"{rel}: folder '{own}' is not a layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target:
                continue
            layer = target.split("/", 1)[0]
            if layer not in RANK:
                problems.append(f"{rel}:{number}: includes \"{target}\", which is in no layer")
            elif RANK[layer] < RANK[own]:
                problems.append(f"{rel}:{number}: {own} includes \"{target}\" from {layer}, a layer above it")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} wrong-way include(s); layers, top to bottom: {' -> '.join(ORDER)}")
        return 1
    print("layers are one-way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
