// A compact, test-only text form of syntax trees, so that tests can state expected trees in one
// line: Call(Ident(glob) [String("*.cc")]). Comments appear after the node they belong to as
// {b:[...] s:[...] a:[...]}; layout hints as flags after the node's name (Call/compact).
#pragma once

#include <string>

#include "syntax/syntax.h"

namespace quendel::testing {

// Returns the dump of a node (null gives "nil").
std::string Dump(const syntax::Expr* e);
// Returns the dump of a node including the positions of its main tokens (line:col).
std::string DumpWithPositions(const syntax::Expr* e);

}  // namespace quendel::testing
