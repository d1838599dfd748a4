// The linter's test utilities: parsing a small file, and runners for tables of lint check cases: a
// small file (its path decides the file type and package) with the findings a category gives for
// it, as "line:column: message", or with the file as printed once the fix mode has run. Cross-file
// checks read an in-memory workspace.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "warn/warn.h"

namespace quendel::warn::testcases {

struct Case {
  std::string category;
  std::string file;  // the path decides the file type and the package
  std::string source;
  std::vector<std::string> want;  // "line:col: message", in the order of the findings
};

// The other files of the workspace, by workspace-relative path.
using Workspace = std::map<std::string, std::string>;

// Parses source as the file at path (its name decides the grammar), with the package and the
// label taken from the path as the front end sets them; a parse error fails the test and gives an
// empty tree.
inline syntax::Tree parse(std::string_view path, std::string_view source) {
  auto tree = reader::Parse(path, source);
  if (!tree.ok()) {
    ADD_FAILURE() << tree.error().Message();
    return syntax::NewTree();
  }
  syntax::Tree t = std::move(tree).value();
  // The package is the directory of the path and the label the base name.
  size_t slash = t->Path.rfind('/');
  t->Pkg = slash == std::string::npos ? std::string_view() : t->Path.substr(0, slash);
  t->Label = slash == std::string::npos ? t->Path : t->Path.substr(slash + 1);
  return t;
}

inline std::vector<std::string> run(const Case& c, const Workspace* workspace = nullptr) {
  syntax::Tree t = parse(c.file, c.source);
  std::optional<FileReader> reader;
  if (workspace != nullptr) {
    reader.emplace([workspace](std::string_view path) -> Result<std::string> {
      auto it = workspace->find(std::string(path));
      if (it == workspace->end())
        return Error{"no such file"};
      return it->second;
    });
  }
  auto got = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeReport,
                          reader ? &*reader : nullptr);
  if (!got.ok()) {
    ADD_FAILURE() << got.error().Message();
    return {};
  }
  std::vector<std::string> out;
  for (const Finding& f : got.value()) {
    EXPECT_EQ(f.Category, c.category);
    out.push_back(std::to_string(f.Start.Line) + ":" + std::to_string(f.Start.LineRune) + ": " +
                  f.Message);
  }
  return out;
}

inline void runAll(const std::vector<Case>& cases, const Workspace* workspace = nullptr) {
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    EXPECT_EQ(run(c, workspace), c.want) << c.category << " on " << c.file << ":\n" << c.source;
}

struct FixCase {
  std::string category;
  std::string file;
  std::string source;
  std::string want;  // the file printed after the fix mode
  size_t left = 0;   // the findings the fix mode returns: those without a fix
};

inline void runFixes(const std::vector<FixCase>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const FixCase& c : cases) {
    SCOPED_TRACE(c.category + " on " + c.file + ":\n" + c.source);
    syntax::Tree t = parse(c.file, c.source);
    auto left = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeFix, nullptr);
    ASSERT_TRUE(left.ok()) << left.error().Message();
    EXPECT_EQ(left.value().size(), c.left);
    EXPECT_EQ(printer::FormatString(t.get()), c.want);
  }
}

}  // namespace quendel::warn::testcases
