// Helpers shared by the rewrite files: the shape of a rewrite table entry and its file-type
// scopes, the selection of the entries that run for a file, and the protection-comment tests
// (leaveAlone, hasComment, isCommentAnywhere) that rewrites consult before touching a node.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build/rewrite.h"
#include "build/syntax.h"
#include "build/walk.h"

namespace quendel::build {

// A rewrite operation: walks f itself and changes it in place, reading the settings of r.
using RewriteFn = void (*)(File* f, const Rewriter& r);

// File-type scopes: bit sets of FileType values.
inline constexpr int32_t kScopeAll = FileTypeDefault | FileTypeBuild | FileTypeWorkspace |
                                     FileTypeTvl | FileTypeModule | FileTypeRepo | FileTypeVendor;
// Every file type except the default and extension files.
inline constexpr int32_t kScopeNotDefaultNotTvl = kScopeAll & ~(FileTypeDefault | FileTypeTvl);
inline constexpr int32_t kScopeModule = FileTypeModule;

// One entry of the rewrite table: the name the disable list and RewriteSet use, the operation,
// and the file types it runs for.
struct RewriteEntry {
  std::string_view Name;
  RewriteFn Fn = nullptr;
  int32_t Scope = 0;
};

// Returns the pipeline's table, in running order.
std::span<const RewriteEntry> rewriteTable();

// Returns the entries of table that run for a file of the given type, in table order: with a
// RewriteSet exactly the named ones; without one those whose name is not in disabled and whose
// scope holds the type.
std::vector<const RewriteEntry*> selectRewrites(std::span<const RewriteEntry> table,
                                                const Rewriter& r, FileType type,
                                                std::span<const std::string> disabled);

// Runs the entries of table that selectRewrites picks for f (with the process-wide disable
// list), each seeing the results of the earlier ones.
void runRewrites(std::span<const RewriteEntry> table, File* f, const Rewriter& r);

// Returns whether one of the node's comments (before, after, then suffix) contains text once the
// comment is turned to lower case. text must be lower case to match. A null node never matches.
bool hasComment(const Expr* node, std::string_view text);

// Returns whether node (when not null) or any node of the stack of enclosing nodes carries a
// "tidyfmt: leave-alone" comment.
bool leaveAlone(Stack stack, const Expr* node);

// Returns whether any node of the file carries a comment containing text (lower case).
bool isCommentAnywhere(File* f, std::string_view text);

}  // namespace quendel::build
