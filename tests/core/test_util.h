// Helpers shared by the core tests: temporary folders and byte files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/drop_file.h"
#include "support/temp_dir.h"

namespace lzk::test {

// A drop file built from text in memory, as if read from "/m/<name>.txt".
inline DropFile drop_file(const std::string& name, const std::string& text) {
  DropFile f("/m/" + name + ".txt");
  f.load_text(text);
  return f;
}

}  // namespace lzk::test
