// The dictionary and select commands. Each reads its arguments from the environment and edits
// the visited rule in the tree's arena; arguments are checked before anything changes, so a
// failing command leaves the rule as it was.
#include "edit/cmd_dicts.h"

#include <string>
#include <string_view>
#include <vector>

#include "edit/attr_types.h"
#include "edit/command_internal.h"
#include "edit/edit_internal.h"
#include "labels/labels.h"
#include "syntax/quote.h"
#include "tables/tables.h"

namespace quendel::edit {
namespace {

using syntax::As;
using syntax::Ident;

StringExpr* newString(Arena& arena, std::string_view value) {
  auto* s = arena.New<StringExpr>();
  s->Value = arena.Str(value);
  return s;
}

// Returns the first entry whose key is a string literal with the value key, or null.
KeyValueExpr* findEntry(DictExpr* dict, std::string_view key) {
  // Entries with other kinds of key, such as the identifier in {FOO: "1"}, are passed over. With
  // duplicate keys the earliest entry wins.
  for (KeyValueExpr* entry : dict->List) {
    if (const auto* k = As<StringExpr>(entry->Key); k != nullptr && k->Value == key)
      return entry;
  }
  return nullptr;
}

// Adds at the end without looking for the key, so callers run findEntry first to avoid duplicates.
// The value may be null if the caller fills it in afterwards, as cmdSetSelect does.
KeyValueExpr* appendEntry(Arena& arena, DictExpr* dict, std::string_view key, Expr* value) {
  auto* entry = arena.New<KeyValueExpr>();
  entry->Key = newString(arena, key);
  entry->Value = value;
  dict->List.push_back(arena, entry);
  return entry;
}

// The attribute's dictionary literal, or a new empty one when its value is anything else.
DictExpr* dictOrNew(Arena& arena, const Rule& rule, std::string_view attr) {
  // A new dictionary is not yet part of the rule; the caller attaches it with SetAttr once it is
  // filled.
  if (auto* dict = As<DictExpr>(rule.Attr(attr)))
    return dict;
  return arena.New<DictExpr>();
}

// Holds both halves with their escapes already removed, ready to be used as key and value.
struct KeyValue {
  std::string key;
  std::string value;
};

// Splits every "key:value" argument; fails on the first one without a colon that splits.
Result<std::vector<KeyValue>> splitPairs(std::span<const std::string> args,
                                         std::string_view command) {
  std::vector<KeyValue> pairs;
  pairs.reserve(args.size());
  for (const std::string& arg : args) {
    // The limit of two keeps later colons in the value: "PATH:/bin:/usr/bin" gives "PATH" and
    // "/bin:/usr/bin".
    std::vector<std::string> pieces = splitOnNonEscaped(arg, ':', 2);
    if (pieces.size() != 2) {
      return Error{"no colon in " + std::string(command) + " argument " +
                   syntax::quote(arg, false) + " found"};
    }
    // Escapes may go only after the split, otherwise an escaped colon would split too. "A\:B:c"
    // first gives "A\:B" and "c", then the key becomes "A:B".
    removeEscapes(pieces, ':');
    pairs.push_back({std::move(pieces[0]), std::move(pieces[1])});
  }
  return pairs;
}

// The shared body of dict_add (overwrite false) and dict_set (overwrite true).
Result<syntax::File*> addOrSet(CmdEnvironment& env, std::string_view command, bool overwrite) {
  Result<Rule*> rule = ruleOf(env, command);
  if (!rule.ok())
    return rule.error();
  // All pairs are parsed before the dictionary is touched, because an existing one is edited in
  // place and could not be restored after a bad later argument.
  Result<std::vector<KeyValue>> pairs = splitPairs(env.Args.subspan(1), command);
  if (!pairs.ok())
    return pairs.error();
  Arena& arena = *env.File->arena;
  const std::string& attr = env.Args.front();
  DictExpr* dict = dictOrNew(arena, *rule.value(), attr);
  for (const KeyValue& kv : pairs.value()) {
    // The search also sees entries appended by earlier passes. For "A:1" "A:2" on an empty
    // dictionary, dict_add therefore keeps "1" and dict_set ends with "2".
    if (KeyValueExpr* entry = findEntry(dict, kv.key)) {
      if (overwrite)
        entry->Value = getLabelStringExpr(arena, kv.value, env.Pkg);
      continue;
    }
    appendEntry(arena, dict, kv.key, getLabelStringExpr(arena, kv.value, env.Pkg));
  }
  // Needed when dictOrNew made the dictionary, which replaces any value that was not a dictionary
  // literal; otherwise it sets the same node again.
  rule.value()->SetAttr(arena, attr, dict);
  return env.File;
}

}  // namespace

Result<syntax::File*> cmdDictAdd(const Options&, CmdEnvironment& env) {
  return addOrSet(env, "dict_add", false);
}

Result<syntax::File*> cmdDictSet(const Options&, CmdEnvironment& env) {
  return addOrSet(env, "dict_set", true);
}

Result<syntax::File*> cmdDictRemove(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "dict_remove");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  const std::string& attr = env.Args.front();
  auto* dict = As<DictExpr>(rule.Attr(attr));
  if (dict == nullptr)
    return env.File;
  // The keys are copied because removeEscapes changes its strings in place and the arguments are
  // const.
  std::vector<std::string> keys(env.Args.begin() + 1, env.Args.end());
  removeEscapes(keys, ':');
  for (const std::string& key : keys)
    DictionaryDelete(dict, key);
  // The test looks at the final state and not at what was removed, so a dictionary that was empty
  // from the start also loses its attribute.
  if (dict->List.empty())
    rule.DelAttr(attr);
  return env.File;
}

