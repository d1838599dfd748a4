// The comment commands. The target of a command is the rule's call, an attribute's assignment,
// or a string element of the attribute's lists; each command first finds it, then changes or
// reads its comment lists. New comment lines live in the tree's arena.
#include "edit/cmd_comments.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "edit/command_internal.h"
#include "edit/edit_internal.h"
#include "edit/output.h"
#include "printer/print.h"

namespace quendel::edit {
namespace {

using Field = zavivore::ruleedit::Output_Record_Field;
using syntax::Comment;

// The comment lines of a text typed on the command line: "\n" (backslash, n) starts a new line,
// and each line becomes "# <line>".
Slice<Comment> commentLines(Arena& arena, std::string_view text, bool& multiLine) {
  // The text is expanded completely before it is cut into lines, so one pass handles the escapes
  // and a second handles the newlines.
  std::string expanded;
  expanded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound check keeps a backslash that ends the text as an ordinary character. Any escape
    // other than \n also stays as typed, because only the letter n after a backslash is consumed
    // here.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      expanded += '\n';
      ++i;
    } else {
      expanded += text[i];
    }
  }
  // Real newlines in the argument count here too, not just the typed two-character form. Callers
  // use the flag to rule out end-of-line placement.
  multiLine = expanded.find('\n') != std::string::npos;
  Slice<Comment> lines;
  std::string_view rest = expanded;
  while (true) {
    const size_t nl = rest.find('\n');
    // When no newline is left, nl is npos and substr takes the whole rest. So "a\nb" gives "# a"
    // and "# b", an empty text still gives the single line "# ", and a final \n adds one more "#
    // ".
    const std::string line = "# " + std::string(rest.substr(0, nl));
    // The token must point into the arena, since line is destroyed at the end of each pass while
    // the comment stays in the tree.
    lines.push_back(arena, Comment{.Start = {}, .Token = arena.Str(line)});
    if (nl == std::string_view::npos)
      break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

void clearComments(Arena& arena, Expr* e) {
  // Null is accepted so that callers can pass a missing right-hand side or a failed search result
  // directly. A node without comments returns before Mut, leaving its lists untouched.
  if (e == nullptr || e->Comments.empty())
    return;
  syntax::CommentLists& lists = e->Comments.Mut(arena);
  lists.Before.clear();
  lists.Suffix.clear();
  lists.After.clear();
}

// The text of a node's comments above it followed by those at the end of its line.
std::string beforeAndSuffixText(const Expr* e) {
  std::vector<Comment> all(e->Comments.Before().begin(), e->Comments.Before().end());
  all.insert(all.end(), e->Comments.Suffix().begin(), e->Comments.Suffix().end());
  return commentsText(all);
}

// Makes the record the single field with that error.
void missingField(Record& record, Field::ERROR error) {
  // Clearing first drops any fields added earlier, so a reader of the record finds the error
  // alone.
  record.Clear();
  record.add_fields()->set_error(error);
}

Error noAttribute(const CmdEnvironment& env, std::string_view attr) {
  return Error{"rule \"//" + std::string(env.Pkg) + ":" + std::string(env.Rule->Name()) +
               "\" has no attribute \"" + std::string(attr) + "\""};
}

}  // namespace

std::string commentsText(std::span<const Comment> comments) {
  std::string out;
  for (size_t i = 0; i < comments.size(); ++i) {
    std::string_view token = comments[i].Token;
    // Just one "#" goes, so "## b" becomes "# b". Trimming comes afterwards because the space
    // after the "#" has to go as well.
    if (token.starts_with('#'))
      token.remove_prefix(1);
    if (i > 0)
      out += ' ';
    out += TrimAsciiSpace(token);
  }
  // Trimming has already removed newlines at the ends of each comment; this handles those left
  // inside one, so the result is always a single line.
  for (char& c : out) {
    if (c == '\n')
      c = ' ';
  }
  return out;
}

Result<syntax::File*> cmdComment(const Options& options, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "comment");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = *env.File->arena;
  bool multiLine = false;
  // The text is the last argument in every form of the command, so the number of arguments alone
  // tells which target is meant. This call also sets multiLine, which the next statement reads.
  Slice<Comment> lines = commentLines(arena, env.Args.back(), multiLine);
  const bool endOfLine = options.PreferEOLComments && !multiLine;

