// The editor's --render run as a program on a folder whose records the test
// writes: the images equal an in-process replay, the lines, the exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "raster/codecs.h"
#include "support/test_support.h"
#include "velmora/model/record_file.h"
#include "velmora/model/replay.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::kIpaexGothic;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
using velmora::Json;

using Result = testing_support::RunResult;

// A flat page of grey v with thin lines: on rows 10, 22, 34 and so on, red becomes 40 while green
// and blue stay at v. The fixture gives its pages different values of v, so a replay onto the
// wrong base shows up as unequal pixels.
raster::RgbImage paper(int w, int h, uint8_t v) {
  raster::RgbImage img(w, h, v);
  for (int y = 10; y < h; y += 12)
    for (int x = 5; x < w - 5; ++x) img.at(x, y)[0] = 40;
  return img;
}

// The font path is a parameter so that a test can name a font that does not exist and make this
// one record fail.
Json text_fix(const std::string& text, const std::string& font = kIpaexGothic) {
  return {{"kind", "text"}, {"mode", "rect"}, {"box", {20, 20, 90, 120}}, {"erase", {255, 255, 255}},
          {"mask_png", nullptr}, {"text", text}, {"font_path", font}};
}

Json bubble(const std::string& text) {
  return {{"kind", "bubble"}, {"box", {100, 30, 110, 90}}, {"tail", {150, 170}}, {"seed", 9},
          {"text", text},     {"font_path", kIpaexGothic},  {"shape", "thought"}};
}

// Keeps the order given, which the tests rely on: warnings and layer names number a page's records
// by position.
velmora::EditList list(std::initializer_list<Json> rs) {
  velmora::EditList out;
  for (const Json& r : rs) out.push_back(velmora::make_record(r));
  return out;
}

// GoogleTest builds a new fixture for each test, so a test may change or delete files here without
// affecting the next.
class RenderCli : public ::testing::Test {
 protected:
  // Must stay above dir and out, whose initialisers use it: members are initialised in order of
  // declaration.
  TempDir tmp;
  fs::path dir = tmp / "pages";
  // SetUp leaves this folder uncreated, so the program has to make it unless a test did so first.
  fs::path out = tmp / "out";

  // P001: its own record file; P002: the earlier version's records only;
  // P003: an archived first version as its base, and a record whose font is gone.
  void SetUp() override {
    fs::create_directories(dir / "旧版");
    raster::write_png((dir / "P001.png").string(), paper(240, 200, 230));
    write_text(dir / "P001.edits.json", velmora::record_file_text("P001.png", list({text_fix("直した"), bubble("雲")})));
    raster::write_png((dir / "P002.png").string(), paper(240, 200, 220));
    // There is no P002.edits.json, so the program has to find the records of P002.png under this
    // older name.
    write_text(dir / "P002_fixed.edits.json", velmora::record_file_text("P002.png", list({text_fix("旧版の記録")})));
    raster::write_png((dir / "P003.png").string(), paper(240, 200, 10));  // what the last save wrote
    raster::write_png((dir / "旧版" / "P003_old.png").string(), paper(240, 200, 210));
    // The record file names P003_old.png as its image, which sends the replay to the grey 210 page
    // in the archive folder and not to the grey 10 page beside the records.
    write_text(dir / "P003.edits.json",
               velmora::record_file_text("P003_old.png", list({text_fix("消えた", "/nowhere/gone.ttf"), bubble("残る")})));
  }

  Result run(const std::vector<std::string>& args) { return testing_support::run_program(VELMORA_EXE, args, tmp.path()); }

  raster::RgbImage expected(const fs::path& base, const velmora::EditList& edits) {
    velmora::Replayer r;
    raster::RgbImage img;
    r.replay(raster::read_image(base.string()), edits, std::nullopt, {}, img);
    return img;
  }
};

TEST_F(RenderCli, ReplaysEveryPageOntoItsBaseAsSavingWould) {
  // Two jobs may finish pages in either order, yet the lines below are expected in page order.
  Result r = run({"--render", dir.string(), "--out", out.string(), "--jobs", "2"});
  // P003 holds a record that cannot be replayed, but that is a warning on standard output and
  // leaves the status at 0.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto lines = r.out_lines();
  // Three page lines, one note under P002 about its older record file and one warning under P003.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "✅ P001.png（編集 2件）→ " + (out / "P001.png").string());
  EXPECT_EQ(lines[1], "✅ P002.png（編集 1件）→ " + (out / "P002.png").string());
  EXPECT_EQ(lines[2], "   ℹ️ 旧バージョンの記録を引き継ぎました: P002_fixed.edits.json（保存すると 旧版/ へ片付けます）");
  EXPECT_EQ(lines[3], "✅ P003.png（編集 2件 / 土台 旧版/P003_old.png）→ " + (out / "P003.png").string());
  EXPECT_THAT(lines[4], StartsWith("⚠️ 1件目の編集を再現できませんでした: "));
  EXPECT_THAT(lines[4], HasSubstr("/nowhere/gone.ttf"));

  EXPECT_EQ(raster::read_image((out / "P001.png").string()),
            expected(dir / "P001.png", list({text_fix("直した"), bubble("雲")})));
  EXPECT_EQ(raster::read_image((out / "P002.png").string()), expected(dir / "P002.png", list({text_fix("旧版の記録")})));
  // Built on the archived first version, the failing record left out, the bubble drawn.
  raster::RgbImage p3 = raster::read_image((out / "P003.png").string());
  EXPECT_EQ(p3, expected(dir / "旧版" / "P003_old.png", list({bubble("残る")})));
  // Without this, a bubble that drew nothing would pass the check above, since both sides would
  // equal the bare base.
  EXPECT_NE(p3, raster::read_image((dir / "旧版" / "P003_old.png").string()));
  // The page folder itself is never touched.
  EXPECT_FALSE(fs::exists(dir / "旧版" / "P001_old.png"));
  EXPECT_EQ(raster::read_image((dir / "P003.png").string()), paper(240, 200, 10));
}

