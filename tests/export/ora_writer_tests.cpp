/*
 * Packs layered pages into OpenRaster archives and checks that a separate Python reader finds the
 * same pixels, names, offsets and order in them. A test builds a LayeredPage, encode_ora turns it
 * into bytes, and read_back saves those, runs read_ora.py and returns its JSON report, while the
 * decoded images land in dir/out for comparison. The page holds pointers to its base and merged
 * images, so these must outlive the encoding. Groups and layers are given bottom first but
 * reported top first, which is why expected lists run backwards. The fast PNG encoder is also
 * tested alone, through the raster decoder.
 */
#include "export/ora_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/png_fast.h"
#include "raster/codecs.h"
#include "raster/file_io.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using raster::RgbaImage;
using raster::RgbImage;
using testing_support::TempDir;

// Writes the file into `dir` and reads it back with read_ora.py, which also
// writes the pixels it decoded into dir/out.
json read_back(const TempDir& dir, const std::vector<uint8_t>& ora) {
  // The names page.ora and out are fixed, so a test that reads back several archives should use a
  // separate TempDir for each, as ThumbnailKeepsTheAspect does.
  const fs::path file = dir / "page.ora";
  raster::write_file_atomic(file.string(), ora);
  const auto r = testing_support::run_reader("read_ora.py", {file.string(), "--out-dir", (dir / "out").string()},
                                             dir.path());
  if (r.status != 0) throw std::runtime_error("read_ora.py failed (" + std::to_string(r.status) + "): " + r.err);
  return json::parse(r.out);
}

// Gives four channels even for an RGB file, with alpha 255, so base layers are compared against
// with_alpha of their source.
RgbaImage decoded_rgba(const fs::path& png) {
  const auto bytes = raster::read_file_bytes(png.string());
  return raster::decode_png_rgba(bytes.data(), bytes.size());
}

RgbaImage with_alpha(const RgbImage& img) {
  RgbaImage out(img.width(), img.height());
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    std::copy_n(img.data() + 3 * i, 3, out.data() + 4 * i);
    out.data()[4 * i + 3] = 255;
  }
  return out;
}

// Neighbouring pixels differ, so a shifted image is caught. Values wrap at 256: at (63, 47) red is
// 252, green 235 and blue 2961 mod 256 = 145.
RgbImage gradient(int w, int h) {
  RgbImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x * y);
    }
  return img;
}

// Noise in some places and flat paper in others, so that deflate meets both
// kinds of rows.
template <class Image>
Image scan_like(int w, int h, uint32_t seed) {
  // Starts at 240 in each channel, alpha included for RgbaImage. Blocks of 97 x 53 pixels whose
  // column and row numbers add up to a multiple of 3 stay flat, and the others get noise. So the
  // block at the top left is flat and the two to its right are noisy.
  Image img(w, h, 240);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 97 + y / 53) % 3 != 0)
        for (int c = 0; c < Image::channels; ++c) img.at(x, y)[c] = static_cast<uint8_t>(rng());
  return img;
}

// Pixels are taken by value and moved in, so a caller that passes a named image keeps its own. The
// offset may be negative and the pixels may be empty.
layered::Layer layer(std::string name, int x, int y, RgbaImage pixels, bool visible = true) {
  layered::Layer l;
  l.name = std::move(name);
  l.visible = visible;
  l.image.x = x;
  l.image.y = y;
  l.image.pixels = std::move(pixels);
  return l;
}

// A 64 x 48 page: a gradient base, a merged image unlike it, and two groups:
// the bottom one visible, with a layer of partial alpha at an offset, a layer
// partly off the page, a hidden layer and an empty one; the top one hidden
// and empty.
struct SmallPage {
  RgbImage base = gradient(64, 48);
  RgbImage merged = gradient(64, 48);
  layered::LayeredPage page;

