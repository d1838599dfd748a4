/*
 * Gives the expressions of a file a rough type in one walk, deciding a node from the types already
 * recorded for its children and a name from the last typed assignment to its variable. Detector
 * keeps both records, one by node and one by variable, so it depends on children being visited
 * first. localType applies the same rules to a single expression without scopes and returns empty
 * once a name matters, so a rule changed in one has to change in the other. MayDetect looks only
 * at which kinds of nodes and calls exist.
 */
#include "warn/types.h"

#include <unordered_map>

#include "warn/scope.h"

namespace quendel::warn {

namespace {

using syntax::As;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

// Whether a numeric literal is an integer: decimal digits, or 0x/0X with hexadecimal digits, or
// 0o/0O with octal digits; anything else (a fraction, an exponent) is a float.
bool isIntegerLiteral(std::string_view tok) {
  // An empty string is refused, since a loop over no characters would otherwise accept it.
  auto all = [](std::string_view s, bool (*pred)(char)) {
    if (s.empty())
      return false;
    for (char c : s) {
      if (!pred(c))
        return false;
    }
    return true;
  };
  // A bare "0x" is too short for this branch and fails the decimal test at the x. "0o18" enters
  // the octal branch and fails at the 8. Both count as floats.
  if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X'))
    return all(tok.substr(2), isHexDigit);
  if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'o' || tok[1] == 'O'))
    return all(tok.substr(2), isOctalDigit);
  return all(tok, isDigit);
}

// The name alone decides, without a scope lookup: list(x) is a List even where the file defines
// its own list.
Type constructorType(std::string_view name) {
  static const std::unordered_map<std::string_view, Type> kConstructors = {
      {"int", Type::Int},   {"str", Type::String},  {"bool", Type::Bool},     {"dict", Type::Dict},
      {"list", Type::List}, {"float", Type::Float}, {"depset", Type::Depset},
  };
  auto it = kConstructors.find(name);
  return it == kConstructors.end() ? Type::Unknown : it->second;
}

bool isComparison(std::string_view op) {
  return op == "<" || op == ">" || op == "==" || op == "!=" || op == "<=" || op == ">=" ||
         op == "in" || op == "not in";
}

// Operators in neither this set nor isComparison, such as "and", give a binary expression no type.
bool isArithmetic(std::string_view op) {
  return op == "+" || op == "-" || op == "*" || op == "/" || op == "//" || op == "%" || op == "|";
}

// Whether node is a keyword argument (name = value) of the call parent.
bool isKeywordArgument(const syntax::Expr* node, const syntax::Expr* parent) {
  auto* call = As<syntax::CallExpr>(parent);
  if (call == nullptr || As<syntax::AssignExpr>(node) == nullptr)
    return false;
  for (const syntax::Expr* arg : call->List) {
    if (arg == node)
      return true;
  }
  return false;
}

// Holds the state of one run. Run moves types_ out at the end, so an instance serves a single
// file.
class Detector {
 public:
  TypeMap Run(syntax::File* f, const NodeIndex* nodes) {
    Environment env = NewEnvironment();
    VisitWithEnvironment(
        f, env, nullptr, [this](syntax::Expr* node, Environment& e) { visit(node, e); }, nodes);
    return std::move(types_);
  }

 private:
  // The stack ends with the nearest ancestor and does not hold the visited node. With three
  // entries, up = 0 reads entry 2, up = 1 reads entry 1, and up = 3 gives null.
  const syntax::Expr* parent(const Environment& env, size_t up) const {
    return env.Stack.size() > up ? env.Stack[env.Stack.size() - 1 - up] : nullptr;
  }

  void visit(syntax::Expr* node, const Environment& env) {
    // A keyword argument is no assignment, and its name no use of a variable.
    if (isKeywordArgument(node, parent(env, 0)))
      return;
    if (auto* id = As<syntax::Ident>(node)) {
      // In f(x = "s") the name x has the assignment as parent and the call as grandparent, so it
      // is skipped. The value on the right is still typed.
      auto* assign = As<syntax::AssignExpr>(parent(env, 0));
      if (assign != nullptr && assign->LHS == node && isKeywordArgument(assign, parent(env, 1)))
        return;
      types_.Set(node, identType(id, env));
      return;
    }
    if (auto* assign = As<syntax::AssignExpr>(node)) {
      recordAssignment(assign, env);
      return;
    }
    types_.Set(node, nodeType(node));
  }

