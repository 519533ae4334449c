#!/usr/bin/env python3
"""The checks that parse the code, over a configured and built build folder.

Usage: compiled_checks.py BUILD_DIR [--tasks] [--files FILE...] [--alone FILE...] [--jobs N]

--tasks          every unit of the build (each unity batch, each source built alone) is parsed
                 with clang and searched for a coroutine task started and dropped
                 (scripts/dropped_tasks.query); FILE... given after --files limits it to them.
--alone FILE...  each given source is parsed on its own, as a build without unity batches
                 would compile it (with the target's flags and precompiled header): a source
                 that compiles only beside the others of its batch fails.
--files FILE...  the sources --tasks looks at instead of every unit.
FILE is a path below this script's repository; its flags are those of the file with the same path
in the sources the build folder was configured from (so that a copy of the tree can be checked
against the build of the original).

The parser is clang 14 (clang-query-14, clang++-14; CLANG_QUERY and CLANGXX override), given the
flags the build gives g++, each of the build's precompiled headers rebuilt once for clang and
shared by every target that uses it (kept in BUILD_DIR/check-pch). Prints every fault found and exits 1 when there is one, 2 when it cannot run.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUERY = os.path.join(ROOT, "scripts", "dropped_tasks.query")
# g++'s own flags, and what only the object file needs.
DROPPED_FLAGS = {"-fpch-preprocess", "-Winvalid-pch", "-fcoroutines", "-Wno-subobject-linkage",
                 "-g", "-c"}
DROPPED_WITH_VALUE = {"-o", "-include", "-MF", "-MT", "-MQ"}
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def tool(variable, name):
    found = shutil.which(os.environ.get(variable, name))
    if not found:
        print(f"check: {name} not found (scripts/setup installs it)", file=sys.stderr)
        sys.exit(2)
    return found


class Unit:
    """One compiler run of the build: its file, the flags clang takes, its precompiled header."""

    def __init__(self, entry):
        self.file = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        self.directory = entry["directory"]
        words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        self.flags, self.pch, self.object, skip = [], None, None, None
        for word in words[1:]:
            if skip:
                if skip == "-o":
                    self.object = os.path.normpath(os.path.join(self.directory, word))
                elif skip == "-include" and word.endswith("cmake_pch.hxx"):
                    self.pch = word
                elif skip == "-include":
                    self.flags += ["-include", word]
                skip = None
                continue
            if word in DROPPED_WITH_VALUE:
                skip = word
            elif word not in DROPPED_FLAGS and os.path.normpath(
                    os.path.join(self.directory, word)) != self.file:
                self.flags.append(word)


# Options that take their value as the next word.
WITH_VALUE = {"-D", "-U", "-I", "-isystem", "-iquote", "-idirafter", "-include"}
INCLUDE_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter")


def options_of(flags):
    """The flags as options, each with its value: (defines, include folders, the rest)."""
    defines, includes, others = [], [], []
    i = 0
    while i < len(flags):
        word = flags[i]
        if word in WITH_VALUE and i + 1 < len(flags):
            option, i = (word, flags[i + 1]), i + 2
        else:
            option, i = (word,), i + 1
        if word.startswith(("-D", "-U")):
            defines.append(option)
        elif word.startswith(INCLUDE_OPTIONS):
            includes.append(option)
        else:
            others.append(option)
    return defines, includes, others


class Parser:
    def __init__(self, build, jobs):
        self.build, self.jobs = build, jobs
        self.clang = tool("CLANGXX", "clang++-14")
        self.query = tool("CLANG_QUERY", "clang-query-14")
        self.pch_dir = os.path.join(build, "check-pch")
        self.pchs = {}  # (header, flags) of a unit -> the clang PCH it uses

    def common(self, unit):
        return unit.flags + ["-w", "-ferror-limit=5", "-Wno-unknown-warning-option"]

    def pch_for(self, unit):
        if not unit.pch:
            return []
        return ["-include-pch", self.pchs[(unit.pch, tuple(unit.flags))]]

    def prepare(self, units):
        """A clang precompiled header for each of the build's headers, shared by every target that
        uses it: the build makes one per target only because each target has its own defines
        (its export macro) and include folders (its moc output), which the header's system
        headers never read. Each is made with the flags its targets share, the defines they all
        have and the include folders of any of them: clang takes a header made without a define
        that the unit has, never one made with a define that the unit lacks or defines
        otherwise. Kept in BUILD_DIR/check-pch across runs."""
        groups = {}
        for unit in units:
            if unit.pch and (unit.pch, tuple(unit.flags)) not in self.pchs:
                defines, includes, others = options_of(unit.flags)
                group = groups.setdefault((unit.pch, tuple(others)), [None, [], []])
                group[0] = defines if group[0] is None else [d for d in group[0] if d in defines]
                group[1] += [i for i in includes if i not in group[1]]
                group[2].append(unit)
        work = []
        for (header, others), (defines, includes, members) in groups.items():
            flags = [word for option in (*others, *includes, *defines) for word in option]
            with open(header, "rb") as text:
                key = hashlib.sha1(text.read() + "\0".join(flags).encode()).hexdigest()[:16]
            out = os.path.join(self.pch_dir, key + ".pch")
            for unit in members:
                self.pchs[(unit.pch, tuple(unit.flags))] = out
            if stale(out):
                work.append(self.make_pch(header, flags, members[0].directory, out))
        if work:
            os.makedirs(self.pch_dir, exist_ok=True)
            for failure in self.run(work):
                if failure:
                    print(failure, file=sys.stderr)
                    sys.exit(2)

    def make_pch(self, header, flags, directory, out):
        def job():
            made = subprocess.run(
                [self.clang, "-x", "c++-header", *flags, "-w", "-Wno-unknown-warning-option",
                 "-MD", "-MF", out + ".d.tmp", header, "-o", out + ".tmp"], cwd=directory,
                capture_output=True, text=True)
            if made.returncode != 0:
                return f"{made.stderr}\ncheck: the precompiled header {header} does not build " \
                       "with clang"
            os.replace(out + ".d.tmp", out + ".d")
            os.replace(out + ".tmp", out)
            return None
        return job

    def run(self, work):
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            return list(pool.map(lambda job: job(), work))


def stale(pch):
    """Whether a kept precompiled header must be made again: clang refuses one whose headers
    changed since (a system package upgraded), so each is kept with the list of what it read."""
    try:
        made = os.stat(pch).st_mtime
        with open(pch + ".d") as text:
            depends = text.read().replace("\\\n", " ").split(":", 1)[1].split()
        return any(os.stat(path).st_mtime > made for path in depends)
    except (OSError, IndexError):
        return True


def errors_of(output, limit=3):
    return [line for line in output.splitlines() if ": error:" in line or "fatal error" in line][
        :limit]


def load_units(build):
    path = os.path.join(build, "compile_commands.json")
    if not os.path.exists(path):
        print(f"check: {path} is missing: configure and build first (scripts/build)",
              file=sys.stderr)
        sys.exit(2)
    with open(path) as text:
        entries = json.load(text)
    units = []
    for entry in entries:
        unit = Unit(entry)
        if "_autogen" in unit.file or not unit.file.endswith((".cpp", ".cxx", ".cc")):
            continue  # moc's output is not ours
        if "/.rcc/" in unit.file or unit.file.endswith("cmake_pch.hxx.cxx"):
            continue  # rcc's embedded files, and the build's precompiled header itself
        units.append(unit)
    return units


def sources_of(units):
    """Each source of ours -> the unit that compiles it (a unity batch or itself). A batch names
    its sources by their paths from its own folder."""
    owner = {}
    for unit in units:
        if "/Unity/" in unit.file:
            folder = os.path.dirname(unit.file)
            with open(unit.file) as text:
                for included in UNITY_INCLUDE.findall(text.read()):
                    owner[os.path.normpath(os.path.join(folder, included))] = unit
        else:
            owner[unit.file] = unit
    return owner


def relative(path):
    return os.path.relpath(path, ROOT) if path.startswith(ROOT + os.sep) else path


def built_from(build):
    """The source folder the build folder was configured from."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.normpath(line.split("=", 1)[1].strip())
    return ROOT


