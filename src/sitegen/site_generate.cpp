/*
 * Turns a filled form into an HTML page with an images folder beside it. generate_site() checks
 * the template, locks the folder, copies the pictures in two phases and writes the page last, so
 * that its pictures are in place before it appears. A missing picture is noted and skipped,
 * whereas a failed copy or write ends the run with an error.
 */
#include "sitegen/site_generate.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/platform.h"
#include "base/text_io.h"
#include "base/tree_path.h"

namespace lzk {

namespace fs = std::filesystem;

// Control characters and the punctuation that Windows forbids in file names become "_", so "PK:1"
// gives "PK_1官网.html". The bytes of non-ASCII UTF-8 characters are not touched. An empty game
// name, or a result that is_safe_component() refuses, gives "传奇官网.html".
std::string default_page_name(std::string_view game_name) {
  std::string name = game_name.empty() ? std::string("传奇") : std::string(game_name);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  name += "官网.html";
  return is_safe_component(name) ? name : std::string("传奇官网.html");
}

// The extension keeps its dot and its case: "logo" with "a.PNG" gives "logo.PNG".
std::string picture_copy_name(std::string_view stem, const fs::path& source) {
  return std::string(stem) + platform::path_to_utf8(source.extension());
}

// Walks SITE_FIELDS rather than the form, so each listed key gets a value, empty when the form
// lacks it, and other keys are dropped.
SiteValues site_values(const SiteForm& form) {
  SiteValues v;
  for (const auto& f : SITE_FIELDS) {
    auto it = form.fields.find(f.key);
    v[std::string(f.key)] = it == form.fields.end() ? std::string() : read_site_field(it->second);
  }
  return v;
}

namespace {

// Tests only that a regular file exists, not that it holds an image; with the error_code overload
// a failed check counts as absent instead of throwing.
bool is_picture(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(platform::path_from_utf8(path), ec);
}

}  // namespace

SiteOutcome generate_site(const SiteForm& form, const fs::path& page) {
  SiteOutcome out;
  auto fail = [&out](const std::string& why) {
    // Only the Result part is replaced, so the missing pictures collected so far stay in the
    // outcome.
    static_cast<Result&>(out) = Result::error("生成网页时出错：\n" + why);
    return out;
  };
  const SiteTemplate* tpl = find_site_template(form.template_key);
  if (!tpl) return fail("未知模板「" + form.template_key + "」");

  const fs::path images = page.parent_path() / "images";
  std::error_code ec;
  // symlink_status() does not follow links, so a dangling link counts as existing and is refused
  // here, while a link to a directory passes.
  if (fs::exists(fs::symlink_status(images, ec)) && !fs::is_directory(images, ec)) {
    return fail("无法创建目录 " + platform::path_to_utf8(images) + "：已存在同名文件");
  }
  // Creates one level only, so the page's own folder must exist already. An images folder that is
  // already there is no error.
  fs::create_directory(images, ec);
  if (ec || !fs::is_directory(images)) {
    return fail("无法创建目录 " + platform::path_to_utf8(images) + "：" + describe_errno(ec ? ec.value() : ENOTDIR));
  }

  // One generation at a time in this output folder; what an interrupted one
  // left in images/ goes first.
  FolderLock lock;
  if (std::string busy; !lock.acquire(images, 5000, busy)) return fail(busy);
  // Has to come after the lock, or the temporary files of a generation still running could be
  // removed.
  remove_save_leftovers(images);

  // Every picture is first copied under a temporary name, and only then put
  // in place: a picture taken from images/ itself (a second generation of
  // the same site) is read before anything there is replaced.
  struct Staged {
    fs::path tmp, dest;
  };
  std::vector<Staged> staged;
  std::string why;
  auto discard = [&] {
    for (const auto& st : staged) platform::remove_file(st.tmp);
    staged.clear();
  };
  // Stages one picture; "" (and a note) when it is gone, the relative path otherwise.
  auto copy = [&](const std::string& source, std::string_view stem) -> std::string {
    // After the first failed copy the remaining calls do nothing, so one check of the reason after
    // the last picture is enough.
    if (source.empty() || !why.empty()) return {};
    if (!is_picture(source)) {
      out.missing.push_back(source);
      return {};
    }
    const std::string name = picture_copy_name(stem, platform::path_from_utf8(source));
    const fs::path dest = images / platform::path_from_utf8(name);
    std::error_code eq;
    if (fs::equivalent(platform::path_from_utf8(source), dest, eq)) return "images/" + name;  // already where it belongs
    try {
      staged.push_back({copy_beside(platform::path_from_utf8(source), dest), dest});
    } catch (const std::exception& e) {
      why = "无法复制图片 " + source + "：" + e.what();
      return {};
    }
    return "images/" + name;
  };
  SitePictures& pics = out.pictures;
  pics.bg_wallpaper = copy(form.wallpaper, "bg_wallpaper");
  pics.banner = copy(form.banner, "banner");
  pics.logo = copy(form.logo, "logo");
  for (size_t i = 0; i < form.screenshots.size(); ++i) {
    // The number is the position in the form, so a missing second screenshot of three leaves
    // shot_1 and shot_3.
    std::string rel = copy(form.screenshots[i], "shot_" + std::to_string(i + 1));
    if (!rel.empty()) pics.screenshots.push_back(std::move(rel));
  }
  for (size_t i = 0; i < form.equipment.size(); ++i) {
    std::string rel = copy(form.equipment[i], "equip_" + std::to_string(i + 1));
    if (!rel.empty()) pics.equips.push_back(std::move(rel));
  }
  if (!why.empty()) {
    discard();
    return fail(why);
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    try {
      install_copy(staged[i].tmp, staged[i].dest);
    } catch (const std::exception& e) {
      // Removes the copies whose turn had not come; pictures already installed stay.
      for (size_t k = i + 1; k < staged.size(); ++k) platform::remove_file(staged[k].tmp);
      return fail("无法复制图片到 " + platform::path_to_utf8(staged[i].dest) + "：" + e.what());
    }
  }

  const std::string html = render_professional_html(form.template_key, *tpl, site_values(form), pics, form.background);
  try {
    write_file_atomic(page, html);
  } catch (const std::exception& e) {
    return fail("无法写入 " + platform::path_to_utf8(page) + "：" + e.what());
  }
  out.page = platform::path_to_utf8(page);
  std::string msg = "专业网页已生成：\n" + platform::path_to_utf8(page) + "\n\n图片已保存到 images 文件夹";
  if (!out.missing.empty()) {
    msg += "\n（以下图片已不存在，未复制：";
    for (size_t i = 0; i < out.missing.size(); ++i) msg += (i ? "、" : "") + platform::path_to_utf8(platform::path_from_utf8(out.missing[i]).filename());
    msg += "）";
  }
  msg += "\n\n是否立即打开预览？";
  static_cast<Result&>(out) = Result::done(msg);
  out.page = platform::path_to_utf8(page);
  return out;
}

}  // namespace lzk
