// Decoding of JSON tables files into Definitions, and the replace and merge operations that move
// a Definitions into the process-wide tables. Keys of the top-level object are matched to the
// field names ignoring letter case; a later key for the same field adds to what an earlier one
// gave, null clears a table and leaves a flag as it was.
#include "tables/jsonparser.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "file/file.h"

namespace quendel::tables {

namespace {

using Json = nlohmann::ordered_json;

// Appends the next character of s at i to out in a folded form: ASCII letters lower case, and
// the two non-ASCII letters whose case partners are ASCII ("ſ" for s, the Kelvin sign for k)
// mapped to them. Returns the number of bytes consumed.
size_t foldNext(std::string_view s, size_t i, char& out) {
  // substr cuts the piece short near the end of s, so a sequence that would run past the end
  // compares unequal and needs no length check of its own. The caller must keep i below s.size(),
  // because s[i] is read further down.
  if (s.substr(i, 2) == "\xC5\xBF") {
    out = 's';
    return 2;
  }
  if (s.substr(i, 3) == "\xE2\x84\xAA") {
    out = 'k';
    return 3;
  }
  // Other multi-byte characters come through here one byte at a time, so they match only when
  // their bytes agree.
  out = AsciiLower(s[i]);
  return 1;
}

// Returns whether key equals the field name when letter case is ignored.
bool keyMatches(std::string_view key, std::string_view field) {
  // Each string has its own index because equal characters may differ in length. A key spelled
  // "IſListArg" has 10 bytes and matches the 9 bytes of "IsListArg".
  size_t i = 0;
  size_t j = 0;
  while (i < key.size() && j < field.size()) {
    char a;
    char b;
    i += foldNext(key, i, a);
    j += foldNext(field, j, b);
    if (a != b)
      return false;
  }
  // Both strings must be used up, or a prefix would match: "IsLabelArgs" against "IsLabelArg"
  // leaves the loop with i = 10 of 11 and fails here.
  return i == key.size() && j == field.size();
}

std::string jsonTypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    // The library's three number kinds share one name, so the message for 1.5 and for an oversized
    // integer both say "number".
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    // The callers deal with null before they report an error, and JSON text produces no binary
    // value, so these cases chiefly keep the switch complete.
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return "null";
}

// Collects the first type error of a decoding, as the decoder goes on with the other keys.
struct Decoder {
  // Empty means no type error so far; DecodeJSONDefinitions tests this once all keys are done.
  std::string err;

  // The field is the name of the table, not of the entry in it: a string under IsLabelArg's "deps"
  // gives "json: cannot unmarshal string into Definitions.IsLabelArg of type bool".
  void typeError(const Json& v, std::string_view field, std::string_view want) {
    if (!err.empty())
      return;
    err = "json: cannot unmarshal " + jsonTypeName(v) + " into Definitions." + std::string(field) +
          " of type " + std::string(want);
  }

  // Null and wrong types leave out untouched, so the caller's starting value decides what null
  // means: false for a table entry, the earlier value for a flag.
  void boolValue(const Json& v, std::string_view field, bool& out) {
    if (v.is_null())
      return;
    if (!v.is_boolean())
      return typeError(v, field, "bool");
    out = v.get<bool>();
  }

