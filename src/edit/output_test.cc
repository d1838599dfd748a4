/*
 * Checks the bytes that the text, JSON and binary encodings of print records produce, and the
 * errors for strings that are not valid UTF-8. Test records are built in two steps: small
 * functions return F values, and makeRecord turns a braced list of them into a protocol-buffer
 * Record. Expected results come from literals, from wire bytes put together by hand, from the
 * protocol-buffer library's own encoding of one Output, or from a protoc process. The tests share
 * these functions but no state.
 */
#include "edit/output.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "platform/json.h"
#include "platform/process.h"

namespace quendel::edit {
namespace {

using Field = zavivore::ruleedit::Output_Record_Field;

// One field of a test record: a text (quoted when printing or not), a number, an error, a list
// or no value at all.
struct F {
  // Decides which member makeRecord reads; the others keep their defaults and are ignored.
  enum Kind { Unset, Text, QuotedText, Number, Err, List } kind = Unset;
  std::string text;
  int number = 0;
  Field::ERROR error = Field::UNKNOWN;
  std::vector<std::string> list;
};

F text(std::string s) {
  F f;
  f.kind = F::Text;
  f.text = std::move(s);
  return f;
}
F quoted(std::string s) {
  F f = text(std::move(s));
  f.kind = F::QuotedText;
  return f;
}
F number(int n) {
  F f;
  f.kind = F::Number;
  f.number = n;
  return f;
}
F err(Field::ERROR e) {
  F f;
  f.kind = F::Err;
  f.error = e;
  return f;
}
F list(std::vector<std::string> l) {
  F f;
  f.kind = F::List;
  f.list = std::move(l);
  return f;
}
// Relies on the defaults of F, whose kind is Unset.
F unset() {
  return F();
}

// Adds one field for each F, in order. Unset adds a field too, with no value, so it keeps its
// place in the line: unset() then text("b") prints as " b".
Record makeRecord(std::initializer_list<F> fields) {
  Record record;
  for (const F& f : fields) {
    Field* field = record.add_fields();
    switch (f.kind) {
      case F::Unset:
        break;
      case F::Text:
        field->set_text(f.text);
        break;
      case F::QuotedText:
        field->set_text(f.text);
        field->set_quote_when_printing(true);
        break;
      case F::Number:
        field->set_number(f.number);
        break;
      case F::Err:
        field->set_error(f.error);
        break;
      case F::List:
        field->mutable_list();  // an empty list is still a list
        for (const std::string& s : f.list)
          field->mutable_list()->add_strings(s);
        break;
    }
  }
  return record;
}

// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a failure
// the caller goes on with the bytes written so far. The streamed message is evaluated only on
// failure, so error() is not called on an ok status.
std::string write(const std::vector<Record>& records, RecordEncoding encoding) {
  std::ostringstream out;
  Status<> status = WriteRecords(out, records, encoding);
  EXPECT_TRUE(status.ok()) << status.error().Message();
  return out.str();
}

TEST(OutputTest, FormatRecordWritesOneLine) {
  struct Case {
    std::string name;
    Record record;
    std::string want;
  };
  // The separator depends on a field's position, not on its text, so an empty field between "x"
  // and "y" leaves two spaces. Escaping happens only when the text is quoted, and only a plain
  // space causes that. The invalid byte and no-break space cases therefore hold a plain space as
  // well; the tab alone stays raw.
  const std::vector<Case> cases = {
      {"name and kind", makeRecord({text("foo"), text("cc_library")}), "foo cc_library\n"},
      {"no fields", makeRecord({}), "\n"},
      {"quoted with a space", makeRecord({quoted("a b.cc")}), "\"a b.cc\"\n"},
      {"quoted without a space stays bare", makeRecord({quoted("a.cc")}), "a.cc\n"},
      {"a tab is not a space", makeRecord({quoted("a\tb")}), "a\tb\n"},
      {"unquoted keeps its space", makeRecord({text("a b")}), "a b\n"},
      {"quote and backslash escaped", makeRecord({quoted("say \"hi\" \\ now")}),
       "\"say \\\"hi\\\" \\\\ now\"\n"},
      {"control characters", makeRecord({quoted("a b\tc\nd\x01\x7f")}),
       "\"a b\\tc\\nd\\x01\\x7f\"\n"},
      {"printable non-ASCII kept", makeRecord({quoted("caf\u00e9 \u00fcber")}),
       "\"caf\u00e9 \u00fcber\"\n"},
      {"invalid UTF-8 byte", makeRecord({quoted("a\xff b")}), "\"a\\xff b\"\n"},
      {"no-break space escaped", makeRecord({quoted("a\u00a0b c")}), "\"a\\u00a0b c\"\n"},
      {"numbers in decimal", makeRecord({number(42), number(-7), number(0)}), "42 -7 0\n"},
      {"errors", makeRecord({err(Field::MISSING), err(Field::UNKNOWN)}), "(missing) (unknown)\n"},
      {"missing list item is empty",
       makeRecord({text("x"), err(Field::MISSING_LIST_ITEM), text("y")}), "x  y\n"},
      {"list", makeRecord({list({":a", "//x:y"})}), "[:a //x:y]\n"},
      {"empty list", makeRecord({list({})}), "[]\n"},
      {"list strings are never quoted", makeRecord({list({"a b"})}), "[a b]\n"},
      {"field without value", makeRecord({unset(), text("b")}), " b\n"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRecord(c.record), c.want);
    std::ostringstream out;
    printRecord(out, c.record);
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(OutputTest, TextEncodingWritesRecordsInOrder) {
  const std::vector<Record> records = {makeRecord({text("a")}), makeRecord({number(1)}),
                                       makeRecord({err(Field::MISSING)})};
  EXPECT_EQ(write(records, RecordEncoding::Text), "a\n1\n(missing)\n");
  EXPECT_EQ(write({}, RecordEncoding::Text), "");
}

TEST(OutputTest, JSONUsesJSONNamesEnumNamesAndOmitsDefaults) {
  const std::vector<Record> records = {
      makeRecord({text("foo"), err(Field::MISSING)}),
      // Set one-of members appear even at their default value; quote_when_printing only when set.
      makeRecord({quoted("a b"), number(0), text(""), err(Field::UNKNOWN), list({"x", "y"}),
                  list({}), unset()}),
      makeRecord({}),
  };
  const std::string got = write(records, RecordEncoding::JSON);
  // Guards back() and size() - 1 below, which need at least one character.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\n');
  const std::string body = got.substr(0, got.size() - 1);
  // No indentation: a single line with no blank after a colon or a comma.
  EXPECT_EQ(body.find('\n'), std::string::npos) << got;
  // This check and the next search the whole body, strings included, so no text in the records
  // above may hold a colon or comma followed by a space.
  EXPECT_EQ(body.find(": "), std::string::npos) << got;
  EXPECT_EQ(body.find(", "), std::string::npos) << got;

  auto parsed = platform::ParseJSON(body);
  ASSERT_TRUE(parsed.ok()) << parsed.error().Message();
  const nlohmann::json want = nlohmann::json::parse(R"({"records": [
      {"fields": [{"text": "foo"}, {"error": "MISSING"}]},
      {"fields": [{"text": "a b", "quoteWhenPrinting": true}, {"number": 0}, {"text": ""},
                  {"error": "UNKNOWN"}, {"list": {"strings": ["x", "y"]}}, {"list": {}}, {}]},
      {}
  ]})");
  // Compares parsed values, so member order and the layout of the literal do not matter.
  EXPECT_EQ(nlohmann::json::parse(body), want) << got;

  // Without records Encode returns no bytes, WriteEncoded leaves the object unopened, and Finish
  // writes the empty one.
  EXPECT_EQ(write({}, RecordEncoding::JSON), "{}\n");
}

// The binary encoding of one Output holding one record, byte by byte from the wire format: each
// message field is a tag byte (field number << 3 | wire type) and a length or a varint.
TEST(OutputTest, ProtoIsTheBinaryEncodingWithoutNewline) {
  const std::vector<Record> records = {
      makeRecord({text("a"), number(2), err(Field::MISSING), list({"b"}), quoted("c")}),
  };
  // The literal is split because a hex escape takes in every hex digit after it: "\x01a" would be
  // read as one escape.
  const std::string fieldText =
      "\x0a\x01"
      "a";                                     // text = 1, LEN
  const std::string fieldNumber = "\x10\x02";  // number = 2, varint
  const std::string fieldError = "\x18\x01";   // error = 3, varint MISSING
  // The tag is 5 << 3 | 2 = 0x2a. The length 3 covers the inner tag, the inner length and "b".
  const std::string fieldList =
      "\x2a\x03\x0a\x01"
      "b";  // list = 5, strings = 1
  // The flag belongs to the same field message as the text, so its two bytes (7 << 3 | 0 = 0x38,
  // then 1) join the same payload.
  const std::string fieldQuoted = std::string("\x0a\x01") + "c" + "\x38\x01";  // + field 7 true
  std::string record;
  for (const std::string& f : {fieldText, fieldNumber, fieldError, fieldList, fieldQuoted})
    record += '\x0a' + std::string(1, static_cast<char>(f.size())) + f;  // fields = 1
  // The five payloads hold 3 + 2 + 2 + 5 + 5 = 17 bytes, and a tag and a length for each make 27.
  // One length byte is enough only below 128; longer test data would need a varint here.
  const std::string want = '\x0a' + std::string(1, static_cast<char>(record.size())) + record;

  const std::string got = write(records, RecordEncoding::Proto);
  EXPECT_EQ(got, want);
  Output back;
  ASSERT_TRUE(back.ParseFromString(got));
  ASSERT_EQ(back.records_size(), 1);
  EXPECT_EQ(FormatRecord(back.records(0)), "a 2 (missing) [b] c\n");
  EXPECT_EQ(write({}, RecordEncoding::Proto), "");
}

// protoc decodes the bytes with the schema file and prints them in its text format.
TEST(OutputTest, ProtocDecodesTheBinaryEncoding) {
  const std::vector<Record> records = {
      makeRecord({quoted("a b"), err(Field::MISSING)}),
      makeRecord({number(7), list({":x"})}),
  };
  platform::ProcessOptions options;
  options.Stdin = write(records, RecordEncoding::Proto);
  // With --decode, protoc reads the binary message from standard input and prints it as text on
  // standard output.
  auto run = platform::RunProcess({QUENDEL_PROTOC, "--decode=zavivore.ruleedit.Output", "-I",
                                   QUENDEL_PROTO_ROOT, "api_proto/api.proto"},
                                  options);
  ASSERT_TRUE(run.ok()) << run.error().Message();
  ASSERT_TRUE(run->Success()) << run->Stderr;
  EXPECT_EQ(run->Stdout,
            "records {\n"
            "  fields {\n"
            "    text: \"a b\"\n"
            "    quote_when_printing: true\n"
            "  }\n"
            "  fields {\n"
            "    error: MISSING\n"
            "  }\n"
            "}\n"
            "records {\n"
            "  fields {\n"
            "    number: 7\n"
            "  }\n"
            "  fields {\n"
            "    list {\n"
            "      strings: \":x\"\n"
            "    }\n"
            "  }\n"
            "}\n");
}

// Records written as they come, one call at a time, make the same bytes as the protocol-buffer
// library's encodings of one Output holding them all.
TEST(OutputTest, RecordsWrittenAsTheyComeEncodeOneOutput) {
  // The run of three covers the separators between records. Its last record encodes to 306 bytes:
  // 300 of text, and a tag and a two-byte length at both the text and the field level. The length
  // loop in Encode then writes 0xb2 and 0x02.
  const std::vector<std::vector<Record>> runs = {
      {},
      {makeRecord({text("a")})},
      {makeRecord({text("a"), number(3)}), makeRecord({list({":x", ":y"})}),
       makeRecord({text(std::string(300, 'l'))})},  // a length of two varint bytes
  };
  ASSERT_FALSE(runs.empty());
  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = false;
  for (const std::vector<Record>& records : runs) {
    SCOPED_TRACE(records.size());
    Output all;
    for (const Record& r : records)
      *all.add_records() = r;
    std::string wantJSON;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(all, &wantJSON, options).ok());
    // The library's JSON has no final newline; Finish adds one.
    const std::pair<RecordEncoding, std::string> cases[] = {
        {RecordEncoding::JSON, wantJSON + "\n"},
        {RecordEncoding::Proto, all.SerializeAsString()},
    };
    for (const auto& [encoding, want] : cases) {
      std::ostringstream out;
      RecordWriter writer(out, encoding);
      // One record per call makes WriteEncoded supply the commas; when one call gets all the
      // records, Encode puts them in.
      for (const Record& r : records) {
        ASSERT_TRUE(writer.Write(std::span<const Record>(&r, 1)).ok());
      }
      // Needed for JSON, which would otherwise lack its closing brackets; for the binary encoding
      // it writes nothing.
      writer.Finish();
      EXPECT_EQ(out.str(), want);
    }
  }
}

TEST(OutputTest, InvalidUTF8FailsToEncode) {
  struct Case {
    RecordEncoding encoding;
    Record record;
    std::string want;
  };
  // The byte 0xff never occurs in UTF-8, and 0xc0 0x80 is an overlong form of U+0000. The latter
  // follows a valid string, so the check must look past the first list item.
  const std::vector<Case> cases = {
      {RecordEncoding::JSON, makeRecord({text("a\xff")}),
       "json marshaling error: string field contains invalid UTF-8"},
      {RecordEncoding::Proto, makeRecord({list({"ok", "\xc0\x80"})}),
       "marshaling error: string field contains invalid UTF-8"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::ostringstream out;
    const std::vector<Record> records = {c.record};
    Status<> status = WriteRecords(out, records, c.encoding);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Message(), c.want);
    // Encoding fails before anything reaches the stream, and WriteRecords returns without calling
    // Finish, which would have written an empty JSON object.
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace quendel::edit
