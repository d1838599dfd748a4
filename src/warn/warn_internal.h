// Parts of the linter framework shared by its source files and tests: the adapters that give
// every kind of check one calling shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "warn/warn.h"

namespace quendel::warn {

// The address of the warnings documentation page (docs/warnings.md of the source tree); docURL adds
// "#" and the category.
inline constexpr std::string_view kWarningsDocPage = "https://quendel.dev/tidyfmt/docs/warnings.md";

// One calling shape for every kind of check: the file, its package name and the optional reader.
using WarningsFunction = std::function<std::vector<LinterFinding>(
    syntax::File* f, std::string_view pkg, FileReader* reader)>;

// Calls a single-file check with the file.
WarningsFunction fileWarningWrapper(const SingleFileCheck& check);
// Calls a cross-file check with the file and the reader.
WarningsFunction multiFileWarningWrapper(const CrossFileCheck& check);
// Calls whichever function of the entry is set.
WarningsFunction checkWrapper(const Check& check);
// For BUILD files only (nothing for other types): calls a rule check on every top-level call
// statement and on the body of every top-level comprehension whose body is a call, in order,
// with the package name; keeps the findings it returns.
WarningsFunction ruleWarningWrapper(const RuleCheck& check);

// The checks built on type detection (warn_types.cc), and the list append check.
std::vector<LinterFinding> depsetIterationWarning(syntax::File* f);
std::vector<LinterFinding> depsetUnionWarning(syntax::File* f);
std::vector<LinterFinding> dictConcatenationWarning(syntax::File* f);
std::vector<LinterFinding> dictMethodNamedArgWarning(syntax::File* f);
std::vector<LinterFinding> integerDivisionWarning(syntax::File* f);
std::vector<LinterFinding> listAppendWarning(syntax::File* f);
std::vector<LinterFinding> stringIterationWarning(syntax::File* f);

// The control-flow and variable checks (warn_control.cc).
std::vector<LinterFinding> noEffectWarning(syntax::File* f);
std::vector<LinterFinding> redefinedVariableWarning(syntax::File* f);
std::vector<LinterFinding> returnValueWarning(syntax::File* f);
std::vector<LinterFinding> uninitializedWarning(syntax::File* f);
std::vector<LinterFinding> unreachableWarning(syntax::File* f);
std::vector<LinterFinding> unusedVariableWarning(syntax::File* f);

// The build-file and macro checks (warn_build.cc).
std::vector<LinterFinding> buildArgsKwargsWarning(syntax::File* f);
std::vector<LinterFinding> constantGlobWarning(syntax::File* f);
std::vector<LinterFinding> duplicatedNameWarning(syntax::File* f);
std::vector<LinterFinding> makeLocationWarning(syntax::File* f);
std::vector<LinterFinding> nativeBuildWarning(syntax::File* f);
std::vector<LinterFinding> nativePackageWarning(syntax::File* f);
std::vector<LinterFinding> packageOnTopWarning(syntax::File* f);
std::vector<LinterFinding> positionalArgsWarning(syntax::File* f, FileReader* reader);
std::vector<LinterFinding> printWarning(syntax::File* f);
std::vector<LinterFinding> unnamedMacroWarning(syntax::File* f, FileReader* reader);
std::vector<LinterFinding> unsortedDictItemsWarning(syntax::File* f);

// The deprecated-API checks (warn_deprecated.cc).
std::vector<LinterFinding> attrApplicableLicensesWarning(syntax::File* f);
std::vector<LinterFinding> attrCfgWarning(syntax::File* f);
std::vector<LinterFinding> attrLicenseWarning(syntax::File* f);
std::vector<LinterFinding> attrLicensesWarning(syntax::File* f);
std::vector<LinterFinding> attrNonEmptyWarning(syntax::File* f);
std::vector<LinterFinding> attrOutputDefaultWarning(syntax::File* f);
std::vector<LinterFinding> attrSingleFileWarning(syntax::File* f);
std::vector<LinterFinding> ctxActionsWarning(syntax::File* f);
std::vector<LinterFinding> ctxArgsWarning(syntax::File* f);
std::vector<LinterFinding> depsetItemsWarning(syntax::File* f);
std::vector<LinterFinding> filetypeWarning(syntax::File* f);
std::vector<LinterFinding> keywordPositionalParamsWarning(syntax::File* f);
std::vector<LinterFinding> outputGroupWarning(syntax::File* f);
std::vector<LinterFinding> overlyNestedDepsetWarning(syntax::File* f);
std::vector<LinterFinding> packageNameWarning(syntax::File* f);
std::vector<LinterFinding> providerParamsWarning(syntax::File* f);
std::vector<LinterFinding> repositoryNameWarning(syntax::File* f);
std::vector<LinterFinding> ruleImplReturnWarning(syntax::File* f);

}  // namespace quendel::warn
