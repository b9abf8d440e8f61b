// The PSD writer: PackBits rows against a decoder written here, whole files
// read back by psd-tools (through read_psd.py), and the sizes refused.
#include "export/psd_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "export/packbits.h"
#include "raster/codecs.h"
#include "raster/file_io.h"
#include "raster/placed_layer.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;
using testing_support::TempDir;

// ---------------------------------------------------------------------------
// PackBits

// Decodes one row, failing the test on a packet that runs past the data.
Bytes unpack(const Bytes& packed) {
  // Each packet starts with a signed header h. From 0 to 127 it announces h + 1 literal bytes, and
  // from -127 to -1 it repeats the next byte 1 - h times. So 0x02 is followed by three literal
  // bytes, while 0xFE, read as -2, repeats one byte three times.
  Bytes out;
  size_t i = 0;
  while (i < packed.size()) {
    const int h = static_cast<int8_t>(packed[i++]);
    if (h >= 0) {
      const size_t n = static_cast<size_t>(h) + 1;
      // Checked before the copy, because the iterators would otherwise run past the vector. After
      // the break the row is incomplete, so the caller's comparison fails too.
      if (i + n > packed.size()) {
        ADD_FAILURE() << "literal packet of " << n << " bytes runs past the row";
        break;
      }
      out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n));
      i += n;
    } else if (h == -128) {
      // The format allows -128 as a header that does nothing, but it only wastes a byte, so it
      // counts as a failure here. Decoding then goes on with the next header.
      ADD_FAILURE() << "the encoder wrote the no-op header";
    } else {
      if (i >= packed.size()) {
        ADD_FAILURE() << "repeat packet without its byte";
        break;
      }
      out.insert(out.end(), static_cast<size_t>(1 - h), packed[i++]);
    }
  }
  return out;
}

// Encodes one row into a buffer of the promised worst-case size plus 16 guard bytes, checks both
// the reported length and the guard, and returns only the bytes written.
Bytes pack(const Bytes& row) {
  // A guard zone past the bound catches a write beyond it even without the sanitizer.
  Bytes out(layered::packbits_bound(row.size()) + 16, 0xA5);
  const size_t n = layered::packbits_encode(row.data(), row.size(), out.data());
  EXPECT_LE(n, layered::packbits_bound(row.size()));
  for (size_t i = layered::packbits_bound(row.size()); i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xA5) << "wrote past the bound";
  out.resize(n);
  return out;
}

Bytes repeated(std::initializer_list<std::pair<int, int>> runs) {  // (value, count) pairs
  Bytes row;
  for (auto [v, n] : runs) row.insert(row.end(), static_cast<size_t>(n), static_cast<uint8_t>(v));
  return row;
}

// With period 200 and run 2 the row is 0, 0, 1, 1, 2, 2 and so on. At 300 bytes it reaches 149 and
// never wraps, so equal bytes come only in the runs asked for.
Bytes pattern(size_t n, int period, int run) {  // values 0, 1, .. period - 1, each `run` times
  Bytes row(n);
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(i / static_cast<size_t>(run) % static_cast<size_t>(period));
  return row;
}

