#!/usr/bin/env python3
"""Fails when a file includes a header of a room that its own room doesn't link.

A room is a folder under src/ whose CMakeLists.txt declares a library with
tolvane_library(NAME PUBLIC ... PRIVATE ...). A room may include its own
headers and those of every room it links, directly or through the rooms it
links; anything else (a room above it, or one beside it that it doesn't
link) runs against the layers. Every offending include is named with its
file and line, and the exit code is 1; 0 when the tree is clean.

Usage: check-rooms.py [SOURCE_DIR] [--stamp FILE]
  SOURCE_DIR  the project's top folder (default: this script's parent's parent)
  --stamp     touch FILE when the tree is clean (for the build's own check)
"""

import pathlib
import re
import sys

LIBRARY_CALL = re.compile(r"tolvane_library\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".inc"}


def read_rooms(src):
    """{folder: (library, [linked names])} for every room under src."""
    rooms = {}
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        text = re.sub(r"#.*", "", cmake.read_text(encoding="utf-8"))
        match = LIBRARY_CALL.search(text)
        if not match:
            continue
        words = match.group(2).split()
        links = [w for w in words if w not in ("PUBLIC", "PRIVATE")]
        rooms[cmake.parent] = (match.group(1), links)
    return rooms


def reachable(rooms):
    """{folder: set of folders it may include}: itself and all it links."""
    folder_of = {library: folder for folder, (library, _) in rooms.items()}
    allowed = {}

    def walk(folder, seen):
        for link in rooms[folder][1]:
            target = folder_of.get(link)
            if target is not None and target not in seen:
                seen.add(target)
                walk(target, seen)
        return seen

    for folder in rooms:
        allowed[folder] = walk(folder, {folder})
    return allowed


def room_of(path, rooms):
    """The room a file lies in directly (its own folder), or None."""
    folder = path.parent
    return folder if folder in rooms else None


def check(top):
    src = top / "src"
    rooms = read_rooms(src)
    allowed = reachable(rooms)
    faults = []
    for folder in rooms:
        for path in sorted(folder.iterdir()):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                # As the compiler finds it: beside the file, else from src/.
                target = (path.parent / name).resolve()
                if not target.exists():
                    target = (src / name).resolve()
                if not target.exists():
                    continue  # generated or outside the rooms
                target_room = room_of(target, rooms)
                if target_room is None or target_room in allowed[folder]:
                    continue
                faults.append(
                    f"{path.relative_to(top)}:{number}: includes {name}, of the room "
                    f"{target_room.relative_to(top)} ({rooms[target_room][0]}), which "
                    f"{folder.relative_to(top)} ({rooms[folder][0]}) doesn't link")
    return faults


def main(argv):
    args = list(argv[1:])
    stamp = None
    if "--stamp" in args:
        at = args.index("--stamp")
        stamp = pathlib.Path(args[at + 1])
        del args[at:at + 2]
    top = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent).resolve()
    faults = check(top)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) run against the rooms", file=sys.stderr)
        return 1
    if stamp:
        stamp.parent.mkdir(parents=True, exist_ok=True)
        stamp.touch()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
