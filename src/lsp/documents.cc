// Open documents and their changes.
#include "lsp/documents.h"

#include "reader/parse.h"

namespace quendel::lsp {

// The returned reference lasts until ApplyChange next alters Text and drops the cached index; the
// next call here builds a new one.
const LineIndex& Document::Index() const {
  if (!index_)
    index_ = std::make_unique<LineIndex>(Text);
  return *index_;
}

Status<> Document::ApplyChange(const Json& change, Encoding enc) {
  std::optional<std::string> text = StringMember(change, "text");
  if (!text)
    return Error{"a content change without text"};
  const Json* range = Member(change, "range");
  if (range == nullptr || range->is_null()) {
    Text = std::move(*text);
    index_.reset();
    return {};
  }
  std::optional<LspPosition> start = ReadPosition(Member(*range, "start"));
  std::optional<LspPosition> end = ReadPosition(Member(*range, "end"));
  if (!start || !end)
    return Error{"a content change with a malformed range"};
  const LineIndex& index = Index();
  size_t from = index.ToByte(*start, enc);
  size_t to = index.ToByte(*end, enc);
  // Checked before the subtraction below: to - from is unsigned and would wrap to a huge count,
  // erasing everything after from.
  if (to < from)
    return Error{"a content change whose range ends before it starts"};
  Text.replace(from, to - from, *text);
  index_.reset();
  return {};
}

Document& DocumentStore::Open(std::string uri, std::string text, int64_t version) {
  Close(uri);
  Document doc;
  doc.URI = uri;
  if (std::optional<std::string> path = URIToPath(uri))
    doc.Path = std::move(*path);
  std::string_view name = doc.Path.empty() ? std::string_view(doc.URI) : doc.Path;
  doc.Type = reader::GetFileType(name);
  doc.Text = std::move(text);
  doc.Version = version;
  if (!doc.Path.empty())
    byPath_[doc.Path] = uri;
  // Map nodes do not move on later insertions, so the returned reference holds until this URI is
  // closed or opened again.
  auto [it, _] = docs_.insert_or_assign(uri, std::move(doc));
  return it->second;
}

Document* DocumentStore::Get(std::string_view uri) {
  auto it = docs_.find(uri);
  return it == docs_.end() ? nullptr : &it->second;
}

Document* DocumentStore::ByPath(std::string_view path) {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : Get(it->second);
}

void DocumentStore::Close(std::string_view uri) {
  auto it = docs_.find(uri);
  if (it == docs_.end())
    return;
  // The path entry goes first, because its key is read from the document that the last erase
  // destroys.
  if (!it->second.Path.empty())
    byPath_.erase(it->second.Path);
  docs_.erase(it);
}

}  // namespace quendel::lsp
