// libFuzzer target of the printer: whenever bytes read as a file of some type, the canonical text
// of that file reads again as the same type, and its canonical text is the same text. In symbols,
// for every x that parses: Format(Parse(Format(Parse(x)))) == Format(Parse(x)). The canonical
// text is also empty or ends with exactly one line break. The first byte chooses the file type ('0' default, '1' build, '2' workspace, '3' .tvl,
// '4' module, '5' repo, '6' vendor).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/check.h"
#include "build/parse.h"
#include "build/print.h"
#include "build/syntax.h"

using namespace quendel;
using namespace quendel::build;

namespace {

constexpr FileType kTypes[] = {FileTypeDefault, FileTypeBuild,  FileTypeWorkspace, FileTypeTvl,
                               FileTypeModule,  FileTypeRepo, FileTypeVendor};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FileType type = kTypes[static_cast<uint8_t>(data[0] - '0') % std::size(kTypes)];
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  ParseResult first = ParseAs(type, "fuzz", content);
  if (!first.ok()) return 0;
  const std::string once = Format(first->get());
  if (!once.empty() && (once.back() != '\n' || (once.size() > 1 && once[once.size() - 2] == '\n'))) {
    Fatal("canonical text does not end with exactly one line break:\n" + once);
  }
  ParseResult second = ParseAs(type, "fuzz", once);
  if (!second.ok()) {
    Fatal("canonical text does not parse: " + second.error().Error() + "\n" + once);
  }
  const std::string twice = Format(second->get());
  if (twice != once) {
    Fatal("formatting is not stable:\n--- once\n" + once + "--- twice\n" + twice);
  }
  return 0;
}
