// The version and source revision stamped into every program when it is built, and the text of
// its -version answer.
#pragma once

#include <string>
#include <string_view>

namespace quendel::run {

// The stamped values: the release version ("0.3.0") and the source revision, each "redacted" when
// none was stamped.
std::string_view Version();
std::string_view Revision();

// Returns the -version answer of a program: "<program> <version> (revision <revision>)\n", then
// the two lines that scripts read, "<program> version: <version> \n" and
// "<program> scm revision: <revision> \n".
std::string VersionText(std::string_view program);

}  // namespace quendel::run
