// The built-in contents of the process-wide attribute tables, and the tables themselves.
#include "tables/tables.h"

namespace quendel::tables {

namespace {

// A repeated name is ignored by emplace, so the size of the result counts distinct names. The
// tests compare those sizes, 68 for label arguments and 44 for sortable lists before a merge.
BoolTable allTrue(std::initializer_list<const char*> names) {
  BoolTable t;
  t.reserve(names.size());
  for (const char* n : names)
    t.emplace(n, true);
  return t;
}

// Called both for the initial value and by ResetBuiltinTables, so the two cannot drift apart.
// Adding or removing a name changes the count of 68 that the tests expect.
BoolTable builtinIsLabelArg() {
  return allTrue({
      "app_target",
      "appdir",
      "base_package",
      "build_deps",
      "cc_deps",
      "ccdeps",
      "common_deps",
      "compile_deps",
      "compiler",
      "data",
      "default_visibility",
      "dep",
      "deps",
      "deps_java",
      "dont_depend_on",
      "env_deps",
      "envscripts",
      "exported_deps",
      "exports",
      "externs_list",
      "files",
      "globals",
      "implementation",
      "implementation_deps",
      "implements",
      "includes",
      "interface",
      "jar",
      "jars",
      "javadeps",
      "lib_deps",
      "library",
      "malloc",
      "model",
      "mods",
      "module_deps",
      "module_target",
      "of",
      "plugins",
      "private_deps",
      "proto_deps",
      "proto_target",
      "protos",
      "resource",
      "resources",
      "runtime_deps",
      "scope",
      "shared_deps",
      "similar_deps",
      "source_jar",
      "src",
      "srcs",
      "stripped_targets",
      "suites",
      "swigdeps",
      "target",
      "target_devices",
      "target_platforms",
      "template",
      "test",
      "test_data",
      "test_deps",
      "test_srcs",
      "tests",
      "tests_deps",
      "tool",
      "tools",
      "visibility",
  });
}

// Kept apart from the label list because neither contains the other: "hdrs" and "tags" are only
// here, "dep" and "src" only there.
BoolTable builtinIsSortableListArg() {
  return allTrue({
      "cc_deps",
      "common_deps",
      "compile_deps",
      "configs",
      "constraints",
      "data",
      "default_visibility",
      "deps",
      "deps_java",
      "exported_deps",
      "exports",
      "filegroups",
      "files",
      "hdrs",
      "implementation_deps",
      "imports",
      "includes",
      "inherits",
      "javadeps",
      "lib_deps",
      "module_deps",
      "outs",
      "packages",
      "plugin_modules",
      "private_deps",
      "proto_deps",
      "protos",
      "pubs",
      "resources",
      "runtime_deps",
      "shared_deps",
      "similar_deps",
      "srcs",
      "swigdeps",
      "swig_includes",
      "tags",
      "test_data",
      "test_deps",
      "test_srcs",
      "test_tags",
      "tests",
      "tools",
      "to_start_extensions",
      "visibility",
  });
}

// Keys are either a bare name or a dotted form such as "module.version". Values need not be
// unique: "name" and the five override keys share -99. The tests rely on "name" being -99 and
// "deps" being 4.
IntTable builtinNamePriority() {
  return IntTable{
      {"name", -99},
      {"archive_override.module_name", -99},
      {"git_override.module_name", -99},
      {"local_path_override.module_name", -99},
      {"multiple_version_override.module_name", -99},
      {"single_version_override.module_name", -99},
      {"tovel_dep.version", -98},
      {"module.version", -98},
      {"vesk_name", -98},
      {"package_name", -97},
      {"visible_node_name", -96},
      {"size", -95},
      {"timeout", -94},
      {"testonly", -93},
      {"src", -92},
      {"srcdir", -91},
      {"srcs", -90},
      {"out", -89},
      {"outs", -88},
      {"hdrs", -87},
      {"has_services", -86},
      {"include", -85},
      {"of", -84},
      {"baseline", -83},
      {"destdir", 1},
      {"exports", 2},
      {"runtime_deps", 3},
      {"deps", 4},
      {"implementation", 5},
      {"implements", 6},
      {"alwayslink", 7},
  };
}

// The dotted key singles out one use of "includes", a bare name that is also in the label list.
BoolTable builtinLabelDenylist() {
  return allTrue({"package_group.includes"});
}

// The bare names "outs" and "srcs" are in the sortable list, while these entries name them for
// particular prefixes only.
BoolTable builtinSortableDenylist() {
  return allTrue({"genrule.outs", "genrule.srcs", "cc_embed_data.srcs"});
}

StringTable builtinModuleToRepoName() {
  return {{"protobuf", "com_orvex_protobuf"}};
}

// The same five names prefix the module_name keys in builtinNamePriority, so a new override kind
// concerns both lists.
BoolTable builtinIsModuleOverride() {
  return allTrue({"archive_override", "git_override", "local_path_override",
                  "multiple_version_override", "single_version_override"});
}

}  // namespace

// These tables are filled during dynamic initialisation, so a static initialiser in another source
// file may run before them and must not rely on their contents.
BoolTable IsLabelArg = builtinIsLabelArg();
BoolTable LabelDenylist = builtinLabelDenylist();
// Has no built-in entries; loading a tables file is what fills it, as with SortableAllowlist and
// AllowedSymbolLoadLocations.
BoolTable IsListArg;
BoolTable IsSortableListArg = builtinIsSortableListArg();
BoolTable SortableDenylist = builtinSortableDenylist();
BoolTable SortableAllowlist;
IntTable NamePriority = builtinNamePriority();
bool StripLabelLeadingSlashes = false;
bool ShortenAbsoluteLabelsToRelative = false;
SetTable AllowedSymbolLoadLocations;
// This table and IsModuleOverride have no field in Definitions, so neither a replace nor a merge
// changes them.
StringTable ModuleToRepoName = builtinModuleToRepoName();
BoolTable IsModuleOverride = builtinIsModuleOverride();

// Repeats the initial values above one by one. A table added there needs a line here too, or its
// contents would carry over from one test to the next. The two fixed tables are restored as well,
// although loading does not alter them.
void ResetBuiltinTables() {
  IsLabelArg = builtinIsLabelArg();
  LabelDenylist = builtinLabelDenylist();
  IsListArg.clear();
  IsSortableListArg = builtinIsSortableListArg();
  SortableDenylist = builtinSortableDenylist();
  SortableAllowlist.clear();
  NamePriority = builtinNamePriority();
  StripLabelLeadingSlashes = false;
  ShortenAbsoluteLabelsToRelative = false;
  AllowedSymbolLoadLocations.clear();
  ModuleToRepoName = builtinModuleToRepoName();
  IsModuleOverride = builtinIsModuleOverride();
}

}  // namespace quendel::tables
