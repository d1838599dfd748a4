// The version and source revision stamped into every program when it is built, and the text of
// its -version answer.
#pragma once

#include <string>
#include <string_view>

namespace quendel::run {

// The stamped values, "redacted" when none was stamped.
std::string_view Version();
std::string_view Revision();

// Returns the -version answer of a program: "<program> version: <version> \n" followed by
// "<program> scm revision: <revision> \n".
std::string VersionText(std::string_view program);

}  // namespace quendel::run
