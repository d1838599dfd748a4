#!/usr/bin/env python3
"""Writes the bash, zsh and fish completions of a program from its own flag table.

usage: completions.py PROGRAM NAME OUTDIR

Runs "PROGRAM -flag_table", which prints one line per flag (name, type, how its value is
completed, the words offered, the help text) and one for the positional arguments, and writes
OUTDIR/bash/NAME, OUTDIR/zsh/_NAME and OUTDIR/fish/NAME.fish. The completions are generated
from the flags the program itself registers, so they cannot fall behind its flags.
"""

import os
import re
import subprocess
import sys


class Flag:
    def __init__(self, name, type_, values, words, help_):
        self.name = name
        self.type = type_        # bool, string, int, strings, list or value
        self.values = values     # any, word, wordlist, file, directory or command
        self.words = words
        self.help = help_


def read_table(program):
    out = subprocess.run([program, "-flag_table"], check=True, capture_output=True,
                         text=True).stdout
    flags, args = [], None
    for line in out.splitlines():
        kind, name, type_, values, words, help_ = line.split("\t")
        entry = Flag(name, type_, values, words.split(), help_)
        if kind == "flag":
            flags.append(entry)
        elif kind == "args":
            args = entry
        else:
            sys.exit("completions.py: unknown line in the flag table: %r" % line)
    if not flags or args is None:
        sys.exit("completions.py: %s printed no flag table" % program)
    return flags, args


def ident(name):
    return re.sub(r"[^A-Za-z0-9_]", "_", name)


def bash(name, flags, args):
    fn = "_" + ident(name)
    value_flags = [f.name for f in flags if f.type != "bool"]
    lines = [
        "# bash completion for %s, generated from the program's flag table." % name,
        "",
        "# Offers the values of one flag (or of the positional arguments) for the word cur.",
        "%s_values() {" % fn,
        '  local flag="$1" cur="$2" head="" sign=""',
        '  case "$flag" in',
    ]
    for f in flags + [args]:
        key = f.name if f is not args else "--args"
        body = {
            "word": 'COMPREPLY=($(compgen -W "%s" -- "$cur"))' % " ".join(f.words),
            "wordlist": (
                # A comma-separated list: complete its last part, which may carry a sign.
                '[[ "$cur" == *,* ]] && head="${cur%,*},"; cur="${cur##*,}"; '
                '[[ "$cur" == [+-]* ]] && sign="${cur:0:1}" && cur="${cur:1}"; '
                'COMPREPLY=($(compgen -P "$head$sign" -W "' + " ".join(f.words) +
                '" -- "$cur"))'),
            "file": ('compopt -o filenames 2>/dev/null; '
                     'COMPREPLY=($(compgen -W "%s" -- "$cur") $(compgen -f -- "$cur"))'
                     % " ".join(f.words)),
            "directory": ('compopt -o filenames 2>/dev/null; '
                          'COMPREPLY=($(compgen -d -- "$cur"))'),
            "command": 'COMPREPLY=($(compgen -c -- "$cur"))',
            "any": "COMPREPLY=()",
        }[f.values]
        lines.append("    %s) %s ;;" % (key, body))
    lines += [
        "  esac",
        "}",
        "",
        "%s() {" % fn,
        '  local cur="${COMP_WORDS[COMP_CWORD]}" prev="" flag',
        '  [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD-1]}"',
        "  COMPREPLY=()",
        # bash splits "-mode=ch" into "-mode", "=", "ch" when "=" is a word break (the default).
        '  if [ "$cur" = "=" ] && [[ "$prev" == -* ]]; then',
        '    flag="${prev#-}"; flag="${flag#-}"; cur=""',
        '  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then',
        '    flag="${COMP_WORDS[COMP_CWORD-2]#-}"; flag="${flag#-}"',
        '  elif [[ "$cur" == -*=* ]]; then',
        '    flag="${cur%%=*}"; flag="${flag#-}"; flag="${flag#-}"',
        '    %s_values "$flag" "${cur#*=}"' % fn,
        '    local i; for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="-$flag=${COMPREPLY[i]}"; done',
        "    return 0",
        '  elif flag="${prev#-}" && flag="${flag#-}" && [[ "$prev" == -* ]] &&',
        '       [[ " %s " == *" $flag "* ]]; then' % " ".join(value_flags),
        "    :",
        '  elif [[ "$cur" == -* ]]; then',
        '    COMPREPLY=($(compgen -W "%s" -- "$cur"))' % " ".join("-" + f.name for f in flags),
        "    return 0",
        "  else",
        "    flag=--args",
        "  fi",
        '  %s_values "$flag" "$cur"' % fn,
        "  return 0",
        "}",
        "complete -F %s %s" % (fn, name),
        "",
    ]
    return "\n".join(lines)


