// Drop groups ("#CHILD n/m RANDOM" with members between "(" and ")"):
// effective odds in the statistics, scaling on the head line, diagnosis.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/text_codec.h"
#include "core/bulk_scale.h"
#include "core/drop_analysis.h"
#include "core/drop_diagnose.h"
#include "core/drop_groups.h"
#include "core/drop_ops.h"
#include "core/drop_session.h"
#include "core/drop_stats.h"
#include "core/test_util.h"

namespace lzk {
namespace {

using test::drop_file;

// Checks how drop groups change the meaning of odds, from the parsed lines up to reports, scaling
// and session edits. A member's real chance is the head's odds, divided by the number of members,
// times its own odds; scaling therefore rewrites the head and leaves the members alone. One table
// of cases drives the statistics and the saved bytes, and later tests cover diagnosis, include
// checks, table cells and real data. Most texts are built in memory as GBK, with line indexes
// counted from 0 while reports count from 1.
struct GroupCase {
  const char* name;
  const char* text;                 // CRLF lines
  std::vector<double> effective;    // per drop line, in file order: the probability it really drops with
  int64_t bad;                      // dashboard bad lines
  const char* times2;               // the file saved after ×2 (GBK bytes of this UTF-8 text)
  const char* half;                 // after ×0.5
  const char* scheme;               // after 高爆服 (currency 2, ultimate 6, mid 8, consumable 5, normal 5)
};

// Each row follows the field order of the struct. In the first, a 1/3 head shared by three 1/1
// members gives 1/3 × 1/3 = 1/9 each. The scheme's ultimate factor 6 turns the head into 6/3,
// saved reduced as 2/1, so a head may go above one. The effective chance is still capped, as the
// 3/1 row with its expected 1.0 shows.
const GroupCase kCases[] = {
    {"one group",
     "#CHILD 1/3 RANDOM\r\n(\r\n1/1 裁决之杖\r\n1/1 骨玉权杖\r\n1/1 龙纹剑\r\n)\r\n",
     {1.0 / 9, 1.0 / 9, 1.0 / 9},
     0,
     "#CHILD 2/3 RANDOM\r\n(\r\n1/1 裁决之杖\r\n1/1 骨玉权杖\r\n1/1 龙纹剑\r\n)\r\n",
     "#CHILD 1/6 RANDOM\r\n(\r\n1/1 裁决之杖\r\n1/1 骨玉权杖\r\n1/1 龙纹剑\r\n)\r\n",
     "#CHILD 2/1 RANDOM\r\n(\r\n1/1 裁决之杖\r\n1/1 骨玉权杖\r\n1/1 龙纹剑\r\n)\r\n"},
    {"two groups and a line outside",
     "1/10 金币\r\n#CHILD 1/2 RANDOM\r\n(\r\n1/1 金币\r\n1/1 太阳水\r\n)\r\n#CHILD 1/100 RANDOM\r\n(\r\n1/1 布衣\r\n)\r\n",
     {0.1, 0.25, 0.25, 0.01},
     0,
     "1/5 金币\r\n#CHILD 1/1 RANDOM\r\n(\r\n1/1 金币\r\n1/1 太阳水\r\n)\r\n#CHILD 1/50 RANDOM\r\n(\r\n1/1 布衣\r\n)\r\n",
     "1/20 金币\r\n#CHILD 1/4 RANDOM\r\n(\r\n1/1 金币\r\n1/1 太阳水\r\n)\r\n#CHILD 1/200 RANDOM\r\n(\r\n1/1 布衣\r\n)\r\n",
     // The first group takes the factor of its highest tier: currency (2) over consumable (5).
     "1/5 金币\r\n#CHILD 1/1 RANDOM\r\n(\r\n1/1 金币\r\n1/1 太阳水\r\n)\r\n#CHILD 1/20 RANDOM\r\n(\r\n1/1 布衣\r\n)\r\n"},
    {"condition and tabs",
     "#CHILD\t1/470\tRANDOM [N1<1000,6,@掉落触发检测]\r\n(\r\n1/1 屠龙\r\n)\r\n",
     {1.0 / 470},
     0,
     "#CHILD\t1/235\tRANDOM [N1<1000,6,@掉落触发检测]\r\n(\r\n1/1 屠龙\r\n)\r\n",
     "#CHILD\t1/940\tRANDOM [N1<1000,6,@掉落触发检测]\r\n(\r\n1/1 屠龙\r\n)\r\n",
     "#CHILD\t3/235\tRANDOM [N1<1000,6,@掉落触发检测]\r\n(\r\n1/1 屠龙\r\n)\r\n"},
    {"members with their own odds",
     "#CHILD 1/2 RANDOM\r\n(\r\n1/2 布衣\r\n1/1 布鞋\r\n)\r\n",
     {0.125, 0.25},
     0,
     "#CHILD 1/1 RANDOM\r\n(\r\n1/2 布衣\r\n1/1 布鞋\r\n)\r\n",
     "#CHILD 1/4 RANDOM\r\n(\r\n1/2 布衣\r\n1/1 布鞋\r\n)\r\n",
     "#CHILD 5/2 RANDOM\r\n(\r\n1/2 布衣\r\n1/1 布鞋\r\n)\r\n"},
    {"no RANDOM, odds above one",
     "#CHILD 3/1\r\n(\r\n1/1 布衣\r\n)\r\n",
     {1.0},
     0,
     "#CHILD 6/1\r\n(\r\n1/1 布衣\r\n)\r\n",
     "#CHILD 3/2\r\n(\r\n1/1 布衣\r\n)\r\n",
     "#CHILD 15/1\r\n(\r\n1/1 布衣\r\n)\r\n"},
    {"brackets without a head are faults",
     "(\r\n1/5 布衣\r\n)\r\n",
     {0.2},
     2,
     "(\r\n2/5 布衣\r\n)\r\n",
     "(\r\n1/10 布衣\r\n)\r\n",
     "(\r\n1/1 布衣\r\n)\r\n"},
};

// The path is never opened: it only gives the file a name, and the text comes from memory.
// Encoding to GBK first lets the tests compare saved bytes with encode_gbk of the expected text.
DropFile file_of(const std::string& utf8) {
  DropFile f("/m/祖玛卫士.txt");
  f.load_bytes(encode_gbk(utf8));
  return f;
}

TEST(Groups, EffectiveOddsCountsAndSavedBytes) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DropFile f = file_of(c.text);
    const FileGroups g = find_groups(f);
    std::vector<double> eff;
    for (size_t i = 0; i < f.lines.size(); ++i) {
      // Lines that are not drops yield no value, so the collected list lines up with the drop
      // lines in file order and not with line indexes.
      if (auto p = effective_probability(f.lines[i], g.factor(i))) eff.push_back(*p);
    }
    ASSERT_EQ(eff.size(), c.effective.size());
    for (size_t i = 0; i < eff.size(); ++i) EXPECT_NEAR(eff[i], c.effective[i], 1e-12) << i;
    std::vector<DropFile> files{f};
    DashboardCounts counts = smart_snapshot(files);
    EXPECT_EQ(counts.bad, c.bad);
    EXPECT_EQ(counts.drops, static_cast<int64_t>(c.effective.size()));
    double total = 0;
    for (double p : c.effective) total += p;
    // The total is rounded to two decimals before the comparison: three members at 1/9 make
    // 0.3333, expected as 0.33.
    EXPECT_NEAR(analyze_economy(files).total_output, std::round(total * 100) / 100, 1e-9);

