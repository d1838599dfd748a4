#!/usr/bin/env python3
"""Checks the generated manual pages: man reads each without a warning, each has the sections
users look for, and each lists every flag its program registers.

usage: man_test.py MAN_DIR BIN_DIR PROGRAM...
"""

import os
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES",
            "EXAMPLES", "SEE ALSO"]


def main(argv):
    man_dir, bin_dir, programs = argv[1], argv[2], argv[3:]
    failures = []
    for program in programs:
        page = os.path.join(man_dir, program + ".1")
        if not os.path.exists(page):
            failures.append("%s: no manual page" % program)
            continue
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                           capture_output=True, text=True)
        if r.returncode != 0 or r.stderr.strip():
            failures.append("%s: man --warnings: exit %d\n%s" % (page, r.returncode, r.stderr))
        with open(page) as f:
            source = f.read()
        headings = re.findall(r'^\.SH "?([^"\n]+)"?$', source, re.M)
        for want in SECTIONS:
            if want not in headings:
                failures.append("%s: no section %s (has %s)" % (page, want, headings))
        if not re.search(r'^\.TH %s "?1"? ' % re.escape(program.upper()), source, re.M):
            failures.append("%s: no .TH line for %s(1)" % (page, program))
        text = re.sub(r"\\f[BIRP]", "", source).replace("\\-", "-")
        table = subprocess.run([os.path.join(bin_dir, program), "-flag_table"], check=True,
                               capture_output=True, text=True).stdout
        for line in table.splitlines():
            kind, name = line.split("\t")[:2]
            if kind == "flag" and not re.search(r"(^|\s)-%s\b" % re.escape(name), text, re.M):
                failures.append("%s: the flag -%s is not in the page" % (page, name))
    if failures:
        sys.exit("man_test.py:\n" + "\n".join(failures))
    print("man_test.py: the manual pages of %s are complete and clean" % ", ".join(programs))


if __name__ == "__main__":
    main(sys.argv)
