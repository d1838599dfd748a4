// The catalogue of lint checks: one entry record per category, the only place a check is
// registered. A check is a function in the file of its family (warn_<family>.cc), declared in
// warn_internal.h, plus one entry here naming its file types, whether it runs by default, whether
// it fixes and its documentation; the category sets and the runner read nothing else.
#include <vector>

#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

namespace {

// The native rule and symbol family looks at build and extension files only.
constexpr FileTypes kNativeTypes = syntax::FileTypeBuild | syntax::FileTypeTvl;

}  // namespace

const Catalogue& Checks() {
  // One entry per check, in name order.
  static const std::vector<Check> kChecks = {
      {.Name = "allowed-symbol-load-locations",
       .Single = allowedSymbolLoadLocationsWarning,
       .Doc = "Some symbols may be loaded only from the places the tables allow for them."},
      {.Name = "confusing-name",
       .Single = confusingNameWarning,
       .Doc = "The names I, l and O are too easily confused with each other and with 1 and 0."},
      {.Name = "deprecated-function",
       .Cross = deprecatedFunctionWarning,
       .Doc = "A loaded function whose docstring marks it as deprecated is to be replaced before "
              "it goes away."},
      {.Name = "depset-iteration",
       .Fixable = true,
       .Single = depsetIterationWarning,
       .Doc = "Iterating over a depset flattens it at every use, which is quadratic in nested "
              "sets; call to_list() to make the flattening explicit."},
      {.Name = "depset-union",
       .Single = depsetUnionWarning,
       .Doc = "Joining depsets with +, | or union() builds deep chains that are slow to "
              "flatten; pass them as transitive sets to the depset() constructor."},
      {.Name = "dict-concatenation",
       .Single = dictConcatenationWarning,
       .Doc = "Adding dictionaries with + is deprecated; use update() or a dictionary built "
              "from both."},
      {.Name = "dict-method-named-arg",
       .Single = dictMethodNamedArgWarning,
       .Doc = "The default of get, pop and setdefault of a dictionary is positional only; "
              "naming it fails."},
      {.Name = "function-docstring",
       .Single = functionDocstringWarning,
       .Doc = "A public top-level function of more than four statements needs a docstring that "
              "tells its callers what it does."},
      {.Name = "function-docstring-args",
       .Single = functionDocstringArgsWarning,
       .Doc = "A function docstring should document every parameter under \"Args:\" and no "
              "argument the function does not have."},
      {.Name = "function-docstring-header",
       .Single = functionDocstringHeaderWarning,
       .Doc = "A function docstring should start with a one-line summary followed by an empty "
              "line."},
      {.Name = "function-docstring-return",
       .Single = functionDocstringReturnWarning,
       .Doc = "A function that needs a docstring and returns a value should describe it under "
              "\"Returns:\"."},
      {.Name = "git-repository",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Cross = NotLoadedFunctionUsageCheck({"git_repository", "new_git_repository"},
                                            "@tovel_tools//tools/build_defs/repo:git.tvl"),
       .Doc = "The git repository rules are no longer built into the language; load them from "
              "the repository rule definitions."},
      {.Name = "http-archive",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Cross = NotLoadedFunctionUsageCheck({"http_archive"},
                                            "@tovel_tools//tools/build_defs/repo:http.tvl"),
       .Doc = "http_archive is no longer built into the language; load it from the repository "
              "rule definitions."},
      {.Name = "integer-division",
       .Fixable = true,
       .Single = integerDivisionWarning,
       .Doc = "The / operator on integers is deprecated; // divides integers."},
      {.Name = "list-append",
       .Fixable = true,
       .Single = listAppendWarning,
       .Doc = "Adding a list of one element with += allocates a list for nothing; append() "
              "says what is meant."},
      {.Name = "load",
       .Fixable = true,
       .Single = loadWarning,
       .Doc = "A symbol loaded but never used, or loaded twice, is dead weight that hides which "
              "loads matter."},
      {.Name = "module-docstring",
       .Types = syntax::FileTypeTvl | syntax::FileTypeDefault,
       .Single = moduleDocstringWarning,
       .Doc = "An extension file should start with a docstring that tells what it offers."},
      {.Name = "name-conventions",
       .Single = nameConventionsWarning,
       .Doc =
           "Variables are lower_snake_case, constants UPPER_SNAKE_CASE, providers UpperCamelCase "
           "ending in Info, and types lower_snake_case or UpperCamelCase."},
      {.Name = "native-android",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NotLoadedFunctionUsageCheck(
           {"aar_import", "android_binary", "android_device", "android_instrumentation_test",
            "android_library", "android_local_test", "android_ndk_respository",
            "android_sdk_repository"},
           "@pellisk//android:rules.tvl"),
       .Doc =
           "The Android rules are no longer built into the language; load them from their rule repository."},
      {.Name = "native-cc-binary",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("cc_binary"),
       .Doc = "cc_binary is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-common",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcSymbolsWarning("cc_common", "cc_common"),
       .Doc = "cc_common is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-debug-package-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcSymbolsWarning("DebugPackageInfo", "debug_package_info"),
       .Doc =
           "DebugPackageInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-fdo-prefetch-hints",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("fdo_prefetch_hints"),
       .Doc =
           "fdo_prefetch_hints is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-fdo-profile",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("fdo_profile"),
       .Doc =
           "fdo_profile is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-import",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("cc_import"),
       .Doc = "cc_import is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcSymbolsWarning("CcInfo", "cc_info"),
       .Doc = "CcInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-library",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("cc_library"),
       .Doc = "cc_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-memprof-profile",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("memprof_profile"),
       .Doc =
           "memprof_profile is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-objc-import",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("objc_import"),
       .Doc =
           "objc_import is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-objc-library",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("objc_library"),
       .Doc =
           "objc_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-propeller-optimize",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("propeller_optimize"),
       .Doc =
           "propeller_optimize is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-proto",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeProtoRulesWarning("cc_proto_library"),
       .Doc =
           "cc_proto_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-shared-library",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("cc_shared_library"),
       .Doc =
           "cc_shared_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-shared-library-hint-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcSymbolsWarning("CcSharedLibraryHintInfo", "cc_shared_library_hint_info"),
       .Doc =
           "CcSharedLibraryHintInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-shared-library-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcSymbolsWarning("CcSharedLibraryInfo", "cc_shared_library_info"),
       .Doc =
           "CcSharedLibraryInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-test",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcRulesWarning("cc_test"),
       .Doc = "cc_test is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-toolchain",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("cc_toolchain"),
       .Doc =
           "cc_toolchain is no longer built into the language; load it from its rule repository."},
      {.Name = "native-cc-toolchain-suite",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeCcToolchainRulesWarning("cc_toolchain_suite"),
       .Doc =
           "cc_toolchain_suite is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-binary",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaRulesWarning("java_binary"),
       .Doc =
           "java_binary is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-common",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaSymbolsWarning("java_common", "java_common"),
       .Doc =
           "java_common is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-import",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaRulesWarning("java_import"),
       .Doc =
           "java_import is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaSymbolsWarning("JavaInfo", "java_info"),
       .Doc = "JavaInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-library",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaRulesWarning("java_library"),
       .Doc =
           "java_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-lite-proto",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeProtoRulesWarning("java_lite_proto_library"),
       .Doc =
           "java_lite_proto_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-package-config",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaToolchainRulesWarning("java_package_configuration"),
       .Doc =
           "java_package_configuration is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-plugin",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaRulesWarning("java_plugin"),
       .Doc =
           "java_plugin is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-plugin-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaSymbolsWarning("JavaPluginInfo", "java_plugin_info"),
       .Doc =
           "JavaPluginInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-proto",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeProtoRulesWarning("java_proto_library"),
       .Doc =
           "java_proto_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-runtime",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaToolchainRulesWarning("java_runtime"),
       .Doc =
           "java_runtime is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-test",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaRulesWarning("java_test"),
       .Doc = "java_test is no longer built into the language; load it from its rule repository."},
      {.Name = "native-java-toolchain",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeJavaToolchainRulesWarning("java_toolchain"),
       .Doc =
           "java_toolchain is no longer built into the language; load it from its rule repository."},
      {.Name = "native-proto",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeProtoRulesWarning("proto_library"),
       .Doc =
           "proto_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-proto-common",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = nativeProtoSymbolsWarning("proto_common", "proto_common.tvl"),
       .Doc =
           "proto_common is no longer built into the language; load it from its rule repository."},
      {.Name = "native-proto-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = nativeProtoSymbolsWarning("ProtoInfo", "proto_info.tvl"),
       .Doc = "ProtoInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-proto-lang-toolchain",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NotLoadedFunctionUsageCheck({"proto_lang_toolchain"},
                                            "@protobuf//tovel/toolchains:proto_lang_toolchain.tvl"),
       .Doc =
           "proto_lang_toolchain is no longer built into the language; load it from its rule repository."},
      {.Name = "native-proto-lang-toolchain-info",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross =
           nativeProtoSymbolsWarning("ProtoLangToolchainInfo", "proto_lang_toolchain_info.tvl"),
       .Doc =
           "ProtoLangToolchainInfo is no longer built into the language; load it from its rule repository."},
      {.Name = "native-py",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NotLoadedFunctionUsageCheck({"py_library", "py_binary", "py_test", "py_runtime"},
                                            "@marrasca//python:defs.tvl"),
       .Doc =
           "The Python rules are no longer built into the language; load them from their rule repository."},
      {.Name = "native-sh-binary",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeShellRulesWarning("sh_binary"),
       .Doc = "sh_binary is no longer built into the language; load it from its rule repository."},
      {.Name = "native-sh-library",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeShellRulesWarning("sh_library"),
       .Doc = "sh_library is no longer built into the language; load it from its rule repository."},
      {.Name = "native-sh-test",
       .Types = kNativeTypes,
       .Fixable = true,
       .Cross = NativeShellRulesWarning("sh_test"),
       .Doc = "sh_test is no longer built into the language; load it from its rule repository."},
      {.Name = "no-effect",
       .Single = noEffectWarning,
       .Doc = "A statement whose value is computed and thrown away does nothing; it is usually a "
              "mistake or a misplaced docstring."},
      {.Name = "pellow-comment",
       .Fixable = true,
       .Single = pellowCommentWarning,
       .Doc = "Comments should call the language by its current name, quendel."},
      {.Name = "pellow-docstring",
       .Fixable = true,
       .Single = pellowDocstringWarning,
       .Doc = "Docstrings should call the language by its current name, quendel."},
      {.Name = "redefined-variable",
       .Single = redefinedVariableWarning,
       .Doc = "A top-level name assigned twice makes the file's meaning depend on statement "
              "order."},
      {.Name = "return-value",
       .Single = returnValueWarning,
       .Doc = "A function that returns a value on some paths only returns None on the others."},
      {.Name = "string-iteration",
       .Single = stringIterationWarning,
       .Doc = "Iterating over a string is deprecated; iterate over its elems() instead."},
      {.Name = "tvl-visibility",
       .Cross = tvlVisibilityWarning,
       .Doc = "A module under an internal or private directory is meant only for files inside "
              "that directory's parent."},
      {.Name = "uninitialized",
       .Single = uninitializedWarning,
       .Doc = "A local variable used on a path where it has not been assigned fails at run time."},
      {.Name = "unreachable",
       .Single = unreachableWarning,
       .Doc = "A statement after a return, fail, break or continue never runs."},
      {.Name = "unused-variable",
       .Single = unusedVariableWarning,
       .Doc = "A variable, function or type that is defined but never used is dead code."},
  };
  static const Catalogue checks(kChecks);
  return checks;
}

}  // namespace quendel::warn
