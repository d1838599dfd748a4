// The dictionary and select commands: they edit attributes whose value is a dictionary literal
// of string keys, or set an attribute to a select call built from condition and value pairs.
// Every handler runs once per selected rule and returns the file, so that the run formats and
// writes it.
//
// Keys are string literals holding the key exactly as typed; values are strings built from the
// typed text (quotes removed, labels shortened relative to the package when label shortening is
// on). A "key:value" argument splits at its first colon that is neither the first character nor
// preceded by a backslash; "\:" stands for a colon in both halves.
#pragma once

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// "dict_add <attr> <key:value>...": appends each entry whose key the dictionary lacks; an
// attribute that is not a dictionary literal becomes a new dictionary. Fails, changing nothing,
// on an argument without a colon that splits.
Result<syntax::File*> cmdDictAdd(const Options& options, CmdEnvironment& env);
// "dict_set <attr> <key:value>...": as dict_add, but an entry with the key gets the new value.
Result<syntax::File*> cmdDictSet(const Options& options, CmdEnvironment& env);
// "dict_remove <attr> <key>...": removes the entries of each key from a dictionary literal and
// deletes the attribute when no entry is left. Any other value is left alone.
Result<syntax::File*> cmdDictRemove(const Options& options, CmdEnvironment& env);
// "dict_replace_if_equal <attr> <key> <old> <new>": gives the entries of key ("*": of every
// key) whose value is old the value new. Fails when key is not "*" and the dictionary has no
// entry for it; any value that is not a dictionary literal is left alone.
Result<syntax::File*> cmdDictReplaceIfEqual(const Options& options, CmdEnvironment& env);
// "dict_list_add <attr> <key> <value>...": adds the values, sorted and without duplicates, to
// the list stored under key, creating the entry and the dictionary when needed.
Result<syntax::File*> cmdDictListAdd(const Options& options, CmdEnvironment& env);
// "set_select <attr> <key> <value>...": sets the attribute to select({key: value, ...}); for a
// list attribute each key collects its values in one list. Fails on an odd number of arguments
// after the attribute, changing nothing.
Result<syntax::File*> cmdSetSelect(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