TEST(PackBits, RowsAtThePacketEdgesRoundTripAtTheExpectedSize) {
  struct Case {
    const char* what;
    Bytes row;
    size_t packed;  // the size this encoder makes of it
  };
  // The sizes follow from two limits: a packet covers at most 128 bytes, and a repeat costs 2
  // bytes where a literal costs its length plus 1. So 300 equal bytes take repeats of 128, 128 and
  // 44, 6 bytes in all, and 300 alternating ones take three literals, 303 bytes. The pair in 1, 2,
  // 2, 3 stays inside one literal of 5 bytes, since splitting it out would take 6.
  const Case cases[] = {
      {"empty", {}, 0},
      {"one byte", {7}, 2},
      {"two equal", {7, 7}, 2},
      {"two different", {7, 8}, 3},
      {"127 equal", Bytes(127, 9), 2},
      {"128 equal", Bytes(128, 9), 2},
      {"129 equal: a run and a literal of one", Bytes(129, 9), 4},
      {"130 equal: two runs", Bytes(130, 9), 4},
      {"300 equal", Bytes(300, 0), 6},
      {"127 different", pattern(127, 256, 1), 128},
      {"128 different: one full literal", pattern(128, 256, 1), 129},
      {"129 different: a literal reaches 128", pattern(129, 256, 1), 131},
      {"alternating 300: the worst case", pattern(300, 2, 1), layered::packbits_bound(300)},
      {"runs of two, each where a packet starts", pattern(300, 200, 2), 300},
      {"runs of three are repeats", pattern(300, 200, 3), 200},
      {"a pair inside a literal", repeated({{1, 1}, {2, 2}, {3, 1}}), 5},
      {"a triple inside a literal", repeated({{1, 1}, {2, 1}, {3, 3}, {4, 1}, {5, 1}}), 8},
      {"a triple at the end", repeated({{1, 1}, {2, 1}, {3, 3}}), 5},
      {"a literal of 128 then a run", [] {
         Bytes r = pattern(128, 256, 1);
         r.insert(r.end(), 50, 255);
         return r;
       }(), 131},
      {"a run of 128 then a pair", repeated({{4, 128}, {5, 2}}), 4},
      {"a run crossing 128 by two", repeated({{4, 130}, {5, 1}}), 6},
  };
  for (const Case& c : cases) {
    const Bytes packed = pack(c.row);
    // The round trip shows that the data is right, the size that the encoder chose the expected
    // packets. A wasteful encoder would pass the first check and fail the second.
    EXPECT_EQ(unpack(packed), c.row) << c.what;
    EXPECT_EQ(packed.size(), c.packed) << c.what;
  }
}

TEST(PackBits, RandomRowsRoundTripWithinTheBound) {
  // The fixed seed gives the same rows on every run, so the number in a failure message is enough
  // to reproduce it.
  std::mt19937 rng(11);
  // Single bytes and pairs are the most frequent, to mix literals with short repeats, and 127, 128
  // and 129 sit on the packet limit. With only three values, neighbouring runs often merge into
  // longer ones.
  const int run_lengths[] = {1, 1, 1, 2, 2, 3, 4, 127, 128, 129, 200};
  for (int k = 0; k < 400; ++k) {
    Bytes row;
    const size_t n = rng() % 700;
    while (row.size() < n) {
      const int len = run_lengths[rng() % std::size(run_lengths)];
      row.insert(row.end(), static_cast<size_t>(len), static_cast<uint8_t>(rng() % 3));  // few values: chance pairs
    }
    // The last run may overshoot the length drawn, so the row is cut back to it. The length can
    // also be 0.
    row.resize(n);
    ASSERT_EQ(unpack(pack(row)), row) << "row " << k;
  }
}

// ---------------------------------------------------------------------------
// Files read back by psd-tools

