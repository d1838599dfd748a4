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

// Writes all records in the chosen encoding: text lines; one JSON object and a newline; or the
// binary encoding of one Output with no newline. Fails with "marshaling error: ..." or
// "json marshaling error: ..." when a record cannot be encoded.
Status<> WriteRecords(std::ostream& out, std::span<const Record> records, RecordEncoding encoding);

}  // namespace quendel::edit