  void boolTable(const Json& v, std::string_view field, BoolTable& out) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_object())
      return typeError(v, field, "map[string]bool");
    // Entries go into whatever out already holds. After {"a": true, "b": true}, a second spelling
    // of the field with {"b": false} leaves a true and b false.
    for (const auto& [k, e] : v.items()) {
      bool b = false;
      boolValue(e, field, b);
      out[k] = b;
    }
  }

  void intTable(const Json& v, std::string_view field, IntTable& out) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_object())
      return typeError(v, field, "map[string]int");
    for (const auto& [k, e] : v.items()) {
      int64_t n = 0;
      // is_number_integer is also true for unsigned values, so they are excluded here. The parser
      // stores negative integers as signed and the others as unsigned: -99 takes this branch, 4
      // the next one.
      if (e.is_number_integer() && !e.is_number_unsigned()) {
        n = e.get<int64_t>();
      } else if (e.is_number_unsigned() &&
                 e.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
        // The range test above makes this cast exact; 18446744073709551615 exceeds the int64_t
        // maximum and falls through to the error.
        n = static_cast<int64_t>(e.get<uint64_t>());
      } else if (!e.is_null()) {
        // Floating-point values end up here too, even whole ones such as 1e2. A null entry reports
        // nothing and is stored as 0.
        typeError(e, field, "int");
      }
      out[k] = n;
    }
  }

  void listTable(const Json& v, std::string_view field,
                 decltype(Definitions::AllowedSymbolLoadLocations)& out) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_object())
      return typeError(v, field, "map[string][]string");
    for (const auto& [k, e] : v.items()) {
      // Stays empty when the entry is null, so the symbol is still recorded, with no locations.
      std::vector<std::string> list;
      if (e.is_array()) {
        for (const Json& s : e) {
          if (s.is_string()) {
            list.push_back(s.get<std::string>());
          } else {
            // A null element becomes an empty string without an error; other non-strings are
            // reported and hold their place the same way.
            if (!s.is_null())
              typeError(s, field, "string");
            list.emplace_back();
          }
        }
      } else if (!e.is_null()) {
        typeError(e, field, "[]string");
      }
      // The list is assigned whole, so a symbol repeated under another spelling of the field takes
      // the later list and is not appended to.
      out[k] = std::move(list);
    }
  }
};

// Receives the parser's error without letting it be thrown.
struct ErrorCatcher : nlohmann::json_sax<Json> {
  std::string message;
  // The value callbacks all ignore their argument and return true, which keeps the parser going
  // until it meets the error.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The exception arrives as an argument, so its text is copied here; returning false then stops
    // the parser.
    message = ex.what();
    return false;
  }
};

std::string syntaxError(std::string_view text) {
  ErrorCatcher catcher;
  // The strict and comment settings agree with those of the parse in DecodeJSONDefinitions, so the
  // text fails here for the same reason. This second pass runs only after a failed decode.
  Json::sax_parse(text, &catcher, nlohmann::detail::input_format_t::json, true, false);
  return catcher.message.empty() ? std::string("invalid JSON") : catcher.message;
}

SetTable toSets(const Definitions& d) {
  SetTable out;
  for (const auto& [symbol, list] : d.AllowedSymbolLoadLocations) {
    // Repeated locations collapse: a list holding "//a:x.tvl" twice and "//b:y.tvl" once gives a
    // set of two.
    out[symbol] = StringSet(list.begin(), list.end());
  }
  return out;
}

}  // namespace

Result<Definitions> DecodeJSONDefinitions(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value that carries no message,
  // hence the call to syntaxError.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (doc.is_discarded())
    return Error{syntaxError(text)};
  Definitions d;
  if (doc.is_null())
    return d;  // a null document decodes to the empty record
  Decoder dec;
  if (!doc.is_object()) {
    return Error{"json: cannot unmarshal " + jsonTypeName(doc) + " into Definitions"};
  }
  // ordered_json keeps the keys in document order, which is what gives "later key" its meaning.
  // The literal passed to each decoder makes errors name the field, not the file's spelling of it.
  for (const auto& [key, v] : doc.items()) {
    if (keyMatches(key, "IsLabelArg")) {
      dec.boolTable(v, "IsLabelArg", d.IsLabelArg);
    } else if (keyMatches(key, "LabelDenylist")) {
      dec.boolTable(v, "LabelDenylist", d.LabelDenylist);
    } else if (keyMatches(key, "IsListArg")) {
      dec.boolTable(v, "IsListArg", d.IsListArg);
    } else if (keyMatches(key, "IsSortableListArg")) {
      dec.boolTable(v, "IsSortableListArg", d.IsSortableListArg);
    } else if (keyMatches(key, "SortableDenylist")) {
      dec.boolTable(v, "SortableDenylist", d.SortableDenylist);
    } else if (keyMatches(key, "SortableAllowlist")) {
      dec.boolTable(v, "SortableAllowlist", d.SortableAllowlist);
    } else if (keyMatches(key, "NamePriority")) {
      dec.intTable(v, "NamePriority", d.NamePriority);
    } else if (keyMatches(key, "StripLabelLeadingSlashes")) {
      dec.boolValue(v, "StripLabelLeadingSlashes", d.StripLabelLeadingSlashes);
    } else if (keyMatches(key, "ShortenAbsoluteLabelsToRelative")) {
      dec.boolValue(v, "ShortenAbsoluteLabelsToRelative", d.ShortenAbsoluteLabelsToRelative);
    } else if (keyMatches(key, "AllowedSymbolLoadLocations")) {
      dec.listTable(v, "AllowedSymbolLoadLocations", d.AllowedSymbolLoadLocations);
    }
  }
  // Tested only after the loop: d may be partly filled by now, and returning the error drops it.
  if (!dec.err.empty())
    return Error{dec.err};
  return d;
}