Json read_psd(const fs::path& file, const std::vector<std::string>& options, const TempDir& dir) {
  std::vector<std::string> args{file.string()};
  args.insert(args.end(), options.begin(), options.end());
  const testing_support::RunResult run = testing_support::run_reader("read_psd.py", args, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // A failed read gives an empty object instead of a parse error, and callers assert that it is
  // not empty before they look inside.
  return run.status == 0 ? Json::parse(run.out) : Json::object();
}

// Checks the lengths a reader may let pass: the layer info's is even, the
// layer and mask section holds it and the empty global mask info, and the
// merged image's compression code comes right after.
void expect_section_lengths(const Bytes& file) {
  // The fixed offsets hold because the header takes 26 bytes and the two sections after it, colour
  // mode data and image resources, are empty and leave only their 4-byte lengths. That puts the
  // layer and mask length at 34 and the layer info length at 38. An ASSERT here leaves only this
  // function, not the test that called it.
  ASSERT_GT(file.size(), 42u);
  auto u32 = [&](size_t at) {
    // PSD numbers are big-endian. Widening to uint32_t before the shift keeps a high first byte
    // out of the sign bit of an int.
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
  };
  const size_t layer_and_mask = u32(34), layer_info = u32(38);
  EXPECT_EQ(layer_info % 2, 0u);
  // The 8 extra bytes are the layer info's own length field and the zero length of the global mask
  // info. With a layer info of 100 bytes the section is 108 long, and the compression code is at
  // 38 + 108 = 146.
  EXPECT_EQ(layer_and_mask, layer_info + 8);
  ASSERT_LT(38 + layer_and_mask + 2, file.size());
  EXPECT_EQ(u32(42 + layer_info), 0u);
  // The two bytes form the code 1, which means PackBits rows.
  EXPECT_EQ(file[38 + layer_and_mask], 0);
  EXPECT_EQ(file[38 + layer_and_mask + 1], 1);
}

// Files saved through this helper have their section lengths checked first, since psd-tools alone
// may accept wrong ones.
fs::path write_psd(const layered::LayeredPage& page, const TempDir& dir) {
  const fs::path file = dir / "page.psd";
  const Bytes bytes = layered::encode_psd(page);
  expect_section_lengths(bytes);
  raster::write_file_atomic(file.string(), bytes);
  return file;
}

raster::RgbaImage read_rgba(const fs::path& png) {
  const Bytes bytes = raster::read_file_bytes(png.string());
  return raster::decode_png_rgba(bytes.data(), bytes.size());
}

// The base has no alpha, but its layer is read back as RGBA, so the expected image needs 255 in
// every fourth byte.
raster::RgbaImage opaque(const raster::RgbImage& img) {
  raster::RgbaImage out(img.width(), img.height());
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    std::memcpy(out.data() + 4 * i, img.data() + 3 * i, 3);
    out.data()[4 * i + 3] = 255;
  }
  return out;
}

int max_difference(const raster::RgbImage& a, const raster::RgbImage& b) {
  // 256 is more than two bytes can differ by, so a size mismatch exceeds any tolerance a caller
  // uses.
  if (a.width() != b.width() || a.height() != b.height()) return 256;
  int d = 0;
  for (size_t i = 0; i < a.byte_count(); ++i) d = std::max(d, std::abs(int{a.data()[i]} - int{b.data()[i]}));
  return d;
}

Json bbox(const raster::PlacedLayer& l) {
  return Json::array({l.x, l.y, l.x + l.pixels.width(), l.y + l.pixels.height()});
}

// Builds a layer whose pixels depend on the seed and the position, so swapped layers, rows or
// channels do not compare equal. Sums past 255 wrap around in the colour channels.
layered::Layer layer(const std::string& name, int x, int y, int w, int h, uint8_t seed, bool visible = true) {
  layered::Layer l;
  l.name = name;
  l.visible = visible;
  l.image.x = x;
  l.image.y = y;
  l.image.pixels = raster::RgbaImage(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      uint8_t* p = l.image.pixels.at(i, j);
      p[0] = static_cast<uint8_t>(seed + 9 * i);
      p[1] = static_cast<uint8_t>(seed * 3 + 5 * j);
      p[2] = i < w / 2 ? seed : 40;  // a run of equal bytes and a literal in every row
      // The alpha of row 0 is 0, though its pixels still hold colour. Below it alpha rises to the
      // right and downwards: pixel (2, 3) gets 60 + 33 = 93, and the sum is capped at 255 instead
      // of wrapping.
      p[3] = static_cast<uint8_t>(j == 0 ? 0 : std::min(255, 30 * i + 11 * j));  // clear, partial and opaque
    }
  return l;
}