  SmallPage() {
    // Inverts red on rows 10 to 19. 255 - v differs from v for every byte, so mixing up base and
    // merged cannot go unnoticed.
    for (int y = 10; y < 20; ++y)
      for (int x = 0; x < 64; ++x) merged.at(x, y)[0] = 255 - merged.at(x, y)[0];
    RgbaImage partial(10, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        uint8_t* p = partial.at(x, y);
        // Colour under zero alpha too: straight alpha keeps it.
        p[0] = static_cast<uint8_t>(25 * x);
        p[1] = static_cast<uint8_t>(40 * y);
        p[2] = 7;
        p[3] = static_cast<uint8_t>((x * 29 + y * 51) % 256);
      }
    // Placed at (-4, 40) below, this hangs 4 columns over the left edge and 8 rows over the bottom
    // of the 48-row page.
    RgbaImage off_page(12, 16);
    for (size_t i = 0; i < off_page.byte_count(); ++i) off_page.data()[i] = static_cast<uint8_t>(i * 13);
    RgbaImage hidden(8, 2, 200);
    layered::Group bubble;
    bubble.name = "#3 <吹き出し> & \"💢\"";
    bubble.layers.push_back(layer("塗り", 5, 7, partial));
    bubble.layers.push_back(layer("はみ出し", -4, 40, off_page));
    bubble.layers.push_back(layer("隠し", 60, 0, hidden, false));
    // An image without pixels, which PNG cannot express; the test expects a 1 x 1 transparent one
    // in its place.
    bubble.layers.push_back(layer("空", 3, 4, RgbaImage()));
    layered::Group empty;
    empty.name = "空グループ";
    empty.visible = false;
    // The page stores the addresses of this object's own members, so a copy would still point at
    // the source object; hence the deleted copy operations.
    page.base = &base;
    page.merged = &merged;
    page.groups = {bubble, empty};
  }
  SmallPage(const SmallPage&) = delete;
  SmallPage& operator=(const SmallPage&) = delete;
};