Result<syntax::File*> cmdDictReplaceIfEqual(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "dict_replace_if_equal");
  if (!got.ok())
    return got.error();
  auto* dict = As<DictExpr>(got.value()->Attr(env.Args[0]));
  if (dict == nullptr)
    return env.File;
  const std::string& key = env.Args[1];
  // Quotes are taken off both values, so typing "old" with or without them matches the same
  // string.
  const std::string oldValue = UnquotedOrAsTyped(env.Args[2]);
  const std::string newValue = UnquotedOrAsTyped(env.Args[3]);
  const bool everyKey = key == "*";
  // A named key is checked before the loop so that the failure comes ahead of any change. With "*"
  // there is nothing to look up, and even an empty dictionary succeeds.
  if (!everyKey) {
    const KeyValueExpr* entry = findEntry(dict, key);
    if (entry == nullptr || entry->Value == nullptr)
      return Error{"key '" + key + "' not found in dict"};
  }
  Arena& arena = *env.File->arena;
  // The loop visits the whole list where findEntry stops at the first hit, so duplicates of the
  // key are each compared and replaced.
  for (KeyValueExpr* entry : dict->List) {
    if (!everyKey) {
      const auto* k = As<StringExpr>(entry->Key);
      if (k == nullptr || k->Value != key)
        continue;
    }
    bool equal = false;
    // Strings compare as labels within the package, so in pkg ":x" equals "//pkg:x", while an
    // identifier must match the text exactly. Other values, such as lists, count as unequal.
    if (const auto* s = As<StringExpr>(entry->Value))
      equal = labels::Equal(s->Value, oldValue, env.Pkg);
    else if (const auto* id = As<Ident>(entry->Value))
      equal = id->Name == oldValue;
    // The new value is a string even where an identifier matched: replacing X with y turns X into
    // "y".
    if (equal)
      entry->Value = getLabelStringExpr(arena, newValue, env.Pkg);
  }
  return env.File;
}

Result<syntax::File*> cmdDictListAdd(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "dict_list_add");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = *env.File->arena;
  const std::string& attr = env.Args[0];
  const std::string& key = env.Args[1];
  DictExpr* dict = dictOrNew(arena, rule, attr);
  KeyValueExpr* entry = findEntry(dict, key);
  // An existing value need not be a list: for DEPS, adding ":a" gives DEPS + [":a"].
  Expr* value = entry != nullptr ? entry->Value : arena.New<ListExpr>();
  // The result is carried from one pass to the next because AddValueToList may return a different
  // expression than it was given, so it is stored in the entry only after the loop.
  for (const std::string& v : env.Args.subspan(2))
    value = AddValueToList(arena, value, env.Pkg, getLabelStringExpr(arena, v, env.Pkg), true);
  if (entry != nullptr)
    entry->Value = value;
  else
    appendEntry(arena, dict, key, value);
  rule.SetAttr(arena, attr, dict);
  return env.File;
}

Result<syntax::File*> cmdSetSelect(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "set_select");
  if (!got.ok())
    return got.error();
  const std::span<const std::string> pairs = env.Args.subspan(1);
  // An odd count means the last key has no value. It also guarantees that back() has an element,
  // since an empty list of pairs counts as even.
  if (pairs.size() % 2 != 0)
    return Error{"no value passed for last key: " + pairs.back()};
  Arena& arena = *env.File->arena;
  const std::string& attr = env.Args[0];
  const bool list = IsListAttribute(attr);
  // "args" keeps the order its values were given in; every other list is sorted.
  const bool sorted = attr != "args";
  // Building starts from an empty dictionary, so the attribute's former value, even a select, is
  // replaced and not merged.
  auto* dict = arena.New<DictExpr>();
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const std::string& key = pairs[i];
    StringExpr* value = getLabelStringExpr(arena, pairs[i + 1], env.Pkg);
    KeyValueExpr* entry = findEntry(dict, key);
    // The null value marks a key seen for the first time; the branches below fill it in during the
    // same pass.
    if (entry == nullptr)
      entry = appendEntry(arena, dict, key, nullptr);
    // Values of a repeated key gather in one list: "//cond:a" given with ":y" and later with
    // "//pkg:x" ends as [":x", ":y"] when labels are shortened in pkg.
    if (list) {
      Expr* current = entry->Value != nullptr ? entry->Value : arena.New<ListExpr>();
      entry->Value = AddValueToList(arena, current, env.Pkg, value, sorted);
    } else {
      entry->Value = value;  // a repeated key takes its last value
    }
  }
  auto* select = arena.New<CallExpr>();
  auto* callee = arena.New<Ident>();
  callee->Name = "select";
  select->X = callee;
  select->List.push_back(arena, dict);
  // The rule changes only here, after the whole call has been built.
  got.value()->SetAttr(arena, attr, select);
  return env.File;
}

}  // namespace quendel::edit