    // The copies are taken before any scaling, so each operation starts from the loaded text and
    // not from the result of another.
    DropFile twice = f, half = f, scheme = f;
    scale_file(twice, 2);
    scale_file(half, 0.5);
    apply_scheme(scheme, *find_scheme("高爆服"));
    EXPECT_EQ(twice.serialize(), encode_gbk(c.times2));
    EXPECT_EQ(half.serialize(), encode_gbk(c.half));
    EXPECT_EQ(scheme.serialize(), encode_gbk(c.scheme));
  }
}

TEST(Groups, BandsRankingAndDiagnosisUseEffectiveOdds) {
  // Nine certain-looking members of 1/3 groups are 1/9 each, not certain drops.
  std::vector<DropFile> files{
      file_of("#CHILD 1/3 RANDOM\r\n(\r\n1/1 裁决之杖 5\r\n1/1 骨玉权杖\r\n1/1 龙纹剑\r\n)\r\n")};
  Distribution d = analyze_distribution(files);
  EXPECT_EQ(d.bands[0].second, 0);  // 必掉
  // 1/9 is about 11.1%, so all three members fall in the 10-100% band although their own lines say
  // 1/1.
  EXPECT_EQ(d.bands[1].second, 3);  // 高 10-100%
  auto ranking = monster_drop_ranking(files);
  ASSERT_EQ(ranking.size(), 1u);
  EXPECT_NEAR(ranking[0].avg_percent, 11.1111, 1e-4);
  EXPECT_NEAR(ranking[0].expected_output, 0.78, 1e-9);  // (5 + 1 + 1) / 9
  DiagnoseReport r = smart_diagnose(files);
  bool expected_line = false;
  for (const auto& l : r.lines) {
    // The first member reads 1/1 with a count of 5, which would look like a certain drop in
    // quantity if the head were ignored.
    EXPECT_EQ(l.find("必掉且数量大"), std::string::npos) << l;
    expected_line |= l == "    期望每只怪物掉落：约 0.78 件";
  }
  EXPECT_TRUE(expected_line);
  // Repair has to use the group odds too, or it would lower members that are not certain drops.
  EXPECT_EQ(repair_file(files[0]).adjusted, 0);
}

