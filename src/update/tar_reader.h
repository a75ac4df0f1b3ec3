// Unpacking a downloaded .tar.gz in-process, refusing everything an update
// archive never needs: absolute paths, "..", links of either kind, devices,
// FIFOs, set-id bits and entries outside the archive's one top folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace lzk::update {

// Limits of one unpacking.
inline constexpr uint64_t MAX_UNPACKED_BYTES = uint64_t{2} << 30;
inline constexpr size_t MAX_ARCHIVE_ENTRIES = 20000;

struct Unpacked {
  Result result;                   // the Chinese reason when !result.ok
  std::string top;                 // the archive's top folder ("lanzhoukit-1.2.3")
  std::vector<std::string> files;  // regular files, relative to the top folder, in archive order
};

// Unpacks the gzip-compressed tar archive `archive` into `dest` (which must
// not exist yet), leaving out the top folder every entry must lie under.
// Files get mode 0755 when any execute bit is set, 0644 otherwise. On a
// refusal `dest` is removed again and the reason names the entry.
Unpacked unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest);

}  // namespace lzk::update
