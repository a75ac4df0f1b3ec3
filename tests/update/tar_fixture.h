// Small .tar.gz archives built entry by entry, for the archive reader's tests.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lzk::test {

struct TarEntry {
  TarEntry(std::string name_, char type_, std::string data_, unsigned mode_ = 0644, std::string link_ = {})
      : name(std::move(name_)), type(type_), data(std::move(data_)), mode(mode_), link(std::move(link_)) {}
  std::string name;
  char type;  // '0' file, '5' folder, '1' hard link, '2' symlink, '3' device, '6' FIFO, 'x' pax header
  std::string data;
  unsigned mode;
  std::string link;  // for links
};

inline std::string tar_header(const TarEntry& e) {
  char h[512];
  std::memset(h, 0, sizeof h);
  std::snprintf(h, 100, "%s", e.name.c_str());
  std::snprintf(h + 100, 8, "%07o", e.mode);
  std::snprintf(h + 108, 8, "%07o", 0u);
  std::snprintf(h + 116, 8, "%07o", 0u);
  std::snprintf(h + 124, 12, "%011llo", static_cast<unsigned long long>(e.data.size()));
  std::snprintf(h + 136, 12, "%011o", 0u);
  h[156] = e.type;
  std::snprintf(h + 157, 100, "%s", e.link.c_str());
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  h[155] = ' ';
  return std::string(h, sizeof h);
}

// The uncompressed tar stream of the entries and the end marker.
inline std::string tar_bytes(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += tar_header(e);
    out += e.data;
    out.append((512 - e.data.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

// A pax header entry whose "path" record names `path`.
inline TarEntry pax_path_entry(const std::string& path) {
  std::string record = " path=" + path + "\n";
  size_t len = record.size();
  // The length counts its own digits.
  size_t total = len + std::to_string(len).size();
  if (std::to_string(total).size() != std::to_string(len).size()) ++total;
  return TarEntry{"PaxHeader", 'x', std::to_string(total) + record, 0644, ""};
}

inline void write_gz(const std::string& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
}

}  // namespace lzk::test
