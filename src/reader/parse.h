// Reading Quendel files: classification by file name, the entry operations that turn bytes into
// a File of a given type, and the ParseError record of every reading failure.
#pragma once

#include <string_view>

#include "base/result.h"
#include "reader/lex.h"
#include "syntax/syntax.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::File;
using syntax::FileType;
using syntax::Tree;

using ParseResult = Result<Tree, ParseError>;

// Each reads content as a Quendel file and records the given type; filename ("" for standard
// input) is used for messages and File.Path. Never prints.
ParseResult ParseBuild(std::string_view filename, std::string_view content);
ParseResult ParseTvl(std::string_view filename, std::string_view content);
ParseResult ParseWorkspace(std::string_view filename, std::string_view content);
ParseResult ParseModule(std::string_view filename, std::string_view content);
ParseResult ParseRepo(std::string_view filename, std::string_view content);
ParseResult ParseVendor(std::string_view filename, std::string_view content);
ParseResult ParseDefault(std::string_view filename, std::string_view content);
// Classifies the file by its name (GetFileType) and reads it as that type.
ParseResult Parse(std::string_view filename, std::string_view content);
// Reads content with the given type.
ParseResult ParseAs(FileType type, std::string_view filename, std::string_view content);
// The same with every node, and the copy of the text, allocated in the given arena: the way to
// build nodes from text for a tree that already exists.
Result<File*, ParseError> ParseInArena(Arena& arena, FileType type, std::string_view filename,
                                       std::string_view content);

// Classifies a path by its last element, ignoring case: module, repo, vendor, extension, build,
// workspace or default.
FileType GetFileType(std::string_view path);

}  // namespace quendel::reader