TEST(OraWriter, SmallPageReadsBackWithEveryLayerAndAttribute) {
  TempDir dir;
  SmallPage s;
  const std::vector<uint8_t> ora = layered::encode_ora(s.page);
  const json info = read_back(dir, ora);

  // The mimetype first, stored, its text at byte 38 as the format asks.
  ASSERT_FALSE(info["entries"].empty());
  const json& first = info["entries"][0];
  EXPECT_EQ(first["name"], "mimetype");
  EXPECT_EQ(first["compress_type"], 0);
  EXPECT_EQ(first["header_offset"], 0);
  // A zip local header takes 30 bytes and the name mimetype 8 more, so the data starts at 38 if no
  // extra field is written. The 16-character text then ends at 54.
  EXPECT_EQ(first["data_offset"], 38);
  EXPECT_EQ(info["mimetype"], "image/openraster");
  ASSERT_GE(ora.size(), 54u);
  EXPECT_EQ(std::string(ora.begin() + 38, ora.begin() + 54), "image/openraster");

  EXPECT_EQ(info["image"], json({{"w", 64}, {"h", 48}, {"version", "0.0.3"}}));

  // Top first: the hidden empty group, the bubble's group (its layers top
  // first), then the base at the bottom.
  const json& stack = info["stack"];
  ASSERT_EQ(stack.size(), 3u) << stack.dump(1);
  // A stack's own attributes, without its children.
  const auto attributes = [](const json& node) {
    json a = node;
    a.erase("children");
    return a;
  };
  const json& empty = stack[0];
  EXPECT_EQ(attributes(empty), json({{"type", "stack"}, {"name", "空グループ"}, {"visibility", "hidden"}, {"x", 0},
                                     {"y", 0}, {"opacity", "1.000"}}));
  EXPECT_TRUE(empty["children"].empty());

  const json& group = stack[1];
  EXPECT_EQ(attributes(group), json({{"type", "stack"}, {"name", "#3 <吹き出し> & \"💢\""}, {"visibility", "visible"},
                                     {"x", 0}, {"y", 0}, {"opacity", "1.000"}}));

  struct Expected {
    const char* name;
    int x, y;
    const char* visibility;
    RgbaImage pixels;
  };
  const auto& given = s.page.groups[0].layers;
  // The reverse of the order in SmallPage, hence given[2], [1], [0]. The off-page layer is
  // expected at full size with its negative offset, not cropped to the page.
  const Expected layers[] = {
      {"空", 3, 4, "visible", RgbaImage(1, 1, 0)},
      {"隠し", 60, 0, "hidden", given[2].image.pixels},
      {"はみ出し", -4, 40, "visible", given[1].image.pixels},
      {"塗り", 5, 7, "visible", given[0].image.pixels},
  };
  ASSERT_EQ(group["children"].size(), std::size(layers)) << group.dump(1);
  // Collects the image paths, first to prove that no two layers share one, then to build the
  // expected list of archive entries.
  std::set<std::string> srcs;
  for (size_t i = 0; i < std::size(layers); ++i) {
    const json& got = group["children"][i];
    const Expected& want = layers[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got["type"], "layer");
    EXPECT_EQ(got["name"], want.name);
    EXPECT_EQ(got["x"], want.x);
    EXPECT_EQ(got["y"], want.y);
    EXPECT_EQ(got["visibility"], want.visibility);
    EXPECT_EQ(got["opacity"], "1.000");
    EXPECT_EQ(got["mode"], "RGBA");
    EXPECT_EQ(got["size"], json({want.pixels.width(), want.pixels.height()}));
    const std::string src = got["src"];
    EXPECT_TRUE(srcs.insert(src).second) << src << " is used twice";
    EXPECT_EQ(decoded_rgba(dir / "out" / "layers" / fs::path(src).filename()), want.pixels);
  }

  const json& base = stack[2];
  EXPECT_EQ(base["type"], "layer");
  EXPECT_EQ(base["name"], layered::kBaseLayerName);
  EXPECT_EQ(base["x"], 0);
  EXPECT_EQ(base["y"], 0);
  EXPECT_EQ(base["visibility"], "visible");
  EXPECT_EQ(base["opacity"], "1.000");
  EXPECT_EQ(base["mode"], "RGB");
  EXPECT_EQ(base["size"], json({64, 48}));
  EXPECT_TRUE(srcs.insert(base["src"].get<std::string>()).second);
  EXPECT_EQ(decoded_rgba(dir / "out" / "layers" / fs::path(base["src"].get<std::string>()).filename()),
            with_alpha(s.base));

  EXPECT_EQ(info["merged"], json({{"size", {64, 48}}, {"mode", "RGB"}}));
  EXPECT_EQ(raster::read_image((dir / "out" / "mergedimage.png").string()), s.merged);
  // A page this small is its own thumbnail.
  EXPECT_EQ(info["thumbnail"], json({{"size", {64, 48}}, {"mode", "RGB"}}));
  EXPECT_EQ(raster::read_image((dir / "out" / "thumbnail.png").string()), s.merged);

  // Nothing but the listed parts; every PNG stored as it is.
  std::set<std::string> names = {"mimetype", "stack.xml", "Thumbnails/thumbnail.png", "mergedimage.png"};
  names.insert(srcs.begin(), srcs.end());
  std::set<std::string> in_zip;
  for (const json& e : info["entries"]) {
    in_zip.insert(e["name"].get<std::string>());
    if (e["name"].get<std::string>().ends_with(".png")) {
      EXPECT_EQ(e["compress_type"], 0) << e["name"];
    }
  }
  EXPECT_EQ(in_zip, names);
  // The set comparison hides duplicates; the count catches a part written twice.
  EXPECT_EQ(info["entries"].size(), names.size());
}

// Names go through XML: markup characters are escaped, tabs and line breaks
// kept; what XML 1.0 cannot hold becomes U+FFFD.
TEST(OraWriter, NamesSurviveXml) {
  // An XML parser turns raw tabs and line breaks in an attribute into spaces, so those survive
  // only as character references. Bad bytes are replaced one by one: the surrogate ED A0 80 gives
  // three U+FFFD. EF BF BF is well-formed UTF-8 for U+FFFF, a character XML forbids, so it gives
  // one.
  const struct {
    std::string given, read;
  } cases[] = {
      {"#3 <吹き出し> & \"💢\"", "#3 <吹き出し> & \"💢\""},
      {"it's ]]> &amp;", "it's ]]> &amp;"},
      {"tab\there\nline\r", "tab\there\nline\r"},
      {"ctl\x01\x1f", "ctl\uFFFD\uFFFD"},
      {"bad \xFF utf8 \xC3", "bad \uFFFD utf8 \uFFFD"},
      {"surrogate \xED\xA0\x80!", "surrogate \uFFFD\uFFFD\uFFFD!"},
      {"non\xEF\xBF\xBF char", "non\uFFFD char"},
      {"", ""},
  };
  TempDir dir;
  RgbImage base = gradient(8, 8);
  layered::LayeredPage page;
  page.base = &base;
  page.merged = &base;
  page.base_name = "原稿 <&> 'scan'";
  layered::Group g;
  g.name = "外 & 内";
  for (const auto& c : cases) g.layers.push_back(layer(c.given, 0, 0, RgbaImage(1, 1, 9)));
  page.groups.push_back(g);

  const json info = read_back(dir, layered::encode_ora(page));
  const json& stack = info["stack"];
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0]["name"], "外 & 内");
  EXPECT_EQ(stack[1]["name"], "原稿 <&> 'scan'");
  const json& children = stack[0]["children"];
  ASSERT_EQ(children.size(), std::size(cases));
  // With eight cases, case 0 is the bottom layer and so comes back as child 7.
  for (size_t i = 0; i < std::size(cases); ++i)  // listed top first
    EXPECT_EQ(children[std::size(cases) - 1 - i]["name"], cases[i].read) << "case " << i;
}

