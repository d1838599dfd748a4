// The reader's entry: classification of files by name, the typed parse operations, and the steps
// around the grammar: the token feed with its nesting limit, comment attachment (suffix comments
// to the outermost node ending before them, line comments inside brackets to the next node), the
// nesting check of the finished tree and the placement check of type aliases.
#include "reader/parse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/check.h"
#include "parse.tab.hh"
#include "reader/parse_internal.h"
#include "syntax/walk.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::As;
using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::BranchStmt;
using syntax::CallExpr;
using syntax::Comment;
using syntax::CommentBlock;
using syntax::Comments;
using syntax::Comprehension;
using syntax::ConditionalExpr;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::EllipsisExpr;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::FileTypeBuild;
using syntax::FileTypeDefault;
using syntax::FileTypeModule;
using syntax::FileTypeRepo;
using syntax::FileTypeTvl;
using syntax::FileTypeVendor;
using syntax::FileTypeWorkspace;
using syntax::ForClause;
using syntax::ForStmt;
using syntax::Function;
using syntax::Ident;
using syntax::IfClause;
using syntax::IfStmt;
using syntax::IndexExpr;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::LambdaExpr;
using syntax::ListExpr;
using syntax::LiteralExpr;
using syntax::LoadStmt;
using syntax::ParenExpr;
using syntax::ReturnStmt;
using syntax::SetExpr;
using syntax::Slice;
using syntax::SliceExpr;
using syntax::SpanStart;
using syntax::Stack;
using syntax::StringExpr;
using syntax::Tree;
using syntax::TupleExpr;
using syntax::TypeAliasStmt;
using syntax::TypeAppExpr;
using syntax::TypedIdent;
using syntax::TypeName;
using syntax::UnaryExpr;
using syntax::WalkControl;
using syntax::walkStatements;

namespace {

// Brackets and blocks open at once, and the depth of the finished tree, are limited so that no
// later recursive pass (printer, linter) can overflow the stack on hostile input. The printer
// spends up to two levels of recursion per level of the tree (a prefix operation under another
// gets parentheses); at this limit it stays within an 8 MiB stack even unoptimised and with
// AddressSanitizer's larger frames.
constexpr int kMaxNesting = 300;

}  // namespace
}  // namespace quendel::reader

using quendel::reader::kMaxNesting;
using quendel::reader::ParseState;
using quendel::reader::Token;

int qdllex(QDLSTYPE* val, ParseState* ps) {
  Token t;
  int k = ps->lex.Lex(&t);
  if (k == quendel::reader::kError)
    return QDLerror;
  *val = quendel::reader::Val{};
  val->tok = t.text;
  val->pos = t.pos;
  val->str = t.str;
  val->triple = t.triple;
  switch (k) {
    case '(':
    case '[':
    case '{':
    case quendel::reader::kIndent:
      if (++ps->nesting > kMaxNesting) {
        ps->lex.ErrorAt(t.pos, "nesting too deep: more than " + std::to_string(kMaxNesting) +
                                   " levels of brackets and blocks");
        return QDLerror;
      }
      break;
    case ')':
    case ']':
    case '}':
    case quendel::reader::kUnindent:
      if (ps->nesting > 0)
        ps->nesting--;
      break;
    default:
      break;
  }
  return k;
}

void qdlerror(ParseState* ps, const char* msg) {
  if (ps->lex.failed())
    return;
  std::string_view m(msg);
  if (m == "memory exhausted") {
    ps->lex.Error("nesting too deep: more than " + std::to_string(kMaxNesting) +
                  " levels of brackets and blocks");
    return;
  }
  ps->lex.Error(m);
}

