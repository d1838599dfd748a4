#!/usr/bin/env python3
"""Validates tidyfmt's SARIF report with the SARIF multitool's validator.

usage: validate.py TIDYFMT TOOLDIR

Installs the validator (an npm package) into TOOLDIR unless it is there already, runs tidyfmt in
warn mode with every category over a copy of the workspace next to this script (findings with
and without fixes, a file to reformat, a file that does not parse), and fails when the validator
reports an error, or a warning about the tool's driver (its name, version and link) or about the
result of the file that does not parse (which must point at the syntax error). A deliberately
broken copy of the same log must be rejected, so that a
validator that accepts anything cannot pass the test.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGE = "@microsoft/sarif-multitool-linux@5.7.0"


def install(tooldir):
    exe = os.path.join(tooldir, "node_modules", "@microsoft", "sarif-multitool-linux",
                       "Sarif.Multitool")
    if not os.path.exists(exe):
        os.makedirs(tooldir, exist_ok=True)
        subprocess.run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix",
                        tooldir, PACKAGE], check=True, stdout=subprocess.DEVNULL)
    os.chmod(exe, 0o755)
    return exe


def validate(exe, log_path, scratch):
    """Returns the validator's results for the log, or an error text when it could not run."""
    out = os.path.join(scratch, "validation.sarif")
    env = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1")
    r = subprocess.run([exe, "validate", log_path, "-o", out, "--log", "ForceOverwrite"],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        return "validator exit %d: %s%s" % (r.returncode, r.stdout, r.stderr)
    with open(out) as f:
        return json.load(f)["runs"][0].get("results", [])


def describe(x):
    return "%s: %s" % (x["ruleId"], x["message"].get("text", x["message"]))


def errors(exe, log_path, scratch):
    """Returns the error lines the validator gives for the log."""
    results = validate(exe, log_path, scratch)
    if isinstance(results, str):
        return [results]
    return [describe(x) for x in results if x.get("level") == "error"]


def warnings_about(exe, log_path, scratch, prefixes):
    """Returns the warnings (results without a level, or of level "warning") whose first argument,
    the place in the log they concern, starts with one of the prefixes."""
    results = validate(exe, log_path, scratch)
    if isinstance(results, str):
        return [results]
    found = []
    for x in results:
        args = x["message"].get("arguments") or [""]
        if x.get("level", "warning") == "warning" and args[0].startswith(tuple(prefixes)):
            found.append(describe(x))
    return found


def main(argv):
    tidyfmt, tooldir = argv[1], argv[2]
    exe = install(tooldir)
    with tempfile.TemporaryDirectory() as scratch:
        ws = os.path.join(scratch, "ws")
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ws"), ws)
        r = subprocess.run([tidyfmt, "-mode=check", "-lint=warn", "-warnings=all",
                            "-format=sarif", "-r", "."], cwd=ws, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("tidyfmt exit %d: %s" % (r.returncode, r.stderr))
        log = json.loads(r.stdout)
        results = log["runs"][0]["results"]
        rules = {x["ruleId"] for x in results}
        for want in ("format", "parse-error", "integer-division", "depset-iteration"):
            if want not in rules:
                sys.exit("the report has no %r result:\n%s" % (want, r.stdout))
        if not any("fixes" in x for x in results):
            sys.exit("the report offers no fix:\n%s" % r.stdout)

        log_path = os.path.join(scratch, "tidyfmt.sarif")
        with open(log_path, "w") as f:
            f.write(r.stdout)
        found = errors(exe, log_path, scratch)
        if found:
            sys.exit("the validator rejects the report:\n" + "\n".join(found))
        parse_errors = [i for i, x in enumerate(results) if x["ruleId"] == "parse-error"]
        for i in parse_errors:
            if results[i]["message"]["text"] == "The file could not be parsed.":
                sys.exit("the parse-error result does not give the syntax error:\n" + r.stdout)
        places = ["runs[0].tool.driver"] + ["runs[0].results[%d]." % i for i in parse_errors]
        found = warnings_about(exe, log_path, scratch, places)
        if found:
            sys.exit("the validator warns about the driver or the parse error:\n" +
                     "\n".join(found))

        # The same check must see a driver without a version, so that a check that finds
        # nothing cannot pass.
        unversioned = json.loads(r.stdout)
        for key in ("version", "semanticVersion"):
            unversioned["runs"][0]["tool"]["driver"].pop(key, None)
        with open(log_path, "w") as f:
            json.dump(unversioned, f)
        if not warnings_about(exe, log_path, scratch, ["runs[0].tool.driver"]):
            sys.exit("the validator does not warn about a driver without a version")

        fixed = next(x for x in results if "fixes" in x)
        fixed["fixes"][0]["artifactChanges"][0]["replacements"][0]["deletedRegion"]["startLine"] = 0
        with open(log_path, "w") as f:
            json.dump(log, f)
        if not errors(exe, log_path, scratch):
            sys.exit("the validator accepts a fix region that starts at line 0")
    print("validate.py: the SARIF report validates")


if __name__ == "__main__":
    main(sys.argv)