struct SmallPage {
  raster::RgbImage base{64, 48}, merged;
  layered::LayeredPage page;  // points into this object
  // A copy's page would still point at the images of the object it was copied from, so copying is
  // ruled out.
  SmallPage(const SmallPage&) = delete;
  SmallPage& operator=(const SmallPage&) = delete;
  SmallPage() {
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = base.at(x, y);
        p[0] = static_cast<uint8_t>(4 * x), p[1] = static_cast<uint8_t>(5 * y), p[2] = 200;
      }
    layered::Group bubble;
    bubble.name = "#3 bubble 💢テスト";
    bubble.layers.push_back(layer("文字 あ", 9, 5, 20, 12, 60));               // partial alpha at an offset
    // Covers x -6 to 10 and y 40 to 54 on a page 48 high. The position and the pixels outside the
    // page must survive the trip through the file.
    bubble.layers.push_back(layer("はみ出し", -6, 40, 16, 14, 120));           // off the left and bottom edges
    bubble.layers.push_back(layered::Layer{"空のレイヤー", true, {}});         // nothing in it
    // The last character of this name lies outside the 16-bit range of Unicode, as does the emoji
    // in the group's name, so each takes two UTF-16 units in the file.
    bubble.layers.push_back(layer("非表示 𠮷", 30, 20, 10, 10, 180, false));  // hidden
    layered::Group empty;
    empty.name = "#4 空";
    empty.visible = false;
    // The merged image is the saved page, which need not be the layers' composite.
    merged = base;
    // Flipping bits in every seventh byte makes the merged image differ from the base, so a writer
    // that stored the wrong one of the two is caught.
    for (size_t i = 0; i < merged.byte_count(); i += 7) merged.data()[i] ^= 0x5A;
    page.base = &base;
    page.base_name = "原稿";
    page.groups = {bubble, empty};
    page.merged = &merged;
  }
};

TEST(PsdWriter, SmallPageReadsBackLayerForLayer) {
  const SmallPage s;
  const TempDir dir;
  const fs::path file = write_psd(s.page, dir);
  const Json psd =
      read_psd(file, {"--composite", "composite.png", "--merged", "merged.png", "--layers-dir", "layers"}, dir);
  ASSERT_FALSE(psd.empty());
  EXPECT_EQ(psd["width"], 64);
  EXPECT_EQ(psd["height"], 48);

  // Bottom to top: the base layer, then one folder per group.
  const Json& top = psd["layers"];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["name"], "原稿");
  EXPECT_EQ(top[0]["kind"], "pixel");
  EXPECT_EQ(top[0]["visible"], true);
  EXPECT_EQ(top[0]["bbox"], Json::array({0, 0, 64, 48}));
  const layered::Group& bubble = s.page.groups[0];
  EXPECT_EQ(top[1]["name"], bubble.name);
  EXPECT_EQ(top[1]["kind"], "group");
  EXPECT_EQ(top[1]["visible"], true);
  EXPECT_EQ(top[2]["name"], "#4 空");
  EXPECT_EQ(top[2]["kind"], "group");
  EXPECT_EQ(top[2]["visible"], false);
  EXPECT_EQ(top[2]["children"], Json::array());

  const Json& children = top[1]["children"];
  // The empty layer and the hidden one are written as well, so child i always matches layer i of
  // the group.
  ASSERT_EQ(children.size(), bubble.layers.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const layered::Layer& l = bubble.layers[i];
    SCOPED_TRACE(l.name);
    EXPECT_EQ(children[i]["name"], l.name);
    EXPECT_EQ(children[i]["kind"], "pixel");
    EXPECT_EQ(children[i]["visible"], l.visible);
    if (l.image.pixels.empty()) {
      // A layer without pixels keeps its record with a box of zeros, and the reader exports no
      // picture for it. Pictures are named by top-level index and child index, so the first
      // lettering is 1_0.png.
      EXPECT_EQ(children[i]["bbox"], Json::array({0, 0, 0, 0}));
      EXPECT_FALSE(fs::exists(dir / "layers" / ("1_" + std::to_string(i) + ".png")));
    } else {
      EXPECT_EQ(children[i]["bbox"], bbox(l.image));
      EXPECT_EQ(read_rgba(dir / "layers" / ("1_" + std::to_string(i) + ".png")), l.image.pixels);
    }
  }
  EXPECT_EQ(read_rgba(dir / "layers" / "0.png"), opaque(s.base));
  EXPECT_EQ(raster::read_image((dir / "merged.png").string()), s.merged);

  // The expected composite is built from the base and the visible layers. s.merged cannot serve
  // here because it was altered on purpose.
  raster::RgbImage expected = s.base;
  for (const layered::Layer& l : bubble.layers)
    if (l.visible) raster::composite(expected, l.image);
  EXPECT_LE(max_difference(raster::read_image((dir / "composite.png").string()), expected), 2);
}

