// JSON reading and writing with the common default behaviour the reports and configuration
// files need, on nlohmann/json without exceptions: parsing yields the decoder's message as an
// error value, and encoding escapes "<", ">", "&", U+2028 and U+2029 as \u003c, \u003e, \u0026,
// \u2028 and \u2029 (safe to embed in HTML) and replaces invalid UTF-8 with U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace quendel::platform {

// Parses one JSON value (objects keep their key order); trailing text other than white space
// is an error.
Result<nlohmann::ordered_json> ParseJSON(std::string_view text);

// Escapes the HTML-sensitive characters of an encoded JSON text (see above). They can only
// occur inside strings there, so the replacement keeps the text valid.
std::string EscapeJSONForHTML(std::string_view encoded);

// Encodes compactly when indent < 0, else with indent blanks per level; no trailing line end.
template <typename Json>
std::string EncodeJSON(const Json& value, int indent = -1) {
  return EscapeJSONForHTML(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

// The JSON type name of a value as messages use it: "object", "array", "string", "number",
// "bool" or "null".
std::string JSONKind(const nlohmann::ordered_json& value);

}  // namespace quendel::platform
