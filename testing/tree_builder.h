// Builds syntax trees by hand for tests: one tree and its arena, and short constructors of the
// nodes tests need. Every name and text is copied into the arena, so callers may pass temporaries.
// Fields a constructor does not take stay at their defaults; set them on the returned node.
#pragma once

#include <initializer_list>
#include <string_view>

#include "syntax/syntax.h"

namespace quendel::testing {

class TreeBuilder {
 public:
  explicit TreeBuilder(syntax::FileType type = syntax::FileTypeBuild, std::string_view path = "")
      : tree_(syntax::NewTree(type)) {
    tree_->Path = a().Str(path);
  }

  syntax::Tree& tree() { return tree_; }
  syntax::Arena& a() { return tree_.arena(); }
  syntax::File* file() { return tree_.get(); }
  // Appends a statement to the file.
  void add(syntax::Expr* stmt) { file()->Stmt.push_back(a(), stmt); }

  // An identifier; a positive line sets its position to the start of that line.
  syntax::Ident* id(std::string_view name, int line = 0) {
    auto* x = a().New<syntax::Ident>();
    x->Name = a().Str(name);
    if (line > 0)
      x->NamePos = {line, 1, 0};
    return x;
  }
  // A string literal with the given (unquoted) value.
  syntax::StringExpr* str(std::string_view value) {
    auto* x = a().New<syntax::StringExpr>();
    x->Value = a().Str(value);
    return x;
  }
  syntax::LiteralExpr* lit(std::string_view token) {
    auto* x = a().New<syntax::LiteralExpr>();
    x->Token = a().Str(token);
    return x;
  }
  syntax::End* end() { return a().New<syntax::End>(); }
  syntax::Comment comment(std::string_view text) { return syntax::Comment{{}, a().Str(text)}; }

  syntax::Slice<syntax::Expr*> list(std::initializer_list<syntax::Expr*> items) {
    return syntax::Slice<syntax::Expr*>::From(a(), items);
  }
  // A bracketed list expression.
  syntax::ListExpr* listExpr(std::initializer_list<syntax::Expr*> items) {
    auto* x = a().New<syntax::ListExpr>();
    x->List = list(items);
    return x;
  }
  syntax::CallExpr* call(syntax::Expr* fn, std::initializer_list<syntax::Expr*> args) {
    auto* x = a().New<syntax::CallExpr>();
    x->X = fn;
    x->List = list(args);
    return x;
  }
  // A call of the function named fn.
  syntax::CallExpr* call(std::string_view fn, std::initializer_list<syntax::Expr*> args) {
    return call(id(fn), args);
  }
  syntax::AssignExpr* assign(syntax::Expr* lhs, syntax::Expr* rhs) {
    auto* x = a().New<syntax::AssignExpr>();
    x->LHS = lhs;
    x->Op = "=";
    x->RHS = rhs;
    return x;
  }
  // A keyword argument key = value.
  syntax::AssignExpr* kw(std::string_view key, syntax::Expr* value) {
    return assign(id(key), value);
  }
  syntax::BinaryExpr* bin(syntax::Expr* x, std::string_view op, syntax::Expr* y) {
    auto* b = a().New<syntax::BinaryExpr>();
    b->X = x;
    b->Op = a().Str(op);
    b->Y = y;
    return b;
  }
  syntax::UnaryExpr* un(std::string_view op, syntax::Expr* x) {
    auto* u = a().New<syntax::UnaryExpr>();
    u->Op = a().Str(op);
    u->X = x;
    return u;
  }
  syntax::KeyValueExpr* kv(syntax::Expr* key, syntax::Expr* value) {
    auto* x = a().New<syntax::KeyValueExpr>();
    x->Key = key;
    x->Value = value;
    return x;
  }
  syntax::IfStmt* ifStmt(syntax::Expr* cond, std::initializer_list<syntax::Expr*> then,
                         std::initializer_list<syntax::Expr*> otherwise) {
    auto* x = a().New<syntax::IfStmt>();
    x->Cond = cond;
    x->True = list(then);
    x->False = list(otherwise);
    return x;
  }

 private:
  syntax::Tree tree_;
};

}  // namespace quendel::testing
