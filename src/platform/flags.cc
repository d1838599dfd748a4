// The flag parser: registration, the parse loop over -name / -name=value / -name value, value
// conversion for booleans and integers, and the listing of flags with their defaults.
#include "platform/flags.h"

#include <charconv>
#include <limits>

#include "base/ascii.h"
#include "base/check.h"
#include "base/escape.h"

namespace quendel::platform {

// Cuts the view at the first comma on each turn and drops what it has read. The empty check is
// what makes "" give no parts, as the loop adds at least one: " a ,,b" gives "a", "", "b", and ","
// alone gives two empty parts.
std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> parts;
  if (value.empty())
    return parts;
  for (;;) {
    size_t comma = value.find(',');
    parts.emplace_back(TrimAsciiSpace(value.substr(0, comma)));
    if (comma == std::string_view::npos)
      return parts;
    value.remove_prefix(comma + 1);
  }
}

std::string JoinList(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty())
      out += ",";
    out += p;
  }
  return out;
}

// Builds on Var, so the flag has Kind::Var and is listed with type name "value". Unlike Strings,
// each occurrence replaces the whole of *field, so the last one wins and entries present at
// registration are lost.
void FlagSet::List(std::string name, std::vector<std::string>* field, std::string help) {
  Var(
      std::move(name), [field] { return JoinList(*field); },
      [field](std::string_view v) -> Status<> {
        *field = SplitList(v);
        return {};
      },
      std::move(help));
  // Var has just appended this flag through add, so back() is the new entry. The mark exists for
  // Table, which could not otherwise tell a list from another Var flag.
  flags_.back().list = true;
}

// Must follow the registration of the flag it names. A second call for the same flag replaces both
// the kind and the words.
void FlagSet::Complete(std::string_view name, Values kind, std::vector<std::string> words) {
  Flag* f = lookup(name);
  if (f == nullptr)
    Fatal("flag: completion for an undefined flag -" + std::string(name));
  f->values = kind;
  f->words = std::move(words);
}

void FlagSet::CompleteArgs(Values kind, std::vector<std::string> words) {
  argValues_ = kind;
  argWords_ = std::move(words);
}

namespace {

// The hidden flag that asks for Table(); not listed, as it is for tools, not for people.
constexpr std::string_view kTableFlag = "flag_table";

const char* valuesName(Values v) {
  switch (v) {
    case Values::kAny:
      return "any";
    case Values::kWord:
      return "word";
    case Values::kWordList:
      return "wordlist";
    case Values::kFile:
      return "file";
    case Values::kDirectory:
      return "directory";
    case Values::kCommand:
      return "command";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  Fatal("flag: unknown completion kind");
}

// Joins words with blanks, and turns the tabs and line ends of a text into blanks.
std::string tableField(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // A tab separates columns and a line end separates rows in Table's output, so either one
    // inside a field would shift what a reader of the table sees.
    if (c == '\t' || c == '\n')
      c = ' ';
  }
  return out;
}

std::string tableWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty())
      out += ' ';
    out += tableField(w);
  }
  return out;
}

}  // namespace

std::string FlagSet::Table() const {
  std::string out;
  for (const Flag& f : flags_) {
    // The list mark is tested before the kind, because a List flag has Kind::Var and would
    // otherwise be shown as "value".
    const char* type = f.list                    ? "list"
                       : f.kind == Kind::Bool    ? "bool"
                       : f.kind == Kind::String  ? "string"
                       : f.kind == Kind::Int     ? "int"
                       : f.kind == Kind::Strings ? "strings"
                                                 : "value";
    out += "flag\t" + f.name + "\t" + type + "\t" + valuesName(f.values) + "\t" +
           tableWords(f.words) + "\t" + tableField(f.help) + "\n";
  }
  // The name and type columns are left empty so that the completion kind stays in the fourth
  // column and the words in the fifth, as on the flag lines.
  out += std::string("args\t\t\t") + valuesName(argValues_) + "\t" + tableWords(argWords_) + "\t\n";
  return out;
}

