// Records that use none of the typesetting options replay to exactly the
// pixels they gave before the options existed. tests/data/replay_regression
// holds a page, its record file and that page as the earlier build rendered it
// (`velmora --render`); see the folder's README.md for what the records
// exercise and how the files were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "raster/codecs.h"
#include "raster/image.h"
#include "support/test_support.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/record_file.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"

namespace {

namespace fs = std::filesystem;
using velmora::Json;

const fs::path kDir = fs::path(VELMORA_TEST_DATA_DIR) / "replay_regression";
constexpr size_t kRecords = 10;

// Where two images of one size differ: the pixel count and their bounds
// (exclusive ends; empty when they are equal).
struct Difference {
  long long pixels = 0;
  raster::Bounds bounds;
};

Difference difference(const raster::RgbImage& a, const raster::RgbImage& b) {
  Difference d;
  d.bounds = {a.width(), a.height(), 0, 0};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) continue;
      ++d.pixels;
      d.bounds = {std::min(d.bounds.x0, x), std::min(d.bounds.y0, y), std::max(d.bounds.x1, x + 1),
                  std::max(d.bounds.y1, y + 1)};
    }
  if (d.pixels == 0) d.bounds = {};
  return d;
}

raster::Bounds unite(const raster::Bounds& a, const raster::Bounds& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The area a record paints, near enough to tell which record a difference
// belongs to: its box, a text record's mask, a bubble's tail tip, with a
// margin for outlines, antialiasing and a hanging mark below a full column,
// clipped to the page.
raster::Bounds record_area(const Json& rec, int w, int h) {
  constexpr int kMargin = 12;
  const raster::BoxI box = velmora::record_box(rec);
  raster::Bounds area{box.x, box.y, box.x + box.w, box.y + box.h};
  if (velmora::record_kind(rec) == velmora::RecordKind::Bubble) {
    if (const auto tip = velmora::record_tail(rec)) {
      const int tx = static_cast<int>(tip->x), ty = static_cast<int>(tip->y);
      area = unite(area, {tx, ty, tx + 1, ty + 1});
    }
  } else if (const auto text = velmora::record_erasing(rec).mask_png) {
    if (const auto mask = velmora::decode_mask(*text, velmora::MaskSize{w, h})) {
      raster::Bounds m{w, h, 0, 0};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (mask->get(x, y)) m = {std::min(m.x0, x), std::min(m.y0, y), std::max(m.x1, x + 1), std::max(m.y1, y + 1)};
      if (m.x1 > m.x0) area = unite(area, m);
    }
  }
  return {std::max(0, area.x0 - kMargin), std::max(0, area.y0 - kMargin), std::min(w, area.x1 + kMargin),
          std::min(h, area.y1 + kMargin)};
}

// The failure message of a mismatch: how many pixels differ, where, and how
// many of them lie in each record's area (counted from 1, as the operation
// log counts them), then where the replayed page was written for a look.
std::string mismatch_report(const raster::RgbImage& got, const raster::RgbImage& want,
                            const velmora::EditList& edits) {
  const Difference d = difference(got, want);
  std::ostringstream s;
  s << d.pixels << " pixels differ, within x " << d.bounds.x0 << ".." << d.bounds.x1 - 1 << ", y " << d.bounds.y0
    << ".." << d.bounds.y1 - 1 << "\n";
  std::vector<uint8_t> claimed(static_cast<size_t>(got.width()) * got.height(), 0);
  for (size_t i = 0; i < edits.size(); ++i) {
    const Json& rec = *edits[i];
    const raster::Bounds a = record_area(rec, got.width(), got.height());
    long long n = 0;
    for (int y = a.y0; y < a.y1; ++y)
      for (int x = a.x0; x < a.x1; ++x)
        if (!std::equal(got.at(x, y), got.at(x, y) + 3, want.at(x, y))) {
          ++n;
          claimed[static_cast<size_t>(y) * got.width() + x] = 1;
        }
    if (n == 0) continue;
    s << "  record " << i + 1 << " (" << velmora::record_kind_name(velmora::record_kind(rec)) << " \""
      << rec.value("text", "") << "\", area x " << a.x0 << ".." << a.x1 - 1 << ", y " << a.y0 << ".." << a.y1 - 1
      << "): " << n << " pixels\n";
  }
  long long elsewhere = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      elsewhere += !claimed[static_cast<size_t>(y) * got.width() + x] &&
                   !std::equal(got.at(x, y), got.at(x, y) + 3, want.at(x, y));
  if (elsewhere > 0) s << "  outside every record's area: " << elsewhere << " pixels\n";
  const fs::path written = fs::temp_directory_path() / "replay_regression_P001.png";
  try {
    raster::write_png(written.string(), got);
    s << "  replayed page written to " << written.string() << "\n";
  } catch (const std::exception&) {
  }
  return s.str();
}

velmora::EditList fixture_records() {
  std::vector<std::string> reports;
  std::optional<velmora::EditList> edits = velmora::load_edits_json(
      (kDir / "P001.edits.json").string(), [&](const std::string& line) { reports.push_back(line); });
  EXPECT_TRUE(reports.empty()) << reports.front();
  if (!edits) {
    ADD_FAILURE() << "the fixture's record file gave no list";
    return {};
  }
  return *edits;
}

TEST(ReplayRegression, RecordsWithoutOptionsReplayToTheEarlierPixels) {
  const velmora::EditList edits = fixture_records();
  ASSERT_EQ(edits.size(), kRecords);
  const raster::RgbImage base = raster::read_image((kDir / "P001.png").string());
  const raster::RgbImage want = raster::read_image((kDir / "expected" / "P001.png").string());
  ASSERT_EQ(base.width(), want.width());
  ASSERT_EQ(base.height(), want.height());

  velmora::ReplayDefaults defaults;  // every record names its font and colours
  defaults.font_path = testing_support::kIpaexGothic;
  velmora::Replayer replayer;
  raster::RgbImage got;
  const std::vector<velmora::ReplayFailure> failures = replayer.replay(base, edits, std::nullopt, defaults, got);

  // The earlier build rendered the folder without a failure line: the record
  // whose box is too small for its line is erased and left unlettered, which
  // is no failure.
  std::string failure_lines;
  for (const velmora::ReplayFailure& f : failures) failure_lines += velmora::replay_failure_line(f) + "\n";
  EXPECT_TRUE(failures.empty()) << failure_lines;

  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  EXPECT_TRUE(got == want) << mismatch_report(got, want, edits);
}

TEST(ReplayRegression, ARecordFileWithoutOptionsIsWrittenBackByteForByte) {
  // A read-then-write of records that hold no option keeps the first schema and
  // every byte, so readers of the earlier build still read what is saved.
  const velmora::EditList edits = fixture_records();
  ASSERT_EQ(edits.size(), kRecords);
  EXPECT_EQ(velmora::record_file_text("P001.png", edits), testing_support::read_text(kDir / "P001.edits.json"));
}

}  // namespace
