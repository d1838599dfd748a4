// The reader's entry: classification of files by name, the typed parse operations, and the steps
// around the grammar: the token feed with its nesting limit, the nesting check of the finished
// tree (whose walk also lists the nodes for comment attachment, attach.h) and the placement check
// of type aliases. The grammar's actions build the nodes through nodes.h.
#include "reader/parse.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "parse.tab.hh"
#include "reader/attach.h"
#include "reader/nodes.h"
#include "reader/parse_internal.h"
#include "syntax/walk.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::As;
using syntax::Comment;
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
using syntax::Kind;
using syntax::SpanStart;
using syntax::Stack;
using syntax::Tree;
using syntax::TypeAliasStmt;
using syntax::TypeName;
using syntax::WalkControl;
using syntax::walkStatements;

// The lexer's token kinds (enum Tok) go to the grammar unchanged, so each must equal the number
// the grammar's %token line gives it. Bison numbers its own error token right after the last
// numbered token, so the last check also finds a numbered token added on one side only.
constexpr bool sameNumber(Tok lexer, qdltokentype grammar) {
  return static_cast<int>(lexer) == static_cast<int>(grammar);
}
static_assert(sameNumber(kEOF, QDLEOF));
static_assert(sameNumber(kIdent, _IDENT));
static_assert(sameNumber(kInt, _INT));
static_assert(sameNumber(kString, _STRING));
static_assert(sameNumber(kComment, _COMMENT));
static_assert(sameNumber(kIndent, _INDENT));
static_assert(sameNumber(kUnindent, _UNINDENT));
static_assert(sameNumber(kAugm, _AUGM));
static_assert(sameNumber(kEq, _EQ));
static_assert(sameNumber(kNe, _NE));
static_assert(sameNumber(kLe, _LE));
static_assert(sameNumber(kGe, _GE));
static_assert(sameNumber(kStarStar, _STAR_STAR));
static_assert(sameNumber(kIntDiv, _INT_DIV));
static_assert(sameNumber(kBitLsh, _BIT_LSH));
static_assert(sameNumber(kBitRsh, _BIT_RSH));
static_assert(sameNumber(kArrow, _ARROW));
static_assert(sameNumber(kEllipsis, _ELLIPSIS));
static_assert(sameNumber(kAnd, _AND));
static_assert(sameNumber(kCast, _CAST));
static_assert(sameNumber(kDef, _DEF));
static_assert(sameNumber(kElif, _ELIF));
static_assert(sameNumber(kElse, _ELSE));
static_assert(sameNumber(kFor, _FOR));
static_assert(sameNumber(kIf, _IF));
static_assert(sameNumber(kIn, _IN));
static_assert(sameNumber(kIs, _IS));
static_assert(sameNumber(kIsinstance, _ISINSTANCE));
static_assert(sameNumber(kLambda, _LAMBDA));
static_assert(sameNumber(kLoad, _LOAD));
static_assert(sameNumber(kNot, _NOT));
static_assert(sameNumber(kOr, _OR));
static_assert(sameNumber(kReturn, _RETURN));
static_assert(sameNumber(kPass, _PASS));
static_assert(sameNumber(kBreak, _BREAK));
static_assert(sameNumber(kContinue, _CONTINUE));
static_assert(sameNumber(kTokEnd, QDLerror),
              "the lexer and the grammar declare different named tokens");

namespace {}  // namespace
}  // namespace quendel::reader

using quendel::reader::kMaxNesting;
using quendel::reader::ParseState;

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

void nestingTooDeep(ParseState* ps, Position pos) {
  ps->lex.ErrorAt(pos, "nesting too deep: more than " + std::to_string(kMaxNesting) +
                           " levels of brackets and blocks");
}