namespace quendel::reader {

namespace {

// Appends the children of x in the order comment attachment visits them. Returns false for a
// kind the reader never builds. This is not the walk's list of children (syntax/walk.cc childAt):
// comments also attach to the closing brackets (End), an if statement's else and a load's closing
// parenthesis, which the walk does not hand out, and a load symbol's local name comes before its
// loaded name here because the source writes it first ("to = from").
bool orderChildren(Expr* x, std::vector<Expr*>& out) {
  auto add1 = [&](Expr* e) {
    if (e != nullptr)
      out.push_back(e);
  };
  auto addAll = [&](const auto& list) {
    for (Expr* e : list)
      add1(e);
  };
  switch (x->kind) {
    case Kind::File:
      addAll(static_cast<File*>(x)->Stmt);
      return true;
    case Kind::CommentBlock:
    case Kind::Ident:
    case Kind::StringExpr:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
    case Kind::BranchStmt:
    case Kind::End:
      return true;
    case Kind::DotExpr:
      add1(static_cast<DotExpr*>(x)->X);
      return true;
    case Kind::UnaryExpr:
      add1(static_cast<UnaryExpr*>(x)->X);
      return true;
    case Kind::BinaryExpr: {
      auto* b = static_cast<BinaryExpr*>(x);
      add1(b->X);
      add1(b->Y);
      return true;
    }
    case Kind::AssignExpr: {
      auto* b = static_cast<AssignExpr*>(x);
      add1(b->LHS);
      add1(b->RHS);
      return true;
    }
    case Kind::KeyValueExpr: {
      auto* b = static_cast<KeyValueExpr*>(x);
      add1(b->Key);
      add1(b->Value);
      return true;
    }
    case Kind::IndexExpr: {
      auto* b = static_cast<IndexExpr*>(x);
      add1(b->X);
      add1(b->Y);
      return true;
    }
    case Kind::SliceExpr: {
      auto* b = static_cast<SliceExpr*>(x);
      add1(b->X);
      add1(b->From);
      add1(b->To);
      add1(b->Step);
      return true;
    }
    case Kind::ConditionalExpr: {
      auto* b = static_cast<ConditionalExpr*>(x);
      add1(b->Then);
      add1(b->Test);
      add1(b->Else);
      return true;
    }
    case Kind::TypedIdent: {
      auto* b = static_cast<TypedIdent*>(x);
      add1(b->Ident);
      add1(b->Type);
      return true;
    }
    case Kind::ParenExpr: {
      auto* b = static_cast<ParenExpr*>(x);
      add1(b->X);
      add1(&b->End);
      return true;
    }
    case Kind::CallExpr: {
      auto* b = static_cast<CallExpr*>(x);
      add1(b->X);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::TypeAppExpr: {
      auto* b = static_cast<TypeAppExpr*>(x);
      add1(b->Type);
      addAll(b->Args);
      add1(&b->End);
      return true;
    }
    case Kind::ListExpr: {
      auto* b = static_cast<ListExpr*>(x);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::SetExpr: {
      auto* b = static_cast<SetExpr*>(x);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::DictExpr: {
      auto* b = static_cast<DictExpr*>(x);
      for (KeyValueExpr* kv : b->List)
        add1(kv);
      add1(&b->End);
      return true;
    }
    case Kind::TupleExpr: {
      auto* b = static_cast<TupleExpr*>(x);
      addAll(b->List);
      if (!b->NoBrackets)
        add1(&b->End);
      return true;
    }
    case Kind::Comprehension: {
      auto* b = static_cast<Comprehension*>(x);
      add1(b->Body);
      addAll(b->Clauses);
      add1(&b->End);
      return true;
    }
    case Kind::ForClause: {
      auto* b = static_cast<ForClause*>(x);
      add1(b->Vars);
      add1(b->X);
      return true;
    }
    case Kind::IfClause:
      add1(static_cast<IfClause*>(x)->Cond);
      return true;
    case Kind::LambdaExpr: {
      auto* b = static_cast<LambdaExpr*>(x);
      addAll(b->Function.Params);
      addAll(b->Function.Body);
      return true;
    }
    case Kind::LoadStmt: {
      auto* b = static_cast<LoadStmt*>(x);
      add1(b->Module);
      for (size_t i = 0; i < b->From.size(); i++) {
        add1(b->To[i]);
        add1(b->From[i]);
      }
      add1(&b->Rparen);
      return true;
    }
    case Kind::TypeAliasStmt: {
      auto* b = static_cast<TypeAliasStmt*>(x);
      add1(b->Name);
      add1(b->TypeParams);
      add1(b->Type);
      return true;
    }
    case Kind::ReturnStmt:
      add1(static_cast<ReturnStmt*>(x)->Result);
      return true;
    case Kind::DefStmt: {
      auto* b = static_cast<DefStmt*>(x);
      add1(b->TypeParams);
      addAll(b->Function.Params);
      add1(b->ParamsEnd);
      add1(b->Type);
      add1(b->ColonPos);
      addAll(b->Function.Body);
      return true;
    }
    case Kind::ForStmt: {
      auto* b = static_cast<ForStmt*>(x);
      add1(b->Vars);
      add1(b->X);
      addAll(b->Body);
      return true;
    }
    case Kind::IfStmt: {
      auto* b = static_cast<IfStmt*>(x);
      add1(b->Cond);
      addAll(b->True);
      if (!b->False.empty()) {
        add1(&b->ElsePos);
        addAll(b->False);
      }
      return true;
    }
    case Kind::Function:
      break;
  }
  return false;
}

// Depth-first traversal in attachment order without recursion. Calls enter(node, depth) in
// pre-order and leave(node) in post-order; enter returning false stops the traversal. Returns the
// node of a kind the traversal does not know, or null.
template <typename Enter, typename Leave>
Expr* traverse(Expr* root, Enter enter, Leave leave) {
  struct Frame {
    Expr* node;
    size_t begin;  // this node's children are kids[begin, end)
    size_t next;
    size_t end;
  };
  std::vector<Expr*> kids;
  std::vector<Frame> frames;
  Expr* unknown = nullptr;
  auto push = [&](Expr* n) -> bool {
    if (!enter(n, frames.size()))
      return false;
    size_t begin = kids.size();
    if (!orderChildren(n, kids)) {
      unknown = n;
      return false;
    }
    frames.push_back({n, begin, begin, kids.size()});
    return true;
  };
  if (!push(root))
    return unknown;
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.end) {
      Expr* child = kids[f.next++];
      if (!push(child))
        return unknown;
      continue;
    }
    Expr* n = f.node;
    kids.resize(f.begin);
    frames.pop_back();
    leave(n);
  }
  return nullptr;
}

// Records the internal failure of meeting a node kind the reader never builds.
void unknownKind(Lexer& lex, const Expr* n) {
  lex.ErrorAt(lex.pos(), "internal error: order: unexpected type " + TypeName(n->kind));
}

// Rejects trees nested deeper than the limit (long operator chains, prefix operator runs).
// Parenthesised expressions do not count: the printer adds parentheses of its own (a prefix
// operation under another is written -(-x)), and the canonical text of a file that reads must
// read again; their nesting is bounded by the limit on open brackets. The same traversal lists
// the nodes in attachment order for the comments: in pre-order into pre and in post-order into
// post, each when not null.
bool checkDepth(File* f, Lexer& lex, std::vector<Expr*>* pre, std::vector<Expr*>* post) {
  bool ok = true;
  size_t parens = 0;  // parenthesised expressions among the ancestors of the node entered
  Expr* unknown = traverse(
      f,
      [&](Expr* n, size_t depth) {
        if (depth - parens > static_cast<size_t>(kMaxNesting)) {
          lex.ErrorAt(SpanStart(n), "nesting too deep: more than " + std::to_string(kMaxNesting) +
                                        " levels of expressions");
          ok = false;
          return false;
        }
        if (n->kind == Kind::ParenExpr)
          ++parens;
        if (pre != nullptr)
          pre->push_back(n);
        return true;
      },
      [&](Expr* n) {
        if (n->kind == Kind::ParenExpr)
          --parens;
        if (post != nullptr)
          post->push_back(n);
      });
  if (unknown != nullptr) {
    unknownKind(lex, unknown);
    return false;
  }
  return ok;
}

// Attaches the comments the lexer collected: suffix comments to the outermost non-compound node
// that ends before them, line comments to the first node that starts after them. pre and post
// list the nodes in attachment order (checkDepth), pre-order when there are line comments and
// post-order when there are suffix comments.
void assignComments(File* f, Arena& arena, std::vector<Comment>& line, std::vector<Comment>& suffix,
                    const std::vector<Expr*>& pre, const std::vector<Expr*>& post) {
  if (line.empty() && suffix.empty())
    return;

  if (!suffix.empty()) {
    size_t i = suffix.size();
    std::vector<Expr*> touched;
    for (size_t j = post.size(); j > 0 && i > 0; j--) {
      Expr* x = post[j - 1];
      switch (x->kind) {
        case Kind::File:
        case Kind::CommentBlock:
        case Kind::DefStmt:
        case Kind::ForStmt:
        case Kind::IfStmt:
          continue;
        default:
          break;
      }
      int32_t end = spanEndByte(x);
      bool any = false;
      while (i > 0 && suffix[i - 1].Start.Byte >= end) {
        x->Comments.Mut(arena).Suffix.push_back(arena, suffix[i - 1]);
        i--;
        any = true;
      }
      if (any)
        touched.push_back(x);
    }
    for (Expr* x : touched) {
      Slice<Comment>& s = x->Comments.Mut(arena).Suffix;
      std::reverse(s.begin(), s.end());
    }
    for (size_t k = 0; k < i; k++)
      f->Comments.Mut(arena).Before.push_back(arena, suffix[k]);
  }

  if (!line.empty()) {
    // The brackets of an index or a slice have no node of their own for the comments before
    // the closing bracket; the next node would lie outside them, where a comment line cannot
    // be printed. Such comments go before the last expression inside the brackets instead (the
    // innermost brackets win), or, in an empty slice, to the end of the file.
    std::vector<Expr*> movedTo(line.size(), nullptr);
    std::vector<bool> moved(line.size(), false);
    for (size_t px = 0; px < pre.size(); px++) {
      Expr* x = pre[px];
      int32_t open, close;
      Expr* inner;
      if (auto* ix = As<IndexExpr>(x)) {
        open = ix->IndexStart.Byte;
        close = ix->End.Byte;
        inner = ix->Y;
      } else if (auto* sx = As<SliceExpr>(x)) {
        open = sx->SliceStart.Byte;
        close = sx->End.Byte;
        inner = sx->Step != nullptr ? sx->Step : sx->To != nullptr ? sx->To : sx->From;
      } else {
        continue;
      }
      auto it = std::upper_bound(line.begin(), line.end(), open,
                                 [](int32_t b, const Comment& c) { return b < c.Start.Byte; });
      for (size_t k = static_cast<size_t>(it - line.begin());
           k < line.size() && line[k].Start.Byte < close; k++) {
        size_t n = px + 1;
        while (n < pre.size() && SpanStart(pre[n]).Byte < line[k].Start.Byte)
          n++;
        if (n < pre.size() && SpanStart(pre[n]).Byte < close)
          continue;
        moved[k] = true;
        movedTo[k] = inner;
      }
    }
    for (size_t k = 0; k < line.size(); k++) {
      if (!moved[k])
        continue;
      if (movedTo[k] == nullptr) {
        f->Comments.Mut(arena).After.push_back(arena, line[k]);
        continue;
      }
      movedTo[k]->Comments.Mut(arena).Before.push_back(arena, line[k]);
    }

    size_t i = 0;
    for (Expr* x : pre) {
      if (i >= line.size())
        break;
      int32_t start = SpanStart(x).Byte;
      bool any = false;
      while (i < line.size() && line[i].Start.Byte <= start) {
        if (!moved[i]) {
          x->Comments.Mut(arena).Before.push_back(arena, line[i]);
          any = true;
        }
        i++;
      }
      if (any) {
        Slice<Comment>& before = x->Comments.Mut(arena).Before;
        std::stable_sort(before.begin(), before.end(), [](const Comment& a, const Comment& b) {
          return a.Start.Byte < b.Start.Byte;
        });
      }
    }
    for (; i < line.size(); i++) {
      if (!moved[i])
        f->Comments.Mut(arena).After.push_back(arena, line[i]);
    }
  }
}

// Fails on the first type alias that is not at top level.
bool checkTypeAliases(File* f, Lexer& lex) {
  bool ok = true;
  std::vector<Expr*> stack;
  walkStatements(f, stack, [&](Expr* x, Stack st) {
    if (!ok)
      return WalkControl::kStopTraversal;
    if (auto* a = As<TypeAliasStmt>(x); a != nullptr && st.size() >= 2) {
      lex.ErrorAt(a->TypePos, "syntax error: type alias not at top level");
      ok = false;
      return WalkControl::kStopTraversal;
    }
    return WalkControl::kContinue;
  });
  return ok;
}

}  // namespace

ParseResult ParseAs(FileType type, std::string_view filename, std::string_view content) {
  auto arena = std::make_shared<Arena>();
  // The tree keeps views into its own copy of the text, which ends with one extra newline so
  // that the last line is always terminated.
  char* buf = static_cast<char*>(arena->Allocate(content.size() + 1, 1));
  if (!content.empty())
    std::memcpy(buf, content.data(), content.size());
  buf[content.size()] = '\n';
  std::string_view text(buf, content.size() + 1);
  std::string_view name = arena->Str(filename);

  ParseState ps(name, text, *arena);
  ps.file = arena->New<File>();
  ps.file->arena = arena.get();
  int rc = qdlparse(&ps);
  if (ps.lex.failed())
    return ps.lex.error();
  if (rc != 0) {
    return ParseError{"internal error: parser stopped without an error", std::string(filename),
                      ps.lex.pos()};
  }
  File* f = ps.file;
  f->Path = name;
  std::vector<Comment>& line = ps.lex.lineComments();
  std::vector<Comment>& suffix = ps.lex.suffixComments();
  std::vector<Expr*> pre, post;
  // Room for about one node per eight bytes of text, so that the lists of a large file are not
  // copied as they grow; room that is never filled costs no memory pages.
  if (!line.empty())
    pre.reserve(text.size() / 8);
  if (!suffix.empty())
    post.reserve(text.size() / 8);
  if (!checkDepth(f, ps.lex, line.empty() ? nullptr : &pre, suffix.empty() ? nullptr : &post)) {
    return ps.lex.error();
  }
  assignComments(f, *arena, line, suffix, pre, post);
  if (!checkTypeAliases(f, ps.lex))
    return ps.lex.error();
  f->Type = type;
  return Tree(std::move(arena), f);
}

ParseResult ParseBuild(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeBuild, filename, content);
}
ParseResult ParseTvl(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeTvl, filename, content);
}
ParseResult ParseWorkspace(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeWorkspace, filename, content);
}
ParseResult ParseModule(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeModule, filename, content);
}
ParseResult ParseRepo(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeRepo, filename, content);
}
ParseResult ParseVendor(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeVendor, filename, content);
}
ParseResult ParseDefault(std::string_view filename, std::string_view content) {
  return ParseAs(FileTypeDefault, filename, content);
}
ParseResult Parse(std::string_view filename, std::string_view content) {
  return ParseAs(GetFileType(filename), filename, content);
}

FileType GetFileType(std::string_view path) {
  if (path.empty())
    return FileTypeDefault;
  size_t slash = path.find_last_of('/');
  std::string name = AsciiLower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  auto endsWith = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  if (endsWith(".oss"))
    name.resize(name.size() - 4);
  if (name == "module.tovel" || (name.size() > 12 && endsWith(".module.tovel"))) {
    return FileTypeModule;
  }
  if (name == "repo.tovel")
    return FileTypeRepo;
  if (name == "vendor.tovel")
    return FileTypeVendor;
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (ext == ".tvl")
    return FileTypeTvl;
  if (ext == ".pwl")
    return FileTypeDefault;
  if (ext == ".build" || stem == "build" || (stem.size() >= 6 && name.rfind("build.", 0) == 0) ||
      (name.size() >= 12 && endsWith(".build.tovel"))) {
    return FileTypeBuild;
  }
  if (ext == ".workspace" || stem == "workspace" ||
      (stem.size() >= 10 && name.rfind("workspace.", 0) == 0)) {
    return FileTypeWorkspace;
  }
  return FileTypeDefault;
}

}  // namespace quendel::reader
