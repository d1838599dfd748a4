// Test-only helpers of the edit library's tests: parse a build file (failing the test on a
// syntax error), find a rule, and render values and statements on one line, so that a table row
// can state the expected tree as text: strings in double quotes without escaping, lists and
// dictionaries in brackets, "+" with blanks, calls with their arguments, loads with their
// symbols (to = "from" when the names differ) and comment blocks as their first comment.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::edit::testutil {

// Parses source as a build file at path; a syntax error fails the calling test.
inline syntax::Tree ParseOrFail(std::string_view source, std::string_view path = "pkg/BUILD") {
  auto tree = reader::ParseBuild(path, source);
  EXPECT_TRUE(tree.ok()) << source;
  if (!tree.ok())
    return syntax::NewTree(syntax::FileTypeBuild);
  return std::move(tree).value();
}

// Returns the rule of the first top-level call statement of the file.
inline Rule FirstRule(const syntax::Tree& tree) {
  for (Expr* stmt : tree->Stmt) {
    if (auto* call = syntax::As<CallExpr>(stmt))
      return Rule(tree.get(), call);
  }
  ADD_FAILURE() << "no call statement";
  return Rule();
}

// Sets the two process-wide switches for the lifetime of the guard and restores them after.
class ScopedSwitches {
 public:
  ScopedSwitches(bool shortenLabels, bool deleteWithComments)
      : shorten_(ShortenLabels()), deleteWithComments_(DeleteWithComments()) {
    SetShortenLabels(shortenLabels);
    SetDeleteWithComments(deleteWithComments);
  }
  ~ScopedSwitches() {
    SetShortenLabels(shorten_);
    SetDeleteWithComments(deleteWithComments_);
  }
  ScopedSwitches(const ScopedSwitches&) = delete;
  ScopedSwitches& operator=(const ScopedSwitches&) = delete;

 private:
  bool shorten_;
  bool deleteWithComments_;
};

// Returns the one-line rendering of a node; "nil" for null.
inline std::string Render(const Expr* e) {
  using namespace syntax;
  if (e == nullptr)
    return "nil";
  auto join = [](std::string open, auto items, std::string close) {
    std::string out = std::move(open);
    bool first = true;
    for (const Expr* item : items) {
      if (!first)
        out += ", ";
      first = false;
      out += Render(item);
    }
    return out + close;
  };
  switch (e->kind) {
    case Kind::StringExpr: {
      const auto* s = static_cast<const StringExpr*>(e);
      return s->TripleQuote ? "\"\"\"" + std::string(s->Value) + "\"\"\""
                            : "\"" + std::string(s->Value) + "\"";
    }
    case Kind::Ident:
      return std::string(static_cast<const Ident*>(e)->Name);
    case Kind::ListExpr:
      return join("[", static_cast<const ListExpr*>(e)->List, "]");
    case Kind::DictExpr:
      return join("{", static_cast<const DictExpr*>(e)->List, "}");
    case Kind::KeyValueExpr: {
      const auto* kv = static_cast<const KeyValueExpr*>(e);
      return Render(kv->Key) + ": " + Render(kv->Value);
    }
    case Kind::BinaryExpr: {
      const auto* b = static_cast<const BinaryExpr*>(e);
      return Render(b->X) + " " + std::string(b->Op) + " " + Render(b->Y);
    }
    case Kind::AssignExpr: {
      const auto* a = static_cast<const AssignExpr*>(e);
      return Render(a->LHS) + " = " + Render(a->RHS);
    }
    case Kind::CallExpr: {
      const auto* c = static_cast<const CallExpr*>(e);
      return join(Render(c->X) + "(", c->List, ")");
    }
    case Kind::LoadStmt: {
      const auto* l = static_cast<const LoadStmt*>(e);
      std::string out = "load(" + Render(l->Module);
      for (size_t i = 0; i < l->To.size(); i++) {
        out += ", ";
        out += l->To[i]->Name == l->From[i]->Name
                   ? std::string(l->To[i]->Name)
                   : std::string(l->To[i]->Name) + " = \"" + std::string(l->From[i]->Name) + "\"";
      }
      return out + ")";
    }
    case Kind::CommentBlock: {
      for (const auto* list : {&e->Comments.Before(), &e->Comments.After()}) {
        if (!list->empty())
          return std::string((*list)[0].Token);
      }
      return "#";
    }
    default:
      return printer::FormatString(e);
  }
}

// Returns the renderings of a statement list joined by "; ".
inline std::string RenderStmts(std::span<Expr* const> stmts) {
  std::string out;
  for (const Expr* stmt : stmts) {
    if (!out.empty())
      out += "; ";
    out += Render(stmt);
  }
  return out;
}

}  // namespace quendel::edit::testutil
