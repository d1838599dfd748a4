// The records of print commands and their three encodings: one text line per record, the
// protocol-buffer JSON mapping of all records, or their binary encoding.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "api_proto/api.pb.h"
#include "base/result.h"

namespace quendel::edit {

using zavivore::ruleedit::Output;
using Record = zavivore::ruleedit::Output_Record;

// Returns one record as a text line: its fields' texts joined by single spaces, then a newline.
// A text is written as it is, or in double quotes with escapes when quote_when_printing is set and
// it holds a space; a number in decimal; MISSING as "(missing)", UNKNOWN as "(unknown)",
// MISSING_LIST_ITEM and a field without a value as ""; a list as "[a b]".
std::string FormatRecord(const Record& record);

// Writes one record as a text line, in one write.
void printRecord(std::ostream& out, const Record& record);

// How collected records are written.
enum class RecordEncoding { Text, JSON, Proto };

// Writes records as they come, so that a run need not keep them: the bytes written in all equal
// those of WriteRecords over all the records. A text line is written at once; the JSON object
// is opened with the first record, each record follows as it comes, and Finish closes it; the
// binary encoding of one Output is the records' encodings one after another, each as a field of
// Output.
class RecordWriter {
 public:
  RecordWriter(std::ostream& out, RecordEncoding encoding) : out_(out), encoding_(encoding) {}
  // Writes records after those written before. Fails with "marshaling error: ..." or "json
  // marshaling error: ..." when a record cannot be encoded; nothing of the failed call is
  // written then.
  Status<> Write(std::span<const Record> records);
  // Returns the bytes that stand for records in the encoding (for JSON, the records' objects
  // separated by commas), for WriteEncoded; any thread may encode. Fails as Write.
  static Result<std::string> Encode(std::span<const Record> records, RecordEncoding encoding);
  // Writes records that Encode encoded, after those written before.
  void WriteEncoded(std::string_view bytes);
  // Ends the output after the last Write: closes the JSON object, or writes the empty one.
  void Finish();

 private:
  std::ostream& out_;
  RecordEncoding encoding_;
  bool started_ = false;  // the JSON object is open
};

// Writes all records in the chosen encoding: text lines; one JSON object and a newline; or the
// binary encoding of one Output with no newline. Fails with "marshaling error: ..." or
// "json marshaling error: ..." when a record cannot be encoded.
Status<> WriteRecords(std::ostream& out, std::span<const Record> records, RecordEncoding encoding);

}  // namespace quendel::edit
