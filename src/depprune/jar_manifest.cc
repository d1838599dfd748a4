// Manifest lines and values, and the jar's manifest member read with libzip from the bytes of the
// jar.
#include "depprune/jar_manifest.h"

#include <memory>

#include <zip.h>

#include "file/file.h"

namespace quendel::depprune {
namespace {

// Looked up with flags 0, so the name must match in full and in case.
constexpr const char* kManifestMember = "META-INF/MANIFEST.MF";

// Discarding closes the archive without writing anything back, and also releases the source that
// the archive took over.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct MemberCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Copies the text before zip_error_fini, which may free the string that zip_error_strerror
// returned. The error is finished afterwards, so callers must not finish it again.
std::string zipErrorText(zip_error_t* err) {
  std::string text = zip_error_strerror(err);
  zip_error_fini(err);
  return text;
}

}  // namespace

Result<LineEnd> ManifestIndexNewline(std::string_view text) {
  size_t cr = text.find('\r');
  size_t lf = text.find('\n');
  if (cr == std::string_view::npos && lf == std::string_view::npos)
    return Error{"no newline in '" + std::string(text) + "'"};
  // npos is the largest size_t, so when only "\r" is present this test and the next both fail and
  // the last return applies. For "ab\r\ncd", cr is 2 and lf is 3, which gives End 2 and Next 4.
  if (cr == std::string_view::npos || lf < cr)
    return LineEnd{.End = lf, .Next = lf + 1};
  if (lf == cr + 1)
    return LineEnd{.End = cr, .Next = cr + 2};
  return LineEnd{.End = cr, .Next = cr + 1};
}

Result<std::string> ManifestValue(std::string_view manifest, std::string_view jar,
                                  std::string_view key) {
  std::string needle = std::string(key) + ":";
  size_t at = manifest.find(needle);
  if (at == std::string_view::npos)
    return Error{"manifest of jar " + std::string(jar) + " contains no key " + std::string(key)};
  std::string_view rest = manifest.substr(at + needle.size());
  std::string value;
  // The key's own line and each continuation line begin with a blank; the first line that does
  // not ends the value.
  while (rest.starts_with(' ')) {
    // A value line cut off before its line break is an error, so a shortened label is never
    // returned as if it were whole.
    Result<LineEnd> end = ManifestIndexNewline(rest);
    if (!end.ok()) {
      return Error{"bad value for key " + std::string(key) + " in manifest of jar " +
                   std::string(jar)};
    }
    // End is at least 1 here, as index 0 holds the blank. For " //a:b\n" End is 6, and the 5
    // characters from index 1 are taken.
    value.append(rest.substr(1, end->End - 1));
    rest.remove_prefix(end->Next);
  }
  return value;
}

Result<std::string> JarManifestValue(const std::string& jar, std::string_view key) {
  auto contents = file::ReadFile(jar);
  if (!contents.ok())
    return contents.error().ToError();
  // libzip reads straight from these bytes. contents is declared before the archive and the
  // member, and so is destroyed after them.
  const std::string& data = contents->Data;

  zip_error_t err;
  zip_error_init(&err);
  // The buffer is not freed by libzip (last argument 0): it belongs to contents.
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
  if (src == nullptr)
    return Error{jar + ": " + zipErrorText(&err)};
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(src, ZIP_RDONLY, &err));
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it,
    // and freeing it here would be a double free.
    zip_source_free(src);
    return Error{jar + ": " + zipErrorText(&err)};
  }
  zip_error_fini(&err);

  zip_int64_t index = zip_name_locate(archive.get(), kManifestMember, 0);
  if (index < 0)
    return Error{"jar file " + jar + " has no manifest"};
  zip_stat_t st;
  zip_stat_init(&st);
  // The size is used for the buffer below, so it must be marked as valid.
  if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return Error{jar + ": " + zip_strerror(archive.get())};
  // Declared after the archive, so that it is closed first.
  std::unique_ptr<zip_file_t, MemberCloser> member(zip_fopen_index(archive.get(), index, 0));
  if (member == nullptr)
    return Error{jar + ": " + zip_strerror(archive.get())};
  std::string manifest(st.size, '\0');
  size_t have = 0;
  // zip_fread may deliver fewer bytes than asked for, hence the loop. Zero bytes before the buffer
  // is full must end it, or it would never finish.
  while (have < manifest.size()) {
    zip_int64_t n = zip_fread(member.get(), manifest.data() + have, manifest.size() - have);
    if (n < 0)
      return Error{jar + ": " + zip_file_strerror(member.get())};
    if (n == 0)
      return Error{jar + ": " + kManifestMember + " is shorter than its recorded size"};
    have += static_cast<size_t>(n);
  }
  return ManifestValue(manifest, jar, key);
}

}  // namespace quendel::depprune