def cache_folder():
    """Where the findings of the dropped-task search are kept for every clone on this machine."""
    folder = os.environ.get("KORDAVEL_CHECK_CACHE_DIR")
    if not folder:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        folder = os.path.join(base, "kordavel-check")
    return folder


class TaskCache:
    """The units already searched and found clean, kept outside the build folder
    (cache_folder()), so that a run in any clone of the same sources searches again only the
    units whose content changed. A unit's key is the text of the query, the parser's identity,
    the unit's flags and the content of each file of ours it reads (the build's own record of what
    the compiler read: ninja's dependency log), with the size and time of each system header;
    paths in it are written from the source folder and from the build folder, so that another
    clone's same unit has the same key. A unit whose object is older than one of those files is
    searched and not kept (its recorded list may miss an include added since).
    KORDAVEL_CHECK_CACHE=0 searches every unit."""

    def __init__(self, build, original, parser_tool):
        self.path = os.path.join(cache_folder(), "clean-units")
        self.enabled = os.environ.get("KORDAVEL_CHECK_CACHE", "1") != "0"
        self.clean, self.found, self.keys, self.hashes = set(), [], {}, {}
        self.deps = self.read_deps(build) if self.enabled else {}
        if self.enabled and os.path.exists(self.path):
            try:
                with open(self.path) as text:
                    self.clean = set(text.read().split())
            except OSError:
                self.clean = set()
        # The build folder first: it may lie inside the source folder.
        self.folders = [(os.path.normpath(build), "@build"), (os.path.normpath(original), "@src")]
        self.folder_pattern = re.compile("|".join(
            re.escape(folder) + r"(?=/|$)" for folder, _ in self.folders))
        names = dict(self.folders)
        self.name_of = lambda match: names[match.group(0)]
        info = os.stat(os.path.realpath(parser_tool))
        with open(QUERY, "rb") as query:
            self.query = query.read() + f"\0{os.path.realpath(parser_tool)}:{info.st_size}:" \
                f"{info.st_mtime_ns}\0".encode()

    def portable(self, text):
        """The text with the source and build folders named, not spelled out."""
        return self.folder_pattern.sub(self.name_of, text)

    @staticmethod
    def read_deps(build):
        done = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True,
                              text=True)
        deps, current = {}, None
        for line in done.stdout.splitlines():
            if line and not line[0].isspace():
                target = line.split(":", 1)[0]
                current = None if "(VALID)" not in line else deps.setdefault(
                    os.path.normpath(os.path.join(build, target)), [])
            elif line.strip() and current is not None:
                current.append(os.path.normpath(os.path.join(build, line.strip())))
        return deps

    def fingerprint(self, path):
        if path not in self.hashes:
            try:
                if path.startswith(("/usr/", "/lib/")):
                    info = os.stat(path)
                    self.hashes[path] = (f"{info.st_size}:{info.st_mtime_ns}", info.st_mtime_ns)
                else:
                    with open(path, "rb") as text:
                        data = text.read()
                    self.hashes[path] = (hashlib.sha1(data).hexdigest(), os.stat(path).st_mtime_ns)
            except OSError:
                self.hashes[path] = (None, 0)
        return self.hashes[path]

    def key_of(self, unit):
        """The unit's key, or None when it cannot be known or the build is older than a file."""
        if not self.enabled or unit.object not in self.deps or not os.path.exists(unit.object):
            return None
        built = os.stat(unit.object).st_mtime_ns
        digest = hashlib.sha1(self.query + self.portable("\0".join(unit.flags)).encode())
        for path in [unit.file, *self.deps[unit.object]]:
            content, changed = self.fingerprint(path)
            if content is None or changed > built:
                return None
            digest.update(f"{self.portable(path)}={content}\n".encode())
        return digest.hexdigest()

    def known_clean(self, unit):
        key = self.key_of(unit)
        self.keys[id(unit)] = key
        return key is not None and key in self.clean

    def mark_clean(self, unit):
        key = self.keys.get(id(unit))
        if key is not None and key not in self.clean:
            self.clean.add(key)
            self.found.append(key)

    def save(self):
        """Adds the units found clean by this run at the end of the file (O_APPEND), so that
        runs of other clones at the same time keep theirs."""
        if not self.enabled or not self.found:
            return
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        try:
            data = "".join(key + "\n" for key in self.found).encode()
            while data:
                data = data[os.write(fd, data):]
        finally:
            os.close(fd)
        self.found = []


