// The encodings of print records: the text line of one record, and the three ways the collected
// records of a run are written (text lines, the JSON mapping, the binary encoding), as they come.
#include "edit/output.h"

#include <cstdint>
#include <string_view>

#include <google/protobuf/util/json_util.h>

#include "base/escape.h"
#include "base/utf8.h"

namespace quendel::edit {
namespace {

using Field = zavivore::ruleedit::Output_Record_Field;

void appendField(std::string& out, const Field& field) {
  switch (field.value_case()) {
    case Field::kText:
      if (field.quote_when_printing() && field.text().find(' ') != std::string::npos)
        out += QuoteText(field.text());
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
    const size_t n = DecodeUtf8(s.substr(i), rune);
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

Result<std::string> RecordWriter::Encode(std::span<const Record> records, RecordEncoding encoding) {
  std::string bytes;
  switch (encoding) {
    case RecordEncoding::Text:
      for (const Record& record : records)
        bytes += FormatRecord(record);
      break;
    case RecordEncoding::JSON: {
      if (!allValidUTF8(records))
        return Error{"json marshaling error: " + std::string(kInvalidUTF8)};
      google::protobuf::util::JsonPrintOptions options;
      options.add_whitespace = false;
      options.always_print_primitive_fields = false;
      options.always_print_enums_as_ints = false;
      options.preserve_proto_field_names = false;
      for (const Record& record : records) {
        std::string json;
        const auto status = google::protobuf::util::MessageToJsonString(record, &json, options);
        if (!status.ok())
          return Error{"json marshaling error: " + std::string(status.message())};
        if (!bytes.empty())
          bytes += ',';
        bytes += json;
      }
      break;
    }
    case RecordEncoding::Proto:
      if (!allValidUTF8(records))
        return Error{"marshaling error: " + std::string(kInvalidUTF8)};
      for (const Record& record : records) {
        std::string one;
        if (!record.SerializeToString(&one))
          return Error{"marshaling error: the records could not be encoded"};
        // Field 1 of Output, length-delimited: the tag, the length as a varint, the record.
        bytes += static_cast<char>(0x0a);
        for (uint64_t n = one.size();; n >>= 7) {
          if (n < 0x80) {
            bytes += static_cast<char>(n);
            break;
          }
          bytes += static_cast<char>((n & 0x7f) | 0x80);
        }
        bytes += one;
      }
      break;
  }
  return bytes;
}

void RecordWriter::WriteEncoded(std::string_view bytes) {
  if (bytes.empty())
    return;
  if (encoding_ == RecordEncoding::JSON) {
    // {"records":[R1,R2,...]} is the JSON of the Output that holds them all.
    const std::string_view before = started_ ? "," : "{\"records\":[";
    out_.write(before.data(), static_cast<std::streamsize>(before.size()));
    started_ = true;
  }
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Status<> RecordWriter::Write(std::span<const Record> records) {
  Result<std::string> bytes = Encode(records, encoding_);
  if (!bytes.ok())
    return bytes.error();
  WriteEncoded(bytes.value());
  return {};
}

void RecordWriter::Finish() {
  if (encoding_ != RecordEncoding::JSON)
    return;
  // An Output without records has no field to print.
  const std::string_view end = started_ ? "]}\n" : "{}\n";
  out_.write(end.data(), static_cast<std::streamsize>(end.size()));
  started_ = false;
}

Status<> WriteRecords(std::ostream& out, std::span<const Record> records, RecordEncoding encoding) {
  RecordWriter writer(out, encoding);
  if (Status<> st = writer.Write(records); !st.ok())
    return st;
  writer.Finish();
  return {};
}

}  // namespace quendel::edit
