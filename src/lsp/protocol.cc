// Responses, notifications, URIs and parameter readers.
#include "lsp/protocol.h"

#include "base/escape.h"
#include "platform/uri.h"

namespace quendel::lsp {

Json Response(const Json& id, Json result) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json ErrorResponse(const Json& id, int code, std::string_view message) {
  return Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"error", Json{{"code", code}, {"message", std::string(message)}}}};
}

Json Notification(std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", std::move(params)}};
}

std::string Encode(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> URIToPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || uri.substr(0, 5) != "file:" || uri.substr(0, 7) != kScheme)
    return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  // The slash stays, so the path is absolute. The cut at "?" or "#" comes before decoding, which
  // keeps an escaped %3F or %23 as part of a file name.
  rest = rest.substr(slash);
  // A query or fragment is not part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    // Both digits must exist and be hexadecimal, or the "%" is copied as it stands. "%3A" gives 3
    // * 16 + 10 = 58, a colon. Decoded bytes are not scanned again, so "%2541" becomes "%41".
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // A NUL byte cannot be part of a path on disk.
  if (path.find('\0') != std::string::npos)
    return std::nullopt;
  return path;
}

std::string PathToURI(std::string_view path) {
  return platform::FilePathToURI(path);
}

// The pointer leads into obj and is good only while obj lives unchanged. A member holding JSON
// null is still found, so callers that treat null as absent must test for it.
const Json* Member(const Json& obj, std::string_view key) {
  if (!obj.is_object())
    return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> StringMember(const Json& obj, std::string_view key) {
  const Json* v = Member(obj, key);
  if (v == nullptr || !v->is_string())
    return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> IntMember(const Json& obj, std::string_view key) {
  const Json* v = Member(obj, key);
  // A number written with a fraction, even 3.0, is a float to the library and reads as absent.
  if (v == nullptr || !v->is_number_integer())
    return std::nullopt;
  return v->get<int64_t>();
}

bool BoolMember(const Json& obj, std::string_view key) {
  const Json* v = Member(obj, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// Every step goes through Member, so a path cannot lead through an array or a scalar. With no keys
// the result is obj itself.
const Json* Path(const Json& obj, std::initializer_list<std::string_view> keys) {
  const Json* cur = &obj;
  for (std::string_view k : keys) {
    cur = Member(*cur, k);
    if (cur == nullptr)
      return nullptr;
  }
  return cur;
}

std::optional<LspPosition> ReadPosition(const Json* pos) {
  if (pos == nullptr)
    return std::nullopt;
  std::optional<int64_t> line = IntMember(*pos, "line");
  std::optional<int64_t> character = IntMember(*pos, "character");
  // Negative numbers are refused here, although LineIndex::ToByte would clamp them, so a malformed
  // request gets an error and not an answer for some other place.
  if (!line || !character || *line < 0 || *character < 0)
    return std::nullopt;
  return LspPosition{*line, *character};
}

// The members are set one by one: an initializer list would copy every value once more, which
// counts in the answers that carry thousands of ranges.
Json WritePosition(LspPosition pos) {
  Json out = Json::object();
  out["line"] = pos.Line;
  out["character"] = pos.Character;
  return out;
}

// Both ends are converted separately, each by walking its line from the start, so the cost grows
// with line length.
Json WriteRange(const LineIndex& index, size_t start, size_t end, Encoding enc) {
  Json out = Json::object();
  out["start"] = WritePosition(index.ToPosition(start, enc));
  out["end"] = WritePosition(index.ToPosition(end, enc));
  return out;
}

}  // namespace quendel::lsp
