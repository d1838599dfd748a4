// The encodings of print records: the text line of one record, and the three ways the collected
// records of a run are written (text lines, the JSON mapping, the binary encoding).
#include "edit/output.h"

#include <cstdint>
#include <string_view>

#include <google/protobuf/util/json_util.h>

namespace quendel::edit {
namespace {

using Field = zavivore::ruleedit::Output_Record_Field;

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xf];
}

// Decodes the UTF-8 sequence at the start of s. Returns its length and sets rune, or returns 0
// when the bytes there are not a valid, shortest-form encoding of a scalar value.
size_t decodeRune(std::string_view s, uint32_t& rune) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t n = 0;
  uint32_t min = 0;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    n = 2, rune = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    n = 3, rune = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    n = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n)
    return 0;
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xc0) != 0x80)
      return 0;
    rune = (rune << 6) | (b & 0x3f);
  }
  if (rune < min || rune > 0x10ffff || (rune >= 0xd800 && rune <= 0xdfff))
    return 0;
  return n;
}

// Whether a non-ASCII character is shown as an escape: the C1 control characters, the space and
// line separators other than the ASCII space, the invisible formatting marks and the
// non-characters, none of which a reader could see in a printed line.
bool isNonPrintableRune(uint32_t r) {
  return (r >= 0x80 && r <= 0xa0) || r == 0xad || r == 0x1680 || (r >= 0x2000 && r <= 0x200f) ||
         (r >= 0x2028 && r <= 0x202f) || (r >= 0x205f && r <= 0x206f) || r == 0x3000 ||
         r == 0xfeff || (r >= 0xfff9 && r <= 0xfffb) || (r & 0xfffe) == 0xfffe ||
         (r >= 0xfdd0 && r <= 0xfdef);
}

// Returns text as a double-quoted literal: the quote and the backslash are escaped, control
// characters get their short escape (\n, \t, ...) or \xNN, bytes that are not valid UTF-8 \xNN,
// and non-printable characters \uNNNN or \UNNNNNNNN. Everything else is copied as it is.
std::string quoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
        default:
          break;
      }
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        appendHex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    uint32_t rune = 0;
    const size_t n = decodeRune(text.substr(i), rune);
    if (n == 0) {
      out += "\\x";
      appendHex(out, c, 2);
      ++i;
      continue;
    }
    if (!isNonPrintableRune(rune)) {
      out.append(text.substr(i, n));
    } else if (rune <= 0xffff) {
      out += "\\u";
      appendHex(out, rune, 4);
    } else {
      out += "\\U";
      appendHex(out, rune, 8);
    }
    i += n;
  }
  out += '"';
  return out;
}

void appendField(std::string& out, const Field& field) {
  switch (field.value_case()) {
    case Field::kText:
      if (field.quote_when_printing() && field.text().find(' ') != std::string::npos)
        out += quoteText(field.text());
      else
        out += field.text();
      return;
    case Field::kNumber:
      out += std::to_string(field.number());
      return;
    case Field::kError:
      // MISSING_LIST_ITEM, and any value the schema may add later, prints as an empty text.
      if (field.error() == Field::MISSING)
        out += "(missing)";
      else if (field.error() == Field::UNKNOWN)
        out += "(unknown)";
      return;
    case Field::kList: {
      out += '[';
      const auto& strings = field.list().strings();
      for (int i = 0; i < strings.size(); ++i) {
        if (i > 0)
          out += ' ';
        out += strings[i];
      }
      out += ']';
      return;
    }
    case Field::VALUE_NOT_SET:
      return;
  }
}

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t rune = 0;
    const size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : decodeRune(s.substr(i), rune);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

// Returns whether every text and list string of the records is valid UTF-8, as the schema's
// string type requires. The protocol-buffer library would drop such bytes from JSON silently
// and only log them in the binary encoding, so they are refused here with an error instead.
bool allValidUTF8(std::span<const Record> records) {
  for (const Record& record : records) {
    for (const Field& field : record.fields()) {
      if (field.has_text() && !validUTF8(field.text()))
        return false;
      if (field.has_list()) {
        for (const std::string& s : field.list().strings()) {
          if (!validUTF8(s))
            return false;
        }
      }
    }
  }
  return true;
}

constexpr std::string_view kInvalidUTF8 = "string field contains invalid UTF-8";

Output collect(std::span<const Record> records) {
  Output all;
  all.mutable_records()->Reserve(static_cast<int>(records.size()));
  for (const Record& record : records)
    *all.add_records() = record;
  return all;
}

}  // namespace

std::string FormatRecord(const Record& record) {
  std::string line;
  for (int i = 0; i < record.fields_size(); ++i) {
    if (i > 0)
      line += ' ';
    appendField(line, record.fields(i));
  }
  line += '\n';
  return line;
}

void printRecord(std::ostream& out, const Record& record) {
  const std::string line = FormatRecord(record);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

Status<> WriteRecords(std::ostream& out, std::span<const Record> records, RecordEncoding encoding) {
  switch (encoding) {
    case RecordEncoding::Text:
      for (const Record& record : records)
        printRecord(out, record);
      return {};
    case RecordEncoding::JSON: {
      if (!allValidUTF8(records))
        return Error{"json marshaling error: " + std::string(kInvalidUTF8)};
      google::protobuf::util::JsonPrintOptions options;
      options.add_whitespace = false;
      options.always_print_primitive_fields = false;
      options.always_print_enums_as_ints = false;
      options.preserve_proto_field_names = false;
      std::string json;
      const auto status =
          google::protobuf::util::MessageToJsonString(collect(records), &json, options);
      if (!status.ok())
        return Error{"json marshaling error: " + std::string(status.message())};
      json += '\n';
      out.write(json.data(), static_cast<std::streamsize>(json.size()));
      return {};
    }
    case RecordEncoding::Proto: {
      if (!allValidUTF8(records))
        return Error{"marshaling error: " + std::string(kInvalidUTF8)};
      std::string bytes;
      if (!collect(records).SerializeToString(&bytes))
        return Error{"marshaling error: the records could not be encoded"};
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return {};
    }
  }
  return {};
}

}  // namespace quendel::edit