namespace {

// Returns s in double quotes for flag messages: the quote, the backslash, \n, \t and \r escaped,
// other control characters and DEL as \xNN, every other byte as it is.
std::string quote(std::string_view s) {
  std::string out = "\"";
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass the
  // test for < 0x20 and be escaped, which would break up UTF-8 text.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          AppendHex(out, c, 2);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The comma depends on the index and not on the text so far, so an empty first entry keeps its
// separator: "" and "a" give ",a".
std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0)
      out += ',';
    out += v[i];
  }
  return out;
}

}  // namespace

// Compares the exact spellings without trimming or folding case, so "tRUE" and "" are errors.
// Parse puts the error text at the end of its own message.
Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True")
    return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return Error{"parse error"};
}

// Strips the sign, then the base prefix, reads the rest as an unsigned magnitude and applies the
// sign last. "-0x10" becomes neg, base 16 and "10", hence -16.
Result<int64_t> ParseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Asking for more than two characters means a digit must follow the prefix. A bare "0x" falls
  // through to the leading-zero case, where "x" is not an octal digit and fails; a lone "0"
  // matches no case and stays decimal.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
    base = 2;
    s.remove_prefix(2);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) {
    base = 8;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  // Only one sign is allowed, and only in front of the prefix: "--1" and "0x-1" both end here, as
  // do "" and "-".
  if (s.empty() || s[0] == '+' || s[0] == '-')
    return Error{"parse error"};
  uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  // Range is tested before leftover text, so a number too big for 64 bits is reported as out of
  // range even when other characters follow it.
  if (ec == std::errc::result_out_of_range)
    return Error{"value out of range"};
  // from_chars stops at the first character that is not a digit of the base, so "12a" parses as 12
  // with ptr short of the end; comparing ptr rejects it.
  if (ec != std::errc() || ptr != s.data() + s.size())
    return Error{"parse error"};
  constexpr uint64_t kMaxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (neg) {
    if (mag > kMaxPos + 1)
      return Error{"value out of range"};
    // The magnitude 9223372036854775808 is valid only with a minus sign. It does not fit in
    // int64_t, so it cannot be converted and then negated, and the minimum is returned directly.
    return mag == kMaxPos + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
  }
  if (mag > kMaxPos)
    return Error{"value out of range"};
  return static_cast<int64_t>(mag);
}

void FlagSet::add(Flag f) {
  if (lookup(f.name) != nullptr)
    Fatal(name_ + " flag redefined: " + f.name);
  flags_.push_back(std::move(f));
}

// The pointer goes into flags_, so a later registration may invalidate it when the vector grows.
FlagSet::Flag* FlagSet::lookup(std::string_view name) {
  for (Flag& f : flags_) {
    if (f.name == name)
      return &f;
  }
  return nullptr;
}

// An unknown name gives false and not an error. The marks are those of the last Parse, which
// clears them at its start.
bool FlagSet::Seen(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.name == name)
      return f.seen;
  }
  return false;
}

// The setter keeps the raw pointer, so the field must outlive every Parse on this set. The field
// is written only after the value has parsed, so a bad value leaves it as it was. The empty type
// name lets Defaults keep a one-letter flag on one line.
void FlagSet::Bool(std::string name, bool* field, std::string help) {
  add({.name = std::move(name),
       .help = std::move(help),
       .kind = Kind::Bool,
       .defaultText = *field ? "true" : "false",
       .typeName = "",
       .set = [field](std::string_view v) -> Status<> {
         Result<bool> b = ParseBool(v);
         if (!b.ok())
           return b.error();
         *field = b.value();
         return {};
       }});
}

void FlagSet::String(std::string name, std::string* field, std::string help) {
  add({.name = std::move(name),
       .help = std::move(help),
       .kind = Kind::String,
       .defaultText = *field,
       .typeName = "string",
       .set = [field](std::string_view v) -> Status<> {
         *field = std::string(v);
         return {};
       }});
}

void FlagSet::Int(std::string name, int64_t* field, std::string help) {
  add({.name = std::move(name),
       .help = std::move(help),
       .kind = Kind::Int,
       .defaultText = std::to_string(*field),
       .typeName = "int",
       .set = [field](std::string_view v) -> Status<> {
         Result<int64_t> n = ParseInt(v);
         if (!n.ok())
           return n.error();
         *field = n.value();
         return {};
       }});
}

