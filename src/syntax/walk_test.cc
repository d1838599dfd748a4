// Tests of the tree walks: the children of every kind, pre-order and stacks, replacement through
// slots, the stop signal, the statement walk and trees far deeper than the call stack allows.
#include "syntax/walk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/tree_builder.h"

namespace quendel::syntax {
namespace {

using Builder = quendel::testing::TreeBuilder;

// A short label for a node: identifiers by name, strings quoted, everything else by kind.
std::string label(const Expr* e) {
  // A null gets a label of its own, so a walk that handed out an empty slot would show up as "nil"
  // in a compared list.
  if (e == nullptr)
    return "nil";
  // Identifiers and strings are told apart by content because most tests compare label lists. Two
  // nodes with the same name get the same label, so tests that care about identity compare
  // pointers instead.
  if (auto* i = As<Ident>(e))
    return std::string(i->Name);
  if (auto* s = As<StringExpr>(e))
    return "\"" + std::string(s->Value) + "\"";
  return std::string(KindName(e->kind));
}

// Joins a stack into one string, outermost ancestor first, such as "File AssignExpr CallExpr". An
// empty stack gives an empty string, which is what the root of a walk is expected to have.
std::string labels(Stack stack) {
  std::string out;
  for (const Expr* e : stack) {
    if (!out.empty())
      out += " ";
    out += label(e);
  }
  return out;
}

// Goes one level down only: WalkOnce calls back for the direct children, and nothing here descends
// into them.
std::vector<std::string> children(Expr* node) {
  std::vector<std::string> got;
  WalkOnce(node, [&](Expr*& slot) { got.push_back(label(slot)); });
  return got;
}

// Records each node as the walk reaches it, so the list is the pre-order of the whole tree under
// the node, starting with the node itself.
std::vector<std::string> walkOrder(Expr* node) {
  std::vector<std::string> got;
  Walk(node, [&](Expr* x, Stack) { got.push_back(label(x)); });
  return got;
}

using Names = std::vector<std::string>;

// Each case pairs a node with the labels of its direct children in order. Fields left unset must
// produce no entry at all, not a "nil" one.
TEST(WalkOnceTest, ChildrenOfEachKind) {
  Builder b;
  Arena& a = b.a();
  struct Case {
    std::string name;
    Expr* node;
    Names want;
  };
  std::vector<Case> cases;

  auto* def = a.New<DefStmt>();
  // The type parameter list is empty but present, so it still counts as one child. Contrast the
  // next case, where the field is unset and the ListExpr entry disappears.
  def->TypeParams = a.New<ListExpr>();
  // Function is not a child itself: its parameters and body are handed out as direct children of
  // the def, with the end marker, return type and colon marker between them.
  def->Function.Params = b.list({b.id("p1"), b.id("p2")});
  def->ParamsEnd = b.end();
  def->Type = b.id("ret");
  def->ColonPos = b.end();
  def->Function.Body = b.list({b.id("s1"), b.id("s2")});
  cases.push_back({"def", def, {"ListExpr", "p1", "p2", "End", "ret", "End", "s1", "s2"}});

  auto* bareDef = a.New<DefStmt>();  // no type parameters, no return type
  bareDef->ParamsEnd = b.end();
  bareDef->ColonPos = b.end();
  bareDef->Function.Body = b.list({b.id("s")});
  cases.push_back({"def without options", bareDef, {"End", "End", "s"}});

  auto* forStmt = a.New<ForStmt>();
  forStmt->Vars = b.id("v");
  forStmt->X = b.id("x");
  forStmt->Body = b.list({b.id("s1"), b.id("s2")});
  cases.push_back({"for", forStmt, {"v", "x", "s1", "s2"}});

  // Condition, true branch and false branch come out as one flat sequence, so a callback can't
  // tell from the order alone where the else part starts.
  cases.push_back(
      {"if", b.ifStmt(b.id("c"), {b.id("t1"), b.id("t2")}, {b.id("f1")}), {"c", "t1", "t2", "f1"}});

  auto* ret = a.New<ReturnStmt>();
  ret->Result = b.id("r");
  cases.push_back({"return", ret, {"r"}});
  // Result stays unset, so the node has no children.
  cases.push_back({"bare return", a.New<ReturnStmt>(), {}});

  auto* alias = a.New<TypeAliasStmt>();
  alias->Name = b.id("N");
  alias->TypeParams = a.New<ListExpr>();
  alias->Type = b.id("T");
  cases.push_back({"type alias", alias, {"N", "ListExpr", "T"}});

  auto* load = a.New<LoadStmt>();
  load->Module = b.str(":m.tvl");
  // From and To are enumerated pairwise, not one list after the other. With From {a, b} and To {a,
  // c} the order after the module is a, a, b, c; two separate passes would give a, b, a, c.
  load->From = Slice<Ident*>::From(a, {b.id("a"), b.id("b")});
  load->To = Slice<Ident*>::From(a, {b.id("a"), b.id("c")});
  cases.push_back({"load", load, {"\":m.tvl\"", "a", "a", "b", "c"}});

  cases.push_back({"assign", b.assign(b.id("l"), b.id("r")), {"l", "r"}});
  auto* bin = a.New<BinaryExpr>();
  bin->X = b.id("x");
  bin->Y = b.id("y");
  cases.push_back({"binary", bin, {"x", "y"}});
  auto* un = a.New<UnaryExpr>();
  un->X = b.id("x");
  cases.push_back({"unary", un, {"x"}});
  // A unary node without an operand is a legal shape here and simply has no children.
  cases.push_back({"bare star", a.New<UnaryExpr>(), {}});
  auto* dot = a.New<DotExpr>();
  dot->X = b.id("x");
  // The attribute name is text rather than a node, so only X is reported.
  dot->Name = "attr";
  cases.push_back({"dot", dot, {"x"}});
  auto* index = a.New<IndexExpr>();
  index->X = b.id("x");
  index->Y = b.id("y");
  cases.push_back({"index", index, {"x", "y"}});
  // To is left unset between two set fields, which checks that a gap in the middle is skipped and
  // Step still follows From.
  auto* slice = a.New<SliceExpr>();
  slice->X = b.id("x");
  slice->From = b.id("from");
  slice->Step = b.id("step");
  cases.push_back({"slice without To", slice, {"x", "from", "step"}});
  cases.push_back({"call", b.call(b.id("f"), {b.id("a"), b.id("b")}), {"f", "a", "b"}});
  auto* app = a.New<TypeAppExpr>();
  app->Type = b.id("list");
  app->Args = b.list({b.id("int"), b.id("str")});
  cases.push_back({"type application", app, {"list", "int", "str"}});
  auto* paren = a.New<ParenExpr>();
  paren->X = b.id("x");
  cases.push_back({"paren", paren, {"x"}});
  auto* lst = a.New<ListExpr>();
  lst->List = b.list({b.id("i"), b.id("j")});
  cases.push_back({"list", lst, {"i", "j"}});
  auto* set = a.New<SetExpr>();
  set->List = b.list({b.id("i")});
  cases.push_back({"set", set, {"i"}});
  auto* tuple = a.New<TupleExpr>();
  tuple->List = b.list({b.id("i"), b.id("j"), b.id("k")});
  cases.push_back({"tuple", tuple, {"i", "j", "k"}});
  auto* dict = a.New<DictExpr>();
  // Entries are reported whole as KeyValueExpr nodes. Their keys and values belong to the next
  // level, which the "key value" case covers.
  dict->List =
      Slice<KeyValueExpr*>::From(a, {b.kv(b.id("k1"), b.id("v1")), b.kv(b.id("k2"), b.id("v2"))});
  cases.push_back({"dict", dict, {"KeyValueExpr", "KeyValueExpr"}});
  cases.push_back({"key value", b.kv(b.id("k"), b.id("v")), {"k", "v"}});
  // The order is that of the written expression, "then if test else other", and not test first as
  // evaluation would have it.
  auto* cond = a.New<ConditionalExpr>();
  cond->Then = b.id("then");
  cond->Test = b.id("test");
  cond->Else = b.id("else");
  cases.push_back({"conditional", cond, {"then", "test", "else"}});
  auto* typed = a.New<TypedIdent>();
  typed->Ident = b.id("x");
  typed->Type = b.id("int");
  cases.push_back({"typed ident", typed, {"x", "int"}});
  auto* lambda = a.New<LambdaExpr>();
  lambda->Function.Params = b.list({b.id("p")});
  lambda->Function.Body = b.list({b.id("e")});
  cases.push_back({"lambda", lambda, {"p", "e"}});
  auto* forClause = a.New<ForClause>();
  forClause->Vars = b.id("v");
  forClause->X = b.id("xs");
  auto* ifClause = a.New<IfClause>();
  ifClause->Cond = b.id("c");
  auto* comp = a.New<Comprehension>();
  comp->Body = b.id("body");
  // Clauses are children as whole nodes. The same two clause nodes serve as cases of their own
  // below, which works because the callbacks in this test only read the slots.
  comp->Clauses = b.list({forClause, ifClause});
  cases.push_back({"comprehension", comp, {"body", "ForClause", "IfClause"}});
  cases.push_back({"for clause", forClause, {"v", "xs"}});
  cases.push_back({"if clause", ifClause, {"c"}});
  auto* file = b.file();
  file->Stmt = b.list({b.id("s1"), b.id("s2")});
  cases.push_back({"file", file, {"s1", "s2"}});
  cases.push_back({"ident", b.id("x"), {}});
  cases.push_back({"string", b.str("s"), {}});
  cases.push_back({"literal", a.New<LiteralExpr>(), {}});
  cases.push_back({"ellipsis", a.New<EllipsisExpr>(), {}});
  cases.push_back({"branch", a.New<BranchStmt>(), {}});
  cases.push_back({"comment block", a.New<CommentBlock>(), {}});
  cases.push_back({"end", b.end(), {}});

  for (const Case& c : cases) {
    // Names the failing case, since both expectations sit in one loop shared by the whole table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(children(c.node), c.want);
    // The reading enumeration gives the same children.
    Names read;
    walk_detail::forEachChild(c.node, [&](Expr* x) { read.push_back(label(x)); });
    EXPECT_EQ(read, c.want);
  }
}

// The callback receives a reference to the pointer held by the parent, so assigning to it rewires
// the tree without knowing which field it came from.
TEST(WalkOnceTest, SlotReplacement) {
  Builder b;
  CallExpr* call = b.call(b.id("f"), {b.id("a"), b.id("b")});
  Ident* z = b.id("z");
  WalkOnce(call, [&](Expr*& slot) {
    if (label(slot) == "a")
      slot = z;
  });
  // The callee f is not part of List, so argument a is at index 0 although it is the second child
  // visited.
  EXPECT_EQ(call->List[0], z);

  // Dictionary entries are handed through a temporary slot: storing into it changes nothing.
  auto* dict = b.a().New<DictExpr>();
  KeyValueExpr* entry = b.kv(b.id("k"), b.id("v"));
  dict->List = Slice<KeyValueExpr*>::From(b.a(), {entry});
  // The callback assigns an Ident, a kind the entry list could not hold, and the dictionary must
  // still point at its old entry.
  WalkOnce(dict, [&](Expr*& slot) { slot = z; });
  EXPECT_EQ(dict->List[0], entry);
}

// The stack passed with a node holds its ancestors and not the node itself. Siblings therefore see
// equal stacks, as f, a and b do here.
TEST(WalkTest, AssignmentOrderAndStacks) {
  // x = f(a, b)
  Builder b;
  // The tests rely on file() returning the same node on each call: the statements are stored
  // through one call and walked through another.
  b.file()->Stmt = b.list({b.assign(b.id("x"), b.call(b.id("f"), {b.id("a"), b.id("b")}))});
  std::vector<std::pair<std::string, std::string>> got;
  Walk(b.file(), [&](Expr* x, Stack stack) { got.emplace_back(label(x), labels(stack)); });
  const std::vector<std::pair<std::string, std::string>> want = {
      {"File", ""},
      {"AssignExpr", "File"},
      {"x", "File AssignExpr"},
      {"CallExpr", "File AssignExpr"},
      {"f", "File AssignExpr CallExpr"},
      {"a", "File AssignExpr CallExpr"},
      {"b", "File AssignExpr CallExpr"},
  };
  EXPECT_EQ(got, want);
}

// The expected order has no End entry after the list or the calls, and g follows the list directly
// with nothing to mark the else.
TEST(WalkTest, BracketEndsAndElseAreNotVisited) {
  Builder b;
  auto* lst = b.a().New<ListExpr>();
  lst->List = b.list({b.id("i")});
  IfStmt* ifs = b.ifStmt(b.id("c"), {lst}, {b.call(b.id("g"), {})});
  b.file()->Stmt = b.list({ifs});
  EXPECT_EQ(walkOrder(b.file()), (Names{"File", "IfStmt", "c", "ListExpr", "i", "CallExpr", "g"}));
}

// A recursive reference walk over WalkOnce, for comparing the order and stacks of the engine.
void referenceWalk(Expr* x, std::vector<Expr*>& stack,
                   std::vector<std::pair<Expr*, std::vector<Expr*>>>& out) {
  // The node is recorded before it is pushed, so the copied stack holds only its ancestors,
  // matching what Walk passes.
  out.emplace_back(x, stack);
  stack.push_back(x);
  // The call stack grows with the depth of the tree, so this reference suits only shallow trees
  // like the one below.
  WalkOnce(x, [&](Expr*& slot) { referenceWalk(slot, stack, out); });
  // Popping restores the stack for the next sibling and leaves the caller's vector as it was
  // given.
  stack.pop_back();
}

// Compares Walk with the recursive reference on one tree that mixes many kinds, with optional
// parts both set and unset, so an ordering slip in a nested position shows up too.
TEST(WalkTest, MatchesRecursivePreOrder) {
  // def f[T](p: int = 1, *args) -> T:
  //     for v in {k: [x[1:2] for x in y if x]}:
  //         return lambda q: -q if v else (q, load_like)
  //     if cond: pass
  //     else: g(h(1), n = "s")
  Builder b;
  Arena& a = b.a();
  auto* typed = a.New<TypedIdent>();
  typed->Ident = b.id("p");
  typed->Type = b.id("int");
  auto* star = a.New<UnaryExpr>();
  star->Op = "*";
  star->X = b.id("args");
  auto* slice = a.New<SliceExpr>();
  slice->X = b.id("x");
  slice->From = a.New<LiteralExpr>();
  slice->To = a.New<LiteralExpr>();
  auto* fc = a.New<ForClause>();
  fc->Vars = b.id("x");
  fc->X = b.id("y");
  auto* ic = a.New<IfClause>();
  ic->Cond = b.id("x");
  auto* comp = a.New<Comprehension>();
  comp->Body = slice;
  comp->Clauses = b.list({fc, ic});
  auto* dict = a.New<DictExpr>();
  dict->List = Slice<KeyValueExpr*>::From(a, {b.kv(b.id("k"), comp)});
  auto* neg = a.New<UnaryExpr>();
  neg->Op = "-";
  neg->X = b.id("q");
  auto* tuple = a.New<TupleExpr>();
  tuple->List = b.list({b.id("q"), b.id("load_like")});
  auto* cond = a.New<ConditionalExpr>();
  cond->Then = neg;
  cond->Test = b.id("v");
  cond->Else = tuple;
  auto* lambda = a.New<LambdaExpr>();
  lambda->Function.Params = b.list({b.id("q")});
  lambda->Function.Body = b.list({cond});
  auto* ret = a.New<ReturnStmt>();
  ret->Result = lambda;
  auto* forStmt = a.New<ForStmt>();
  forStmt->Vars = b.id("v");
  forStmt->X = dict;
  forStmt->Body = b.list({ret});
  auto* pass = a.New<BranchStmt>();
  pass->Token = "pass";
  IfStmt* ifs = b.ifStmt(b.id("cond"), {pass},
                         {b.call(b.id("g"), {b.call(b.id("h"), {a.New<LiteralExpr>()}),
                                             b.assign(b.id("n"), b.str("s"))})});
  auto* def = a.New<DefStmt>();
  def->Name = "f";
  auto* tparams = a.New<ListExpr>();
  tparams->List = b.list({b.id("T")});
  def->TypeParams = tparams;
  def->Function.Params = b.list({b.assign(typed, a.New<LiteralExpr>()), star});
  def->ParamsEnd = b.end();
  def->Type = b.id("T");
  def->ColonPos = b.end();
  def->Function.Body = b.list({forStmt, ifs});
  b.file()->Stmt = b.list({def, b.call(b.id("after"), {})});

  std::vector<std::pair<Expr*, std::vector<Expr*>>> want, got;
  std::vector<Expr*> stack;
  referenceWalk(b.file(), stack, want);
  // Each stack is copied into a vector at the moment of the visit, in the same form the reference
  // uses, so the two records can be compared directly.
  Walk(b.file(),
       [&](Expr* x, Stack s) { got.emplace_back(x, std::vector<Expr*>(s.begin(), s.end())); });
  // This must be an assertion that ends the test, because the loop below indexes both vectors by
  // the size of one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    // Comparing labels adds nothing to the strictness of the next check, but gives a readable
    // message where that one would print addresses.
    EXPECT_EQ(label(got[i].first), label(want[i].first));
    // Compares the node and its whole ancestor stack by pointer. Names such as x and q occur
    // several times in the tree, so labels alone could hide a swap.
    EXPECT_EQ(got[i], want[i]);
  }
  // Guards against the tree being cut down until the comparison means little. It gives 52 visits
  // now, so removing two nodes would already fail.
  EXPECT_GT(got.size(), 50u);
}

// A callback that returns null keeps the node; any other result is stored in the slot the node
// came from. Both a arguments are replaced while f and b stay.
TEST(EditTest, ReplacesArgumentInPlace) {
  Builder b;
  CallExpr* call = b.call(b.id("f"), {b.id("a"), b.id("b"), b.id("a")});
  b.file()->Stmt = b.list({call});
  std::vector<std::string> seen;
  Expr* root = Edit(b.file(), [&](Expr* x, Stack) -> Expr* {
    seen.push_back(label(x));
    if (label(x) == "a")
      return b.id("a2");
    return nullptr;
  });
  // The root was not replaced, so Edit returns the pointer it was given.
  EXPECT_EQ(root, b.file());
  EXPECT_EQ(children(call), (Names{"f", "a2", "b", "a2"}));
  // The label is taken before the replacement, so the list shows the old names. The new a2 nodes
  // are not passed to the callback in turn.
  EXPECT_EQ(seen, (Names{"File", "CallExpr", "f", "a", "b", "a"}));
}

TEST(EditTest, ReplacementIsVisitedInsteadOfOriginal) {
  Builder b;
  // Replacing the root: the result is the replacement, and its children are walked.
  CallExpr* root = b.call(b.id("f"), {b.id("a")});
  CallExpr* other = b.call(b.id("g"), {b.id("z")});
  std::vector<std::string> seen;
  // The root has no parent slot, so its replacement reaches the caller only through the return
  // value.
  Expr* got = Edit(root, [&](Expr* x, Stack) -> Expr* {
    seen.push_back(label(x));
    return x == root ? other : nullptr;
  });
  EXPECT_EQ(got, other);
  // Both calls have the label CallExpr, yet it appears once: the replacement is not offered to the
  // callback, only its children are. f and a are missing because the walk goes down the
  // replacement.
  EXPECT_EQ(seen, (Names{"CallExpr", "g", "z"}));
}

// Here the returned node steers the walk but is not stored, because dictionary entries go through
// a temporary slot. The dictionary keeps k and v while the callback sees k2 and v2.
TEST(EditTest, DictionaryEntryIsNotReplaced) {
  Builder b;
  KeyValueExpr* entry = b.kv(b.id("k"), b.id("v"));
  auto* dict = b.a().New<DictExpr>();
  dict->List = Slice<KeyValueExpr*>::From(b.a(), {entry});
  KeyValueExpr* replacement = b.kv(b.id("k2"), b.id("v2"));
  std::vector<std::string> seen;
  Edit(dict, [&](Expr* x, Stack) -> Expr* {
    seen.push_back(label(x));
    return x == entry ? replacement : nullptr;
  });
  EXPECT_EQ(dict->List[0], entry);
  // The replacement's children are still visited.
  EXPECT_EQ(seen, (Names{"DictExpr", "KeyValueExpr", "k2", "v2"}));
}

// Clauses behave like dictionary entries, while Body is replaced in place. Both happen in one walk
// here to show that the limit belongs to the clause list and not to the whole comprehension.
TEST(EditTest, ComprehensionClauseIsNotReplaced) {
  Builder b;
  auto* clause = b.a().New<IfClause>();
  clause->Cond = b.id("c");
  auto* comp = b.a().New<Comprehension>();
  comp->Body = b.id("x");
  comp->Clauses = b.list({clause});
  auto* other = b.a().New<IfClause>();
  other->Cond = b.id("d");
  std::vector<std::string> seen;
  Edit(comp, [&](Expr* x, Stack) -> Expr* {
    seen.push_back(label(x));
    if (x == clause)
      return other;
    if (label(x) == "x")
      return b.id("y");
    return nullptr;
  });
  EXPECT_EQ(comp->Clauses[0], clause);
  EXPECT_EQ(label(comp->Body), "y");
  // d is seen and c is not: the walk continues into the returned clause even though the
  // comprehension still holds the old one.
  EXPECT_EQ(seen, (Names{"Comprehension", "x", "IfClause", "d"}));
}

// The fields of a load have narrower types than Expr*, so a new value is written back only if its
// kind fits: a string for Module, an identifier for From and To.
TEST(WalkPointersTest, LoadSlotsTakeMatchingKinds) {
  Builder b;
  auto* load = b.a().New<LoadStmt>();
  load->Module = b.str(":a.tvl");
  load->From = Slice<Ident*>::From(b.a(), {b.id("x")});
  load->To = Slice<Ident*>::From(b.a(), {b.id("y")});
  Expr* root = load;
  std::vector<std::string> stacks;
  WalkPointers(root, [&](Expr*& slot, Stack stack) {
    stacks.push_back(labels(stack));
    // After this assignment the slot's label is "new" with its quotes, so the name check that
    // follows can't match the same slot.
    if (Is<StringExpr>(slot))
      slot = b.str("new");
    if (label(slot) == "y")
      slot = b.id("y2");
  });
  EXPECT_EQ(load->Module->Value, "new");
  EXPECT_EQ(load->From[0]->Name, "x");
  EXPECT_EQ(load->To[0]->Name, "y2");
  // Four visits: the load itself with an empty stack, then the module, x and y, each with the load
  // as its only ancestor.
  EXPECT_EQ(stacks, (Names{"", "LoadStmt", "LoadStmt", "LoadStmt"}));
}

// Storing a node of the wrong kind in a typed load field must end the process with a message that
// names the expected kind and then the one it got.
TEST(WalkPointersDeathTest, LoadSlotsRejectOtherKinds) {
  Builder b;
  auto* load = b.a().New<LoadStmt>();
  load->Module = b.str(":a.tvl");
  load->From = Slice<Ident*>::From(b.a(), {b.id("x")});
  load->To = Slice<Ident*>::From(b.a(), {b.id("x")});
  Expr* root = load;
  EXPECT_DEATH(WalkPointers(root,
                            [&](Expr*& slot, Stack) {
                              if (Is<StringExpr>(slot))
                                slot = b.id("m");
                            }),
               "StringExpr.*got \\*build.Ident");
  // The same tree can be used again because a death test runs its statement in a child process, so
  // the changes made above never reach this one.
  EXPECT_DEATH(WalkPointers(root,
                            [&](Expr*& slot, Stack) {
                              if (Is<Ident>(slot))
                                slot = b.str("m");
                            }),
               "Ident.*got \\*build.StringExpr");
}

// The callbacks do nothing, so the failure has to come from the walk looking up children. The
// message must carry the numeric kind, as there is no name to print for it.
TEST(WalkDeathTest, UnknownKindNamesIt) {
  Expr bogus(static_cast<Kind>(200));
  EXPECT_DEATH(Walk(&bogus, [](Expr*, Stack) {}), "unexpected node kind 200");
  EXPECT_DEATH(WalkOnce(&bogus, [](Expr*&) {}), "unexpected node kind 200");
}

// Stopping applies to the subtree of the current node. The first call hides f, a and the nested
// g(b), but the assignment after it is walked in full.
TEST(WalkInterruptableTest, StopSkipsChildrenNotSiblings) {
  // f(a, g(b)); h = c
  Builder b;
  b.file()->Stmt = b.list({b.call(b.id("f"), {b.id("a"), b.call(b.id("g"), {b.id("b")})}),
                           b.assign(b.id("h"), b.id("c"))});
  std::vector<std::string> seen;
  WalkInterruptable(b.file(), [&](Expr* x, Stack) {
    seen.push_back(label(x));
    return Is<CallExpr>(x) ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
  EXPECT_EQ(seen, (Names{"File", "CallExpr", "AssignExpr", "h", "c"}));
}

// What counts as a statement is decided by position, not kind: the bare identifier tail is
// visited, while the condition c, the loop's v and vs and both sides of the assignment are not.
TEST(WalkStatementsTest, VisitsStatementsOnly) {
  // if c:
  //     x = 1
  //     for v in vs:
  //         def f(): return
  // else:
  //     g()
  Builder b;
  Arena& a = b.a();
  auto* def = a.New<DefStmt>();
  def->Name = "f";
  // Only the body is filled in. The end markers and parameters stay unset, since the statement
  // walk has no use for them.
  def->Function.Body = b.list({a.New<ReturnStmt>()});
  auto* forStmt = a.New<ForStmt>();
  forStmt->Vars = b.id("v");
  forStmt->X = b.id("vs");
  forStmt->Body = b.list({def});
  IfStmt* ifs = b.ifStmt(b.id("c"), {b.assign(b.id("x"), a.New<LiteralExpr>()), forStmt},
                         {b.call(b.id("g"), {})});
  b.file()->Stmt = b.list({ifs, b.id("tail")});
  std::vector<std::pair<std::string, std::string>> got;
  // The caller owns the stack and the walk uses it as working storage. It must come back as it
  // went in, hence the check that it is empty afterwards.
  std::vector<Expr*> stack;
  walkStatements(b.file(), stack, [&](Expr* x, Stack s) {
    got.emplace_back(label(x), labels(s));
    return WalkControl::kContinue;
  });
  const std::vector<std::pair<std::string, std::string>> want = {
      {"File", ""},
      {"IfStmt", "File"},
      {"AssignExpr", "File IfStmt"},
      {"ForStmt", "File IfStmt"},
      {"DefStmt", "File IfStmt ForStmt"},
      {"ReturnStmt", "File IfStmt ForStmt DefStmt"},
      {"CallExpr", "File IfStmt"},
      {"tail", "File"},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(stack.empty());

  // Stopping at the for statement skips its body only; a caller's stack is kept as given.
  got.clear();
  // Seeding the stack supplies the ancestors when a walk starts below the root, so the if
  // statement reports File as its parent.
  stack.push_back(b.file());
  // The walk starts at the if statement, so tail, its sibling in the file, is out of reach. The
  // def and its return are missing because they sit in the stopped loop, but the else branch is
  // still visited.
  walkStatements(ifs, stack, [&](Expr* x, Stack s) {
    got.emplace_back(label(x), labels(s));
    return Is<ForStmt>(x) ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
  const std::vector<std::pair<std::string, std::string>> wantStopped = {
      {"IfStmt", "File"},
      {"AssignExpr", "File IfStmt"},
      {"ForStmt", "File IfStmt"},
      {"CallExpr", "File IfStmt"},
  };
  EXPECT_EQ(got, wantStopped);
  // The seeded File is left in place; the walk removes only what it pushed itself, even after a
  // stop.
  EXPECT_EQ(stack.size(), 1u);
}

TEST(DeepTreeTest, NestedListsWalkWithoutOverflow) {
  constexpr int kDepth = 100000;
  Builder b;
  Expr* inner = b.id("leaf");
  // Builds from the inside out: each pass wraps the previous node in a new list, so no recursion
  // is needed to reach this depth.
  for (int i = 0; i < kDepth; i++) {
    auto* l = b.a().New<ListExpr>();
    l->List = b.list({inner});
    inner = l;
  }
  b.file()->Stmt = b.list({inner});

  size_t count = 0, maxStack = 0;
  // Folded into one flag so that a broken walk gives one failure instead of one for each of the
  // hundred thousand nodes.
  bool stackGrowsByOne = true;
  Walk(b.file(), [&](Expr*, Stack s) {
    // In a chain with one child per node, the number of nodes seen so far equals the number of
    // ancestors: 0 for the File, 1 for the outermost list. The check must come before the count
    // goes up.
    stackGrowsByOne = stackGrowsByOne && s.size() == count;
    count++;
    maxStack = std::max(maxStack, s.size());
  });
  EXPECT_EQ(count, size_t{kDepth} + 2);  // the File, the lists, the leaf
  // Reached at the leaf, which has the File and all 100000 lists above it.
  EXPECT_EQ(maxStack, size_t{kDepth} + 1);
  EXPECT_TRUE(stackGrowsByOne);

  // Replace the innermost leaf through Edit and find it again.
  Edit(b.file(),
       [&](Expr* x, Stack) -> Expr* { return label(x) == "leaf" ? b.id("new") : nullptr; });
  std::string last;
  // Overwritten on each visit, so it ends up holding the label of the final node in pre-order,
  // which in this chain is the leaf.
  Walk(b.file(), [&](Expr* x, Stack) { last = label(x); });
  EXPECT_EQ(last, "new");
}

// Covers depth through statement bodies instead of expressions, for the statement walk and for the
// full walk, on the same tree.
TEST(DeepTreeTest, NestedIfBlocks) {
  constexpr int kDepth = 10000;
  Builder b;
  auto* pass = b.a().New<BranchStmt>();
  pass->Token = "pass";
  Expr* inner = pass;
  // Each pass makes the previous statement the only one in the true branch of a new if, with an
  // empty else.
  for (int i = 0; i < kDepth; i++)
    inner = b.ifStmt(b.id("c"), {inner}, {});
  b.file()->Stmt = b.list({inner});

  size_t statements = 0;
  std::vector<Expr*> stack;
  walkStatements(b.file(), stack, [&](Expr*, Stack) {
    statements++;
    return WalkControl::kContinue;
  });
  EXPECT_EQ(statements, size_t{kDepth} + 2);  // the File, the ifs, the pass

  size_t nodes = 0;
  WalkInterruptable(b.file(), [&](Expr*, Stack) {
    nodes++;
    return WalkControl::kContinue;
  });
  // The full walk also enters the conditions, which the statement walk skipped: 10000 ifs and
  // 10000 conditions, plus the File and the pass, make 20002 against 10002 before.
  EXPECT_EQ(nodes, 2 * size_t{kDepth} + 2);  // each if has its condition
}

}  // namespace
}  // namespace quendel::syntax
