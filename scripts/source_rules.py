#!/usr/bin/env python3
"""The rules of the application's sources that need no build.

Usage: source_rules.py ROOT FILE...   (FILE: tracked sources, relative to ROOT)

Prints every line that breaks a rule and exits 1 when there is one:
  - the layers: a file of app/ never includes a header of a higher layer (the table below);
  - no two feature folders of app/ include each other, directly or through others;
  - an implementation header (..._impl.h, ..._imp.h) is included only by files of its own
    folder, the services registrar and the tests;
  - the application logs through its one logger (norvane_shared/helpers/logger), never through
    Qt's message handler (qDebug, qWarning, qCWarning, ...), so that no line escapes its sink;
  - the screens and the kit (app/apps/, app/core/components/) make their labels as PlainLabel
    (core/components/basics/plain_label.h), never a QLabel of their own, whose text renders as
    markup when it looks like markup (a name "<b>X</b> <img src=...>" from another device);
    a row of a QFormLayout there takes its label as a PlainLabel too (or none), never as a text,
    of which the layout would make such a QLabel.
  - a screen (app/apps/) never bakes a colour of the theme into a widget's own style sheet (a
    setStyleSheet whose text holds an AppColors value): it gives the widget a tone, which the
    application's one style sheet colours in each theme.
Quoted includes name a path below app/ (or below the top folder for engine/ and tests/).
"""
import os
import re
import sys
from collections import defaultdict

# Lowest first. A path belongs to the longest prefix that matches it.
LAYERS = [
    ("models", ["core/errors/", "core/models/", "norvane_shared/"]),
    ("helpers", ["core/helpers/"]),
    ("database", ["core/services/database/"]),
    ("services", ["core/services/", "network/"]),
    ("start-up and locator", ["core/app_initializer/", "core/locator/"]),
    ("screens", ["core/components/", "apps/", "app_library.cpp", "norvane_shared/components/"]),
]
REGISTRAR = "app/core/locator/services_registerar.cpp"
# The screens reach the locator through this one aggregate only (scripts/check holds it there).
SCREENS_AGGREGATE = "app/apps/core/screen_services/screen_services.cpp"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_LOGGING = re.compile(r'\b(q(C)?(Debug|Info|Warning|Critical|Fatal)\s*\(|QMessageLogger\b|'
                        r'qInstallMessageHandler\b|Q_LOGGING_CATEGORY\b)')
COMMENT = re.compile(r'^\s*//')
# A QLabel made with new, on the stack or as a base: without a text format of its own.
BARE_LABEL = re.compile(r'\bnew\s+QLabel\b|\bpublic\s+QLabel\b|^\s*QLabel\s+\w+\s*[({;]')
LABEL_FOLDERS = ("app/apps/", "app/core/components/")
PLAIN_LABEL = "app/core/components/basics/plain_label.h"
# A QFormLayout named in a file: made with new, a pointer to one, or one on the stack.
FORM_LAYOUT = re.compile(r'\b(\w+)\s*=\s*new\s+QFormLayout\b|\bQFormLayout\s*\*\s*(\w+)|'
                         r'^\s*QFormLayout\s+(\w+)\s*[({;]', re.M)
PLAIN_LABEL_NAME = re.compile(r'\b(\w+)\s*=\s*new\s+PlainLabel\b|\bPlainLabel\s*\*\s*(\w+)')
NO_LABEL = ("nullptr", "QString()", "{}")
STYLE_SHEET = re.compile(r'\bsetStyleSheet\s*\(')
BAKED = re.compile(r'\bAppColors::|\bcolourCss\s*\(')


def call_text(text, start):
    """The text of a call's arguments from just after its "(" to its closing one."""
    depth, at = 1, start
    while at < len(text) and depth:
        if text[at] == "(":
            depth += 1
        elif text[at] == ")":
            depth -= 1
        at += 1
    return text[start:at - 1]


def top_level_arguments(arguments):
    """A call's arguments split at the commas outside brackets and string literals."""
    parts, depth, current, quote, escaped = [], 0, [], None, False
    for char in arguments:
        if quote:
            current.append(char)
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == quote:
                quote = None
            continue
        if char in "\"'":
            quote = char
        elif char in "([{":
            depth += 1
        elif char in ")]}":
            depth -= 1
        elif char == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
            continue
        current.append(char)
    parts.append("".join(current).strip())
    return parts


