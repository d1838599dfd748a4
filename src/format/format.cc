// Format: the rewrites, then the printer.
#include "format/format.h"

#include "printer/print.h"
#include "rewrite/rewrite.h"

namespace quendel::format {

std::string Format(syntax::File* f) {
  rewrite::Rewrite(f);
  return printer::FormatString(f);
}

}  // namespace quendel::format
