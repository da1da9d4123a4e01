#!/usr/bin/env python3
"""Fails when docs/architecture.md no longer matches the tree.

Scans the C++ sources under base/, client/ and server/ (files in a tests/ or fuzz/ folder
left out), comments removed, for:
  threads  - each `std::thread(...)` / `std::jthread(...)` construction (or a named
             `std::thread t(...)`): the function it stands in, and its entry function when
             that is named and is no parameter of the enclosing function;
           - each member `std::thread`, `std::jthread`, `std::vector<std::thread>` or
             `asio::thread_pool`: `Class::member`;
           - each name given with `pthread_setname_np(t, "name")` or
             `SDL_CreateThread(fn, "name", ...)`;
  mutexes  - each declaration `std::mutex NAME`, `std::shared_mutex NAME` or
             `AsyncMutex NAME` (members, globals, function statics alike).
A thread or mutex counts as documented when one line of the page holds the declaring file's
name (e.g. `runtime.hpp`, or its whole path) and a backticked span naming it (`name`,
`Owner::name`, `name()` or `owner.name`); a thread name only needs its backticked span.
Paths: every backticked span that starts with a top-level folder of the tree (`client/...`)
must exist.

python3 check_architecture.py <source root>
"""

import os
import re
import sys

SCANNED_ROOTS = ("base", "client", "server")
SKIPPED_FOLDERS = {"tests", "fuzz"}
SOURCE_ENDINGS = (".cpp", ".hpp", ".h", ".cc")

COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
THREAD_START = re.compile(r"\bstd::j?thread(?:\s+\w+)?\s*[({]\s*(&?\s*[A-Za-z_][\w:]*)?\s*([,)])?")
THREAD_MEMBER = re.compile(
    r"(?:std::j?thread|std::vector<\s*std::j?thread\s*>|asio::thread_pool)\s+(\w+)\s*;")
THREAD_NAME = re.compile(
    r"\b(?:pthread_setname_np|SDL_CreateThread)\s*\([^,;]*,\s*\"([^\"]+)\"")
MUTEX = re.compile(
    r"(?:^|(?<=[;{}\s]))(?:(?:mutable|static|inline)\s+)*"
    r"(?:std::(?:shared_)?mutex|(?:(?:core::)?platform::)?AsyncMutex)\s+(\w+)\s*[;{=]", re.M)
# A definition starts in column 0 (the tree does not indent namespaces).
DEFINITION = re.compile(r"^[A-Za-z_][^\n;]*?\b([A-Za-z_]\w*)\s*\(", re.M)
NOT_DEFINITIONS = {"if", "for", "while", "switch", "return", "namespace", "static_assert"}
CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+)[^;{]*\{", re.M)
SPAN = re.compile(r"`([^`\n]+)`")


def strip_comments(text):
    # Comments become blanks of the same length, so offsets still count lines right.
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def sources(root):
    for top in SCANNED_ROOTS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root), path


def enclosing_definition(text, at):
    """The function whose column-0 definition line comes last before `at`, and its signature."""
    found = None
    for match in DEFINITION.finditer(text, 0, at):
        if match.group(1) not in NOT_DEFINITIONS:
            found = match
    if found is None:
        return None, ""
    body = text.find("{", found.start(), at)
    return found.group(1), text[found.start():body if body >= 0 else at]


def enclosing_class(text, at):
    found = None
    for match in CLASS.finditer(text, 0, at):
        found = match
    return found.group(1) if found else None


def scan(root):
    threads, names, mutexes = [], [], []
    for relative, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = strip_comments(handle.read())
        for match in THREAD_START.finditer(text):
            function, signature = enclosing_definition(text, match.start())
            if function:
                threads.append((relative, function))
            entry = (match.group(1) or "").lstrip("&").strip()
            if entry and match.group(2):
                last = entry.split("::")[-1]
                if not re.search(r"\b%s\b" % re.escape(last), signature):
                    threads.append((relative, last))
        for match in THREAD_MEMBER.finditer(text):
            owner = enclosing_class(text, match.start())
            member = match.group(1)
            threads.append((relative, "%s::%s" % (owner, member) if owner else member))
        for match in THREAD_NAME.finditer(text):
            names.append((relative, match.group(1)))
        for match in MUTEX.finditer(text):
            mutexes.append((relative, match.group(1)))
    return threads, names, mutexes


def names_symbol(span, symbol):
    span = span.strip()
    if span.endswith("()"):
        span = span[:-2]
    if "::" in symbol:
        return span == symbol or span.endswith("::" + symbol)
    return span == symbol or span.endswith("::" + symbol) or span.endswith("." + symbol)


def documented(lines, relative, symbol):
    base = os.path.basename(relative)
    for line in lines:
        if base in line and any(names_symbol(span, symbol) for span in SPAN.findall(line)):
            return True
    return False


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    doc_path = os.path.join(root, "docs", "architecture.md")
    with open(doc_path, encoding="utf-8") as handle:
        doc = handle.read()
    lines = doc.splitlines()
    threads, names, mutexes = scan(root)
    faults = []
    if not threads or not mutexes:
        faults.append("the scan found no threads or no mutexes: its patterns are stale")
    for relative, symbol in sorted(set(threads)):
        if not documented(lines, relative, symbol):
            faults.append("thread not in the page: `%s` (%s)" % (symbol, relative))
    spans = set(SPAN.findall(doc))
    for relative, name in sorted(set(names)):
        if name not in spans:
            faults.append("thread name not in the page: `%s` (%s)" % (name, relative))
    for relative, symbol in sorted(set(mutexes)):
        if not documented(lines, relative, symbol):
            faults.append("mutex not in the page: `%s` (%s)" % (symbol, relative))
    tops = {entry for entry in os.listdir(root)
            if os.path.isdir(os.path.join(root, entry)) and not entry.startswith(".")}
    for span in sorted(spans):
        path = span.strip()
        if "/" in path and " " not in path and path.split("/")[0] in tops:
            if not os.path.exists(os.path.join(root, path)):
                faults.append("path in the page does not exist: `%s`" % path)
    if faults:
        print("docs/architecture.md is out of date:")
        for fault in faults:
            print("  " + fault)
        return 1
    print("docs/architecture.md names %d thread starts, %d thread names and %d mutexes"
          % (len(set(threads)), len(set(names)), len(set(mutexes))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