  Type identType(const syntax::Ident* id, const Environment& env) const {
    if (id->Name == "None")
      return Type::None;
    if (id->Name == "True" || id->Name == "False")
      return Type::Bool;
    // A ctx that resolves to something other than a parameter falls through to the variables below
    // and gets the type last assigned to it.
    std::optional<NameInfo> info = env.Get(id->Name);
    if (id->Name == "ctx" && info && info->Kind == KindParam)
      return Type::Ctx;
    if (!info)
      return Type::Unknown;
    // The key is the variable's ID, not its name, so x = [] inside a function leaves the type of a
    // file-level x alone.
    auto it = variables_.find(info->ID);
    return it == variables_.end() ? Type::Unknown : it->second;
  }

  void recordAssignment(const syntax::AssignExpr* assign, const Environment& env) {
    Type t = types_.Of(assign->RHS);
    // An unknown right side keeps the earlier type: after x = 1 and x = f(), x is still Int. Other
    // augmented assignments record the right side's type, so x += [] makes x a List, while x %=
    // [1] changes nothing because only a string counts there.
    if (t == Type::Unknown || (assign->Op == "%=" && t != Type::String))
      return;
    const syntax::Expr* lhs = assign->LHS;
    // In x: T = "s" the name sits inside the typed identifier. Targets that are not a plain name
    // after this step record nothing.
    if (auto* typed = As<syntax::TypedIdent>(lhs))
      lhs = typed->Ident;
    auto* id = As<syntax::Ident>(lhs);
    if (id == nullptr)
      return;
    if (std::optional<NameInfo> info = env.Get(id->Name))
      variables_[info->ID] = t;
  }

  // Reads the children's types from types_, so it may run only after they were visited. An Unknown
  // result is dropped by Set.
  Type nodeType(const syntax::Expr* node) const {
    switch (node->kind) {
      case syntax::Kind::DictExpr:
        return Type::Dict;
      case syntax::Kind::Comprehension:
        return As<syntax::Comprehension>(node)->Curly ? Type::Dict : Type::List;
      case syntax::Kind::ListExpr:
        return Type::List;
      case syntax::Kind::StringExpr:
        return Type::String;
      case syntax::Kind::LiteralExpr:
        return isIntegerLiteral(As<syntax::LiteralExpr>(node)->Token) ? Type::Int : Type::Float;
      case syntax::Kind::ParenExpr:
        return types_.Of(As<syntax::ParenExpr>(node)->X);
      case syntax::Kind::DotExpr: {
        auto* dot = As<syntax::DotExpr>(node);
        return types_.Of(dot->X) == Type::Ctx && dot->Name == "actions" ? Type::CtxActions
                                                                        : Type::Unknown;
      }
      case syntax::Kind::CallExpr: {
        auto* call = As<syntax::CallExpr>(node);
        if (auto* callee = As<syntax::Ident>(call->X))
          return constructorType(callee->Name);
        auto* dot = As<syntax::DotExpr>(call->X);
        if (dot != nullptr && dot->Name == "args" && types_.Of(dot->X) == Type::CtxActions)
          return Type::Args;
        return Type::Unknown;
      }
      case syntax::Kind::BinaryExpr: {
        auto* bin = As<syntax::BinaryExpr>(node);
        if (isComparison(bin->Op))
          return Type::Bool;
        if (!isArithmetic(bin->Op))
          return Type::Unknown;
        // The left operand wins when known: 5 % "s" is Int. With x unknown, x + 1 is Int and x %
        // "s" is String, but x % 5 stays Unknown.
        Type left = types_.Of(bin->X);
        if (left != Type::Unknown)
          return left;
        Type right = types_.Of(bin->Y);
        if (bin->Op == "%" && right != Type::String)
          return Type::Unknown;
        return right;
      }
      default:
        return Type::Unknown;
    }
  }

  TypeMap types_;
  std::unordered_map<int, Type> variables_;  // by NameInfo::ID: the type last assigned
};

