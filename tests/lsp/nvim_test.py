#!/usr/bin/env python3
"""Drives quendel-lsp from Neovim's built-in client (headless) over a copy of ws/.

usage: nvim_test.py QUENDEL_LSP

Runs nvim_session.lua in a headless Neovim without any user configuration and prints its
transcript of checks; fails when a check failed or Neovim did not end by itself.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv):
    server = os.path.abspath(argv[1])
    nvim = shutil.which("nvim")
    if nvim is None:
        # scripts/bootstrap installs Neovim; without it there is no client to run.
        print("nvim_test.py: SKIP: nvim is not installed")
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        ws = os.path.join(scratch, "ws")
        shutil.copytree(os.path.join(HERE, "ws"), ws)
        transcript = os.path.join(scratch, "transcript.txt")
        env = dict(os.environ, QUENDEL_LSP=server, WS=ws, TRANSCRIPT=transcript,
                   XDG_CONFIG_HOME=scratch, XDG_DATA_HOME=scratch, XDG_STATE_HOME=scratch,
                   XDG_CACHE_HOME=scratch)
        try:
            r = subprocess.run([nvim, "--headless", "--clean", "-n", "-c",
                                "luafile " + os.path.join(HERE, "nvim_session.lua")],
                               env=env, cwd=ws, stdin=subprocess.DEVNULL, capture_output=True,
                               text=True, timeout=120)
        except subprocess.TimeoutExpired:
            sys.exit("nvim_test.py: Neovim did not end within 120 s")
        text = open(transcript).read() if os.path.exists(transcript) else ""
        print(text, end="")
        if r.returncode != 0 or "FAIL" in text or not text:
            sys.exit("nvim_test.py: Neovim exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
    print("nvim_test.py: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