TEST(PsdWriter, LongNamesKeepAnAsciiStandInAndTheFullUnicodeName) {
  // The legacy name holds one byte a character, '?' for anything past ASCII,
  // and at most 255 of them; psd-tools shows the 'luni' name, whole.
  SmallPage s;
  // The prefix has six characters and the loop adds 300, so the name is 306 long and has to be cut
  // to 255 for the legacy field.
  std::string long_name = "吹き出し 💢";
  for (int i = 0; i < 150; ++i) long_name += "あa";
  s.page.groups[0].layers[0].name = long_name;
  const Bytes file = layered::encode_psd(s.page);
  expect_section_lengths(file);
  // Searches the whole file for a length byte followed by the text, so a name with the right
  // characters but the wrong length is not found. The text may have at most 255 characters, or the
  // length byte would wrap.
  auto holds_pascal = [&](std::string text) {
    Bytes pascal{static_cast<uint8_t>(text.size())};
    pascal.insert(pascal.end(), text.begin(), text.end());
    return std::search(file.begin(), file.end(), pascal.begin(), pascal.end()) != file.end();
  };
  // The emoji becomes a single '?', although it takes four bytes in UTF-8 and two units in UTF-16.
  std::string legacy = "???? ?";
  for (int i = 0; i < 150; ++i) legacy += "?a";
  legacy.resize(255);
  EXPECT_TRUE(holds_pascal(legacy));
  EXPECT_TRUE(holds_pascal("#3 bubble ????"));

  const TempDir dir;
  const fs::path path = dir / "long.psd";
  raster::write_file_atomic(path.string(), file);
  const Json psd = read_psd(path, {}, dir);
  ASSERT_FALSE(psd.empty());
  EXPECT_EQ(psd["layers"][1]["children"][0]["name"], long_name);
}

TEST(PsdWriter, ThreeHundredGroupsOnAPageOfManyBands) {
  // A page large enough to be compressed in several bands, rows of runs and
  // of noise, under 300 groups of a small layer each.
  constexpr int kW = 700, kH = 520;
  raster::RgbImage base(kW, kH), merged(kW, kH);
  std::mt19937 rng(5);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = base.at(x, y);
      // Blocks of 50 by 40 pixels alternate between noise, which packs badly, and colours constant
      // along a row, which pack well. Rows therefore differ in packed length, and most mix the two
      // kinds of packet.
      const bool noisy = (x / 50 + y / 40) % 2 == 0;
      for (int c = 0; c < 3; ++c) p[c] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(40 * c + y % 7);
      uint8_t* q = merged.at(x, y);
      // One more than the base in every channel, with 255 wrapping to 0, so no byte of the two
      // images agrees.
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(p[c] + 1);
    }
  layered::LayeredPage page{&base, "原稿", {}, &merged};
  for (int i = 0; i < 300; ++i) {
    layered::Group g;
    g.name = "#" + std::to_string(i + 1) + " 吹き出し";
    // Groups 0, 7, 14 and so on are hidden. Their layers stay visible themselves, and their pixels
    // are still read back and compared below.
    g.visible = i % 7 != 0;
    // Some layers reach past the page: for i = 49 the top is 2597 % 520 = 517 and the height 5,
    // which ends at 522 on a page 520 high.
    g.layers.push_back(layer("文字 " + std::to_string(i + 1), (i * 37) % kW, (i * 53) % kH, 6 + i % 5, 4 + i % 3,
                             static_cast<uint8_t>(i)));
    page.groups.push_back(std::move(g));
  }
  const TempDir dir;
  const Json psd = read_psd(write_psd(page, dir), {"--merged", "merged.png", "--layers-dir", "layers"}, dir);
  ASSERT_FALSE(psd.empty());
  const Json& top = psd["layers"];
  ASSERT_EQ(top.size(), 301u);
  EXPECT_EQ(top[0]["name"], "原稿");
  for (size_t i = 0; i < 300; ++i) {
    const layered::Group& g = page.groups[i];
    const Json& entry = top[i + 1];
    // Stops at the first wrong name, since one missing or extra group would shift every later
    // entry.
    ASSERT_EQ(entry["name"], g.name) << "group " << i;
    EXPECT_EQ(entry["kind"], "group");
    EXPECT_EQ(entry["visible"], g.visible) << g.name;
    ASSERT_EQ(entry["children"].size(), 1u) << g.name;
    EXPECT_EQ(entry["children"][0]["name"], g.layers[0].name);
    const std::string png = std::to_string(i + 1) + "_0.png";
    EXPECT_EQ(read_rgba(dir / "layers" / png), g.layers[0].image.pixels) << g.name;
  }
  EXPECT_EQ(read_rgba(dir / "layers" / "0.png"), opaque(base));
  EXPECT_EQ(raster::read_image((dir / "merged.png").string()), merged);
}

