// The input convention shared by the reader's fuzz targets: the first byte chooses the file type
// ('0' default, '1' build, '2' workspace, '3' .tvl, '4' module, '5' repo, '6' vendor; other bytes
// wrap around), the rest is the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "syntax/syntax.h"

namespace quendel::syntax {

struct FuzzInput {
  FileType type;
  std::string_view content;
};

// Splits fuzz bytes into a file type and content; empty input gives nothing.
inline std::optional<FuzzInput> SplitFuzzInput(const uint8_t* data, size_t size) {
  static constexpr FileType kTypes[] = {FileTypeDefault, FileTypeBuild,  FileTypeWorkspace,
                                        FileTypeTvl,     FileTypeModule, FileTypeRepo,
                                        FileTypeVendor};
  if (size == 0)
    return std::nullopt;
  return FuzzInput{kTypes[static_cast<uint8_t>(data[0] - '0') % std::size(kTypes)],
                   std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
}

// Whether the text holds, in any letter case, a phrase of a protection comment ("keep sorted",
// "do not sort", "tidyfmt: leave-alone"): the printer carries a suffix comment that waits at the
// end of a line into the brackets that open there, where the rewrites of a second pass obey such
// a comment, so formatting such text may settle one pass later.
inline bool HasProtectionPhrase(std::string_view text) {
  for (std::string_view p : {"keep sorted", "do not sort", "tidyfmt: leave-alone"}) {
    if (ContainsLowered(text, p))
      return true;
  }
  return false;
}

}  // namespace quendel::syntax