def zsh_quote(text):
    return text.replace("'", "'\\''")


def zsh_help(text):
    return zsh_quote(re.sub(r"([\[\]:\\])", r"\\\1", text))


def zsh_action(f):
    if f.values == "word":
        return "(%s)" % " ".join(f.words)
    if f.values == "wordlist":
        return "_values -s , %s %s" % (f.name or "value", " ".join(f.words))
    if f.values == "file":
        if f.words:
            return "{_alternative 'values:value:(%s)' 'files:file:_files'}" % " ".join(f.words)
        return "_files"
    if f.values == "directory":
        return "_files -/"
    if f.values == "command":
        return "_command_names -e"
    return " "


def zsh(name, flags, args):
    lines = ["#compdef %s" % name,
             "# zsh completion for %s, generated from the program's flag table." % name,
             "", "_arguments -s \\"]
    for f in flags:
        repeat = "*" if f.type == "strings" else ""
        if f.type == "bool":
            entry = "%s-%s[%s]" % (repeat, f.name, zsh_help(f.help))
        else:
            entry = "%s-%s=[%s]:%s:%s" % (repeat, f.name, zsh_help(f.help), f.name,
                                         zsh_quote(zsh_action(f)))
        lines.append("  '%s' \\" % entry)
    lines.append("  '*:argument:%s'" % zsh_quote(zsh_action(args)))
    lines.append("")
    return "\n".join(lines)


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_values(f):
    if f.values == "word":
        return ["-f", "-a", fish_quote(" ".join(f.words))]
    if f.values == "wordlist":
        return ["-f", "-a", fish_quote("(__fish_complete_list , 'string split \" \" -- %s')"
                                       % " ".join(f.words))]
    if f.values == "file":
        return ["-F"] + (["-a", fish_quote(" ".join(f.words))] if f.words else [])
    if f.values == "directory":
        return ["-f", "-a", fish_quote("(__fish_complete_directories)")]
    if f.values == "command":
        return ["-f", "-a", fish_quote("(__fish_complete_command)")]
    return ["-f"]


def fish(name, flags, args):
    lines = ["# fish completion for %s, generated from the program's flag table." % name,
             "complete -c %s -e" % name]
    for f in flags:
        parts = ["complete", "-c", name, "-o", f.name]
        if f.type != "bool":
            parts += ["-r"] + fish_values(f)
        parts += ["-d", fish_quote(f.help)]
        lines.append(" ".join(parts))
    if args.values != "any":
        lines.append(" ".join(["complete", "-c", name] + fish_values(args)))
    lines.append("")
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    program, name, outdir = argv[1:]
    flags, args = read_table(program)
    for sub, file_name, text in (("bash", name, bash(name, flags, args)),
                                 ("zsh", "_" + name, zsh(name, flags, args)),
                                 ("fish", name + ".fish", fish(name, flags, args))):
        os.makedirs(os.path.join(outdir, sub), exist_ok=True)
        with open(os.path.join(outdir, sub, file_name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
