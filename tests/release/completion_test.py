#!/usr/bin/env python3
"""Runs the generated bash completion functions on partial command lines and checks the words
they offer; checks that the zsh and fish completions parse, and that fish offers the same values
for a flag.

usage: completion_test.py COMPLETIONS_DIR

COMPLETIONS_DIR holds bash/, zsh/ and fish/ as the build writes them. Each case gives the words
of the command line as bash splits them (with "=" as a word break, bash's default, "-mode=ch" is
the three words "-mode", "=", "ch"); the last word is the one being completed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# (program, words, want): want is the exact set of offered words, or, as ("all start", prefix),
# a prefix every offered word has (and at least one word is offered).
CASES = [
    ("tidyfmt", ["-mo"], {"-mode"}),
    ("tidyfmt", ["-mode", ""], {"check", "diff", "fix", "print_if_changed"}),
    ("tidyfmt", ["-mode", "=", "ch"], {"check"}),
    ("tidyfmt", ["-mode", "="], {"check", "diff", "fix", "print_if_changed"}),
    ("tidyfmt", ["-lint", "=", "w"], {"warn"}),
    ("tidyfmt", ["-format", "s"], {"sarif"}),
    ("tidyfmt", ["-type", ""], {"auto", "build", "tvl", "workspace", "module", "repo", "vendor",
                                "default"}),
    ("tidyfmt", ["-warnings", "=", "unused-var"], {"unused-variable"}),
    ("tidyfmt", ["-warnings", "load,-unused-var"], {"load,-unused-variable"}),
    ("tidyfmt", ["-warnings", "+native-cc-b"], {"+native-cc-binary"}),
    ("tidyfmt", ["-config", "ex"], {"example"}),
    ("tidyfmt", ["-v", "pk"], {"pkg"}),  # -v takes no value: a file follows
    ("tidyfmt", ["pkg/B"], {"pkg/BUILD"}),
    ("ruleedit", ["-eol-c"], {"-eol-comments"}),
    ("ruleedit", ["set_"], ("all start", "set_")),
    ("ruleedit", ["-k", "new_l"], {"new_load"}),
    ("ruleedit", ["-root_dir", "p"], {"pkg"}),  # directories only: no "pyfile"
    ("ruleedit", ["-quiet", "="], set()),
    ("depprune", ["-b"], {"-build_tool"}),
    ("depprune", ["-output_file", "py"], {"pyfile"}),
    ("quendel-lsp", ["-deb"], {"-debounce_ms"}),
]

BASH = r'''
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$FN"
printf '%s\n' "${COMPREPLY[@]}"
'''


def offered_bash(comp_dir, program, words, cwd):
    script = os.path.join(comp_dir, "bash", program)
    r = subprocess.run(["bash", "-c", BASH, "bash", script, program] + words, cwd=cwd,
                       env=dict(os.environ, FN="_" + program.replace("-", "_")),
                       capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        sys.exit("bash completion of %r failed (%d): %s" % (words, r.returncode, r.stderr))
    return {w for w in r.stdout.split("\n") if w}


def main(argv):
    comp_dir = argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.mkdir(os.path.join(scratch, "pkg"))
        open(os.path.join(scratch, "pkg", "BUILD"), "w").close()
        open(os.path.join(scratch, "pyfile"), "w").close()
        for program, words, want in CASES:
            got = offered_bash(comp_dir, program, words, scratch)
            if isinstance(want, tuple):
                ok = got and all(w.startswith(want[1]) for w in got)
            else:
                ok = got == want
            if not ok:
                failures.append("%s %s: offered %s, want %s" % (program, " ".join(words),
                                                               sorted(got), want))

        programs = sorted(os.listdir(os.path.join(comp_dir, "bash")))
        for program in programs:
            for cmd in (["zsh", "-n", os.path.join(comp_dir, "zsh", "_" + program)],
                        ["fish", "--no-execute", os.path.join(comp_dir, "fish",
                                                              program + ".fish")]):
                if shutil.which(cmd[0]) is None:
                    failures.append("%s is not installed (scripts/bootstrap installs it)" % cmd[0])
                    continue
                r = subprocess.run(cmd, capture_output=True, text=True)
                if r.returncode != 0:
                    failures.append("%s: %s" % (" ".join(cmd), r.stderr))
        if shutil.which("fish"):
            fish_script = os.path.join(comp_dir, "fish", "tidyfmt.fish")
            r = subprocess.run(["fish", "--no-config", "-c",
                                "source %s; complete -C 'tidyfmt -lint '" % fish_script],
                               capture_output=True, text=True,
                               env=dict(os.environ, HOME=scratch, XDG_DATA_HOME=scratch,
                                        XDG_CONFIG_HOME=scratch))
            got = {line.split("\t")[0] for line in r.stdout.splitlines()}
            if got != {"off", "warn", "fix"}:
                failures.append("fish offers %s for tidyfmt -lint" % sorted(got))
    if failures:
        sys.exit("completion_test.py:\n" + "\n".join(failures))
    print("completion_test.py: %d command lines complete as expected" % len(CASES))


if __name__ == "__main__":
    main(sys.argv)
