#!/usr/bin/env python3
"""Runs tidyfmt and ruleedit on a pseudo-terminal over runs that take a few seconds (a slow diff
program, a slow external formatter) and checks the progress line: it shows files done of files
found, every message comes after it was erased, it is erased at the end, and it never shows when
standard error is not a terminal or the run is short.

usage: progress_test.py BIN_DIR
"""

import errno
import os
import pty
import re
import subprocess
import sys
import tempfile

FILES = 8
SLOW = "0.3"  # seconds per file: the runs take about 2.4 s, past the second the line waits
STATUS = re.compile(r"\r[^\r\n]*\x1b\[K")


def on_terminal(cmd, cwd):
    """Runs cmd with standard output and standard error on one pseudo-terminal; returns the
    exit code and what the terminal received, with its line ends back to "\\n"."""
    master, slave = pty.openpty()
    p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    return p.wait(), b"".join(chunks).decode().replace("\r\n", "\n")


def check_transcript(name, program, text, want_lines):
    """Returns the failures of one terminal transcript."""
    failures = []
    draws = []
    # Between a drawn line and its erase nothing else may be written.
    pos, shown = 0, False
    for m in STATUS.finditer(text):
        if shown and m.start() != pos:
            failures.append("%s: %r was written over the progress line" %
                            (name, text[pos:m.start()]))
        body = m.group(0)[1:-3]
        shown = bool(body)
        if body:
            draws.append(body)
        pos = m.end()
    if shown:
        failures.append("%s: the progress line was left at the end" % name)
    if not draws:
        failures.append("%s: no progress line in %r" % (name, text))
    for d in draws:
        m = re.fullmatch(r"%s: (\d+) of (\d+) files" % program, d)
        if not m or int(m.group(2)) != FILES or not 1 <= int(m.group(1)) <= FILES:
            failures.append("%s: progress line %r" % (name, d))
    rest = STATUS.sub("", text)
    for line in want_lines:
        if line not in rest.split("\n"):
            failures.append("%s: the line %r is missing from %r" % (name, line, rest))
    return failures


def workspace(root):
    open(os.path.join(root, "WORKSPACE"), "w").close()
    for i in range(FILES):
        os.mkdir(os.path.join(root, "p%d" % i))
        with open(os.path.join(root, "p%d" % i, "BUILD"), "w") as f:
            f.write('my_rule(name="a%d")\n' % i)


def main(argv):
    bindir = argv[1]
    tidyfmt, ruleedit = os.path.join(bindir, "tidyfmt"), os.path.join(bindir, "ruleedit")
    failures = []
    with tempfile.TemporaryDirectory() as ws:
        workspace(ws)
        files = ["p%d/BUILD" % i for i in range(FILES)]
        diff = ["-mode=diff", "-diff_command=sleep %s; echo compared" % SLOW]

        code, text = on_terminal([tidyfmt] + diff + files, ws)
        if code != 0:
            failures.append("tidyfmt diff run: exit %d\n%s" % (code, text))
        failures += check_transcript("tidyfmt", "tidyfmt", text,
                                     ["p0/BUILD:", "p%d/BUILD:" % (FILES - 1)])

        # Not a terminal: the same run writes no progress line.
        r = subprocess.run([tidyfmt] + diff + files, cwd=ws, capture_output=True, text=True)
        if "\r" in r.stderr or "\x1b" in r.stderr or " files" in r.stderr:
            failures.append("tidyfmt without a terminal: %r" % r.stderr)
        # A short run on a terminal shows nothing either.
        code, text = on_terminal([tidyfmt, "-mode=check"] + files, ws)
        if STATUS.search(text):
            failures.append("tidyfmt, a short run: %r" % text)

        formatter = os.path.join(ws, "slowfmt")
        with open(formatter, "w") as f:
            f.write("#!/bin/sh\nsleep %s\nexec cat\n" % SLOW)
        os.chmod(formatter, 0o755)
        code, text = on_terminal([ruleedit, "-numio=1", "-tidyfmt=" + formatter,
                                  "set testonly True", "//...:all"], ws)
        if code != 0:
            failures.append("ruleedit run: exit %d\n%s" % (code, text))
        failures += check_transcript("ruleedit", "ruleedit", text,
                                     ["fixed %s/p%d/BUILD" % (ws, i) for i in (0, FILES - 1)])
    if failures:
        sys.exit("progress_test.py:\n" + "\n".join(failures))
    print("progress_test.py: the progress line shows on a terminal and gives way to messages")


if __name__ == "__main__":
    main(sys.argv)
