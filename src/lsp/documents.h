// The open documents: the client owns their text from didOpen to didClose, and every change it
// sends is applied here, whole or by range. Each document keeps its URI, the file path behind a
// "file" URI, the file type its name gives, its version and its line index.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"
#include "syntax/syntax.h"

namespace quendel::lsp {

struct Document {
  std::string URI;
  std::string Path;  // empty for a URI of another scheme
  std::string Text;
  int64_t Version = 0;
  syntax::FileType Type = syntax::FileTypeDefault;

  // The line index of the current text, built on first use after a change.
  const LineIndex& Index() const;
  // Applies one entry of didChange's contentChanges: with a range, replaces that range; without,
  // the whole text. Fails on a malformed entry, leaving the text as it was.
  Status<> ApplyChange(const Json& change, Encoding enc);

 private:
  mutable std::unique_ptr<LineIndex> index_;
};

class DocumentStore {
 public:
  // Opens (or reopens) a document; the file type comes from the path's last element (the URI's
  // for other schemes).
  Document& Open(std::string uri, std::string text, int64_t version);
  // Returns the document, or null when it is not open.
  Document* Get(std::string_view uri);
  // Returns the open document of a file path, or null.
  Document* ByPath(std::string_view path);
  void Close(std::string_view uri);
  const std::map<std::string, Document, std::less<>>& All() const { return docs_; }

 private:
  std::map<std::string, Document, std::less<>> docs_;
  std::map<std::string, std::string, std::less<>> byPath_;
};

}  // namespace quendel::lsp