void FlagSet::Strings(std::string name, std::vector<std::string>* field, std::string help) {
  add({.name = std::move(name),
       .help = std::move(help),
       .kind = Kind::Strings,
       .defaultText = join(*field),
       .typeName = "value",
       .set = [field](std::string_view v) -> Status<> {
         field->emplace_back(v);
         return {};
       }});
}

void FlagSet::Var(std::string name, std::function<std::string()> get,
                  std::function<Status<>(std::string_view)> set, std::string help,
                  std::string typeName) {
  add({.name = std::move(name),
       .help = std::move(help),
       .kind = Kind::Var,
       .defaultText = get(),
       .typeName = typeName.empty() ? "value" : std::move(typeName),
       .set = std::move(set)});
}

// Fields are written as the arguments are read. An error therefore leaves the effects of earlier
// flags in place, with Args() empty. A second Parse clears the marks and arguments but not the
// fields, so Strings flags go on appending.
Status<FlagError> FlagSet::Parse(const std::vector<std::string>& args) {
  args_.clear();
  for (Flag& f : flags_)
    f.seen = false;
  // Honoured only as the sole argument and only if the program has no flag of that name; otherwise
  // the name takes the ordinary path below.
  if (args.size() == 1 &&
      (args[0] == "-" + std::string(kTableFlag) || args[0] == "--" + std::string(kTableFlag)) &&
      lookup(kTableFlag) == nullptr) {
    return FlagError{"flag: flag table requested", false, true};
  }
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-')
      break;  // a positional argument, or "-" (standard input)
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the flags and is consumed
        ++i;
        break;
      }
    }
    std::string_view body = a.substr(dashes);
    // One or two dashes are already gone, so a further dash means three or more ("---b"), and a
    // leading "=" means an empty name ("-=x").
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return FlagError{"bad flag syntax: " + std::string(a)};
    }
    std::string_view name = body;
    std::string_view value;
    bool hasValue = false;
    // Splits at the first "=" only, so "-mode=a=b" gives the value "a=b".
    if (size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    Flag* f = lookup(name);
    if (f == nullptr) {
      // Checked only after the lookup has failed, so a program can define its own help flag.
      if (name == "help" || name == "h")
        return FlagError{"flag: help requested", true};
      return FlagError{"flag provided but not defined: -" + std::string(name)};
    }
    // A boolean never takes the next argument: in "-b false" the flag becomes true, and "false"
    // ends the flags as the first positional argument.
    if (f->kind == Kind::Bool) {
      if (!hasValue)
        value = "true";
      if (Status<> st = f->set(value); !st.ok()) {
        return FlagError{"invalid boolean value " + quote(value) + " for -" + f->name + ": " +
                         st.error().message};
      }
    } else {
      if (!hasValue) {
        if (i + 1 >= args.size())
          return FlagError{"flag needs an argument: -" + f->name};
        // The next argument is taken whatever it looks like, even with a leading dash, and
        // stepping i keeps the loop from reading it again as a flag.
        value = args[++i];
      }
      if (Status<> st = f->set(value); !st.ok()) {
        return FlagError{"invalid value " + quote(value) + " for flag -" + f->name + ": " +
                         st.error().message};
      }
    }
    f->seen = true;
  }
  // i stands at the first positional argument, or just past "--", or at the end, where the range
  // is empty.
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {};
}

std::string FlagSet::Defaults() const {
  std::string out;
  for (const Flag& f : flags_) {
    std::string line = "  -" + f.name;
    if (!f.typeName.empty())
      line += " " + f.typeName;
    // A one-letter flag without a type name keeps its help on the same line.
    if (line.size() <= 4) {
      line += "\t";
    } else {
      line += "\n    \t";
    }
    for (char c : f.help) {
      line += c;
      if (c == '\n')
        line += "    \t";
    }
    // Works on the text form, because the bound field may have changed since registration. For
    // strings and the remaining kinds, zero means empty text.
    bool zero = f.kind == Kind::Bool  ? f.defaultText == "false"
                : f.kind == Kind::Int ? f.defaultText == "0"
                                      : f.defaultText.empty();
    if (!zero) {
      line += " (default " + (f.kind == Kind::String ? quote(f.defaultText) : f.defaultText) + ")";
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace quendel::platform