def dropped_tasks(parser, units, files, source_root, original):
    owner = sources_of(units)
    if files:
        targets = []
        for file in files:
            unit = owner.get(os.path.join(original, file))
            if unit is None:
                print(f"  {file}: not a source of the build")
                continue
            targets.append((os.path.join(source_root, file), unit))
    else:
        targets = [(unit.file, unit) for unit in units]
    # Files of a copy of the tree are searched every time; the build's own units once clean.
    cache = TaskCache(parser.build, original, parser.query) if not files else None
    skipped = 0
    if cache:
        kept = [(file, unit) for file, unit in targets if not cache.known_clean(unit)]
        skipped, targets = len(targets) - len(kept), kept
    parser.prepare([unit for _, unit in targets])

    def one(file, unit):
        def job():
            done = subprocess.run(
                [parser.query, "-f", QUERY, file, "--", *parser.common(unit),
                 *parser.pch_for(unit)], cwd=unit.directory, capture_output=True, text=True)
            found = re.findall(r'^(\S+?):(\d+):\d+: note: "dropped" binds here', done.stdout,
                               re.M)
            failed = errors_of(done.stdout + done.stderr)
            return file, unit, found, failed, done.returncode
        return job

    # Ours: the sources checked, and the build's generated sources when the build is of them.
    ours = [source_root] + ([parser.build] if source_root == original else [])
    faults = set()
    for file, unit, found, failed, code in parser.run([one(f, u) for f, u in targets]):
        if cache and not found and not failed and code == 0:
            cache.mark_clean(unit)
        for path, line in found:
            path = os.path.normpath(path)
            if any(path.startswith(folder + os.sep) for folder in ours):
                faults.add(f"{os.path.relpath(path, source_root)}:{line}: a task started and "
                           "dropped (await it, keep it, or give it to startDetached)")
        for error in failed:
            faults.add(f"{relative(file)}: cannot be parsed: {error}")
    if cache:
        cache.save()
    return sorted(faults), len(targets), skipped


