// The attribute commands: they create, delete and rename rules and change the attributes of
// rules. Every per-rule handler returns the file when it may have changed it, so that the run
// formats and writes it; null when it left the file alone.
//
// Values typed on the command line become string literals (unquoted, labels shortened relative
// to the package when label shortening is on), identifiers holding the text as typed (any
// expression, checked when the formatted file is read again), or list literals of such strings.
// An attribute argument of "add", "set" and "set_if_absent" may end in ":expr", which takes
// every value as written.
#pragma once

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// "add <attr>[:expr] <value>...": adds each value to the list attribute in sorted order ("args"
// keeps the order given), skipping strings it holds already, then folds what all branches of its
// selects share out of them. With -edit-variables a value goes to the variable the attribute names.
Result<syntax::File*> cmdAdd(const Options& options, CmdEnvironment& env);
// "remove <attr> [<value>...]": without values deletes the attribute ("*": every attribute but
// "name"); with values removes them from the attribute's lists (from every attribute for "*"),
// deleting an attribute whose value is left an empty list.
Result<syntax::File*> cmdRemove(const Options& options, CmdEnvironment& env);
// "remove_if_equal <attr> <value>": deletes the attribute when its value is a string equal to the
// label value, or an identifier named exactly value.
Result<syntax::File*> cmdRemoveIfEqual(const Options& options, CmdEnvironment& env);
// "set <attr>[:expr] <value>...": sets the attribute, or the rule's kind for "kind".
Result<syntax::File*> cmdSet(const Options& options, CmdEnvironment& env);
// "set_if_absent <attr>[:expr] <value>...": as "set" when the rule has no value for the attribute.
Result<syntax::File*> cmdSetIfAbsent(const Options& options, CmdEnvironment& env);
// "replace <attr> <old> <new>": replaces a string value equal to old, or old in lists and selects.
Result<syntax::File*> cmdReplace(const Options& options, CmdEnvironment& env);
// "substitute <attr> <regexp> <template>": replaces the first match in each string value.
Result<syntax::File*> cmdSubstitute(const Options& options, CmdEnvironment& env);
// "rename <old_attr> <new_attr>".
Result<syntax::File*> cmdRename(const Options& options, CmdEnvironment& env);
// "move <old_attr> <new_attr> <value>...": moves list values, or all of them for a single "*".
Result<syntax::File*> cmdMove(const Options& options, CmdEnvironment& env);
// "copy <attr> <from_rule>": the attribute becomes a copy of the same attribute of the rule of
// the same file named from_rule.
Result<syntax::File*> cmdCopy(const Options& options, CmdEnvironment& env);
// "copy_no_overwrite <attr> <from_rule>": as "copy" when the rule has no value for the attribute.
Result<syntax::File*> cmdCopyNoOverwrite(const Options& options, CmdEnvironment& env);
// "delete": a new file without the rule's top-level statement.
Result<syntax::File*> cmdDelete(const Options& options, CmdEnvironment& env);
// "new <kind> <name> [before|after <other>]": inserts a new rule, once per file and target.
Result<syntax::File*> cmdNew(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
