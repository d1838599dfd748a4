// Type detection for the linter: a rough type for the expressions of one file, inferred in a
// single pass without knowledge of other files or of what functions return.
//
// The model. The file is walked once in post-order with the scope environment, so every node is
// decided after its children. Literals, a few built-in constructors, comparisons and the rule
// context parameter have a type of their own; an identifier has the type last assigned to the
// variable it resolves to earlier in the walk; arithmetic takes the type of its operands. What
// cannot be decided is unknown and is left out of the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"
#include "warn/nodes.h"

namespace quendel::warn {

enum class Type : uint8_t {
  Unknown = 0,  // never stored in a TypeMap
  Bool = 1,
  Ctx = 2,         // the rule context object: a parameter named ctx
  CtxActions = 3,  // ctx.actions
  Args = 4,        // the object made by ctx.actions.args()
  Depset = 5,
  Dict = 6,
  Int = 7,
  None = 8,
  String = 9,
  List = 10,
  Float = 11,
};

// The name of a type for messages and test output: "unknown", "bool", "ctx", "ctx.actions",
// "args", "depset", "dict", "int", "None", "string", "list", "float".
std::string_view TypeName(Type t);

// The detected types of the nodes of one file, by node identity. Detection records a type for
// most nodes of a file (every literal has one), so the map is an open-addressing table in one
// array: no allocation per node.
class TypeMap {
 public:
  // The type of e; Unknown for a node without one (and for null).
  Type Of(const syntax::Expr* e) const {
    if (e == nullptr || slots_.empty())
      return Type::Unknown;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(e) & mask;; i = (i + 1) & mask) {
      if (slots_[i].Key == e)
        return slots_[i].Value;
      if (slots_[i].Key == nullptr)
        return Type::Unknown;
    }
  }
  // Records t for e, replacing an earlier type; Unknown is not recorded.
  void Set(const syntax::Expr* e, Type t) {
    if (t == Type::Unknown || e == nullptr)
      return;
    if ((size_ + 1) * 2 > slots_.size())
      grow();
    Slot& s = find(e);
    if (s.Key == nullptr) {
      s.Key = e;
      ++size_;
    }
    s.Value = t;
    recorded_ |= 1u << static_cast<unsigned>(t);
  }
  // False when no node has type t (true may also mean one had it before a later Set).
  bool MayHold(Type t) const { return (recorded_ >> static_cast<unsigned>(t)) & 1u; }
  size_t size() const { return size_; }

 private:
  struct Slot {
    const syntax::Expr* Key = nullptr;
    Type Value = Type::Unknown;
  };
  static size_t hash(const syntax::Expr* e) {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  // The slot of e, or the empty slot where it belongs.
  Slot& find(const syntax::Expr* e) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(e) & mask;
    while (slots_[i].Key != nullptr && slots_[i].Key != e)
      i = (i + 1) & mask;
    return slots_[i];
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (s.Key != nullptr)
        find(s.Key) = s;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t size_ = 0;
  uint32_t recorded_ = 0;  // bit t is set once a node was given type t
};

// Detects the types of the expressions of f.
//
// A node's type is decided by the first matching rule: a dictionary literal is a dict; a
// comprehension a dict with braces, else a list; a list literal a list; a string literal a
// string; a numeric literal an int when it is decimal digits, or 0x/0o with hexadecimal/octal
// digits, else a float; None is None; True and False are bool; ctx known as a parameter is ctx;
// another identifier has the type last recorded for the variable it resolves to; a parenthesised
// expression that of its inner expression; ctx.actions is ctx.actions; a call of int, str, bool,
// dict, list, float or depset its type; a call of .args on ctx.actions is args; a comparison or
// (not) in is bool; +, -, *, /, //, % and | take the left operand's type when known, else the
// right one's (for % only when it is a string). An assignment whose right side has a type (for
// "%=" only a string) records that type for the identifier it assigns. Keyword names of calls are
// never looked up.
// With nodes (a record of f's nodes), the walk reads the record.
TypeMap DetectTypes(syntax::File* f, const NodeIndex* nodes = nullptr);

// The type DetectTypes gives e, when e alone decides it: when no identifier other than a keyword
// argument's name or a callee is reached through the rules above (nor through more than a few
// dozen levels). Empty when the type may depend on what a name refers to: only the detection of
// the whole file tells it then.
std::optional<Type> LocalType(const syntax::Expr* e);

// False when no node of the file of nodes can be given type t by DetectTypes: for the types
// depset, dict, int and string, when the file has none of the nodes that give them (a call of
// depset, dict, int or str, a dictionary literal or braced comprehension, a numeric literal, a
// string literal); true for the other types.
bool MayDetect(const NodeIndex& nodes, Type t);

}  // namespace quendel::warn
