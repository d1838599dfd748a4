#!/usr/bin/env python3
"""Writes the C++ table of the lint categories' summaries for hover: for each category section
("## <name>") of the warnings page, the text of its "**What it finds.**" paragraph, lines joined.

usage: summaries.py WARNINGS_MD OUT_CC
"""

import re
import sys

PREFIX = "**What it finds.**"


def cpp_string(text):
    out = []
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= ch < 0x7f:
            out.append(c)
        else:
            out.append('" "\\x%02x" "' % ch)
    return '"' + "".join(out) + '"'


def summaries(lines):
    name, found = None, {}
    i = 0
    while i < len(lines):
        m = re.match(r"^## (\S+)\s*$", lines[i])
        if m:
            name = m.group(1)
        elif name and lines[i].startswith(PREFIX) and name not in found:
            para = []
            while i < len(lines) and lines[i].strip():
                para.append(lines[i].strip())
                i += 1
            found[name] = " ".join(para)[len(PREFIX):].strip()
            continue
        i += 1
    return found


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        found = summaries(f.read().splitlines())
    if not found:
        sys.exit("summaries.py: no category sections in " + argv[1])
    body = ",\n".join("    {%s, %s}" % (cpp_string(k), cpp_string(v))
                      for k, v in sorted(found.items()))
    text = """// Generated from the warnings page by src/lsp/summaries.py; do not edit.
#include "lsp/summaries.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quendel::lsp {
namespace {

const std::pair<std::string_view, std::string_view> kSummaries[] = {
%s,
};

}  // namespace

std::string_view CategorySummary(std::string_view category) {
  auto it = std::lower_bound(std::begin(kSummaries), std::end(kSummaries), category,
                             [](const auto& e, std::string_view k) { return e.first < k; });
  return it != std::end(kSummaries) && it->first == category ? it->second : std::string_view();
}

}  // namespace quendel::lsp
""" % body
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
