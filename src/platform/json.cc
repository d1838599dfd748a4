// JSON parsing through nlohmann's SAX interface, so that a syntax error arrives as a message
// instead of an exception, and the HTML escaping of encoded text.
#include "platform/json.h"

namespace quendel::platform {
namespace {

using ordered = nlohmann::ordered_json;

// The library's DOM builder, with the error callback replaced to keep the message.
class DomBuilder : public nlohmann::detail::json_sax_dom_parser<ordered> {
 public:
  explicit DomBuilder(ordered& root) : json_sax_dom_parser(root, false) {}
  bool parse_error(std::size_t /*position*/, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& ex) {
    message = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix: it means nothing to users.
    if (size_t close = message.find("] ");
        message.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
      message.erase(0, close + 2);
    }
    failed = true;
    return false;
  }
  std::string message;
  bool failed = false;
};

}  // namespace

Result<nlohmann::ordered_json> ParseJSON(std::string_view text) {
  ordered root;
  DomBuilder builder(root);
  bool ok = ordered::sax_parse(text.begin(), text.end(), &builder);
  if (!ok || builder.failed) {
    return Error{builder.message.empty() ? std::string("invalid JSON") : builder.message};
  }
  return root;
}

std::string EscapeJSONForHTML(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xe2' && i + 2 < encoded.size() && encoded[i + 1] == '\x80' &&
               (encoded[i + 2] == '\xa8' || encoded[i + 2] == '\xa9')) {
      out += encoded[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string JSONKind(const nlohmann::ordered_json& value) {
  if (value.is_object())
    return "object";
  if (value.is_array())
    return "array";
  if (value.is_string())
    return "string";
  if (value.is_number())
    return "number";
  if (value.is_boolean())
    return "bool";
  return "null";
}

}  // namespace quendel::platform