TEST(Groups, StructureFaultsAndScalingSelectedMembers) {
  std::vector<DropFile> files{file_of("#CHILD 1/3 RANDOM\r\n(\r\n)\r\n1/5 a\r\n#CHILD 1/4 RANDOM\r\n1/1 b\r\n")};
  DiagnoseReport r = smart_diagnose(files);
  auto has = [&](const std::string& want) { return std::find(r.lines.begin(), r.lines.end(), want) != r.lines.end(); };
  // The first group has brackets with nothing between them, the second has no brackets at all.
  // Both are reported at the head's line, counted from 1.
  EXPECT_TRUE(has("    ⚠ 分组没有成员：第1行"));
  EXPECT_TRUE(has("    ⚠ 分组缺少括号：第5行"));

  // Selected rows: a member scales its group's head once; an outside line itself.
  DropFile f = file_of("#CHILD 1/3 RANDOM\r\n(\r\n1/1 a\r\n1/1 b\r\n)\r\n1/5 c\r\n");
  // Rows 2 and 3 share the head at index 0 and row 5 stands alone, so 2 lines change. Scaling the
  // head once per selected member would give 4/3 instead of 2/3.
  EXPECT_EQ(scale_file_lines(f, {2, 3, 5}, 2), 2);
  EXPECT_EQ(f.serialize(), encode_gbk("#CHILD 2/3 RANDOM\r\n(\r\n1/1 a\r\n1/1 b\r\n)\r\n2/5 c\r\n"));
}

TEST(Groups, AdvancedAdjustmentScalesTheHeadByItsOwnOdds) {
  std::vector<DropFile> files{file_of("#CHILD 1/2 RANDOM\r\n(\r\n1/1 布衣\r\n1/1 布鞋\r\n)\r\n")};
  AdvancedConfig cfg;  // normal items ×2; the group's own odds are 50%
  cfg.max_pct = 30;    // ×2 gives 100%, over the limit: 1/3
  auto [changed, total] = advanced_apply(files, {0}, cfg);
  // Both members are covered, but the only line that changes is their shared head.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(files[0].lines[0].raw(), "#CHILD 1/3 RANDOM");
  EXPECT_EQ(files[0].lines[2].to_line(), "1/1 布衣");
}

TEST(Groups, IncludesAreCheckedInTheServerTree) {
  test::TempDir d;
  namespace fs = std::filesystem;
  fs::create_directories(d.path() / "Envir" / "MonItems");
  const fs::path folder = d.path() / "Envir" / "QuestDiary" / platform::path_from_utf8("爆率文件");
  fs::create_directories(folder);
  test::write_bytes(platform::path_to_utf8(folder / platform::path_from_utf8("新手小怪.txt")), "1/1 a\r\n");
  // The first reference differs from the file on disk in its backslashes and its upper-case
  // extension and must still be found; only the second is really missing.
  const std::string text = "#CALL [\\爆率文件\\新手小怪.TXT] @爆率配置\r\n#CALL [\\爆率文件\\没有.txt] @x\r\n1/5 a\r\n";
  // This file is not created on disk. Its path alone tells the check where the server tree lies,
  // with the included files under QuestDiary beside MonItems.
  DropFile in_tree(platform::path_to_utf8(d.path() / "Envir" / "MonItems" / "a.txt"));
  in_tree.load_bytes(encode_gbk(text));
  EXPECT_EQ(include_findings(in_tree), std::vector<std::string>{"    ⚠ 引用的爆率文件不存在：\\爆率文件\\没有.txt"});
  DropFile loose(platform::path_to_utf8(d.path() / "a.txt"));
  loose.load_bytes(encode_gbk(text));
  auto findings = include_findings(loose);
  // Outside a server tree there is one finding for the whole file, not one for each of its two
  // includes.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].find("无法检查"), std::string::npos);
}

