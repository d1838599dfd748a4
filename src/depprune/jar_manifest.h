// Jar manifests: a jar is a zip archive whose member "META-INF/MANIFEST.MF" holds lines of the
// form "Key: value", a line that begins with a blank continuing the value of the line before it.
// depprune reads the "Target-Label" key, the label of the target that produced the jar. Jars are
// read through file/file.h and opened from memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quendel::depprune {

// Where a line of a manifest ends: End is the index of its line break, Next the index at which
// the following line starts.
struct LineEnd {
  size_t End = 0;
  size_t Next = 0;
  friend bool operator==(const LineEnd&, const LineEnd&) = default;
};

// Returns the end of the first line of text. "\r\n" is one line break, and so is a lone "\r" or
// "\n", whichever comes first. Fails with "no newline in '<text>'" when text holds neither.
Result<LineEnd> ManifestIndexNewline(std::string_view text);

// Returns the value of key in a manifest's text: the text after the first "<key>:", made of the
// remainder of that line and of every continuation line, each taken after its first blank.
// jar names the archive in messages. Fails when the key is missing ("manifest of jar <jar>
// contains no key <key>") or a line of its value has no line break ("bad value for key <key> in
// manifest of jar <jar>").
Result<std::string> ManifestValue(std::string_view manifest, std::string_view jar,
                                  std::string_view key);

// Reads the jar and returns the value of key in its manifest. Fails with the reading or zip
// error, naming the jar, with "jar file <jar> has no manifest", or as ManifestValue does.
Result<std::string> JarManifestValue(const std::string& jar, std::string_view key);

}  // namespace quendel::depprune