namespace {

// Records the internal failure of meeting a node kind the reader never builds.
void unknownKind(Lexer& lex, const Expr* n) {
  lex.ErrorAt(lex.pos(), "internal error: order: unexpected type " + TypeName(n->kind));
}

// Rejects trees nested deeper than the limit (prefix operator runs, conditional expressions,
// lambdas). A left operand, or the object of a suffix, counts at the level of its parent: flat
// chains (a + b + ..., x.a.b..., f()()...) are generated thousands of operands long, and every
// pass follows such a left spine with a loop instead of recursing. Parenthesised expressions do
// not count either: the printer adds parentheses of its own (a prefix operation under another is
// written -(-x)), and the canonical text of a file that reads must read again; their nesting is
// bounded by the limit on open brackets. The same traversal lists the nodes in attachment order
// for the comments: in pre-order into pre and in post-order into post, each when not null, with
// the notes attachment reads besides.
bool checkDepth(File* f, Lexer& lex, std::vector<Expr*>* pre, std::vector<Expr*>* post,
                NodeNotes& notes) {
  std::vector<StmtNodes>& stmts = notes.stmts;
  // A traversal in attachment order (traverseInAttachOrder's) with the counted nesting kept in
  // the frames themselves: the children of the open nodes wait in kids, each frame's from begin,
  // and a frame's children are all that lie above its begin while it is the innermost one.
  struct Frame {
    Expr* node;
    const Expr* sameLevel;  // the child counted at the node's own level (a chain's left part)
    uint32_t begin;         // this node's children are kids[begin, end)
    uint32_t next;
    uint32_t end;
    uint32_t level;  // the counted nesting of node
    uint32_t step;   // what the other children add to the level: none below parentheses
  };
  std::vector<Expr*> kids;
  std::vector<Frame> frames;
  kids.reserve(256);
  frames.reserve(64);
  Expr* n = f;
  uint32_t level = 0;
  while (true) {
    if (level > static_cast<uint32_t>(kMaxNesting)) {
      lex.ErrorAt(SpanStart(n), "nesting too deep: more than " + std::to_string(kMaxNesting) +
                                    " levels of expressions");
      return false;
    }
    // A statement of the file: its place in the lists.
    const bool stmt = frames.size() == 1;
    if (stmt)
      stmts.push_back({pre != nullptr ? static_cast<uint32_t>(pre->size()) : 0, 0});
    if (pre != nullptr) {
      constexpr uint64_t kMarked = uint64_t{1} << static_cast<int>(Kind::IndexExpr) |
                                   uint64_t{1} << static_cast<int>(Kind::SliceExpr) |
                                   uint64_t{1} << static_cast<int>(Kind::IfStmt);
      const auto k = static_cast<unsigned>(n->kind);
      if (k < 64 && (kMarked >> k & 1) != 0)
        notes.marked.push_back(static_cast<uint32_t>(pre->size()));
      pre->push_back(n);
    }
    if (syntax::walk_detail::isLeaf(n->kind)) {
      if (stmt && post != nullptr)
        stmts.back().post = static_cast<uint32_t>(post->size());
      if (post != nullptr)
        post->push_back(n);
    } else {
      const size_t begin = kids.size();
      if (!orderChildren(n, kids)) {
        unknownKind(lex, n);
        return false;
      }
      frames.push_back({n, chainLeft(n), static_cast<uint32_t>(begin), static_cast<uint32_t>(begin),
                        static_cast<uint32_t>(kids.size()), level,
                        n->kind == Kind::ParenExpr ? 0u : 1u});
    }
    // The next node to enter: the next child of the innermost node that has one left, leaving
    // on the way the nodes that have none.
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.next < top.end) {
        n = kids[top.next++];
        level = top.level + (n == top.sameLevel ? 0 : top.step);
        break;
      }
      if (post != nullptr) {
        if (frames.size() == 2)
          stmts.back().post = static_cast<uint32_t>(post->size());
        post->push_back(top.node);
      }
      kids.resize(top.begin);
      frames.pop_back();
    }
    if (frames.empty())
      return true;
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

Result<File*, ParseError> ParseInArena(Arena& arena, FileType type, std::string_view filename,
                                       std::string_view content) {
  // The tree keeps views into its own copy of the text, which ends with one extra newline so
  // that the last line is always terminated.
  char* buf = static_cast<char*>(arena.Allocate(content.size() + 1, 1));
  if (!content.empty())
    std::memcpy(buf, content.data(), content.size());
  buf[content.size()] = '\n';
  std::string_view text(buf, content.size() + 1);
  std::string_view name = arena.Str(filename);

  ParseState ps(name, text, arena);
  ps.file = arena.New<File>();
  ps.file->arena = &arena;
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
  NodeNotes notes;
  if (!checkDepth(f, ps.lex, line.empty() ? nullptr : &pre, suffix.empty() ? nullptr : &post,
                  notes)) {
    return ps.lex.error();
  }
  attachComments(f, arena, line, suffix, pre, post, &notes);
  if (!checkTypeAliases(f, ps.lex))
    return ps.lex.error();
  f->Type = type;
  return f;
}

ParseResult ParseAs(FileType type, std::string_view filename, std::string_view content) {
  auto arena = std::make_shared<Arena>();
  Result<File*, ParseError> f = ParseInArena(*arena, type, filename, content);
  if (!f.ok())
    return std::move(f).error();
  return Tree(std::move(arena), f.value());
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