  if (env.Args.size() == 1) {
    // The end-of-line preference is not consulted for a call: its comment goes above. Only the
    // Before list is replaced, so suffix and after comments stay.
    rule.Call->Comments.Mut(arena).Before = lines;
    return env.File;
  }
  AssignExpr* assign = rule.AttrDefn(env.Args[0]);
  if (assign == nullptr)
    return env.File;
  if (env.Args.size() == 2) {
    // An end-of-line comment hangs on the value, and one above hangs on the attribute's name. An
    // assignment that prints over several lines falls back to the latter even when the preference
    // is on.
    if (endOfLine && !printer::IsMultiLine(assign) && assign->RHS != nullptr)
      assign->RHS->Comments.Mut(arena).Suffix = lines;
    else
      assign->LHS->Comments.Mut(arena).Before = lines;
    return env.File;
  }
  if (assign->RHS == nullptr)
    return env.File;
  if (StringExpr* element = listOrSelectFind(assign->RHS, env.Args[1], env.Pkg)) {
    if (endOfLine)
      element->Comments.Mut(arena).Suffix = lines;
    else
      element->Comments.Mut(arena).Before = lines;
  }
  return env.File;
}

Result<syntax::File*> cmdRemoveComment(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "remove_comment");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = *env.File->arena;
  if (env.Args.empty()) {
    clearComments(arena, rule.Call);
    return env.File;
  }
  AssignExpr* assign = rule.AttrDefn(env.Args[0]);
  if (assign == nullptr)
    return env.File;
  if (env.Args.size() == 1) {
    // Comments may sit on the assignment or on either side of it, and cmdComment itself writes to
    // the name or the value, so all three nodes are cleared.
    clearComments(arena, assign);
    clearComments(arena, assign->LHS);
    clearComments(arena, assign->RHS);
    return env.File;
  }
  if (assign->RHS != nullptr)
    clearComments(arena, listOrSelectFind(assign->RHS, env.Args[1], env.Pkg));
  return env.File;
}

Result<syntax::File*> cmdPrintComment(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "print_comment");
  if (!got.ok())
    return got.error();
  if (env.output == nullptr)
    return Error{"\"print_comment\" needs a record to fill"};
  Record& record = *env.output;
  record.Clear();
  const Rule& rule = *got.value();
  if (env.Args.empty()) {
    const syntax::Comments& comments = rule.Call->Comments;
    // This field is added even when its text is empty, so the record has at least one field. The
    // other two appear only when they have comments, which means a second field can be either the
    // suffix or the after text.
    record.add_fields()->set_text(commentsText(comments.Before()));
    if (!comments.Suffix().empty())
      record.add_fields()->set_text(commentsText(comments.Suffix()));
    if (!comments.After().empty())
      record.add_fields()->set_text(commentsText(comments.After()));
    return nullptr;
  }
  const std::string& attr = env.Args[0];
  const AssignExpr* assign = rule.AttrDefn(attr);
  // A missing right-hand side matters only when a value is to be searched in it; with the
  // attribute alone, the assignment's own comments are enough.
  if (assign == nullptr || (env.Args.size() == 2 && assign->RHS == nullptr)) {
    // The record is filled before the error is returned, so the caller gets the failure in both
    // forms.
    missingField(record, Field::MISSING);
    return noAttribute(env, attr);
  }
  if (env.Args.size() == 1) {
    record.add_fields()->set_text(beforeAndSuffixText(assign));
    return nullptr;
  }
  const StringExpr* element = listOrSelectFind(assign->RHS, env.Args[1], env.Pkg);
  if (element == nullptr) {
    missingField(record, Field::MISSING_LIST_ITEM);
    return Error{"attribute \"" + attr + "\" has no value \"" + env.Args[1] + "\""};
  }
  record.add_fields()->set_text(beforeAndSuffixText(element));
  return nullptr;
}

}  // namespace quendel::edit
