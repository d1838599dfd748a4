// The protocol's vocabulary shared by the server's parts: the JSON type, the error codes, the
// shapes of responses and notifications, document URIs, and careful readers of request
// parameters (a missing or mistyped member reads as absent, never as an exception).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/positions.h"

namespace quendel::lsp {

using Json = nlohmann::json;

// JSON-RPC and protocol error codes.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
  kRequestCancelled = -32800,
};

Json Response(const Json& id, Json result);
Json ErrorResponse(const Json& id, int code, std::string_view message);
Json Notification(std::string_view method, Json params);

// Encodes a message as JSON text; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string Encode(const Json& message);

// Returns the file path of a "file" URI (percent-decoded, host empty or "localhost"); nothing
// for any other URI.
std::optional<std::string> URIToPath(std::string_view uri);
// Returns the "file" URI of an absolute path.
std::string PathToURI(std::string_view path);

// Member readers: the value when obj is an object holding key with the right type.
const Json* Member(const Json& obj, std::string_view key);
std::optional<std::string> StringMember(const Json& obj, std::string_view key);
std::optional<int64_t> IntMember(const Json& obj, std::string_view key);
bool BoolMember(const Json& obj, std::string_view key);  // false when absent
// Follows a path of keys; null when any step is missing.
const Json* Path(const Json& obj, std::initializer_list<std::string_view> keys);

// Reads {"line": L, "character": C}; nothing when malformed.
std::optional<LspPosition> ReadPosition(const Json* pos);
Json WritePosition(LspPosition pos);
// A range between two byte offsets of the text the index covers.
Json WriteRange(const LineIndex& index, size_t start, size_t end, Encoding enc);

}  // namespace quendel::lsp