// Walks the chunks after the 8-byte signature. A chunk has a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC, so the step is 12 + len: IHDR, with 13 bytes of data, leads
// from 8 to 33. The loop ends once fewer than 8 bytes remain.
size_t idat_chunks(const std::vector<uint8_t>& png) {
  size_t n = 0;
  for (size_t at = 8; at + 8 <= png.size();) {
    const size_t len = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) | (size_t{png[at + 2]} << 8) | png[at + 3];
    n += std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "IDAT";
    at += 12 + len;
  }
  return n;
}

// Big images are deflated in bands; these sizes cut into bands of unequal
// heights, and into batches of rows that are not whole multiples.
TEST(PngFast, RoundTripsExactly) {
  struct Case {
    int w, h, channels;
    // A lower bound on IDAT chunks, so the encoder may cut finer; a drop to one chunk on the big
    // sizes means that banding was lost.
    size_t min_bands;
  };
  const Case cases[] = {{1, 1, 3, 1}, {1, 1, 4, 1},       {3, 1000, 3, 1},
                        {2480, 457, 3, 4}, {1500, 401, 4, 3}, {700, 3000, 3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " x " + std::to_string(c.channels));
    std::vector<uint8_t> png;
    RgbaImage want;
    if (c.channels == 3) {
      const RgbImage img = scan_like<RgbImage>(c.w, c.h, static_cast<uint32_t>(c.w));
      png = layered::encode_png_fast(img);
      want = with_alpha(img);
    } else {
      want = scan_like<RgbaImage>(c.w, c.h, static_cast<uint32_t>(c.h));
      png = layered::encode_png_fast(want);
    }
    EXPECT_GE(idat_chunks(png), c.min_bands);
    EXPECT_EQ(raster::decode_png_rgba(png.data(), png.size()), want);
  }
  EXPECT_THROW(layered::encode_png_fast(RgbImage()), layered::ExportError);
}

// The mean of the source area under each thumbnail pixel, in floating point.
double area_mean(const RgbImage& src, int tw, int th, int ox, int oy, int c) {
  // Source pixels per thumbnail pixel, often fractional: 2480 / 256 = 9.6875. Column 1 then spans
  // 9.6875 to 19.375, taking 0.3125 of source column 9, columns 10 to 18 whole and 0.375 of column
  // 19. These weights add up to 9.6875, the width by which the sum is divided.
  const double sx = static_cast<double>(src.width()) / tw, sy = static_cast<double>(src.height()) / th;
  double sum = 0;
  for (int y = static_cast<int>(oy * sy); y < src.height() && y < (oy + 1) * sy; ++y) {
    const double wy = std::min(y + 1.0, (oy + 1) * sy) - std::max<double>(y, oy * sy);
    for (int x = static_cast<int>(ox * sx); x < src.width() && x < (ox + 1) * sx; ++x) {
      const double wx = std::min(x + 1.0, (ox + 1) * sx) - std::max<double>(x, ox * sx);
      sum += wx * wy * src.at(x, y)[c];
    }
  }
  return sum / (sx * sy);
}

