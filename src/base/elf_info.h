// What a shared library says it needs, read from its file without loading it.
#pragma once

#include <string>
#include <vector>

namespace lzk {

// The DT_NEEDED names of a 64-bit little-endian ELF file, in order. False
// with a Chinese reason in `why` when the file cannot be read as one.
bool elf_needed_libraries(const std::string& path, std::vector<std::string>& needed, std::string& why);

}  // namespace lzk
