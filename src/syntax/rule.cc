// The rule view of call statements, the File operations that find and remove rules, the
// implicit rule name, and the parameter and type-expression helpers.
#include "syntax/rule.h"

#include "syntax/walk.h"

namespace quendel::syntax {
namespace {

constexpr std::string_view kNameKey = "name";

// Returns the index of the first attribute with that key among the call's arguments, or -1.
ptrdiff_t attrIndex(const CallExpr* call, std::string_view key) {
  for (size_t i = 0; i < call->List.size(); i++) {
    const auto* a = As<AssignExpr>(call->List[i]);
    if (a == nullptr)
      continue;
    const auto* id = As<Ident>(a->LHS);
    if (id != nullptr && id->Name == key)
      return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Returns the value of the call's first attribute with that key, or null.
Expr* attrOf(const CallExpr* call, std::string_view key) {
  ptrdiff_t i = attrIndex(call, key);
  return i < 0 ? nullptr : static_cast<AssignExpr*>(call->List[i])->RHS;
}

// Whether the call has a "name" attribute holding a non-empty string.
bool hasStringName(const CallExpr* call) {
  const auto* s = As<StringExpr>(attrOf(call, kNameKey));
  return s != nullptr && !s->Value.empty();
}

// Returns the callee as a dotted name, or empty when it is not an Ident behind DotExprs.
std::string dottedName(const Expr* x) {
  size_t len = 0;
  const Expr* e = x;
  for (const auto* d = As<DotExpr>(e); d != nullptr; d = As<DotExpr>(e)) {
    len += d->Name.size() + 1;
    e = d->X;
  }
  const auto* id = As<Ident>(e);
  if (id == nullptr)
    return {};
  std::string out(len + id->Name.size(), '.');
  size_t end = out.size();
  for (const auto* d = As<DotExpr>(x); d != nullptr; d = As<DotExpr>(d->X)) {
    end -= d->Name.size();
    out.replace(end, d->Name.size(), d->Name);
    end--;  // the dot before the name
  }
  out.replace(0, id->Name.size(), id->Name);
  return out;
}

// Returns the last element of the directory of a slash-separated path after cleaning it ("."
// for a path without directory), as a view into path or a literal.
std::string_view lastDirElement(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  std::string_view dir = path.substr(0, slash);
  bool rooted = path.front() == '/';
  // Clean the directory: drop empty and "." elements, let ".." remove the element before it.
  std::vector<std::string_view> elems;
  size_t up = 0;  // leading ".." elements of a relative path
  for (size_t i = 0; i <= dir.size();) {
    size_t j = dir.find('/', i);
    if (j == std::string_view::npos)
      j = dir.size();
    std::string_view e = dir.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".")
      continue;
    if (e == "..") {
      if (!elems.empty()) {
        elems.pop_back();
      } else if (!rooted) {
        up++;
      }
      continue;
    }
    elems.push_back(e);
  }
  if (!elems.empty())
    return elems.back();
  if (up > 0)
    return "..";
  return rooted ? "/" : ".";
}

}  // namespace

std::string_view ImplicitRuleName(const File* file) {
  std::string_view dir = lastDirElement(file->Path);
  if (dir == ".")
    return {};
  int unnamed = 0;
  for (Expr* stmt : file->Stmt) {
    auto* call = As<CallExpr>(stmt);
    if (call == nullptr)
      continue;
    // A rule explicitly named like the directory takes the name from the unnamed one.
    const auto* name = As<StringExpr>(attrOf(call, kNameKey));
    if (name != nullptr && name->Value == dir)
      return {};
    if (!dottedName(call->X).empty() && !hasStringName(call)) {
      if (++unnamed > 1)
        return {};
    }
  }
  return unnamed == 1 ? dir : std::string_view();
}

Rule::Rule(const File* file, CallExpr* call) : Call(call) {
  if (!hasStringName(call))
    ImplicitName = ImplicitRuleName(file);
}

std::string Rule::Kind() const {
  return dottedName(Call->X);
}

void Rule::SetKind(Arena& arena, std::string_view kind) {
  Position start = Call->X == nullptr ? Position{} : Span(Call->X).Start;
  size_t dot = kind.find('.');
  auto* id = arena.New<Ident>();
  id->NamePos = start;
  id->Name = arena.Str(kind.substr(0, dot));
  Expr* callee = id;
  while (dot != std::string_view::npos) {
    kind.remove_prefix(dot + 1);
    dot = kind.find('.');
    auto* d = arena.New<DotExpr>();
    d->X = callee;
    d->Dot = start;
    d->NamePos = start;
    d->Name = arena.Str(kind.substr(0, dot));
    callee = d;
  }
  Call->X = callee;
}

std::string_view Rule::ExplicitName() const {
  const auto* s = As<StringExpr>(Attr(kNameKey));
  return s == nullptr ? std::string_view() : s->Value;
}

std::string_view Rule::Name() const {
  std::string_view name = ExplicitName();
  if (!name.empty())
    return name;
  if (Kind() == "package")
    return {};
  return ImplicitName;
}

std::vector<std::string_view> Rule::AttrKeys() const {
  std::vector<std::string_view> keys;
  for (const Expr* arg : Call->List) {
    const auto* a = As<AssignExpr>(arg);
    if (a == nullptr)
      continue;
    if (const auto* id = As<Ident>(a->LHS))
      keys.push_back(id->Name);
  }
  return keys;
}

AssignExpr* Rule::AttrDefn(std::string_view key) const {
  ptrdiff_t i = attrIndex(Call, key);
  return i < 0 ? nullptr : static_cast<AssignExpr*>(Call->List[i]);
}

Expr* Rule::Attr(std::string_view key) const {
  return attrOf(Call, key);
}

Expr* Rule::DelAttr(std::string_view key) {
  ptrdiff_t i = attrIndex(Call, key);
  if (i < 0)
    return nullptr;
  Expr* value = static_cast<AssignExpr*>(Call->List[i])->RHS;
  Call->List.erase(static_cast<size_t>(i));
  return value;
}

void Rule::SetAttr(Arena& arena, std::string_view key, Expr* value) {
  if (AssignExpr* a = AttrDefn(key)) {
    a->RHS = value;
    return;
  }
  auto* id = arena.New<Ident>();
  id->Name = arena.Str(key);
  auto* a = arena.New<AssignExpr>();
  a->LHS = id;
  a->Op = "=";
  a->RHS = value;
  Call->List.push_back(arena, a);
}

std::string_view Rule::AttrLiteral(std::string_view key) const {
  Expr* v = Attr(key);
  if (const auto* id = As<Ident>(v))
    return id->Name;
  if (const auto* lit = As<LiteralExpr>(v))
    return lit->Token;
  return {};
}

std::string_view Rule::AttrString(std::string_view key) const {
  const auto* s = As<StringExpr>(Attr(key));
  return s == nullptr ? std::string_view() : s->Value;
}

std::optional<std::vector<std::string_view>> Rule::AttrStrings(std::string_view key) const {
  const auto* list = As<ListExpr>(Attr(key));
  if (list == nullptr)
    return std::nullopt;
  std::vector<std::string_view> out;
  out.reserve(list->List.size());
  for (const Expr* item : list->List) {
    const auto* s = As<StringExpr>(item);
    if (s == nullptr)
      return std::nullopt;
    out.push_back(s->Value);
  }
  return out;
}

std::vector<Rule> Rules(const File* file, std::string_view kind) {
  std::vector<Rule> rules;
  std::string_view implicit = ImplicitRuleName(file);
  for (Expr* stmt : file->Stmt) {
    // A call is a rule when no call encloses it, so the walk need not enter a call: every call
    // below one has it among its enclosing nodes.
    WalkInterruptable(stmt, [&](Expr* x, Stack) {
      auto* call = As<CallExpr>(x);
      if (call == nullptr)
        return WalkControl::kContinue;
      Rule r(call, hasStringName(call) ? std::string_view() : implicit);
      if (kind.empty() || r.Kind() == kind)
        rules.push_back(r);
      return WalkControl::kStopTraversal;
    });
  }
  return rules;
}

std::optional<Rule> RuleAt(const File* file, int line) {
  std::optional<Rule> found;
  for (const Rule& r : Rules(file)) {
    if (r.Call->X == nullptr)
      continue;
    PosRange span = Span(r.Call->X);
    if (span.Start.Line <= line && span.End.Line >= line) {
      if (found.has_value())
        return std::nullopt;
      found = r;
    }
  }
  return found;
}

std::optional<Rule> RuleNamed(const File* file, std::string_view name) {
  std::optional<Rule> found;
  for (const Rule& r : Rules(file)) {
    if (r.Name() == name) {
      if (found.has_value())
        return std::nullopt;
      found = r;
    }
  }
  return found;
}

int DelRules(File* file, std::string_view kind, std::string_view name) {
  std::string_view implicit = ImplicitRuleName(file);
  size_t kept = 0;
  int removed = 0;
  for (size_t i = 0; i < file->Stmt.size(); i++) {
    Expr* stmt = file->Stmt[i];
    if (auto* call = As<CallExpr>(stmt)) {
      Rule r(call, hasStringName(call) ? std::string_view() : implicit);
      if ((kind.empty() || r.Kind() == kind) && (name.empty() || r.Name() == name)) {
        removed++;
        continue;
      }
    }
    file->Stmt[kept++] = stmt;
  }
  file->Stmt.truncate(kept);
  return removed;
}

std::pair<Ident*, std::string_view> GetParamIdent(Expr* param) {
  // A parameter with a default is its LHS; the loop also unwraps a star around a typed name.
  std::string_view op;
  for (Expr* e = param; e != nullptr;) {
    switch (e->kind) {
      case Kind::Ident:
        return {static_cast<Ident*>(e), op};
      case Kind::TypedIdent:
        return {As<Ident>(static_cast<TypedIdent*>(e)->Ident), op};
      case Kind::AssignExpr:
        e = static_cast<AssignExpr*>(e)->LHS;
        break;
      case Kind::UnaryExpr: {
        auto* u = static_cast<UnaryExpr*>(e);
        if (u->X == nullptr)
          return {nullptr, {}};
        Ident* id = GetParamIdent(u->X).first;
        return {id, id == nullptr ? std::string_view() : u->Op};
      }
      default:
        return {nullptr, {}};
    }
  }
  return {nullptr, {}};
}

std::vector<std::string_view> GetTypes(Expr* node) {
  std::vector<std::string_view> out;
  // An explicit stack of pending nodes, popped in order: children are pushed in reverse.
  std::vector<Expr*> pending;
  auto pushReversed = [&](std::span<Expr* const> items) {
    for (size_t i = items.size(); i > 0; i--)
      pending.push_back(items[i - 1]);
  };
  pending.push_back(node);
  while (!pending.empty()) {
    Expr* e = pending.back();
    pending.pop_back();
    if (e == nullptr)
      continue;
    switch (e->kind) {
      case Kind::Ident:
        out.push_back(static_cast<Ident*>(e)->Name);
        break;
      case Kind::DotExpr:
        pending.push_back(static_cast<DotExpr*>(e)->X);
        break;
      case Kind::BinaryExpr: {
        auto* b = static_cast<BinaryExpr*>(e);
        pending.push_back(b->Y);
        pending.push_back(b->X);
        break;
      }
      case Kind::IndexExpr: {
        auto* x = static_cast<IndexExpr*>(e);
        pending.push_back(x->Y);
        pending.push_back(x->X);
        break;
      }
      case Kind::TypeAppExpr: {
        auto* t = static_cast<TypeAppExpr*>(e);
        pushReversed(t->Args);
        pending.push_back(t->Type);
        break;
      }
      case Kind::ListExpr:
        pushReversed(static_cast<ListExpr*>(e)->List);
        break;
      case Kind::TupleExpr:
        pushReversed(static_cast<TupleExpr*>(e)->List);
        break;
      case Kind::DictExpr: {
        const auto& entries = static_cast<DictExpr*>(e)->List;
        for (size_t i = entries.size(); i > 0; i--) {
          if (entries[i - 1] != nullptr)
            pending.push_back(entries[i - 1]->Value);
        }
        break;
      }
      case Kind::TypedIdent:
        pending.push_back(static_cast<TypedIdent*>(e)->Type);
        break;
      case Kind::TypeAliasStmt:
        pending.push_back(static_cast<TypeAliasStmt*>(e)->Type);
        break;
      case Kind::DefStmt: {
        auto* d = static_cast<DefStmt*>(e);
        pushReversed(d->Function.Params);
        pending.push_back(d->Type);
        break;
      }
      default:
        // Strings, the ellipsis, parameters with defaults or stars and every other node name
        // no type.
        break;
    }
  }
  return out;
}

}  // namespace quendel::syntax
