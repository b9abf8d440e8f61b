// A page's records as layered files: the groups the replay makes, and the PSD
// and OpenRaster files read back by independent readers (psd-tools, and
// Python's zipfile with Pillow).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "export/layered_files.h"
#include "raster/codecs.h"
#include "raster/compose.h"
#include "raster/draw.h"
#include "raster/file_io.h"
#include "raster/placed_layer.h"
#include "support/test_support.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using velmora::Json;

namespace {

constexpr raster::Rgb kPaper{236, 232, 220};
constexpr int kW = 420, kH = 320;

// The green channel drops by 0 to 39 along the diagonals, from 232 down to 193, so the page is not
// flat and a layer placed a few pixels off shows up in the pixel comparisons.
raster::RgbImage base_page() {
  raster::RgbImage img(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = kPaper.r, p[1] = static_cast<uint8_t>(kPaper.g - (x + y) % 40), p[2] = kPaper.b;
    }
  // The dark rows are one pixel high, at y = 10, 21, 32 and so on, and run through the boxes of
  // all the records below.
  for (int y = 10; y < kH - 10; y += 11)  // old lettering and line work to erase
    for (int x = 8; x < kW - 8; ++x) std::memset(img.at(x, y), 30, 3);
  return img;
}

velmora::ReplayDefaults defaults() {
  velmora::ReplayDefaults d;
  d.font_path = testing_support::kIpaexGothic;
  return d;
}

// The ellipse spans x 20 to 160 and y 10 to 170, which is larger than the box (x 40 to 140, y 30
// to 150). That difference lets a test tell an erase that followed the mask from one that followed
// the box. The line break in the text matters too: the group name must show it as a space.
Json mask_record() {
  raster::Mask m(kW, kH);
  raster::fill_ellipse(m, 90, 90, 70, 80, {1});
  return {{"kind", "text"},     {"mode", "mask"}, {"box", {40, 30, 100, 120}}, {"erase", {250, 250, 245}},
          {"mask_png", *velmora::encode_mask(m)}, {"text", "おはよう\n世界！今日はいい天気ですね"},
          {"outline_width", 2},  {"outline_color", {255, 238, 0}}};
}

Json bubble_record() {
  return {{"kind", "bubble"}, {"box", {200, 30, 170, 120}}, {"tail", {330, 230}}, {"seed", 7},
          {"text", "あいう"},   {"shape", "thought"}};
}

Json rect_record() {
  return {{"kind", "text"}, {"mode", "rect"}, {"box", {60, 200, 120, 90}}, {"erase", {255, 255, 255}},
          {"mask_png", nullptr}, {"text", "四角"}};
}

// Its box lies apart from those of the other three records, so it shares no pixels with them.
Json failing_record() {  // its font cannot be loaded
  return {{"kind", "text"}, {"mode", "rect"}, {"box", {250, 200, 100, 80}}, {"erase", {255, 255, 255}},
          {"mask_png", nullptr}, {"text", "消えない"}, {"font_path", "/nonexistent/font.ttf"}};
}

// The order of the list is kept, and it decides both the failure index, counted from 0, and the
// "#n" in a group's name, counted from 1.
velmora::EditList records(std::initializer_list<Json> list) {
  velmora::EditList out;
  for (const Json& j : list) out.push_back(velmora::make_record(j));
  return out;
}

// page() hands out the addresses of base and merged, so the result is valid only while this object
// lives and stays where it is.
struct Replayed {
  raster::RgbImage base, merged;
  std::vector<velmora::ReplayFailure> failures;
  std::vector<layered::Group> groups;
  layered::LayeredPage page() const { return {&base, layered::kBaseLayerName, groups, &merged}; }
};

// The base is stored untouched next to the merged result, because stacked() starts again from it.
// Each call uses a fresh Replayer, so nothing carries over from an earlier replay.
Replayed replay_all(const velmora::EditList& edits) {
  Replayed r;
  r.base = base_page();
  velmora::Replayer replayer;
  r.groups = replayer.replay_layers(r.base, edits, defaults(), r.merged, r.failures);
  return r;
}

std::vector<std::string> names(const std::vector<layered::Layer>& layers) {
  std::vector<std::string> out;
  for (const layered::Layer& l : layers) out.push_back(l.name);
  return out;
}

// The largest difference of any channel of any pixel.
int max_difference(const raster::RgbImage& a, const raster::RgbImage& b) {
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. The
  // loop below therefore still runs after a size mismatch and stops at the shorter buffer.
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  int d = 0;
  for (size_t i = 0; i < std::min(a.byte_count(), b.byte_count()); ++i)
    d = std::max(d, std::abs(int{a.data()[i]} - int{b.data()[i]}));
  return d;
}

// Composites bottom to top in the order of the vectors, skipping a hidden group with everything in
// it. This is what a reader of the files has to do, so the result can be held against the merged
// image; rounding at each blend is why callers allow a difference of 2.
raster::RgbImage stacked(const Replayed& r) {
  raster::RgbImage out = r.base;
  for (const layered::Group& g : r.groups)
    if (g.visible)
      for (const layered::Layer& l : g.layers)
        if (l.visible) raster::composite(out, l.image);
  return out;
}

// The reader runs in the temporary folder, so plain file names in args resolve there and its
// output lands there. If it prints no valid JSON, parse throws and the test fails at that point.
Json read_back(const std::string& script, const std::vector<std::string>& args, const TempDir& dir) {
  const testing_support::RunResult run = testing_support::run_reader(script, args, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  return Json::parse(run.out);
}

TEST(PageLayers, EveryRecordIsAGroupOfWhatItDraws) {
  const velmora::EditList edits = records({mask_record(), bubble_record(), rect_record(), failing_record()});
  const Replayed r = replay_all(edits);

  // The merged image and the failures are the replay's own.
  velmora::Replayer plain;
  // A separate Replayer runs the ordinary replay on the same base and records. Both the page and
  // the failure list must match exactly, so collecting layers may not change what is drawn.
  raster::RgbImage page;
  EXPECT_EQ(plain.replay(r.base, edits, std::nullopt, defaults(), page), r.failures);
  EXPECT_EQ(page, r.merged);
  ASSERT_EQ(r.failures.size(), 1u) << r.failures[0].error;
  EXPECT_EQ(r.failures[0].index, 3);

  ASSERT_EQ(r.groups.size(), 4u);
  // The name takes the first 12 characters of the text with the line break turned into a space: 4,
  // then the space, then 7 more.
  EXPECT_EQ(r.groups[0].name, "#1 text おはよう 世界！今日はい");
  EXPECT_EQ(r.groups[1].name, "#2 bubble あいう");
  EXPECT_EQ(r.groups[2].name, "#3 text 四角");
  EXPECT_EQ(r.groups[3].name, velmora::replay_failure_line(r.failures[0]));
  // Layers are listed bottom first, so the fill that erases comes before the lettering drawn on
  // it.
  EXPECT_THAT(names(r.groups[0].layers), testing::ElementsAre("塗り", "文字"));
  EXPECT_THAT(names(r.groups[1].layers), testing::ElementsAre("フキダシ", "文字"));
  EXPECT_THAT(names(r.groups[2].layers), testing::ElementsAre("塗り", "文字"));
  // The text record that failed leaves no layer, not even its erase, yet its group stays in the
  // list, hidden, so that group positions still match record positions.
  EXPECT_TRUE(r.groups[3].layers.empty());
  EXPECT_FALSE(r.groups[3].visible);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.groups[static_cast<size_t>(i)].visible);

  // Each layer is cropped to its pixels: every edge holds one of them.
  for (const layered::Group& g : r.groups)
    for (const layered::Layer& l : g.layers) {
      SCOPED_TRACE(g.name + " / " + l.name);
      const raster::RgbaImage& px = l.image.pixels;
      ASSERT_FALSE(px.empty());
      EXPECT_EQ(raster::alpha_bounds(px), (raster::Bounds{0, 0, px.width(), px.height()}));
      // Layers are also clipped to the page: none starts at a negative offset or reaches past the
      // right or bottom edge.
      EXPECT_GE(l.image.x, 0);
      EXPECT_GE(l.image.y, 0);
      EXPECT_LE(l.image.x + px.width(), kW);
      EXPECT_LE(l.image.y + px.height(), kH);
    }
  // The erase of the masked record is the mask's ellipse, not its box.
  EXPECT_EQ(r.groups[0].layers[0].image.x, 20);
  // Twice the radius of 70 gives 140, starting at 90 - 70 = 20. An erase of the box would give x
  // 40 and width 100.
  EXPECT_EQ(r.groups[0].layers[0].image.pixels.width(), 140);
  // The rectangle's erase is its box, in its colour.
  const layered::Layer& rect = r.groups[2].layers[0];
  EXPECT_EQ((raster::BoxI{rect.image.x, rect.image.y, rect.image.pixels.width(), rect.image.pixels.height()}),
            (raster::BoxI{60, 200, 120, 90}));
  // The bordered lettering keeps its border colour in the layer.
  const raster::RgbaImage& text = r.groups[0].layers[1].image.pixels;
  bool yellow = false;
  // Looks for one fully opaque pixel of exactly (255, 238, 0). Pixels on the antialiased edge are
  // partly transparent and do not count.
  for (size_t i = 0; i < text.pixel_count() && !yellow; ++i)
    yellow = text.data()[4 * i + 3] == 255 && text.data()[4 * i] == 255 && text.data()[4 * i + 1] == 238 && text.data()[4 * i + 2] == 0;
  EXPECT_TRUE(yellow);

  // Stacked with src-over, the layers give the page.
  EXPECT_LE(max_difference(stacked(r), r.merged), 2);
}

TEST(PageLayers, ABubbleWhoseLetteringFailedKeepsItsBubble) {
  Json bubble = bubble_record();
  // Unlike a text record with the same bad font, a bubble keeps the shape it has already drawn.
  // The group then stays visible with that one layer, although its name is the failure line.
  bubble["font_path"] = "/nonexistent/font.ttf";
  const Replayed r = replay_all(records({bubble}));
  ASSERT_EQ(r.failures.size(), 1u);
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].name, velmora::replay_failure_line(r.failures[0]));
  EXPECT_THAT(names(r.groups[0].layers), testing::ElementsAre("フキダシ"));
  EXPECT_TRUE(r.groups[0].visible);
  EXPECT_LE(max_difference(stacked(r), r.merged), 2);
}

