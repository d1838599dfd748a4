// The only file compiled with the stamp: the build passes it as QUENDEL_VERSION and
// QUENDEL_REVISION.
#include "run/version.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "redacted"
#endif
#ifndef QUENDEL_REVISION
#define QUENDEL_REVISION "redacted"
#endif

namespace quendel::run {

std::string_view Version() {
  return QUENDEL_VERSION;
}

std::string_view Revision() {
  return QUENDEL_REVISION;
}

std::string VersionText(std::string_view program) {
  std::string text;
  text.append(program).append(" ").append(Version());
  text.append(" (revision ").append(Revision()).append(")\n");
  text.append(program).append(" version: ").append(Version()).append(" \n");
  text.append(program).append(" scm revision: ").append(Revision()).append(" \n");
  return text;
}

}  // namespace quendel::run
