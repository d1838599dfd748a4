/*
 * Appends whole packages to one string until it is long enough, drawing each varying choice (rule
 * count, words, optional parts) from one generator local to the call. The draws form a single
 * sequence, so adding or removing one changes what is generated after it. The requested size never
 * reaches the generator, so a shorter text is a prefix of a longer one.
 */
#include "testing/corpus.h"

#include <cstdint>
#include <cstdio>

namespace quendel::testing {
namespace {

// A small deterministic generator (linear congruential), so every run gets the same text.
class Gen {
 public:
  // n must not be zero. The state wraps modulo 2^64, and the shift keeps the top 31 bits because
  // the low bits of such a generator repeat with short periods.
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_ = 42;
};

}  // namespace

std::string GenerateBuildText(size_t minBytes) {
  static const char* const kKinds[] = {"cc_library", "cc_test", "java_library",
                                       "py_binary",  "genrule", "filegroup"};
  static const char* const kWords[] = {"base",    "net",  "util", "proto",  "server", "client",
                                       "storage", "http", "json", "crypto", "time",   "strings"};
  Gen g;
  std::string out;
  out.reserve(minBytes + 4096);
  char buf[256];
  int pkg = 0;
  // The size is tested only between packages, so the last one is finished even when it runs past
  // minBytes; zero gives an empty string.
  while (out.size() < minBytes) {
    pkg++;
    out += "# Build rules of package number ";
    out += std::to_string(pkg);
    out += ".\n\n";
    out += "load(\"//tools/build_defs:rules.tvl\", \"custom_rule\", \"helper\")\n";
    out += "load(\"@rules_proto//proto:defs.tvl\", \"proto_library\")\n\n";
    out += "package(default_visibility = [\"//visibility:public\"])\n\n";
    int rules = 4 + static_cast<int>(g.Next(8));
    for (int r = 0; r < rules; r++) {
      // The bounds 6 and 12, here and below, are the lengths of kKinds and kWords and must change
      // with them.
      const char* kind = kKinds[g.Next(6)];
      const char* w = kWords[g.Next(12)];
      // The index r keeps names such as "net_3" unique within a package when a word repeats.
      std::snprintf(buf, sizeof buf, "%s(\n    name = \"%s_%d\",\n", kind, w, r);
      out += buf;
      if (g.Next(5) == 0) {
        out += "    srcs = glob([\"*.cc\"], exclude = [\"*_test.cc\"]),\n";
      } else {
        out += "    srcs = [\n";
        int srcs = 1 + static_cast<int>(g.Next(6));
        for (int s = 0; s < srcs; s++) {
          std::snprintf(buf, sizeof buf, "        \"%s_%s%d.cc\",\n", w, kWords[g.Next(12)], s);
          out += buf;
        }
        out += "    ],\n";
      }
      if (g.Next(3) == 0) {
        // Escaped twice, so that the generated text itself holds \" and \t for its reader to
        // decode.
        out += "    copts = [\"-DNAME=\\\"value\\\"\", \"-Wno-unused\\tx\"],  # escaped\n";
      }
      out += "    deps = [\n";
      int deps = 1 + static_cast<int>(g.Next(8));
      for (int d = 0; d < deps; d++) {
        if (g.Next(4) == 0) {
          std::snprintf(buf, sizeof buf, "        \":%s_%d\",\n", kWords[g.Next(12)], d);
        } else {
          std::snprintf(buf, sizeof buf, "        \"//%s/%s:%s\",  # dep %d\n", kWords[g.Next(12)],
                        kWords[g.Next(12)], kWords[g.Next(12)], d);
        }
        out += buf;
      }
      // The comma waits until after the optional select, which is joined to this list with "+".
      out += "    ]";
      if (g.Next(4) == 0) {
        out +=
            " + select({\n        \"//conditions:linux\": [\"//os:linux\"],\n"
            "        \"//conditions:default\": [],\n    })";
      }
      out += ",\n    visibility = [\"//visibility:private\"],\n)\n\n";
      if (g.Next(4) == 0) {
        std::snprintf(buf, sizeof buf, "filegroup(name = \"%s_files_%d\", srcs = [\"%s.txt\"])\n\n",
                      w, r, kWords[g.Next(12)]);
        out += buf;
      }
    }
    if (g.Next(2) == 0) {
      out +=
          "def helper_macro(name, srcs = [], **kwargs):\n"
          "    \"\"\"Wraps a rule.\n\n    Args:\n      name: the name.\n    \"\"\"\n"
          "    if not srcs:\n        srcs = [name + \".cc\"]\n"
          "    for s in srcs:\n        if s.endswith(\".h\"):\n            continue\n"
          "    native.cc_library(name = name, srcs = srcs, **kwargs)\n"
          "    return len(srcs) * 2 + 0x1F - 1e-3\n\n";
    }
  }
  return out;
}

}  // namespace quendel::testing