TEST(PageLayers, BothFilesReadBackByIndependentReaders) {
  const Replayed r = replay_all(records({mask_record(), bubble_record(), rect_record(), failing_record()}));
  TempDir dir;
  const std::vector<std::string> written =
      layered::write_layered_files(dir.str(), "P003", r.page(), layered::Formats::Both);
  EXPECT_THAT(written, testing::ElementsAre("P003.psd", "P003.ora"));
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  // PSD, by psd-tools.
  const Json psd = read_back("read_psd.py", {"P003.psd", "--composite", "composite.png", "--merged", "merged.png"}, dir);
  EXPECT_EQ(psd["width"], kW);
  EXPECT_EQ(psd["height"], kH);
  // Listed bottom to top: the base is entry 0 and group g is entry g + 1. The group of the failed
  // record is written too, which makes five.
  const Json& top = psd["layers"];
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0]["name"], "原稿");
  EXPECT_EQ(top[0]["kind"], "pixel");
  EXPECT_EQ(top[0]["bbox"], Json::array({0, 0, kW, kH}));
  for (size_t g = 0; g < 4; ++g) {
    const Json& group = top[g + 1];
    SCOPED_TRACE(r.groups[g].name);
    EXPECT_EQ(group["kind"], "group");
    EXPECT_EQ(group["name"], r.groups[g].name);
    EXPECT_EQ(group["visible"], r.groups[g].visible);
    ASSERT_EQ(group["children"].size(), r.groups[g].layers.size());
    for (size_t i = 0; i < r.groups[g].layers.size(); ++i) {
      const layered::Layer& l = r.groups[g].layers[i];
      const Json& c = group["children"][i];
      EXPECT_EQ(c["name"], l.name);
      EXPECT_EQ(c["visible"], true);
      // The box is left, top, right, bottom rather than a size; the rectangle's erase reads 60,
      // 200, 180, 290.
      EXPECT_EQ(c["bbox"], Json::array({l.image.x, l.image.y, l.image.x + l.image.pixels.width(),
                                        l.image.y + l.image.pixels.height()}));
    }
  }
  // The stored merged image must come back bit for bit. The composite is blended anew by the
  // reader from the layers, so it may round differently.
  EXPECT_EQ(raster::read_image((dir / "merged.png").string()), r.merged);
  EXPECT_LE(max_difference(raster::read_image((dir / "composite.png").string()), r.merged), 2);

  // OpenRaster, by zipfile and Pillow.
  const Json ora = read_back("read_ora.py", {"P003.ora", "--out-dir", "ora"}, dir);
  ASSERT_GE(ora["entries"].size(), 4u);
  // OpenRaster wants the mimetype entry first and stored without compression (type 0), so that the
  // format can be recognised from the first bytes of the archive.
  EXPECT_EQ(ora["entries"][0]["name"], "mimetype");
  EXPECT_EQ(ora["entries"][0]["compress_type"], 0);
  EXPECT_EQ(ora["mimetype"], "image/openraster");
  EXPECT_EQ(ora["image"]["w"], kW);
  EXPECT_EQ(ora["image"]["h"], kH);
  const Json& stack = ora["stack"];  // top first
  ASSERT_EQ(stack.size(), 5u);
  EXPECT_EQ(stack[4]["name"], "原稿");
  for (size_t g = 0; g < 4; ++g) {
    // The order is reversed here, so group 0 is at index 3 and group 3 at index 0, with the base
    // below them at 4.
    const Json& group = stack[3 - g];
    SCOPED_TRACE(r.groups[g].name);
    EXPECT_EQ(group["type"], "stack");
    EXPECT_EQ(group["name"], r.groups[g].name);
    EXPECT_EQ(group["visibility"], r.groups[g].visible ? "visible" : "hidden");
    const size_t n = r.groups[g].layers.size();
    ASSERT_EQ(group["children"].size(), n);
    for (size_t i = 0; i < n; ++i) {
      const layered::Layer& l = r.groups[g].layers[i];
      // Children are reversed as well: of two layers, the lettering is child 0 and the fill child
      // 1.
      const Json& c = group["children"][n - 1 - i];
      EXPECT_EQ(c["name"], l.name);
      EXPECT_EQ(c["x"], l.image.x);
      EXPECT_EQ(c["y"], l.image.y);
      EXPECT_EQ(c["size"], Json::array({l.image.pixels.width(), l.image.pixels.height()}));
    }
  }
  EXPECT_EQ(raster::read_image((dir / "ora" / "mergedimage.png").string()), r.merged);
}

