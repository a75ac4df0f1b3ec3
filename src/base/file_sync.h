// Ordering writes against a power cut.
#pragma once

#include <filesystem>

namespace lzk {

// Waits until the file's or folder's content (for a folder: its names) is on
// the disk, for steps that must survive a power cut in order. Errors are
// ignored: the caller goes on as after any write.
void sync_to_disk(const std::filesystem::path& path);

}  // namespace lzk