// A page wide enough to be cut into bands, with a layer as big: Pillow reads
// every pixel back, and the thumbnail is the page's area means.
TEST(OraWriter, LargePageRoundTripsThroughPillow) {
  TempDir dir;
  const RgbImage base = scan_like<RgbImage>(2480, 457, 1);
  RgbImage merged = base;
  for (int y = 100; y < 300; ++y)
    for (int x = 200; x < 1900; ++x) merged.at(x, y)[1] = 255;
  layered::LayeredPage page;
  page.base = &base;
  page.merged = &merged;
  layered::Group g;
  g.name = "文字";
  // Ends at row 500, 44 rows below the page, and still has to come back as 1500 x 401.
  g.layers.push_back(layer("大", 900, 100, scan_like<RgbaImage>(1500, 401, 2)));
  page.groups.push_back(g);

  const json info = read_back(dir, layered::encode_ora(page));
  ASSERT_EQ(info["stack"].size(), 2u);
  const json& big = info["stack"][0]["children"][0];
  EXPECT_EQ(big["size"], json({1500, 401}));
  EXPECT_EQ(decoded_rgba(dir / "out" / "layers" / fs::path(big["src"].get<std::string>()).filename()),
            g.layers[0].image.pixels);
  const json& bottom = info["stack"][1];
  EXPECT_EQ(bottom["mode"], "RGB");
  EXPECT_EQ(decoded_rgba(dir / "out" / "layers" / fs::path(bottom["src"].get<std::string>()).filename()),
            with_alpha(base));
  EXPECT_EQ(raster::read_image((dir / "out" / "mergedimage.png").string()), merged);

  // 2480 x 457 to 256 on the long side: 457 * 256 / 2480 = 47.17, so 47.
  EXPECT_EQ(info["thumbnail"], json({{"size", {256, 47}}, {"mode", "RGB"}}));
  const RgbImage thumb = raster::read_image((dir / "out" / "thumbnail.png").string());
  ASSERT_EQ(thumb.width(), 256);
  ASSERT_EQ(thumb.height(), 47);
  double worst = 0;
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(thumb.at(x, y)[c] - area_mean(merged, 256, 47, x, y, c)));
  // Rounding to the nearest integer is off by at most 0.5; the 1e-6 allows for floating-point
  // error in area_mean.
  EXPECT_LE(worst, 0.5 + 1e-6);
}

TEST(OraWriter, ThumbnailKeepsTheAspect) {
  // The long side shrinks to 256 and the short side follows, rounded: 300 * 256 / 2480 = 30.97
  // gives 31, and 3 * 256 / 1000 = 0.77 gives 1. A page that fits in 256, as 256 x 40 does, keeps
  // its size.
  const struct {
    int w, h, tw, th;
  } cases[] = {{300, 2480, 31, 256}, {257, 100, 256, 100}, {1000, 3, 256, 1}, {256, 40, 256, 40}, {512, 512, 256, 256},
                 {512, 5, 256, 2}};  // 2.5 rounds to even
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TempDir dir;
    const RgbImage page_image = gradient(c.w, c.h);
    layered::LayeredPage page;
    page.base = &page_image;
    page.merged = &page_image;
    const json info = read_back(dir, layered::encode_ora(page));
    EXPECT_EQ(info["thumbnail"]["size"], json({c.tw, c.th}));
  }
}

TEST(OraWriter, RefusesAPageWithoutMatchingBaseAndMerged) {
  // none has no pixels. Passing it as both base and merged makes the sizes agree, so the complaint
  // has to be about emptiness.
  const RgbImage page_image = gradient(20, 10), other = gradient(10, 20), none;
  const struct {
    const RgbImage* base;
    const RgbImage* merged;
    const char* why;
  } cases[] = {
      {nullptr, &page_image, "no base image"},
      {&page_image, nullptr, "no merged image"},
      {&page_image, &other, "the merged image is 10 × 20 pixels but the base image is 20 × 10"},
      {&none, &none, "the base image is empty"},
  };
  for (const auto& c : cases) {
    layered::LayeredPage page;
    page.base = c.base;
    page.merged = c.merged;
    // Written out instead of EXPECT_THROW because the message matters too: it has to contain why,
    // with other text allowed around it.
    try {
      layered::encode_ora(page);
      ADD_FAILURE() << "no error for: " << c.why;
    } catch (const layered::ExportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// read_back relies on the reader's exit status, so the reader has to fail on junk, name the file
// and print no partial report.
TEST(ReadOra, FailsOnWhatIsNotAnOpenRasterFile) {
  TempDir dir;
  testing_support::write_text(dir / "junk.ora", "not a zip");
  const auto r = testing_support::run_reader("read_ora.py", {(dir / "junk.ora").string()}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("junk.ora"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

}  // namespace