TEST(PageLayers, ThreeHundredRecordsMakeThreeHundredGroups) {
  velmora::EditList edits;
  // The boxes fill a grid of 20 columns and 15 rows, 18 pixels wide in cells of 20, so they never
  // overlap and end at x 398 and y 298, inside the page. Every third record has a character and
  // the others have empty text, which must not count as a failure.
  for (int i = 0; i < 300; ++i)
    edits.push_back(velmora::make_record({{"kind", "text"}, {"mode", "rect"},
                                          {"box", {(i % 20) * 20, (i / 20) * 20, 18, 18}},
                                          {"erase", {255, (i * 7) % 256, 255}}, {"mask_png", nullptr},
                                          {"text", i % 3 == 0 ? "字" : ""}}));
  const Replayed r = replay_all(edits);
  EXPECT_TRUE(r.failures.empty());
  TempDir dir;
  layered::write_layered_files(dir.str(), "P001", r.page(), layered::Formats::Psd);
  const Json psd = read_back("read_psd.py", {"P001.psd", "--composite", "composite.png"}, dir);
  ASSERT_EQ(psd["layers"].size(), 301u);
  // Checks a sample of nine groups, 0 to 296; the composite at the end covers the rest.
  for (size_t i = 0; i < 300; i += 37) {
    SCOPED_TRACE(i);
    EXPECT_EQ(psd["layers"][i + 1]["name"], r.groups[i].name);
    EXPECT_EQ(psd["layers"][i + 1]["children"].size(), r.groups[i].layers.size());
  }
  // Record 299 has empty text, so the name ends after the kind with no trailing space.
  EXPECT_EQ(psd["layers"][300]["name"], "#300 text");
  EXPECT_LE(max_difference(raster::read_image((dir / "composite.png").string()), r.merged), 2);
}

