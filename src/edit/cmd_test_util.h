// Test-only runner for command handlers: parses a file (its type from its path), runs one
// command through the registry as the run would (once on a named rule, or once with no rule for
// a command that is not per rule) in package pkg, and checks the error, or the statements
// afterwards rendered on one line, or the whole file printed without rewrites.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "api_proto/api.pb.h"
#include "edit/command.h"
#include "edit/edit_test_util.h"
#include "edit/output.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::edit::testutil {

struct CmdCase {
  std::string_view source;
  Command command;            // name first
  std::string want = "";      // the statements afterwards, rendered (on an error: left unchanged)
  std::string_view err = "";  // the whole expected error; empty: success
  std::string_view target = "a";  // the rule visited (ignored by commands that are not per rule)
  std::string_view path = "pkg/BUILD";
  bool eolComments = true;  // -eol-comments
  bool shorten = true;      // label shortening
  bool printed = false;     // want is the file printed (without rewrites), not rendered
};

// What one run left behind: the handler's result, the file it edited (the returned one, else
// the parsed one), and what went to the error writer.
struct CmdRun {
  syntax::Tree tree;
  Result<syntax::File*> got = nullptr;
  const syntax::File* file = nullptr;
  Record record;
  std::string errText;
};

inline void RunCmd(const CmdCase& c, CmdRun& run) {
  auto parsed = reader::Parse(c.path, c.source);
  ASSERT_TRUE(parsed.ok()) << c.source;
  run.tree = std::move(parsed).value();
  if (run.tree->Type == syntax::FileTypeDefault)
    run.tree->Type = syntax::FileTypeBuild;
  const CommandInfo* info = FindCommand(c.command.at(0));
  ASSERT_NE(info, nullptr);
  std::optional<Rule> rule;
  if (info->PerRule) {
    rule = FindRuleByName(run.tree.get(), c.target);
    ASSERT_TRUE(rule.has_value()) << "no rule " << c.target;
  }
  std::ostringstream err;
  Options options;
  options.ErrWriter = &err;
  options.PreferEOLComments = c.eolComments;
  VarMap vars;
  CmdEnvironment env;
  env.File = run.tree.get();
  env.Rule = rule ? &*rule : nullptr;
  env.Vars = &vars;
  env.Pkg = "pkg";
  env.Args = std::span<const std::string>(c.command).subspan(1);
  env.output = &run.record;
  run.got = info->Fn(options, env);
  run.file = run.got.ok() && run.got.value() != nullptr ? run.got.value() : run.tree.get();
  run.errText = err.str();
}

// Runs the case and checks its error, or what the file holds afterwards.
inline void CheckCmd(const CmdCase& c) {
  SCOPED_TRACE(c.source);
  SCOPED_TRACE(c.command.at(0));
  ScopedSwitches switches(c.shorten, true);
  CmdRun run;
  RunCmd(c, run);
  if (run.file == nullptr)
    return;  // the runner failed already
  if (!c.err.empty()) {
    ASSERT_FALSE(run.got.ok());
    EXPECT_EQ(run.got.error().Message(), c.err);
    // A failing command changes nothing.
    EXPECT_EQ(RenderStmts(run.tree->Stmt), c.want);
    return;
  }
  ASSERT_TRUE(run.got.ok()) << run.got.error().Message();
  if (c.printed)
    EXPECT_EQ(printer::FormatString(run.file), c.want);
  else
    EXPECT_EQ(RenderStmts(run.file->Stmt), c.want);
}

inline void CheckCmds(const std::vector<CmdCase>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const CmdCase& c : cases)
    CheckCmd(c);
}

}  // namespace quendel::edit::testutil
