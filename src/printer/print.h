// The printer: turns a syntax tree into the one canonical text that all three programs write.
//
// The layout model. Text is produced left to right into one buffer. A statement is printed at
// the current margin (four spaces per block level); comments travel with nodes: Before comments
// are written on their own lines above a node, Suffix comments wait in a pending list until the
// end of the line (two spaces after the code), After comments follow a statement on lines of
// their own. Every bracketed or comma-separated sequence goes through one routine that decides
// between the one-line form ("a, b") and the one-item-per-line form with trailing commas; the
// decision reads the comments, the layout hints the reader recorded (ForceCompact,
// ForceMultiLine) and, outside the top level of declarative files, the source lines. Parentheses
// that the tree does not hold explicitly come from the operator precedence of each context.
// Between statements the printer writes a line break, or a line break and one empty line,
// following the grouping rules in print_module.cc.
#pragma once

#include <string>
#include <string_view>

#include "syntax/syntax.h"

namespace quendel::printer {

using syntax::Expr;
using syntax::File;
using syntax::FileType;

// Returns the text of a node without rewriting: a File as a whole file of its own type, any
// other node as an expression at context 0 laid out as in a package build file; "" for null.
std::string FormatString(const Expr* e);

// Returns the text of a file, as FormatString does, and sets *commentsMoved when suffix comments
// had to be written as comment lines (at an opening bracket, several of one line, or the file's
// own before its statements), where they read back as comments of other nodes: the rewrites of a
// second run over the text read back may then act differently.
std::string FormatFile(const File* f, bool* commentsMoved);

// Returns whether printing the item inside brackets leaves more than one suffix comment waiting
// at its end: the first is written after the item, each further one on a line of its own, where
// it reads back as a comment line of the brackets.
bool StacksSuffixComments(const Expr* item, FileType t);

// Returns whether the node spans more than one source line: its span end is known and its start
// and end lines differ.
bool IsMultiLine(const Expr* e);

// Returns the if statement that the printer writes as an "elif" branch of s: the only statement
// of its else branch, when neither the else nor that statement carries comments that need the
// "else:" line. Null otherwise, when the else branch is written as a block of its own.
const syntax::IfStmt* ElifOf(const syntax::IfStmt* s);

// Precedence contexts: statements and other free-standing positions, assignment target,
// assignment value, operand of a conditional expression, operand of a prefix operator or the
// object of a selection, call, index, slice or type application.
inline constexpr int kPrecLow = 0;
inline constexpr int kPrecAssignLHS = 1;
inline constexpr int kPrecAssignRHS = 2;
inline constexpr int kPrecCond = 3;
inline constexpr int kPrecUnary = 13;
inline constexpr int kPrecSuffix = 14;

// Returns the precedence of a binary operator: 4 "or", 5 "and", 6 comparisons and "in"/"not in",
// 7 "|", 8 "^", 9 "&", 10 shifts, 11 "+" "-", 12 "*" "/" "//" "%"; 0 for any other text ("is").
int OpPrecedence(std::string_view op);

}  // namespace quendel::printer