Result<Definitions> ParseJSONDefinitions(const std::string& path) {
  Result<file::Contents, file::PathError> c = file::ReadFile(path);
  if (!c.ok()) {
    const file::PathError& e = c.error();
    // An Op other than "read" is reported as "open".
    return Error{(e.Op == "read" ? "read " : "open ") + path + ": " + e.Code.message()};
  }
  return DecodeJSONDefinitions(c->Data);
}

// A field the file left out still has its default in d, and assigning that default is what empties
// the table or clears the flag.
void ReplaceTables(const Definitions& d) {
  IsLabelArg = d.IsLabelArg;
  LabelDenylist = d.LabelDenylist;
  IsListArg = d.IsListArg;
  IsSortableListArg = d.IsSortableListArg;
  SortableDenylist = d.SortableDenylist;
  SortableAllowlist = d.SortableAllowlist;
  NamePriority = d.NamePriority;
  StripLabelLeadingSlashes = d.StripLabelLeadingSlashes;
  ShortenAbsoluteLabelsToRelative = d.ShortenAbsoluteLabelsToRelative;
  AllowedSymbolLoadLocations = toSets(d);
}

void MergeTables(const Definitions& d) {
  // insert_or_assign is needed because a plain insert would keep the existing value, and a false
  // in d could not override a built-in true.
  auto mergeInto = [](auto& table, const auto& from) {
    for (const auto& [k, v] : from)
      table.insert_or_assign(k, v);
  };
  mergeInto(IsLabelArg, d.IsLabelArg);
  mergeInto(LabelDenylist, d.LabelDenylist);
  mergeInto(IsListArg, d.IsListArg);
  mergeInto(IsSortableListArg, d.IsSortableListArg);
  mergeInto(SortableDenylist, d.SortableDenylist);
  mergeInto(SortableAllowlist, d.SortableAllowlist);
  mergeInto(NamePriority, d.NamePriority);
  // A merge only ever turns a flag on.
  if (d.StripLabelLeadingSlashes)
    StripLabelLeadingSlashes = true;
  if (d.ShortenAbsoluteLabelsToRelative)
    ShortenAbsoluteLabelsToRelative = true;
  // The whole set is replaced, not united with the old one; symbols absent from d keep theirs.
  for (auto& [symbol, set] : toSets(d))
    AllowedSymbolLoadLocations.insert_or_assign(symbol, set);
}

Status<> ParseAndUpdateJSONDefinitions(const std::string& path, bool merge) {
  // Reading and decoding finish before any table is touched, so a failure leaves them all as they
  // were.
  Result<Definitions> d = ParseJSONDefinitions(path);
  if (!d.ok())
    return std::move(d).error();
  if (merge) {
    MergeTables(*d);
  } else {
    ReplaceTables(*d);
  }
  return Status<>::Ok();
}

}  // namespace quendel::tables
