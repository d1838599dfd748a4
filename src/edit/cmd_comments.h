// The comment commands: they set, remove and print the comments of a rule, of one of its
// attributes, or of one string value in an attribute's lists (plain lists first, then the lists
// of its selects). Each runs once per selected rule.
//
// A comment given on the command line becomes one comment line "# <line>" per line of its
// text, where the two characters "\n" start a new line. It goes at the end of the line when the
// run prefers end-of-line comments, the text is a single line and the target prints on one line;
// otherwise above its target, replacing the comments that were there.
#pragma once

#include <string>

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// Returns the text of a comment list: each comment without one leading "#" and trimmed of white
// space at both ends, joined by single spaces, with every newline replaced by a space.
std::string commentsText(std::span<const syntax::Comment> comments);

// "comment [<attr> [<value>]] <text>": comments the rule's call, the attribute, or the string
// value found in the attribute's lists; nothing changes when the attribute or the value is not
// there. Returns the file.
Result<syntax::File*> cmdComment(const Options& options, CmdEnvironment& env);
// "remove_comment [<attr> [<value>]]": clears the comments above, after and at the end of the
// rule's call; of the attribute's assignment, its name and its value; or of the string value
// found. Returns the file.
Result<syntax::File*> cmdRemoveComment(const Options& options, CmdEnvironment& env);
// "print_comment [<attr> [<value>]]": fills the record with the text of the comments of the
// call (above it, then its end-of-line and after comments when there are any), the attribute or
// the value. A missing attribute gives the field MISSING and fails with "rule \"//<pkg>:<name>\"
// has no attribute \"<attr>\""; a missing value gives MISSING_LIST_ITEM and fails with
// "attribute \"<attr>\" has no value \"<value>\"". The record is kept on failure. Returns no file.
Result<syntax::File*> cmdPrintComment(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