// The local decision of LocalType, at most depth levels down.
std::optional<Type> localType(const syntax::Expr* e, int depth) {
  // Unknown is a decision here, matching what TypeMap::Of gives for null. An empty result means
  // that the expression alone cannot tell.
  if (e == nullptr)
    return Type::Unknown;
  // Bounds the recursion on deeply nested input; running out of levels is undecided, not Unknown.
  if (depth == 0)
    return std::nullopt;
  switch (e->kind) {
    // This includes None, True and False, which are identifiers too.
    case syntax::Kind::Ident:
      return std::nullopt;
    case syntax::Kind::DictExpr:
      return Type::Dict;
    case syntax::Kind::Comprehension:
      return static_cast<const syntax::Comprehension*>(e)->Curly ? Type::Dict : Type::List;
    case syntax::Kind::ListExpr:
      return Type::List;
    case syntax::Kind::StringExpr:
      return Type::String;
    case syntax::Kind::LiteralExpr:
      return isIntegerLiteral(static_cast<const syntax::LiteralExpr*>(e)->Token) ? Type::Int
                                                                                 : Type::Float;
    case syntax::Kind::ParenExpr:
      return localType(static_cast<const syntax::ParenExpr*>(e)->X, depth - 1);
    case syntax::Kind::DotExpr: {
      auto* dot = static_cast<const syntax::DotExpr*>(e);
      // Testing the name first lets x.other be decided as Unknown without looking at x.
      if (dot->Name != "actions")
        return Type::Unknown;
      // Only an identifier is ctx.
      std::optional<Type> x = localType(dot->X, depth - 1);
      if (!x)
        return std::nullopt;
      return *x == Type::Ctx ? Type::CtxActions : Type::Unknown;
    }
    case syntax::Kind::CallExpr: {
      auto* call = static_cast<const syntax::CallExpr*>(e);
      if (auto* callee = As<syntax::Ident>(call->X))
        return constructorType(callee->Name);
      auto* dot = As<syntax::DotExpr>(call->X);
      if (dot == nullptr || dot->Name != "args")
        return Type::Unknown;
      std::optional<Type> x = localType(dot->X, depth - 1);
      if (!x)
        return std::nullopt;
      return *x == Type::CtxActions ? Type::Args : Type::Unknown;
    }
    case syntax::Kind::BinaryExpr: {
      auto* bin = static_cast<const syntax::BinaryExpr*>(e);
      if (isComparison(bin->Op))
        return Type::Bool;
      if (!isArithmetic(bin->Op))
        return Type::Unknown;
      // An undecided left side must stop here, as it might have a type that wins over the right: x
      // + 1 is undecided, while 1 + x is Int.
      std::optional<Type> left = localType(bin->X, depth - 1);
      if (!left)
        return std::nullopt;
      if (*left != Type::Unknown)
        return left;
      std::optional<Type> right = localType(bin->Y, depth - 1);
      if (!right)
        return std::nullopt;
      if (bin->Op == "%" && *right != Type::String)
        return Type::Unknown;
      return right;
    }
    default:
      // An assignment is given no type; the other kinds have none of their own.
      return Type::Unknown;
  }
}

// Whether some call of the identifier name is recorded.
bool callsOf(const NodeIndex& nodes, std::string_view name) {
  // Only a plain name as callee counts, so x.depset() is no call of depset.
  for (syntax::Expr* x : nodes.OfKind(syntax::Kind::CallExpr)) {
    auto* id = As<syntax::Ident>(static_cast<syntax::CallExpr*>(x)->X);
    if (id != nullptr && id->Name == name)
      return true;
  }
  return false;
}

}  // namespace

std::optional<Type> LocalType(const syntax::Expr* e) {
  return localType(e, 48);
}

bool MayDetect(const NodeIndex& nodes, Type t) {
  // An identifier, an assignment, arithmetic and parentheses only pass on types given elsewhere.
  switch (t) {
    case Type::Depset:
      return callsOf(nodes, "depset");
    case Type::Dict:
      // A bracketed comprehension counts as well, although it yields a List. The answer may be
      // true too often but must not be false when a Dict is possible. Float literals do the same
      // for Int below.
      return !nodes.OfKind(syntax::Kind::DictExpr).empty() ||
             !nodes.OfKind(syntax::Kind::Comprehension).empty() || callsOf(nodes, "dict");
    case Type::Int:
      return !nodes.OfKind(syntax::Kind::LiteralExpr).empty() || callsOf(nodes, "int");
    case Type::String:
      return !nodes.OfKind(syntax::Kind::StringExpr).empty() || callsOf(nodes, "str");
    default:
      return true;
  }
}

// The switch has no default, so compilers that check enum switches can report a new Type without a
// name.
std::string_view TypeName(Type t) {
  switch (t) {
    case Type::Unknown:
      return "unknown";
    case Type::Bool:
      return "bool";
    case Type::Ctx:
      return "ctx";
    case Type::CtxActions:
      return "ctx.actions";
    case Type::Args:
      return "args";
    case Type::Depset:
      return "depset";
    case Type::Dict:
      return "dict";
    case Type::Int:
      return "int";
    case Type::None:
      return "None";
    case Type::String:
      return "string";
    case Type::List:
      return "list";
    case Type::Float:
      return "float";
  }
  return "unknown";
}

TypeMap DetectTypes(syntax::File* f, const NodeIndex* nodes) {
  return Detector().Run(f, nodes);
}

}  // namespace quendel::warn