TEST(PsdWriter, UnreadableFileIsReportedByTheReader) {
  const TempDir dir;
  // The temporary page lives until the end of this statement, so the image pointers inside it are
  // still valid while the file is encoded.
  Bytes file = layered::encode_psd(SmallPage().page);
  file.resize(300);  // inside the layer records
  raster::write_file_atomic((dir / "cut.psd").string(), file);
  const testing_support::RunResult run = testing_support::run_reader("read_psd.py", {"cut.psd"}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
}

// ---------------------------------------------------------------------------
// What a PSD cannot hold

std::string refusal(const std::function<void()>& f) {
  // Returns the message of an ExportError, or "" when the call went through. Other exceptions are
  // not caught and fail the test.
  try {
    f();
  } catch (const layered::ExportError& e) {
    return e.what();
  }
  return "";
}

TEST(PsdWriter, PagesTooWideOrTallAreRefused) {
  // One pixel over the limit in each direction in turn, with the other side kept at 2 so that the
  // images stay small.
  for (auto [w, h] : {std::pair{30001, 2}, std::pair{2, 30001}}) {
    const raster::RgbImage base(w, h), merged(w, h);
    const std::string why = refusal([&] { layered::encode_psd({&base, "原稿", {}, &merged}); });
    EXPECT_NE(why.find("the page is " + std::to_string(w) + " × " + std::to_string(h) + " pixels"), std::string::npos)
        << why;
    EXPECT_NE(why.find("at most 30000"), std::string::npos) << why;
  }
  // The limit itself is allowed: 30000 passes where 30001 is refused.
  const raster::RgbImage base(30000, 1), merged(30000, 1);
  EXPECT_NO_THROW(layered::encode_psd({&base, "原稿", {}, &merged}));
}

TEST(PsdWriter, LayersTooLargeAreRefusedByName) {
  const raster::RgbImage base(8, 8), merged(8, 8);
  layered::LayeredPage page{&base, "原稿", {}, &merged};
  // The page is only 8 by 8, so the refusal can come only from the layer, which counts with its
  // full width even though most of it lies outside the page.
  page.groups.push_back(layered::Group{"#1", true, {layer("広すぎる", -20000, 0, 30001, 1, 0)}});
  const std::string why = refusal([&] { layered::encode_psd(page); });
  EXPECT_NE(why.find("layer \"広すぎる\" is 30001 × 1 pixels"), std::string::npos) << why;
}

TEST(PsdWriter, PagesWithoutTheirImagesAreRefused) {
  const raster::RgbImage base(8, 8), other(8, 9), empty;
  struct Case {
    const raster::RgbImage* base;
    const raster::RgbImage* merged;
    const char* why;
  };
  // The row with two empty images has both pointers set and equal sizes, so it gets past the
  // checks of the other rows and reaches the one for a page without pixels.
  const Case cases[] = {
      {nullptr, &base, "no base image"},
      {&base, nullptr, "no merged image"},
      {&base, &other, "the merged image is 8 × 9 pixels but the base image 8 × 8"},
      {&empty, &empty, "no pixels"},
  };
  for (const Case& c : cases) {
    const std::string why = refusal([&] { layered::encode_psd({c.base, "原稿", {}, c.merged}); });
    EXPECT_NE(why.find(c.why), std::string::npos) << c.why << ": " << why;
  }
}

// Puts the base record, as large as the page, in front of the given ones, as in a real file. It
// therefore counts towards every limit.
layered::PsdShape shape(long long w, long long h, std::vector<layered::PsdRecordShape> layers) {
  layered::PsdShape s;
  s.width = w;
  s.height = h;
  s.records.push_back({"原稿", 0, 0, w, h, 0});
  for (layered::PsdRecordShape& r : layers) s.records.push_back(std::move(r));
  return s;
}

TEST(PsdWriter, LengthFieldsAreCheckedFromSizesAlone) {
  struct Case {
    const char* what;
    layered::PsdShape shape;
    const char* why;  // "" when it passes
  };
  // Together with the base these make 32768 records, one more than the signed 16-bit layer count
  // of a PSD can hold.
  std::vector<layered::PsdRecordShape> many(32767, layered::PsdRecordShape{"", 0, 0, 0, 0, 3});
  // Only sizes are given, so pages of gigabytes cost no memory here. 46341 squared is 2147488281,
  // just over 2^31 = 2147483648, so a single channel is too long. At 30000 by 30000 a channel has
  // 900 million bytes and fits, but three of them pass the limit for the section. The far layer
  // would end at 2147484000, beyond a signed 32-bit number.
  const Case cases[] = {
      {"an A4 page", shape(2480, 3508, {{"文字", 10, 10, 800, 600, 0}}), ""},
      {"a page of 2^28 pixels", shape(16384, 16384, {}), ""},
      {"a layer whose channel passes 2^31", shape(100, 100, {{"巨大", 0, 0, 46341, 46341, 0}}),
       "a channel of layer \"巨大\" (46341 × 46341 pixels) could take"},
      {"a layer of 30000 × 30000: its channels fit, the section does not",
       shape(100, 100, {{"大", 0, 0, 30000, 30000, 0}}),
       "a PSD's layer info holds less than 2147483648"},
      {"a page whose layer section passes 2^31", shape(30000, 30000, {}), "the layers could take"},
      {"a layer placed past 32-bit coordinates", shape(100, 100, {{"遠い", 2147483000, 0, 1000, 1, 0}}),
       "past the coordinates"},
      {"too many records", shape(10, 10, many), "32768 layer records"},
      {"a name that is not UTF-8", shape(10, 10, {{"\xff\xfe", 0, 0, 1, 1, 0}}), "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const std::string why = refusal([&] { layered::check_psd_shape(c.shape); });
    // The empty case needs its own branch, because find("") succeeds in any string and would hide
    // an unexpected refusal.
    if (std::string(c.why).empty())
      EXPECT_EQ(why, "") << c.what;
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST(PsdWriter, ShapeListsTheRecordsInFileOrder) {
  const SmallPage s;
  const layered::PsdShape shape = layered::psd_shape(s.page);
  std::vector<std::string> names;
  std::vector<int> sections;
  for (const layered::PsdRecordShape& r : shape.records) {
    names.push_back(r.name);
    sections.push_back(r.section);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"原稿", "</Layer group>", "文字 あ", "はみ出し", "空のレイヤー", "非表示 𠮷",
                                             "#3 bubble 💢テスト", "</Layer group>", "#4 空"}));
  // 0 marks a plain layer, 3 the divider below a group's content and 1 the group's own record,
  // which carries its name. Records run bottom to top, so the divider comes first and the name
  // last. A group without layers still has both.
  EXPECT_EQ(sections, (std::vector<int>{0, 3, 0, 0, 0, 0, 1, 3, 1}));
  EXPECT_EQ(shape.records[3].x, -6);
  // The width stays 16 with x at -6: the shape describes the layer as it is, not clipped to the
  // page.
  EXPECT_EQ(shape.records[3].width, 16);
  EXPECT_EQ(shape.records[4].width, 0);  // the empty layer
}

}  // namespace
