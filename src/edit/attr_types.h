// The attribute types of the native rules' attributes, for the commands that build a new value
// from words typed on the command line: whether a value is a list, a string or written as it
// stands, and which attributes hold labels. The table is fixed; the JSON tables do not change it.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendel::edit {

// The attribute types of the build system's query output, with their numeric values. None (0) is
// the type of a name that is not in the table; it belongs to no class.
enum class AttrType : uint8_t {
  None = 0,
  INTEGER = 1,
  STRING = 2,
  LABEL = 3,
  OUTPUT = 4,
  STRING_LIST = 5,
  LABEL_LIST = 6,
  OUTPUT_LIST = 7,
  DISTRIBUTION_SET = 8,
  LICENSE = 9,
  STRING_DICT = 10,
  FILESET_ENTRY_LIST = 11,
  LABEL_LIST_DICT = 12,
  STRING_LIST_DICT = 13,
  BOOLEAN = 14,
  TRISTATE = 15,
  INTEGER_LIST = 16,
  DEPRECATED_STRING_DICT_UNARY = 17,
  UNKNOWN = 18,
  LABEL_DICT_UNARY = 19,
  SELECTOR_LIST = 20,
  LABEL_KEYED_STRING_DICT = 21,
};

// Returns the type of the attribute name, or None when the name is not in the table. Names are
// taken as they stand, including the leading "$" or ":" of implicit attributes.
AttrType AttributeType(std::string_view name);

// STRING_LIST, LABEL_LIST, OUTPUT_LIST, DISTRIBUTION_SET, LICENSE, FILESET_ENTRY_LIST and
// INTEGER_LIST hold lists.
bool IsListType(AttrType t);
// STRING, LABEL and OUTPUT hold one string.
bool IsStringType(AttrType t);
// LABEL and LABEL_LIST hold labels.
bool IsLabelType(AttrType t);

// Whether the attribute holds a list: as the list-argument table says, else when it is a sortable
// list argument or its type holds a list.
bool IsListAttribute(std::string_view name);

}  // namespace quendel::edit
