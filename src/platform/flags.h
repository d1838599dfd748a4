// FlagSet: the command-line flag parser of the three programs. Flags are written with one or two
// dashes, as -name=value, -name value, or, for a boolean flag, -name alone or -name=false. Each
// flag is bound to a field of a caller's record; its default is the field's value when the flag
// is registered, so a parser made after a configuration file was loaded shows the file's values.
// Parsing stops at the first argument that is not a flag, at "-" and after "--". Errors are
// returned; printing them with the listing and exiting with code 2 is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quendel::platform {

// A flag error. Help is set when -h or -help was given but no such flag is defined: the caller
// then prints the listing and exits with code 0. Table is set when the only argument was the
// hidden -flag_table: the caller then prints Table() to standard output and exits with code 0.
struct FlagError {
  std::string message;
  bool Help = false;
  bool Table = false;
  const std::string& Message() const { return message; }
};

// Splits a comma-separated value into its parts, each trimmed of white space; an empty value is
// an empty list.
std::vector<std::string> SplitList(std::string_view value);
// Joins parts with ",".
std::string JoinList(const std::vector<std::string>& parts);

// How a shell completes a flag's value (or a positional argument): any text, one of a set of
// words, a comma-separated list of them (each word may carry a "+" or "-" in front), a file, a
// directory, or a program to run.
enum class Values { kAny, kWord, kWordList, kFile, kDirectory, kCommand };

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  // Registrations bind a flag to *field, with *field's current value as its default. A name
  // registered twice is a programming error and ends the process.
  void Bool(std::string name, bool* field, std::string help);
  void String(std::string name, std::string* field, std::string help);
  void Int(std::string name, int64_t* field, std::string help);
  // A repeatable flag: each occurrence appends its value verbatim as one entry. Its text form,
  // shown as the default, is the entries joined with ",".
  void Strings(std::string name, std::vector<std::string>* field, std::string help);
  // A comma-separated list: each occurrence replaces *field with its value split at every ","
  // and each part trimmed of white space (SplitList); shown joined with ",".
  void List(std::string name, std::vector<std::string>* field, std::string help);
  // A flag of any other kind: get gives the text form (read once, as the default), set parses
  // one value. typeName is shown in the listing ("value" when empty).
  void Var(std::string name, std::function<std::string()> get,
           std::function<Status<>(std::string_view)> set, std::string help,
           std::string typeName = "");

  // Records how the value of the named flag is completed, with the words of kWord and kWordList
  // (extra words for kFile: values offered beside file names). An unknown name is a programming
  // error and ends the process. CompleteArgs does the same for the positional arguments.
  void Complete(std::string_view name, Values kind, std::vector<std::string> words = {});
  void CompleteArgs(Values kind, std::vector<std::string> words = {});

  // Parses args (without the program name). On success Args() holds the positional arguments.
  Status<FlagError> Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }
  // Whether the named flag was given on the command line in the last Parse.
  bool Seen(std::string_view name) const;

  // The listing of every flag in registration order: "  -name type" then the help text on an
  // indented line (on the same line for a one-letter boolean flag), with " (default %v)" when
  // the default is not the zero value; strings' defaults are shown quoted.
  std::string Defaults() const;
  const std::string& Name() const { return name_; }
  // The table the shell completions are generated from: a line "flag\t<name>\t<type>\t<values>
  // \t<words>\t<help>" per flag in registration order, then "args\t\t\t<values>\t<words>\t"
  // for the positional arguments. <type> is bool, string, int, strings, list or value; <values>
  // is any, word, wordlist, file, directory or command; <words> are joined with blanks; the
  // help's line ends and tabs become blanks.
  std::string Table() const;

 private:
  enum class Kind { Bool, String, Int, Strings, Var };
  struct Flag {
    std::string name;
    std::string help;
    Kind kind;
    std::string defaultText;
    std::string typeName;
    std::function<Status<>(std::string_view)> set;
    bool seen = false;
    bool list = false;  // a comma-separated list (List)
    Values values = Values::kAny;
    std::vector<std::string> words{};
  };
  void add(Flag f);
  Flag* lookup(std::string_view name);

  std::string name_;
  std::vector<Flag> flags_;
  std::vector<std::string> args_;
  Values argValues_ = Values::kAny;
  std::vector<std::string> argWords_;
};

// Parses a boolean flag value: 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
Result<bool> ParseBool(std::string_view s);
// Parses a signed 64-bit integer with an optional sign and a 0x, 0o, 0b or leading-0 base prefix.
Result<int64_t> ParseInt(std::string_view s);

}  // namespace quendel::platform
