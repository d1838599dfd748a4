// libFuzzer target of the command language: any bytes, read as a command file, give either a
// work map whose commands are all registered with an accepted argument count, or an error with
// a message, and nothing else (no crash, no hang, no sanitizer report). The same bytes are also
// cut at unescaped separators, which must give back the text when joined again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/check.h"
#include "edit/command.h"
#include "edit/command_internal.h"

using namespace quendel;
using namespace quendel::edit;

namespace {

std::string join(const std::vector<std::string>& pieces, char separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0)
      out += separator;
    out += pieces[i];
  }
  return out;
}

void checkCommands(const WorkMap& work) {
  for (const auto& [key, entries] : work) {
    for (const commandsForTarget& e : entries) {
      for (const Command& c : *e.commands) {
        if (c.empty())
          Fatal("a command without tokens");
        const CommandInfo* info = FindCommand(c[0]);
        if (info == nullptr)
          Fatal("an unregistered command: " + c[0]);
        const int count = static_cast<int>(c.size()) - 1;
        if (count < info->MinArg || (info->MaxArg != -1 && count > info->MaxArg))
          Fatal("an argument count outside the command's bounds: " + c[0]);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (char separator : {'|', ':'}) {
    if (join(splitOnNonEscaped(text, separator, -1), separator) != text)
      Fatal("unescaped split does not give back its text");
    if (splitOnNonEscaped(text, separator, 2).size() > 2)
      Fatal("unescaped split exceeds its limit");
  }
  for (const std::string& token : SplitOnSpaces(text)) {
    if (token.empty())
      Fatal("an empty token");
  }

  const std::vector<std::string> targets = {"//t:a", "-:all"};
  std::istringstream in{std::string(text)};
  WorkMap work;
  Status<CommandError> got = appendCommandsFromReader(
      in, work, targets,
      [](std::string_view target) -> std::vector<std::string> { return {std::string(target)}; });
  if (!got.ok()) {
    if (got.error().Message().empty())
      Fatal("an error without a message");
    return 0;
  }
  checkCommands(work);
  return 0;
}
