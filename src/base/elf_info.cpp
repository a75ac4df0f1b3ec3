/*
 * Lists the libraries an ELF file depends on by following its own tables: file header, program
 * headers, dynamic section, then string table. Each step takes its offset and size from the one
 * before, so sizes are capped before memory is set aside for them, and a short read ends the work
 * with a reason.
 */
#include "base/elf_info.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace lzk {

bool elf_needed_libraries(const std::string& path, std::vector<std::string>& needed, std::string& why) {
  needed.clear();
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    why = "无法打开 " + path;
    return false;
  }
  auto read_at = [&](uint64_t off, void* out, size_t n) {
    f.seekg(static_cast<std::streamoff>(off));
    return static_cast<bool>(f.read(static_cast<char*>(out), static_cast<std::streamsize>(n)));
  };
  Elf64_Ehdr eh{};
  if (!read_at(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_phentsize != sizeof(Elf64_Phdr) ||
      eh.e_phnum > 256) {
    why = path + " 不是本平台的程序库文件";
    return false;
  }
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!read_at(eh.e_phoff, ph.data(), ph.size() * sizeof(Elf64_Phdr))) {
    why = path + " 已损坏（程序头不完整）";
    return false;
  }
  // A virtual address of a loaded segment as a file offset.
  auto file_offset = [&](uint64_t vaddr, uint64_t& off) {
    // The dynamic section gives the string table as a memory address, but the file is read by
    // offset. With p_vaddr 0x3000 and p_offset 0x2000, address 0x3100 becomes offset 0x2100.
    for (const auto& p : ph) {
      if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz) {
        off = vaddr - p.p_vaddr + p.p_offset;
        return true;
      }
    }
    return false;
  };
  const Elf64_Phdr* dyn = nullptr;
  for (const auto& p : ph) {
    if (p.p_type == PT_DYNAMIC) dyn = &p;
  }
  if (!dyn || dyn->p_filesz > (1u << 20)) {
    why = path + " 不是动态链接的程序库";
    return false;
  }
  std::vector<Elf64_Dyn> entries(dyn->p_filesz / sizeof(Elf64_Dyn));
  if (!read_at(dyn->p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) {
    why = path + " 已损坏（动态段不完整）";
    return false;
  }
  uint64_t strtab = 0, strsz = 0;
  // DT_NEEDED holds offsets into the string table, whose own entry may come later, so names are
  // looked up after the loop.
  std::vector<uint64_t> names;
  for (const auto& d : entries) {
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    if (d.d_tag == DT_NEEDED) names.push_back(d.d_un.d_val);
  }
  uint64_t str_off = 0;
  if (!file_offset(strtab, str_off) || strsz == 0 || strsz > (16u << 20)) {
    why = path + " 已损坏（找不到字符串表）";
    return false;
  }
  std::string table(strsz, '\0');
  if (!read_at(str_off, table.data(), table.size())) {
    why = path + " 已损坏（字符串表不完整）";
    return false;
  }
  for (uint64_t n : names) {
    if (n >= table.size()) {
      why = path + " 已损坏（依赖库名称越界）";
      return false;
    }
    // The name runs to the next zero byte; std::string's own terminator stops one that reaches the
    // table's end.
    needed.emplace_back(table.c_str() + n);
  }
  return true;
}

}  // namespace lzk