TEST(PageLayers, AFolderThatCannotBeWrittenLeavesNothingBehind) {
  const Replayed r = replay_all(records({rect_record()}));
  TempDir dir;
  // This file has the name the export would use but sits in the parent folder, so a writer that
  // strayed out of the folder it was given would overwrite it.
  testing_support::write_text(dir / "P003.psd", "an earlier file");
  testing_support::write_text(dir / "not_a_folder", "");
  for (const fs::path& folder : {dir / "missing", dir / "not_a_folder"}) {
    SCOPED_TRACE(folder.string());
    try {
      layered::write_layered_files(folder.string(), "P003", r.page(), layered::Formats::Both);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The message has to name the folder. An exception that is not a runtime_error is not caught
      // here and fails the test.
      EXPECT_THAT(e.what(), testing::HasSubstr(folder.string()));
    }
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, testing::ElementsAre("P003.psd", "not_a_folder"));
  EXPECT_EQ(testing_support::read_text(dir / "P003.psd"), "an earlier file");
}

TEST(PageLayers, APageTooLargeForPsdIsRefusedBeforeAnyFile) {
  raster::RgbImage wide(30001, 1, 255);
  // The same image serves as base and merged, so their sizes agree and only the width, one pixel
  // over the limit of 30000, can be refused. Both formats are asked for, and the PSD limit must
  // stop the .ora file as well.
  const layered::LayeredPage page{&wide, layered::kBaseLayerName, {}, &wide};
  TempDir dir;
  EXPECT_THROW(layered::write_layered_files(dir.str(), "P001", page, layered::Formats::Both), layered::ExportError);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
