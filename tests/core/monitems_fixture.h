// A small MonItems folder with the cases the main window must handle.
#pragma once

#include <filesystem>
#include <string>

#include "core/test_util.h"

namespace lzk::test {

// a祖玛教主.txt  GBK, CRLF: a section, a duplicated item, a comment
// b.db           UTF-8 (with a character GBK cannot hold), 1/0 line, other line
// c.ini          empty file
// d.txt.bak, e.bak  ignored;  sub/ and sub.txt/  ignored folders
// 白野猪.TXT      GBK, no final line break
inline void make_monitems(const TempDir& d) {
  write_bytes(d.file("a祖玛教主.txt"),
              "; \xD7\xE6\xC2\xEA\xBD\xCC\xD6\xF7\r\n"            // ; 祖玛教主
              "[BOSS\xB5\xF4\xC2\xE4]\r\n"                        // [BOSS掉落]
              "1/100 \xBD\xF0\xB1\xD2 2\r\n"                      // 1/100 金币 2
              "1/50 \xBD\xF0\xB1\xD2\r\n"                         // 1/50 金币
              "[\xC6\xD5\xCD\xA8]\r\n"                            // [普通]
              "1/1000 \xCD\xC0\xC1\xFA\r\n");                     // 1/1000 屠龙
  write_bytes(d.file("b.db"), "1/0 铁剑\n乱码行\n2/1 太阳水 3\n1/5 屠龙😀\n");
  write_bytes(d.file("c.ini"), "");
  write_bytes(d.file("d.txt.bak"), "1/1 x\r\n");
  write_bytes(d.file("e.bak"), "1/1 x\r\n");
  std::filesystem::create_directory(d.path() / "sub");
  std::filesystem::create_directory(d.path() / "sub.txt");
  write_bytes(d.file("白野猪.TXT"), "1/10 \xC8\xE2");  // 1/10 肉
}

}  // namespace lzk::test
