// The language features over the open documents: diagnostics (syntax errors and lint findings),
// formatting as small line edits, code actions (quick fixes, suppressions, fix-all, load
// organisation) and navigation (definitions, symbols, hover). Each takes the Context of the
// server and answers with protocol JSON; none keeps state between calls, and none writes
// anything but its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"
#include "reader/lex.h"
#include "syntax/syntax.h"
#include "warn/warn.h"

namespace quendel::lsp {

// What the features share: the open documents, the workspaces and the negotiated encoding.
struct Context {
  DocumentStore& Docs;
  Workspaces& Spaces;
  Encoding Enc = Encoding::kUTF16;
  // What the client can take: lazily resolved code actions, hierarchical symbols, markdown.
  bool ResolveActions = false;
  bool HierarchicalSymbols = false;
  bool Markdown = false;
};

// A document read into a tree, with its location in its workspace set on the File.
struct Parsed {
  syntax::Tree Tree;                        // empty when the text does not parse
  std::optional<reader::ParseError> Error;  // why it does not
  const Settings* Config = nullptr;
};

// Parses the document's current text as its file type, sets the File's workspace root, package
// and label, and applies the document's settings to the process-wide rewrite switches.
Parsed ParseDocument(Context& ctx, const Document& doc);

// The text of a syntax error, "file:line:col: message".
std::string ErrorText(const reader::ParseError& e);

// Lints the parsed file with its settings' categories; cross-file checks read other files from
// the open documents first, then from disk.
Result<std::vector<warn::Finding>> Lint(Context& ctx, const Parsed& p, warn::LintMode mode,
                                        std::optional<std::string_view> printed);

// The parameters of textDocument/publishDiagnostics for the document's current text and
// version.
Json Diagnostics(Context& ctx, const Document& doc);

// The edits of textDocument/formatting, or of rangeFormatting when range is given (the
// top-level statements it touches). Fails with the syntax error when the text does not parse.
Result<Json> Formatting(Context& ctx, const Document& doc, const Json* range);

// The answer to textDocument/codeAction: params is the request's parameters.
Json CodeActions(Context& ctx, const Document& doc, const Json& params);
// Fills in the edit of an action returned without one (codeAction/resolve).
Result<Json> ResolveCodeAction(Context& ctx, const Json& action);

// The answers to textDocument/definition, documentSymbol and hover (null when nothing is there).
Json Definition(Context& ctx, const Document& doc, LspPosition pos);
Json DocumentSymbols(Context& ctx, const Document& doc);
Json Hover(Context& ctx, const Document& doc, LspPosition pos);

}  // namespace quendel::lsp
