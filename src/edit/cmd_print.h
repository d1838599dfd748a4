// The print commands: "print" and "print_all_lists" describe each selected rule in one output
// record, one field per requested item, which the run writes as a text line, JSON or binary.
#pragma once

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// "print [item...]": fills the record with one field per item (default "name" and "kind"). The
// items "kind", "name", "label", "rule", "startline", "endline", "path" and "attrs" describe the
// rule; any other item is an attribute, whose list values print the strings of a list literal
// holding only strings. A missing attribute is reported on the error writer and gives the field
// MISSING without failing. Returns no file; fails only without a rule or a record to fill.
Result<syntax::File*> cmdPrint(const Options& options, CmdEnvironment& env);

// "print_all_lists [item...]": as cmdPrint, except that a list value prints the strings of all
// list literals joined by "+" (a select beside them is left out).
Result<syntax::File*> cmdPrintAllLists(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
