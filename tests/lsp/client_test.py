#!/usr/bin/env python3
"""Drives quendel-lsp from the editors' protocol client library, installed from npm.

usage: client_test.py QUENDEL_LSP TOOLDIR

Installs vscode-languageserver-protocol and vscode-jsonrpc into TOOLDIR (a scratch folder in the
build tree) unless they are there, copies ws/ to a temporary folder and runs client_test.js.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = ["vscode-languageserver-protocol@3.17.5", "vscode-jsonrpc@8.2.0"]


def install(tooldir):
    modules = os.path.join(tooldir, "node_modules")
    if not os.path.exists(os.path.join(modules, "vscode-languageserver-protocol", "node.js")):
        os.makedirs(tooldir, exist_ok=True)
        subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix",
                        tooldir] + PACKAGES, check=True, stdout=subprocess.DEVNULL)
    return modules


def main(argv):
    server, tooldir = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    if shutil.which("node") is None or shutil.which("npm") is None:
        # scripts/bootstrap installs Node.js and npm; without them there is no client to run.
        print("client_test.py: SKIP: node or npm is not installed")
        return 77
    modules = install(tooldir)
    with tempfile.TemporaryDirectory() as scratch:
        ws = os.path.join(scratch, "ws")
        shutil.copytree(os.path.join(HERE, "ws"), ws)
        try:
            r = subprocess.run(["node", os.path.join(HERE, "client_test.js"), server, ws, modules],
                               stdin=subprocess.DEVNULL, timeout=300)
        except subprocess.TimeoutExpired:
            sys.exit("client_test.py: the client did not end within 300 s")
        return r.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