def form_row_labels(text):
    """The line numbers of the rows of a QFormLayout given their label as a text."""
    forms = sorted({name for match in FORM_LAYOUT.finditer(text) for name in match.groups() if name})
    if not forms:
        return []
    plain = {name for match in PLAIN_LABEL_NAME.finditer(text) for name in match.groups() if name}
    row = re.compile(r'\b(%s)\s*(?:->|\.)\s*(addRow|insertRow)\s*\(' % "|".join(map(re.escape, forms)))
    found = []
    for match in row.finditer(text):
        line_start = text.rfind("\n", 0, match.start()) + 1
        if COMMENT.match(text[line_start:match.start() + 1]):
            continue
        arguments = top_level_arguments(call_text(text, match.end()))
        at = 0 if match.group(2) == "addRow" else 1
        if len(arguments) < at + 2:
            continue  # a widget or a layout alone: no label
        label = arguments[at]
        if label in NO_LABEL or label in plain or label.startswith("new PlainLabel"):
            continue
        found.append(text.count("\n", 0, match.start()) + 1)
    return found


def baked_colours(text):
    """The line numbers of the setStyleSheet calls whose text holds an AppColors value."""
    found = []
    for match in STYLE_SHEET.finditer(text):
        line_start = text.rfind("\n", 0, match.start()) + 1
        if COMMENT.match(text[line_start:match.start() + 1]):
            continue
        if BAKED.search(call_text(text, match.end())):
            found.append(text.count("\n", 0, match.start()) + 1)
    return found


def layer_of(path):
    """(rank, name) of a path relative to app/, or None outside the table."""
    best = None
    for rank, (name, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if path.startswith(prefix) and (best is None or len(prefix) > best[2]):
                best = (rank, name, len(prefix))
    return best[:2] if best else None


def feature_of(path):
    """The feature folder of a path relative to app/: core/services/management/<x>,
    core/services/<x>, or the first three folders (core/models/<x>, apps/core/<x>)."""
    parts = path.split("/")[:-1]
    depth = 4 if parts[:3] == ["core", "services", "management"] else 3
    return "/".join(parts[:depth])


def cycles(graph):
    """The strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    root, files = sys.argv[1], sys.argv[2:]
    violations = []
    graph = defaultdict(set)
    example = {}
    for file in files:
        try:
            with open(os.path.join(root, file), encoding="utf-8", errors="replace") as text:
                lines = text.readlines()
        except OSError:
            continue
        in_app = file.startswith("app/")
        own = file[len("app/"):] if in_app else None
        if file.startswith(LABEL_FOLDERS):
            for number in form_row_labels("".join(lines)):
                violations.append(f"{file}:{number}: a form row labelled by a text, which the layout "
                                  "shows as markup (give it a PlainLabel)")
        if file.startswith("app/apps/"):
            for number in baked_colours("".join(lines)):
                violations.append(f"{file}:{number}: a theme colour baked into a widget's own "
                                  "style sheet (give it a tone: setTone)")
        for number, line in enumerate(lines, 1):
            if in_app and not COMMENT.match(line) and QT_LOGGING.search(line):
                violations.append(f"{file}:{number}: Qt logging (log through Logger)")
            if (file.startswith(LABEL_FOLDERS) and file != PLAIN_LABEL and not COMMENT.match(line)
                    and BARE_LABEL.search(line)):
                violations.append(f"{file}:{number}: a QLabel without a text format (a PlainLabel)")
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            where = f"{file}:{number}: {included}"
            name = os.path.basename(included)
            if name.endswith(("_impl.h", "_imp.h")):
                own_folder = "app/" + os.path.dirname(included)
                if (os.path.dirname(file) != own_folder and file not in (REGISTRAR, SCREENS_AGGREGATE)
                        and not file.startswith("tests/")):
                    violations.append(f"{where} (another folder's implementation header)")
            if not in_app or not os.path.exists(os.path.join(root, "app", included)):
                continue
            mine, theirs = layer_of(own), layer_of(included)
            if mine and theirs and theirs[0] > mine[0]:
                violations.append(f"{where} ({mine[1]} include nothing of {theirs[1]})")
            a, b = feature_of(own), feature_of(included)
            if a != b:
                graph[a].add(b)
                example.setdefault((a, b), f"{file}:{number}")
    for component in cycles(graph):
        members = set(component)
        edges = [f"{a} -> {b} ({example[(a, b)]})" for a in component
                 for b in sorted(graph[a]) if b in members]
        violations.append("folders that include each other: " + "; ".join(edges))
    for violation in violations:
        print("  " + violation)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
