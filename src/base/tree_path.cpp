#include "base/tree_path.h"

#include <algorithm>
#include <vector>

#include "base/platform.h"
#include "base/text_codec.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte comparison with ASCII letters folded; UTF-8 multi-byte sequences never
// contain ASCII bytes, so Chinese names compare exactly.
bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool usable(const fs::path& p, bool need_dir) {
  platform::FileStatus st;
  if (platform::stat_path(p, st) != 0) return false;
  return !need_dir || st.kind == platform::FileKind::Directory;
}

// Names under `dir` that can stand for `name`: the exact one first, then the
// ones that differ in ASCII case in byte order (directory order is arbitrary).
std::vector<std::string> candidates(const fs::path& dir, std::string_view name, bool need_dir) {
  std::vector<std::string> out;
  std::string exact(name);
  if (usable(dir / platform::path_from_utf8(exact), need_dir)) out.push_back(exact);
  std::vector<std::string> folded;
  platform::list_folder(dir, [&](std::string_view entry, bool) {
    if (entry == name || !equal_folded(entry, name)) return;
    if (usable(dir / platform::path_from_utf8(entry), need_dir)) folded.emplace_back(entry);
  });
  std::sort(folded.begin(), folded.end());
  out.insert(out.end(), folded.begin(), folded.end());
  return out;
}

// Resolves parts[i..] under `dir`; returns how many of them were found and
// appends the found names to `names`. Where a folder exists in several case
// variants, the first under which the most of the path exists is taken.
// `budget` bounds the folders read, for trees full of case variants.
size_t resolve_parts(const fs::path& dir, const std::vector<std::string_view>& parts, size_t i,
                     std::vector<std::string>& names, int& budget) {
  if (i == parts.size() || budget <= 0) return 0;
  --budget;
  const bool last = i + 1 == parts.size();
  std::vector<std::string> options = candidates(dir, parts[i], !last);
  size_t best = 0;
  std::vector<std::string> best_names;
  for (const std::string& option : options) {
    std::vector<std::string> sub{option};
    size_t n = 1 + (last ? 0 : resolve_parts(dir / platform::path_from_utf8(option), parts, i + 1, sub, budget));
    if (n > best) {
      best = n;
      best_names = std::move(sub);
      if (i + best == parts.size()) break;
    }
  }
  names.insert(names.end(), best_names.begin(), best_names.end());
  return best;
}

TreePath refuse(std::string msg) {
  TreePath out;
  out.msg = std::move(msg);
  return out;
}

}  // namespace

TreePath resolve_in_tree(const fs::path& root, std::string_view relative) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == '/' || relative[i] == '\\') {
      std::string_view part = relative.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") return refuse("路径中不能有“..”：" + std::string(relative));
      if (part.find('\0') != std::string_view::npos) return refuse("路径中有无效字符");
      parts.push_back(part);
    }
  }
  if (!parts.empty() && parts[0].size() == 2 && parts[0][1] == ':' &&
      ((parts[0][0] >= 'A' && parts[0][0] <= 'Z') || (parts[0][0] >= 'a' && parts[0][0] <= 'z'))) {
    return refuse("这是带盘符的 Windows 路径，请写相对于服务端目录的路径：" + std::string(relative));
  }

  TreePath out;
  fs::path cur = root;
  std::vector<std::string> names;
  int budget = 1000;
  size_t i = resolve_parts(root, parts, 0, names, budget);
  for (const std::string& n : names) cur /= platform::path_from_utf8(n);
  out.found = i;
  out.exists = i == parts.size();
  if (out.found > 0) {
    // Only symbolic links inside the tree can lead out of it; check where they land.
    std::error_code ec1, ec2;
    fs::path real_root = fs::canonical(root, ec1);
    fs::path real = fs::canonical(cur, ec2);
    if (ec1 || ec2) return refuse("无法确认路径位置：" + std::string(relative));
    fs::path rel = real.lexically_relative(real_root);
    if (rel.empty() || *rel.begin() == "..") {
      return refuse("路径通过符号链接指向了服务端目录之外：" + std::string(relative));
    }
  }
  for (; i < parts.size(); ++i) cur /= platform::path_from_utf8(parts[i]);
  out.path = std::move(cur);
  out.ok = true;
  return out;
}

std::string unsafe_component_reason(std::string_view name) {
  if (name.empty()) return "名称为空";
  if (name.size() > 255) return "名称过长（最多 255 字节）";
  if (!is_valid_utf8(name)) return "名称不是有效的 UTF-8 文本";
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return "名称中不能有控制字符";
  }
  if (name.find_first_of("/\\") != std::string_view::npos) return "名称中不能有“/”或“\\”";
  if (name.find(':') != std::string_view::npos) return "名称中不能有冒号";
  if (name == "." || name == "..") return "名称不能是“.”或“..”";
  if (name.back() == '.' || name.back() == ' ') return "名称不能以点或空格结尾";
  // Windows reserves these names whatever the extension and letter case.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  bool device = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
      upper[3] <= '9') {
    device = true;
  }
  if (device) return "“" + std::string(stem) + "”是 Windows 保留的设备名，不能用作文件名";
  return "";
}

}  // namespace lzk
