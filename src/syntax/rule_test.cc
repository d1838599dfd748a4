// Tests of the rule view: kinds, names (explicit and implicit), attributes, the File operations
// that find and remove rules, and the parameter and type helpers.
#include "syntax/rule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"
#include "testing/tree_builder.h"

namespace quendel::syntax {

using namespace reader;
namespace {

// The shared tree builder with calls whose kind may be dotted and whose lines are set.
class Builder : public quendel::testing::TreeBuilder {
 public:
  // With the default path the directory's last element is "foo", so a test that adds exactly one
  // unnamed call and no rule named foo sees it under that name. Tests about names depend on this.
  explicit Builder(std::string_view path = "pkg/foo/BUILD") : TreeBuilder(FileTypeBuild, path) {}

  // Takes any expression, not just strings, which lets the AttrStrings test put an Ident among the
  // items.
  ListExpr* strings(std::initializer_list<Expr*> items) { return listExpr(items); }
  // A call to the dotted name kind; the callee is on line `line`, the ")" on line endLine.
  CallExpr* call(std::string_view kind, std::initializer_list<Expr*> args, int line = 0,
                 int endLine = 0) {
    // The qualified name is needed because this method hides the base class's call. A dotted kind
    // first goes into a single Ident, which serves here only as a callee with a position.
    CallExpr* c = TreeBuilder::call(id(kind, line), args);
    // A dotted kind must become a chain of DotExpr nodes, since the RuleAt test casts the callee
    // to DotExpr. SetKind hands the old callee's start to the new nodes, so the whole chain stays
    // on `line`.
    if (kind.find('.') != std::string_view::npos)
      Rule(c).SetKind(a(), kind);
    c->End.Pos = {endLine > 0 ? endLine : line, 1, 0};
    return c;
  }
  // A call with an optional "name" attribute.
  CallExpr* named(std::string_view kind, std::string_view name) {
    // The attribute is added even when name is empty: named("a", "") builds a(name = ""), not a().
    // The cases on empty names need that difference.
    return call(kind, {kw("name", str(name))});
  }
};

// Name() returns a view, so each one is copied into a string. The result can then be compared
// directly with the expected Strings.
std::vector<std::string> names(const std::vector<Rule>& rules) {
  std::vector<std::string> out;
  for (const Rule& r : rules)
    out.emplace_back(r.Name());
  return out;
}

std::vector<std::string> kinds(const std::vector<Rule>& rules) {
  std::vector<std::string> out;
  for (const Rule& r : rules)
    out.push_back(r.Kind());
  return out;
}

using Strings = std::vector<std::string>;

TEST(ImplicitNameTest, SingleUnnamedRuleTakesTheDirectoryName) {
  // Each case builds its own file from a path and a callback, because the implicit name depends on
  // both the directory and the full set of top-level calls.
  struct Case {
    std::string name;
    std::string path;
    std::function<void(Builder&)> stmts;
    Strings want;  // Name() of each rule
  };
  const Case cases[] = {
      {"one unnamed rule",
       "pkg/foo/BUILD",
       [](Builder& b) { b.add(b.call("cc_library", {})); },
       {"foo"}},
      {"two unnamed rules",
       "pkg/foo/BUILD",
       [](Builder& b) {
         // The implicit name needs exactly one unnamed top-level call. Two of them leave both
         // without a name, rather than giving "foo" to the first.
         b.add(b.call("a", {}));
         b.add(b.call("b", {}));
       },
       {"", ""}},
      {"another rule explicitly named like the directory",
       "pkg/foo/BUILD",
       [](Builder& b) {
         // The explicit "foo" blocks the implicit one, even though a() is the only unnamed call.
         // Otherwise two top-level rules would share a name.
         b.add(b.call("a", {}));
         b.add(b.named("b", "foo"));
       },
       {"", "foo"}},
      {"other rules named otherwise",
       "pkg/foo/BUILD",
       [](Builder& b) {
         b.add(b.named("a", "bar"));
         b.add(b.call("b", {}));
         b.add(b.named("c", "baz"));
       },
       {"bar", "foo", "baz"}},
      {"empty or non-string names count as unnamed",
       "pkg/foo/BUILD",
       [](Builder& b) {
         // Both calls count as unnamed: one has an empty string, the other an Ident as its value.
         // That makes two, so neither gets "foo".
         b.add(b.named("a", ""));
         b.add(b.call("b", {b.kw("name", b.id("NAME"))}));
       },
       {"", ""}},
      {"an empty name string gets the implicit name",
       "pkg/foo/BUILD",
       [](Builder& b) { b.add(b.named("a", "")); },
       {"foo"}},
      {"a path without directory has none",
       "BUILD",
       [](Builder& b) { b.add(b.call("a", {})); },
       {""}},
      {"the directory is cleaned",
       "/abs//foo/./BUILD",
       [](Builder& b) { b.add(b.call("a", {})); },
       {"foo"}},
      {"a package call has no implicit name",
       "pkg/foo/BUILD",
       [](Builder& b) { b.add(b.call("package", {})); },
       {""}},
      {"a package call counts as an unnamed rule",
       "pkg/foo/BUILD",
       [](Builder& b) {
         // package lacks a name and so counts towards the limit of one, which costs a() its
         // implicit name as well. Name() would be empty for package in any case.
         b.add(b.call("package", {}));
         b.add(b.call("a", {}));
       },
       {"", ""}},
      {"calls below the top level are not counted",
       "pkg/foo/BUILD",
       [](Builder& b) {
         // Only a() is counted, so the file's implicit name is "foo". The nested b() is still a
         // rule without a name of its own and receives the same name, so an implicit name need not
         // be unique among the rules found.
         b.add(b.call("a", {}));
         auto* ifs = b.a().New<IfStmt>();
         ifs->Cond = b.id("c");
         ifs->True = b.list({b.call("b", {})});
         b.add(ifs);
       },
       {"foo", "foo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, since the statements are added to the file and the path is fixed
    // at construction.
    Builder b(c.path);
    c.stmts(b);
    EXPECT_EQ(names(Rules(b.file())), c.want);
    // A rule made for one call gets the same name as the one found by Rules.
    std::vector<Rule> rules = Rules(b.file());
    for (size_t i = 0; i < rules.size(); i++) {
      EXPECT_EQ(Rule(b.file(), rules[i].Call).Name(), c.want[i]);
    }
  }
}

TEST(RuleTest, KindOfCallee) {
  Builder b;
  CallExpr* plain = b.call("cc_library", {});
  CallExpr* dotted = b.call("native.cc_library", {});
  CallExpr* other = b.call("f", {});
  // The outer callee is now itself a CallExpr, neither an Ident nor a dotted name, so Kind() has
  // no name to build and returns an empty string.
  other->X = b.call("f", {});  // f()()
  EXPECT_EQ(Rule(plain).Kind(), "cc_library");
  EXPECT_EQ(Rule(dotted).Kind(), "native.cc_library");
  EXPECT_EQ(Rule(other).Kind(), "");
}

TEST(RuleTest, SetKindBuildsDottedCallee) {
  Builder b;
  // A line other than 0 makes the position checks below meaningful: a node left with a zero
  // position would not match.
  CallExpr* call = b.call("old", {}, 7);
  Rule r(call);
  r.SetKind(b.a(), "a.b.c");
  EXPECT_EQ(r.Kind(), "a.b.c");
  // The chain nests from the right: the outermost DotExpr holds the last part, "c", its X holds
  // "b", and the innermost node is the Ident "a".
  auto* c = As<DotExpr>(call->X);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name, "c");
  auto* bb = As<DotExpr>(c->X);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->Name, "b");
  auto* a = As<Ident>(bb->X);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "a");
  // Every new node takes the start of the old callee.
  const Position start{7, 1, 0};
  EXPECT_EQ(a->NamePos, start);
  EXPECT_EQ(bb->NamePos, start);
  EXPECT_EQ(bb->Dot, start);
  EXPECT_EQ(c->NamePos, start);

