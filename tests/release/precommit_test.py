#!/usr/bin/env python3
"""Uses the repository's pre-commit hooks the way a project would: a scratch git repository
whose .pre-commit-config.yaml names a copy of this repository's .pre-commit-hooks.yaml, with
tidyfmt installed (cmake --install into a scratch prefix) on PATH. A commit of a file that needs
reformatting is stopped, and the fixed file commits. The hooks' file pattern must select exactly
the files tidyfmt -r finds.

usage: precommit_test.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

UNFORMATTED = 'my_library(name="a",srcs=["b.cc","a.cc"])\n'
FORMATTED = 'my_library(\n    name = "a",\n    srcs = [\n        "a.cc",\n        "b.cc",\n    ],\n)\n'
# Canonical, but a lint warning: "native" in a build file.
WARNED = 'native.cc_library(name = "a")\n'


def run(cmd, cwd, env, check=True):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if check and r.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r


def git_env(scratch, bindir):
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    env.update(HOME=scratch, PRE_COMMIT_HOME=os.path.join(scratch, "cache"),
               PATH=bindir + os.pathsep + env.get("PATH", ""),
               GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.com",
               GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.com",
               GIT_CONFIG_NOSYSTEM="1")
    return env


def hooks_repo(source, scratch, env):
    """A git repository holding the hooks file; returns its path and commit."""
    repo = os.path.join(scratch, "hooks")
    os.mkdir(repo)
    shutil.copy(os.path.join(source, ".pre-commit-hooks.yaml"), repo)
    run(["git", "init", "-q"], repo, env)
    run(["git", "add", "."], repo, env)
    run(["git", "commit", "-qm", "hooks"], repo, env)
    return repo, run(["git", "rev-parse", "HEAD"], repo, env).stdout.strip()


def project(scratch, name, hooks, rev, hook_id, env):
    repo = os.path.join(scratch, name)
    os.makedirs(os.path.join(repo, "pkg"))
    with open(os.path.join(repo, ".pre-commit-config.yaml"), "w") as f:
        yaml.safe_dump({"repos": [{"repo": hooks, "rev": rev, "hooks": [{"id": hook_id}]}]}, f)
    run(["git", "init", "-q"], repo, env)
    run(["git", "add", ".pre-commit-config.yaml"], repo, env)
    run(["git", "commit", "-qm", "config", "--no-verify"], repo, env)
    run(["pre-commit", "install"], repo, env)
    return repo


def commit(repo, name, text, env):
    with open(os.path.join(repo, name), "w") as f:
        f.write(text)
    run(["git", "add", name], repo, env)
    return run(["git", "commit", "-qm", "change " + name], repo, env, check=False)


def main(argv):
    source, build = argv[1], argv[2]
    if shutil.which("pre-commit") is None:
        sys.exit("pre-commit is not installed (scripts/bootstrap installs it)")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "usr")
        r = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("cmake --install failed:\n" + r.stderr)
        env = git_env(scratch, os.path.join(prefix, "bin"))
        hooks, rev = hooks_repo(source, scratch, env)

        # The fix hook rewrites the file and stops the commit; the rewritten file commits.
        repo = project(scratch, "fixing", hooks, rev, "tidyfmt", env)
        r = commit(repo, "pkg/BUILD", UNFORMATTED, env)
        with open(os.path.join(repo, "pkg/BUILD")) as f:
            fixed = f.read()
        if r.returncode == 0:
            failures.append("tidyfmt hook: the unformatted file was committed")
        if fixed != FORMATTED:
            failures.append("tidyfmt hook: the file reads %r, want %r" % (fixed, FORMATTED))
        r = commit(repo, "pkg/BUILD", fixed, env)
        if r.returncode != 0:
            failures.append("tidyfmt hook: the fixed file was refused:\n" + r.stdout + r.stderr)

        # The check hook changes nothing: a file to reformat and a lint warning stop the commit.
        repo = project(scratch, "checking", hooks, rev, "tidyfmt-check", env)
        for name, text in (("pkg/BUILD", UNFORMATTED), ("lib/BUILD.tovel", WARNED)):
            os.makedirs(os.path.dirname(os.path.join(repo, name)), exist_ok=True)
            r = commit(repo, name, text, env)
            with open(os.path.join(repo, name)) as f:
                left = f.read()
            if r.returncode == 0:
                failures.append("tidyfmt-check hook: %s was committed" % name)
            if left != text:
                failures.append("tidyfmt-check hook: %s was changed" % name)
            run(["git", "reset", "-q", name], repo, env)
            os.remove(os.path.join(repo, name))
        r = commit(repo, "pkg/BUILD", FORMATTED, env)
        if r.returncode != 0:
            failures.append("tidyfmt-check hook: the formatted file was refused:\n" + r.stdout +
                            r.stderr)

        # The pattern selects what tidyfmt -r finds: every file here needs reformatting, so
        # check mode lists each Quendel file it finds.
        names = ["BUILD", "BUILD.tovel", "a.tvl", "b.BUILD", "MODULE.tovel", "WORKSPACE",
                 "WORKSPACE.tvlmod", "BUILD.oss", "BUILD.x.oss", "d.pwl", "e.qdl", "build",
                 "build.sh", "BUILD.txt", "notes.oss", "README", "x.tvl.bak"]
        found_dir = os.path.join(scratch, "names")
        os.mkdir(found_dir)
        for n in names:
            with open(os.path.join(found_dir, n), "w") as f:
                f.write("x=1\n")
        r = run(["tidyfmt", "-mode=check", "-r", "."], found_dir, env, check=False)
        found = {os.path.basename(l[:-len(" # reformat")]) for l in r.stderr.splitlines()
                 if l.endswith(" # reformat")}
        with open(os.path.join(source, ".pre-commit-hooks.yaml")) as f:
            patterns = {h["id"]: h["files"] for h in yaml.safe_load(f)}
        for hook_id, pattern in patterns.items():
            matched = {n for n in names if re.search(pattern, "dir/" + n)}
            if matched != found:
                failures.append("%s: the pattern selects %s, tidyfmt -r finds %s" %
                                (hook_id, sorted(matched), sorted(found)))
        if not found:
            failures.append("tidyfmt -r found nothing:\n" + r.stderr)
    if failures:
        sys.exit("precommit_test.py:\n" + "\n".join(failures))
    print("precommit_test.py: the hooks stop bad commits and pass fixed ones")


if __name__ == "__main__":
    main(sys.argv)