TEST_F(RenderCli, LayeredFilesBesideTheImages) {
  Result r = run({"--render", dir.string(), "--out", out.string(), "--jobs", "2", "--layers", "both"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto lines = r.out_lines();
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "✅ P001.png（編集 2件）→ " + (out / "P001.png").string() + ", P001.psd, P001.ora");
  for (const char* name : {"P001.psd", "P001.ora", "P002.psd", "P002.ora", "P003.psd", "P003.ora"})
    EXPECT_TRUE(fs::exists(out / name)) << name;

  // P003: the record whose font is gone is a hidden, empty group named by its line.
  const Result psd = testing_support::run_reader(
      "read_psd.py", {(out / "P003.psd").string(), "--merged", (tmp / "merged.png").string()}, tmp.path());
  ASSERT_EQ(psd.status, 0) << psd.err;
  const Json read = Json::parse(psd.out);
  // Two of the three entries are the page's records, at index 1 and 2 in the order they were
  // written. The failed record keeps its place, so the bubble is still #2.
  ASSERT_EQ(read["layers"].size(), 3u);
  EXPECT_EQ(read["layers"][1]["name"], lines[4]);
  EXPECT_EQ(read["layers"][1]["visible"], false);
  EXPECT_EQ(read["layers"][1]["children"].size(), 0u);
  EXPECT_EQ(read["layers"][2]["name"], "#2 bubble 残る");
  EXPECT_EQ(raster::read_image((tmp / "merged.png").string()), raster::read_image((out / "P003.png").string()));

  // Empties the output so that the listing below shows just what the second run wrote.
  fs::remove_all(out);
  Result one = run({"--render", dir.string(), "--out", out.string(), "--page", "2", "--layers", "ora"});
  EXPECT_EQ(one.status, 0) << one.err;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  // directory_iterator gives no particular order, so the names are sorted before they are
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_THAT(files, ElementsAre("P002.ora", "P002.png"));
}

TEST_F(RenderCli, OnePageAndAPageThatCannotBeRead) {
  Result one = run({"--render", dir.string(), "--page", "2", "--out", out.string()});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_THAT(one.out_lines().front(), StartsWith("✅ P002.png"));
  EXPECT_TRUE(fs::exists(out / "P002.png"));
  EXPECT_FALSE(fs::exists(out / "P001.png"));

  write_text(dir / "P004.png", "not an image");
  Result bad = run({"--render", dir.string(), "--out", out.string(), "--jobs", "1"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, StartsWith("⚠️ P004.png: 画像を開けません（"));
  EXPECT_TRUE(fs::exists(out / "P003.png"));  // the other pages went through

  // A well-formed number with no page behind it gives status 1, while a malformed one such as
  // --page x gives status 2.
  Result missing = run({"--render", dir.string(), "--page", "9", "--out", out.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "⚠️ Page 9: 画像が見つかりません\n");
}

TEST_F(RenderCli, BadOptionsGetTheUsageAndStatusTwo) {
  // Made beforehand because fs::is_empty throws on a path that does not exist.
  fs::create_directories(out);
  // Covers missing partner options, bad values, an unknown folder, and an output folder equal to
  // the page folder. dir / "." spells that same folder differently, so comparing the two strings
  // is not enough to refuse it.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--render", dir.string()},
           {"--out", out.string()},
           {"--page", "1"},
           {"--render", dir.string(), "--out", out.string(), "--jobs", "0"},
           {"--render", dir.string(), "--out", out.string(), "--page", "x"},
           {"--render", (tmp / "nowhere").string(), "--out", out.string()},
           {"--render", dir.string(), "--out", dir.string()},
           {"--render", dir.string(), "--out", (dir / "." ).string()},
           {"--render", dir.string(), "--out", out.string(), "--dir", dir.string()},
           {"--render", dir.string(), "--out", out.string(), "--layers", "tiff"},
           {"--render", dir.string(), "--out", out.string(), "--layers"},
           {"--layers", "psd"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("--render")) << testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
