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
flags the build gives g++, the precompiled header rebuilt once for clang (kept in
BUILD_DIR/check-pch). Prints every fault found and exits 1 when there is one, 2 when it cannot run.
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
        self.flags, self.pch, skip = [], None, None
        for word in words[1:]:
            if skip:
                if skip == "-include" and word.endswith("cmake_pch.hxx"):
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


class Parser:
    def __init__(self, build, jobs):
        self.build, self.jobs = build, jobs
        self.clang = tool("CLANGXX", "clang++-14")
        self.query = tool("CLANG_QUERY", "clang-query-14")
        self.pch_dir = os.path.join(build, "check-pch")
        self.pchs = {}

    def common(self, unit):
        return unit.flags + ["-w", "-ferror-limit=5", "-Wno-unknown-warning-option"]

    def pch_for(self, unit):
        """A clang precompiled header of the unit's header list and flags, made once."""
        if not unit.pch:
            return []
        with open(unit.pch, "rb") as header:
            key = hashlib.sha1(header.read() + "\0".join(unit.flags).encode()).hexdigest()[:16]
        if key not in self.pchs:
            os.makedirs(self.pch_dir, exist_ok=True)
            out = os.path.join(self.pch_dir, key + ".pch")
            if not os.path.exists(out):
                made = subprocess.run(
                    [self.clang, "-x", "c++-header", *self.common(unit), unit.pch,
                     "-o", out + ".tmp"], cwd=unit.directory, capture_output=True, text=True)
                if made.returncode != 0:
                    print(made.stderr, file=sys.stderr)
                    print(f"check: the precompiled header {unit.pch} does not build with clang",
                          file=sys.stderr)
                    sys.exit(2)
                os.replace(out + ".tmp", out)
            self.pchs[key] = out
        return ["-include-pch", self.pchs[key]]

    def prepare(self, units):
        # The headers first, one per flag set, so that parallel runs do not build one twice.
        for unit in units:
            self.pch_for(unit)

    def run(self, work):
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
            return list(pool.map(lambda job: job(), work))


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
        units.append(unit)
    return units


def sources_of(units):
    """Each source of ours -> the unit that compiles it (a unity batch or itself)."""
    owner = {}
    for unit in units:
        if "/Unity/" in unit.file:
            with open(unit.file) as text:
                for included in UNITY_INCLUDE.findall(text.read()):
                    owner[os.path.normpath(included)] = unit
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
    parser.prepare([unit for _, unit in targets])

    def one(file, unit):
        def job():
            done = subprocess.run(
                [parser.query, "-f", QUERY, file, "--", *parser.common(unit),
                 *parser.pch_for(unit)], cwd=unit.directory, capture_output=True, text=True)
            found = re.findall(r'^(\S+?):(\d+):\d+: note: "dropped" binds here', done.stdout,
                               re.M)
            failed = errors_of(done.stdout + done.stderr)
            return file, found, failed
        return job

    # Ours: the sources checked, and the build's generated sources when the build is of them.
    ours = [source_root] + ([parser.build] if source_root == original else [])
    faults = set()
    for file, found, failed in parser.run([one(f, u) for f, u in targets]):
        for path, line in found:
            path = os.path.normpath(path)
            if any(path.startswith(folder + os.sep) for folder in ours):
                faults.add(f"{os.path.relpath(path, source_root)}:{line}: a task started and "
                           "dropped (await it, keep it, or give it to startDetached)")
        for error in failed:
            faults.add(f"{relative(file)}: cannot be parsed: {error}")
    return sorted(faults)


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
    if options.tasks:
        faults = dropped_tasks(parser, units, options.files, source_root, original)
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
    return status


if __name__ == "__main__":
    sys.exit(main())