TEST(Groups, SessionEditsTheGroupOddsAndTheTableMarksMembers) {
  test::TempDir d;
  test::write_bytes(d.file("a.txt"), encode_gbk("#CHILD\t1/3\tRANDOM [c]\r\n(\r\n1/1 裁决之杖\r\n1/2 龙纹剑\r\n)\r\n1/5 金币\r\n"));
  DropSession s;
  ASSERT_TRUE(s.load_dir(d.path().string()).ok);
  // Setting group odds takes just a row, so the file it applies to must be selected first.
  s.select(0);
  EXPECT_EQ(s.set_group_odds(5, "1/2").message, "所选行不在 #CHILD 分组中");
  // Row 2 is a valid member, so each refusal comes from the odds text: a zero on either side, no
  // number, or a denominator that is too large.
  for (const char* bad : {"0/3", "1/0", "x", "1/1000000000"}) EXPECT_EQ(s.set_group_odds(2, bad).severity, Severity::Error) << bad;
  Result r = s.set_group_odds(3, "2/7");
  ASSERT_TRUE(r.ok) << r.message;
  // Only the odds are replaced; the tabs and the trailing condition must survive.
  EXPECT_EQ(s.files()[0].lines[0].raw(), "#CHILD\t2/7\tRANDOM [c]");
  EXPECT_TRUE(s.is_dirty(0));
  // A bare number is read as the denominator with 1 above it, so "3" restores the original head.
  EXPECT_TRUE(s.set_group_odds(2, "3").ok);  // 1/3 again
  EXPECT_FALSE(s.is_dirty(0));                // back to what is on disk

  const FileGroups g = find_groups(s.files()[0]);
  auto member = drop_row_cells("a", s.files()[0].lines[3], g.group_of(3));
  EXPECT_EQ(member[1], "[组1] 龙纹剑");
  EXPECT_EQ(member[2], "8.3333%");  // 1/3 × 1/2 members × 1/2
  // The odds column keeps the member's own 1/2, while the percentage before it is the effective
  // chance.
  EXPECT_EQ(member[3], "1/2");
  EXPECT_EQ(member[5], "中");
  auto outside = drop_row_cells("a", s.files()[0].lines[5], g.group_of(5));
  EXPECT_EQ(outside[1], "金币");
  EXPECT_EQ(outside[2], "20.0000%");

  std::string preview = keyword_preview(s.files(), "龙");
  // The keyword matches only 龙纹剑, a member, so the preview counts one line both in the total and
  // for its file.
  EXPECT_NE(preview.find("其中 1 条是 #CHILD 分组成员"), std::string::npos) << preview;
  EXPECT_NE(preview.find("a.txt：1条（其中分组成员1条）"), std::string::npos) << preview;
}

// Real GEE-family files scaled ×2 give the bytes of a plain save except on
// the #CHILD lines and on the drop lines outside groups.
TEST(Groups, RealFilesScaleOnlyHeadsAndLinesOutsideGroups) {
  const std::filesystem::path real = std::filesystem::path(LZK_REALDATA) / "monitems";
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real data";
  int heads_changed = 0;
  for (const char* source : {"dreamHeroK__Mir200", "smartwalle__mirserver180v2"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(real / source)) {
      if (!e.is_regular_file()) continue;
      DropFile plain(e.path().string());
      plain.load();
      DropFile twice = plain;
      // Scaling by 1 sends the plain copy through the same code, so any remaining difference comes
      // from the factor 2.
      scale_file(plain, 1);
      scale_file(twice, 2);
      // Groups are looked up once, on the plain copy; the indexes fit the scaled one as long as
      // both have the same number of lines, which is asserted next.
      const FileGroups groups = find_groups(plain);
      ASSERT_EQ(plain.lines.size(), twice.lines.size());
      for (size_t i = 0; i < plain.lines.size(); ++i) {
        const std::string a = plain.lines[i].to_line(), b = twice.lines[i].to_line();
        if (a == b) continue;
        const bool head = groups.head_at(i) != nullptr;
        const bool outside_drop = plain.lines[i].is_drop() && !groups.group_of(i);
        EXPECT_TRUE(head || outside_drop) << e.path() << ":" << i + 1 << " " << a << " → " << b;
        heads_changed += head;
      }
      const std::string p = plain.serialize(), t = twice.serialize();
      // Equal counts of line feeds show that scaling neither added nor dropped a line in the saved
      // bytes.
      EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), std::count(t.begin(), t.end(), '\n')) << e.path();
    }
  }
  // Without this floor the test would pass on data where no group head was ever scaled.
  EXPECT_GT(heads_changed, 100);
}

}  // namespace
}  // namespace lzk