  // Going back to an undotted kind must drop the DotExpr nodes and leave a bare Ident. The old
  // callee is now a chain, and its start has to carry over from there.
  r.SetKind(b.a(), "plain");
  EXPECT_EQ(r.Kind(), "plain");
  EXPECT_TRUE(Is<Ident>(call->X));
  EXPECT_EQ(As<Ident>(call->X)->NamePos, start);
}

TEST(RuleTest, SetKindCopiesTextIntoArena) {
  Builder b;
  CallExpr* call = b.call("old", {});
  {
    // The text lives in a local string that is overwritten with the same number of characters and
    // then destroyed. A node that kept a view of it instead of an arena copy would no longer read
    // "x.y".
    std::string kind = "x.y";
    Rule(call).SetKind(b.a(), kind);
    kind.assign("zzz");
  }
  EXPECT_EQ(Rule(call).Kind(), "x.y");
}

TEST(RuleTest, AttributesReadInArgumentOrder) {
  Builder b;
  // r(positional, name = "n", srcs = [...], name = "second", linkstatic = 1, deps = dep_list)
  CallExpr* call = b.call(
      "r", {b.id("positional"), b.kw("name", b.str("n")),
            b.kw("srcs", b.strings({b.str("a.cc"), b.str("b.cc")})), b.kw("name", b.str("second")),
            b.kw("linkstatic", b.lit("1")), b.kw("deps", b.id("dep_list"))});
  Rule r(call);
  EXPECT_EQ(r.AttrKeys(),
            (std::vector<std::string_view>{"name", "srcs", "name", "linkstatic", "deps"}));
  // Index 1, because the positional argument at 0 is not an attribute. The second "name" at index
  // 3 is listed by AttrKeys but is never the one looked up.
  EXPECT_EQ(r.AttrDefn("name"), call->List[1]);
  EXPECT_EQ(r.AttrDefn("missing"), nullptr);
  EXPECT_EQ(r.Attr("name"), static_cast<AssignExpr*>(call->List[1])->RHS);
  EXPECT_EQ(r.Attr("missing"), nullptr);
  EXPECT_EQ(r.ExplicitName(), "n");
  EXPECT_EQ(r.Name(), "n");

  struct Case {
    std::string key;
    std::string literal;
    std::string string;
  };
  // The two getters accept different node types: linkstatic is a LiteralExpr and deps an Ident, so
  // only AttrLiteral answers, while name is a StringExpr, so only AttrString does. A list and a
  // missing key both give empty text, so a caller who must tell them apart needs Attr.
  const Case cases[] = {
      {"name", "", "n"}, {"linkstatic", "1", ""}, {"deps", "dep_list", ""},
      {"srcs", "", ""},  {"missing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(r.AttrLiteral(c.key), c.literal);
    EXPECT_EQ(r.AttrString(c.key), c.string);
  }
}

TEST(RuleTest, AttrStrings) {
  Builder b;
  CallExpr* call = b.call("r", {b.kw("srcs", b.strings({b.str("a"), b.str("b")})),
                                b.kw("mixed", b.strings({b.str("a"), b.id("x")})),
                                b.kw("empty", b.strings({})), b.kw("notlist", b.str("a"))});
  Rule r(call);
  using List = std::optional<std::vector<std::string_view>>;
  EXPECT_EQ(r.AttrStrings("srcs"), (List{{"a", "b"}}));
  // One item that is not a string voids the whole result; the leading "a" is not returned as a
  // partial list.
  EXPECT_EQ(r.AttrStrings("mixed"), std::nullopt);
  // An empty list yields an engaged optional holding an empty vector. Callers can thus tell `empty
  // = []` from a missing attribute, which gives nullopt.
  EXPECT_EQ(r.AttrStrings("empty"), (List{std::vector<std::string_view>{}}));
  EXPECT_EQ(r.AttrStrings("notlist"), std::nullopt);
  EXPECT_EQ(r.AttrStrings("missing"), std::nullopt);
}

TEST(RuleTest, DelAttrRemovesFirstOccurrenceOnly) {
  Builder b;
  StringExpr* first = b.str("1");
  StringExpr* second = b.str("2");
  CallExpr* call =
      b.call("r", {b.kw("a", first), b.id("pos"), b.kw("a", second), b.kw("b", b.str("3"))});
  Rule r(call);
  // The very node that was the value comes back, so a caller can reuse it, for example by passing
  // it to SetAttr under another key.
  EXPECT_EQ(r.DelAttr("a"), first);
  EXPECT_EQ(r.AttrKeys(), (std::vector<std::string_view>{"a", "b"}));
  // With the first "a" gone, the later duplicate becomes the visible value. Deleting a key once
  // therefore does not guarantee that Attr returns null afterwards.
  EXPECT_EQ(r.Attr("a"), second);
  // The remaining arguments close up in their old order: pos, a = "2", b = "3". The positional one
  // moves from index 1 to 0.
  EXPECT_EQ(As<Ident>(call->List[0])->Name, "pos");
  EXPECT_EQ(r.DelAttr("missing"), nullptr);
  EXPECT_EQ(call->List.size(), 3u);
}

TEST(RuleTest, SetAttrReplacesOrAppends) {
  Builder b;
  CallExpr* call = b.call("r", {b.kw("a", b.str("1")), b.kw("a", b.str("2")), b.id("pos")});
  Rule r(call);
  StringExpr* v = b.str("new");
  r.SetAttr(b.a(), "a", v);
  EXPECT_EQ(r.Attr("a"), v);
  // Only the first "a" is replaced; the duplicate keeps its value, and the argument count does not
  // grow.
  EXPECT_EQ(As<StringExpr>(static_cast<AssignExpr*>(call->List[1])->RHS)->Value, "2");

  // A new key goes after all arguments, positional ones included.
  StringExpr* w = b.str("w");
  // As with SetKind, the key is overwritten with text of equal length after the call, so the check
  // for "fresh" further down fails if the node only points at the caller's string.
  std::string key = "fresh";
  r.SetAttr(b.a(), key, w);
  key.assign("xxxxx");
  ASSERT_EQ(call->List.size(), 4u);
  auto* added = As<AssignExpr>(call->List[3]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Op, "=");
  EXPECT_EQ(added->RHS, w);
  ASSERT_TRUE(Is<Ident>(added->LHS));
  EXPECT_EQ(As<Ident>(added->LHS)->Name, "fresh");
  EXPECT_TRUE(As<Ident>(added->LHS)->NamePos.IsZero());
  EXPECT_TRUE(added->OpPos.IsZero());
  EXPECT_EQ(r.Attr("fresh"), w);
}

TEST(RulesTest, FoundInWalkOrderOutsideOtherCalls) {
  // a(); x = b(c()); if cond: d() else: for v in vs: e.f(g()); def h(): i()
  Builder b;
  b.add(b.call("a", {}));
  // The assignment is added first and filled in through the file afterwards. It is statement 1,
  // since a() took index 0, which is also what makes the casts below valid.
  b.add(b.a().New<AssignExpr>());
  static_cast<AssignExpr*>(b.file()->Stmt[1])->LHS = b.id("x");
  static_cast<AssignExpr*>(b.file()->Stmt[1])->RHS = b.call("b", {b.call("c", {})});
  auto* forStmt = b.a().New<ForStmt>();
  forStmt->Vars = b.id("v");
  forStmt->X = b.id("vs");
  forStmt->Body = b.list({b.call("e.f", {b.call("g", {})})});
  auto* ifs = b.a().New<IfStmt>();
  ifs->Cond = b.id("cond");
  ifs->True = b.list({b.call("d", {})});
  ifs->False = b.list({forStmt});
  b.add(ifs);
  auto* def = b.a().New<DefStmt>();
  def->Name = "h";
  def->Function.Body = b.list({b.call("i", {})});
  b.add(def);

  // c and g are absent because they sit inside the calls b and e.f. Assignments, branches, loops
  // and function bodies do not hide a call, and the True branch is walked before the False one.
  EXPECT_EQ(kinds(Rules(b.file())), (Strings{"a", "b", "d", "e.f", "i"}));
  EXPECT_EQ(kinds(Rules(b.file(), "e.f")), (Strings{"e.f"}));
  // c() does occur in the tree, but it is an argument of b and so not a rule at all. Filtering by
  // kind does not bring nested calls back.
  EXPECT_EQ(kinds(Rules(b.file(), "c")), (Strings{}));
}

TEST(RulesTest, RuleAtMatchesTheCalleeLine) {
  Builder b;
  // Line 1: a(        line 4: b(name = "x")   line 5: c() d()   (two calls on one line)
  //   line 2: name = "y",
  // line 3: )
  b.add(b.call("a", {b.kw("name", b.str("y"))}, 1, 3));
  b.add(b.call("b", {b.kw("name", b.str("x"))}, 4));
  b.add(b.call("c", {}, 5));
  b.add(b.call("d", {}, 5));
  // A callee spanning two lines: pkg.\nrule(...)
  CallExpr* multi = b.call("pkg.rule", {}, 6);
  As<DotExpr>(multi->X)->NamePos = {7, 1, 0};
  b.add(multi);

  struct Case {
    int line;
    std::string want;  // the kind, or "" for none
  };
  const Case cases[] = {{1, "a"},        {2, ""},         {3, ""}, {4, "b"}, {5, ""},
                        {6, "pkg.rule"}, {7, "pkg.rule"}, {8, ""}, {0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Rule> r = RuleAt(b.file(), c.line);
    EXPECT_EQ(r.has_value() ? r->Kind() : "", c.want);
  }
}

TEST(RulesTest, RuleNamedNeedsOneMatch) {
  Builder b("pkg/foo/BUILD");
  b.add(b.named("a", "x"));
  b.add(b.named("b", "dup"));
  b.add(b.named("c", "dup"));
  b.add(b.call("d", {}));  // the only unnamed rule: named foo
  ASSERT_TRUE(RuleNamed(b.file(), "x").has_value());
  EXPECT_EQ(RuleNamed(b.file(), "x")->Kind(), "a");
  // Two rules are named "dup", and the lookup refuses to pick one, so the caller gets the same
  // nullopt as for a name that does not exist.
  EXPECT_FALSE(RuleNamed(b.file(), "dup").has_value());
  EXPECT_FALSE(RuleNamed(b.file(), "missing").has_value());
  ASSERT_TRUE(RuleNamed(b.file(), "foo").has_value());
  EXPECT_EQ(RuleNamed(b.file(), "foo")->Kind(), "d");
}

TEST(RulesTest, DelRules) {
  struct Case {
    std::string kind;
    std::string name;
    int removed;
    Strings left;  // kinds of the remaining statements ("-" for a non-call)
  };
  // The file holds cc "c1", an unnamed java, x, java "j2" and an unnamed cc. Kind and name must
  // both match: java with "j2" removes one call, java with "c1" none. Two empty filters remove all
  // four calls but leave x, which is not a call.
  const Case cases[] = {
      {"cc", "", 2, {"java", "-", "java"}},
      {"java", "j2", 1, {"cc", "java", "-", "cc"}},
      {"", "c1", 1, {"java", "-", "java", "cc"}},
      {"", "", 4, {"-"}},
      {"java", "c1", 0, {"cc", "java", "-", "java", "cc"}},
      {"cc", "foo", 0, {"cc", "java", "-", "java", "cc"}},  // two unnamed: no implicit name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + "/" + c.name);
    // DelRules changes the file, so each case needs a fresh one.
    Builder b("pkg/foo/BUILD");
    b.add(b.named("cc", "c1"));
    b.add(b.call("java", {}));
    b.add(b.id("x"));
    b.add(b.named("java", "j2"));
    b.add(b.call("cc", {}));
    EXPECT_EQ(DelRules(b.file(), c.kind, c.name), c.removed);
    Strings left;
    for (Expr* s : b.file()->Stmt)
      left.push_back(Is<CallExpr>(s) ? Rule(As<CallExpr>(s)).Kind() : "-");
    EXPECT_EQ(left, c.left);
  }
}

TEST(RulesTest, DelRulesByImplicitName) {
  Builder b("pkg/foo/BUILD");
  b.add(b.named("cc", "c1"));
  b.add(b.call("java", {}));
  // The filter compares Name(), not the written attribute: java has no name of its own but, as the
  // only unnamed call, answers to "foo". The empty kind lets any call match.
  EXPECT_EQ(DelRules(b.file(), "", "foo"), 1);
  EXPECT_EQ(kinds(Rules(b.file())), (Strings{"cc"}));
}

TEST(HelpersTest, GetParamIdent) {
  Builder b;
  Arena& a = b.a();
  // x may be null, which is how the bare "*" case is built.
  auto unary = [&](std::string_view op, Expr* x) {
    auto* u = a.New<UnaryExpr>();
    u->Op = op;
    u->X = x;
    return u;
  };
  auto typed = [&](std::string_view name, Expr* type) {
    auto* t = a.New<TypedIdent>();
    t->Ident = b.id(name);
    t->Type = type;
    return t;
  };
  struct Case {
    std::string name;
    Expr* param;
    std::string ident;  // "" for null
    std::string op;
  };
  // Stars are reported only together with an identifier: `*args` gives args and "*", but a bare
  // star gives null and "". A type or a default value is looked through to reach the name.
  const Case cases[] = {
      {"plain", b.id("x"), "x", ""},
      {"typed", typed("x", b.id("int")), "x", ""},
      {"default", b.kw("x", b.lit("1")), "x", ""},
      {"typed default", b.kw("x", b.lit("1")), "x", ""},
      {"args", unary("*", b.id("args")), "args", "*"},
      {"kwargs", unary("**", b.id("kw")), "kw", "**"},
      {"typed args", unary("*", typed("args", b.id("int"))), "args", "*"},
      {"bare star", unary("*", nullptr), "", ""},
      {"string", b.str("x"), "", ""},
      {"null", nullptr, "", ""},
  };
  // kw takes its key as plain text, so a typed left side has to be swapped in afterwards. The
  // table is const but the nodes it points to are not. The index 3 is tied to the "typed default"
  // entry and must move with it.
  static_cast<AssignExpr*>(cases[3].param)->LHS = typed("x", b.id("int"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ident, op] = GetParamIdent(c.param);
    // A null identifier is mapped to "" before its Name is read, so the null cases can share the
    // table with the others.
    EXPECT_EQ(ident == nullptr ? "" : std::string(ident->Name), c.ident);
    EXPECT_EQ(op, c.op);
  }
}

TEST(HelpersTest, GetTypes) {
  Builder b;
  Arena& a = b.a();
  auto dot = [&](Expr* x, std::string_view name) {
    auto* d = a.New<DotExpr>();
    d->X = x;
    d->Name = name;
    return d;
  };
  auto bin = [&](Expr* x, Expr* y) {
    auto* e = a.New<BinaryExpr>();
    e->X = x;
    e->Op = "|";
    e->Y = y;
    return e;
  };
  auto app = [&](Expr* type, std::initializer_list<Expr*> args) {
    auto* t = a.New<TypeAppExpr>();
    t->Type = type;
    t->Args = b.list(args);
    return t;
  };
  auto typed = [&](std::string_view name, Expr* type) {
    auto* t = a.New<TypedIdent>();
    t->Ident = b.id(name);
    t->Type = type;
    return t;
  };
  auto* index = a.New<IndexExpr>();
  index->X = b.id("Seq");
  index->Y = b.id("E");
  auto* tuple = a.New<TupleExpr>();
  tuple->List = b.list({b.id("A"), b.a().New<EllipsisExpr>()});
  auto* dict = a.New<DictExpr>();
  auto* kv = a.New<KeyValueExpr>();
  kv->Key = b.id("K");
  kv->Value = b.id("V");
  // The dictionary's list holds KeyValueExpr pointers, not Expr pointers, so it is built as a
  // Slice in the arena instead of through the builder's list.
  dict->List = Slice<KeyValueExpr*>::From(a, {kv});
  auto* alias = a.New<TypeAliasStmt>();
  alias->Name = b.id("Alias");
  alias->Type = bin(b.id("P"), b.id("Q"));
  auto* def = a.New<DefStmt>();
  def->Type = b.id("R");
  auto* star = a.New<UnaryExpr>();
  star->Op = "*";
  star->X = typed("args", b.id("S"));
  // The four parameters cover different forms, and the expected result is R, T, q. The return type
  // comes first, p gives its type, and a bare q counts as an identifier itself. Neither the
  // default `d = 1` nor the starred `args` adds anything, so S does not appear.
  def->Function.Params = b.list({typed("p", b.id("T")), b.kw("d", b.lit("1")), star, b.id("q")});

  struct Case {
    std::string name;
    Expr* node;
    Strings want;
  };
  // Identifiers come out left to right, with the applied type before its arguments: dict[str,
  // list[int]] gives dict, str, list, int. For a.b.c only the Ident at the bottom, a, is returned,
  // since the later parts are plain text in DotExpr nodes. A string holding "int" is not read as a
  // type.
  const Case cases[] = {
      {"ident", b.id("int"), {"int"}},
      {"dotted takes the object only", dot(dot(b.id("a"), "b"), "c"), {"a"}},
      {"union", bin(b.id("int"), bin(b.id("str"), b.id("None"))), {"int", "str", "None"}},
      {"index", index, {"Seq", "E"}},
      {"application",
       app(b.id("dict"), {b.id("str"), app(b.id("list"), {b.id("int")})}),
       {"dict", "str", "list", "int"}},
      {"list with repetition", b.strings({b.id("X"), b.id("X")}), {"X", "X"}},
      {"tuple ignores the ellipsis", tuple, {"A"}},
      {"dict values only", dict, {"V"}},
      {"typed ident", typed("v", b.id("T")), {"T"}},
      {"type alias", alias, {"P", "Q"}},
      {"def: return type then parameters", def, {"R", "T", "q"}},
      {"string", b.str("int"), {}},
      {"null", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strings got;
    for (std::string_view s : GetTypes(c.node))
      got.emplace_back(s);
    EXPECT_EQ(got, c.want);
  }
}

// The same operations over parsed text.
Tree parse(std::string_view path, std::string_view text) {
  // The function returns a value, so gtest's ASSERT macros cannot be used here. A failed parse is
  // recorded with EXPECT and a new tree is returned, which lets the caller carry on without a null
  // check.
  ParseResult r = ParseBuild(path, text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(r).value() : NewTree();
}

TEST(ParsedRulesTest, NamesAndKinds) {
  struct Case {
    std::string path;
    std::string text;
    Strings want;  // "kind:name" of each rule
  };
  // In the nested case only f is a rule, and it gets "foo" because the call assigned to x is named
  // and g and h are arguments. In the last case the load gives no rule, and n is found inside the
  // comprehension. Its name is the Ident x, not a string, and no top-level call is left to supply
  // an implicit name, so it stays empty.
  const Case cases[] = {
      {"pkg/foo/BUILD", "cc_library(srcs = [\"a.cc\"])\n", {"cc_library:foo"}},
      {"pkg/foo/BUILD", "a()\nb()\n", {"a:", "b:"}},
      {"pkg/foo/BUILD", "a()\nb()\nc(name = \"foo\")\n", {"a:", "b:", "c:foo"}},
      {"pkg/foo/BUILD", "package(default_visibility = [\"//x\"])\n", {"package:"}},
      {"pkg/foo/BUILD",
       "x = native.java_library(name = \"j\")\nf(g(h()))\n",
       {"native.java_library:j", "f:foo"}},
      {"pkg/foo/BUILD",
       "load(\":a.tvl\", \"m\")\n\n"
       "if c:\n    m(name = \"t\")\nelse:\n    [n(name = x) for x in y]\n",
       {"m:t", "n:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The tree must stay alive while its rules are used, because a Rule only points at a CallExpr
    // inside it.
    Tree t = parse(c.path, c.text);
    Strings got;
    for (const Rule& r : Rules(t.get()))
      got.push_back(r.Kind() + ":" + std::string(r.Name()));
    EXPECT_EQ(got, c.want);
  }
}

TEST(ParsedRulesTest, RuleAtAndRuleNamed) {
  Tree t = parse("pkg/foo/BUILD",
                 "cc_library(\n"
                 "    name = \"lib\",\n"
                 "    srcs = [\"a.cc\"],\n"
                 ")\n"
                 "\n"
                 "java_library(name = \"dup\")\n"
                 "java_binary(name = \"dup\")\n");
  struct Case {
    int line;
    std::string want;  // the name of the rule found, or "-" for none
  };
  const Case cases[] = {{1, "lib"}, {2, "-"}, {3, "-"}, {4, "-"}, {5, "-"}, {6, "dup"}, {7, "dup"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Rule> r = RuleAt(t.get(), c.line);
    EXPECT_EQ(r.has_value() ? std::string(r->Name()) : "-", c.want);
  }
  ASSERT_TRUE(RuleNamed(t.get(), "lib").has_value());
  EXPECT_EQ(RuleNamed(t.get(), "lib")->Kind(), "cc_library");
  EXPECT_FALSE(RuleNamed(t.get(), "dup").has_value());
}

TEST(ParsedRulesTest, EditThroughTheView) {
  Tree t = parse("pkg/foo/BUILD", "cc_library(\"pos\", name = \"x\", srcs = [\"a\"], srcs = [])\n");
  // The Rule is copied out of a temporary vector, which is fine because it only wraps a pointer
  // into the tree. at(0) throws if no rule was found, instead of reading past the end.
  Rule r = Rules(t.get()).at(0);
  EXPECT_EQ(r.AttrStrings("srcs"), (std::optional<std::vector<std::string_view>>{{"a"}}));
  // Removing the first srcs uncovers the second, which is an empty list. The next check therefore
  // expects an empty vector, not nullopt.
  ASSERT_NE(r.DelAttr("srcs"), nullptr);
  EXPECT_EQ(r.AttrStrings("srcs"), std::optional(std::vector<std::string_view>{}));
  // The new list comes from the tree's own arena, so it lives as long as the call that will point
  // to it.
  r.SetAttr(t.arena(), "deps", t.arena().New<ListExpr>());
  EXPECT_EQ(r.AttrKeys(), (std::vector<std::string_view>{"name", "srcs", "deps"}));
  r.SetKind(t.arena(), "a.b.c");
  // The edits made through r show up in a fresh search, as both views share one CallExpr. The
  // deletion below relies on this too: it finds the call by its new kind and its unchanged name.
  EXPECT_EQ(Rules(t.get(), "a.b.c").size(), 1u);
  EXPECT_EQ(DelRules(t.get(), "a.b.c", "x"), 1);
  EXPECT_TRUE(t->Stmt.empty());
}

}  // namespace
}  // namespace quendel::syntax
