// Test-only: builds the bytes of a zip archive whose members are stored uncompressed, so that
// tests can make jars in memory, whole or cut short.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quendel::depprune::testutil {

inline uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Returns a zip archive holding the members (name, content) in order.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out, central;
  for (const auto& [name, content] : members) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = crc32(content);
    uint32_t size = static_cast<uint32_t>(content.size());
    uint32_t nameLen = static_cast<uint32_t>(name.size());
    put32(out, 0x04034b50);  // local file header
    put16(out, 20);          // version needed
    put16(out, 0);           // flags
    put16(out, 0);           // stored
    put16(out, 0);           // time
    put16(out, 0x21);        // date: 1980-01-01
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, nameLen);
    put16(out, 0);  // extra field
    out += name;
    out += content;

    put32(central, 0x02014b50);  // central directory entry
    put16(central, 20);          // version made by
    put16(central, 20);          // version needed
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, nameLen);
    put16(central, 0);  // extra field
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += name;
  }
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);  // end of central directory
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);  // comment
  return out;
}

// Returns a jar whose manifest is the given text.
inline std::string JarWithManifest(const std::string& manifest) {
  return StoredZip({{"META-INF/MANIFEST.MF", manifest}, {"a/A.class", "\xca\xfe\xba\xbe"}});
}

}  // namespace quendel::depprune::testutil