def compile_alone(parser, units, files, source_root, original):
    owner = sources_of(units)
    targets = []
    faults = []
    for file in files:
        unit = owner.get(os.path.join(original, file))
        if unit is None:
            continue  # not built here (another platform's, a peer's, a header)
        targets.append((file, unit))
    parser.prepare([unit for _, unit in targets])

    def one(file, unit):
        def job():
            done = subprocess.run(
                [parser.clang, "-fsyntax-only", *parser.common(unit), *parser.pch_for(unit),
                 os.path.join(source_root, file)],
                cwd=unit.directory, capture_output=True, text=True)
            return file, done.returncode, errors_of(done.stderr)
        return job

    for file, code, errors in parser.run([one(f, u) for f, u in targets]):
        if code != 0:
            faults.append(f"{file}: does not compile on its own: "
                          + (errors[0] if errors else "clang failed"))
    return faults, len(targets)


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("build")
    arguments.add_argument("--tasks", action="store_true")
    arguments.add_argument("--files", nargs="*", default=[])
    arguments.add_argument("--alone", nargs="*")
    arguments.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = arguments.parse_args()
    build = os.path.abspath(options.build)
    source_root = ROOT
    units = load_units(build)
    original = built_from(build)
    parser = Parser(build, max(1, options.jobs))
    status = 0
    started = time.monotonic()
    searched = checked = unchanged = 0
    if options.tasks:
        faults, searched, unchanged = dropped_tasks(parser, units, options.files, source_root,
                                                    original)
        if faults:
            print(f"check: {len(faults)} coroutine task(s) started and dropped:")
            for fault in faults:
                print("  " + fault)
            status = 1
    if options.alone is not None:
        faults, checked = compile_alone(parser, units, options.alone, source_root, original)
        if faults:
            print(f"check: {len(faults)} of {checked} source(s) compile only beside the others "
                  "of their batch:")
            for fault in faults:
                print("  " + fault)
            status = 1
    print(f"check: {searched} unit(s) searched for dropped tasks ({unchanged} more unchanged since "
          f"found clean), {checked} source(s) compiled on their own, in "
          f"{time.monotonic() - started:.0f} s with {parser.jobs} job(s)")
    return status


if __name__ == "__main__":
    sys.exit(main())
