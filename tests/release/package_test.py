#!/usr/bin/env python3
"""Builds the Debian package of the build tree, checks it with lintian, unpacks it into a scratch
root and runs the programs from there.

usage: package_test.py BUILD_DIR VERSION EXAMPLES_DIR PROGRAM...

Exits with 77 (reported as skipped) only when the dpkg tools are absent.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def main(argv):
    build_dir, version, examples, programs = argv[1], argv[2], argv[3], argv[4:]
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps") if shutil.which(t) is None]
    if missing:
        print("package_test.py: skipped: %s not installed" % ", ".join(missing))
        sys.exit(SKIP)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                 "-B", scratch])
        if r.returncode != 0:
            sys.exit("cpack failed:\n%s%s" % (r.stdout, r.stderr))
        debs = [f for f in os.listdir(scratch) if f.endswith(".deb")]
        if len(debs) != 1:
            sys.exit("cpack made %s, want one .deb" % debs)
        deb = os.path.join(scratch, debs[0])

        if shutil.which("lintian") is None:
            failures.append("lintian is not installed (scripts/bootstrap installs it)")
        else:
            r = run(["lintian", "--fail-on", "error", deb])
            errors = [l for l in r.stdout.splitlines() if l.startswith("E:")]
            if r.returncode != 0 or errors:
                failures.append("lintian (exit %d):\n%s%s" % (r.returncode, r.stdout, r.stderr))

        fields = {k: run(["dpkg-deb", "-f", deb, k]).stdout.strip()
                  for k in ("Package", "Version", "Depends")}
        if fields["Version"] != version:
            failures.append("package version %r, want %r" % (fields["Version"], version))
        # dpkg-shlibdeps computed the run-time libraries.
        for lib in ("libc6", "libstdc++6", "libprotobuf"):
            if lib not in fields["Depends"]:
                failures.append("Depends %r lacks %s" % (fields["Depends"], lib))

        root = os.path.join(scratch, "root")
        r = run(["dpkg-deb", "-x", deb, root])
        if r.returncode != 0:
            sys.exit("dpkg-deb -x failed: %s" % r.stderr)
        usr = os.path.join(root, "usr")
        package = fields["Package"]
        for program in programs:
            for path in ("bin/" + program,
                         "share/man/man1/%s.1.gz" % program,
                         "share/bash-completion/completions/" + program,
                         "share/zsh/vendor-completions/_" + program,
                         "share/fish/vendor_completions.d/%s.fish" % program):
                if not os.path.isfile(os.path.join(usr, path)):
                    failures.append("the package has no /usr/" + path)
            r = run([os.path.join(usr, "bin", program), "-version"])
            first = r.stdout.split("\n")[0]
            if r.returncode != 0 or not first.startswith("%s %s (revision " % (program, version)):
                failures.append("%s -version from the package: exit %d, %r" %
                                (program, r.returncode, r.stdout))
        for path in ("share/doc/%s/copyright" % package, "share/doc/%s/changelog.gz" % package,
                     "share/doc/%s/warnings.md" % package,
                     "share/%s/api_proto/api.proto" % package):
            if not os.path.isfile(os.path.join(usr, path)):
                failures.append("the package has no /usr/" + path)

        # The example workspace is not in canonical layout: check mode finds files, fix mode
        # rewrites them, and then check mode is content.
        ws = os.path.join(scratch, "examples")
        shutil.copytree(examples, ws)
        tidyfmt = os.path.join(usr, "bin", "tidyfmt")
        for args, want in ((["-mode=check", "-r", "."], 4), (["-r", "."], 0),
                           (["-mode=check", "-r", "."], 0)):
            r = run([tidyfmt] + args, cwd=ws)
            if r.returncode != want:
                failures.append("tidyfmt %s in the example workspace: exit %d, want %d\n%s" %
                                (" ".join(args), r.returncode, want, r.stderr))
    if failures:
        sys.exit("package_test.py:\n" + "\n".join(failures))
    print("package_test.py: %s %s builds, passes lintian and runs from the package" %
          (fields["Package"], version))


if __name__ == "__main__":
    main(sys.argv)
