// The batch command without any typesetting option letters a page exactly as
// it did before the options existed. tests/data/batch_regression holds a
// magenta page, its script and the page the earlier build wrote from them
// (see tests/data/replay_regression/README.md for how they were made).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "raster/codecs.h"
#include "raster/image.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kIpaexGothic;
using testing_support::TempDir;

const fs::path kDir = fs::path(VELMORA_TEST_DATA_DIR) / "batch_regression";

// The page's bubbles in reading order, as the fixture's generator drew them
// (centre and half-axes), with the first characters of their lines.
struct Bubble {
  int cx, cy, rx, ry;
  const char* line;
};
constexpr Bubble kBubbles[] = {
    {385, 130, 70, 105, "おはよう！今日は12時に…"}, {225, 120, 70, 95, "「*本当*に？」…"},
    {80, 110, 55, 80, "えっ!?それ、ホント？"},      {370, 390, 80, 110, "――2024年、東京にて。"},
    {205, 410, 60, 85, "100人も来るって!?…"},      {75, 400, 36, 48, "この小さな枠には…（入らない）"},
};

bool same_pixel(const raster::RgbImage& a, const raster::RgbImage& b, int x, int y) {
  return std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
}

// How many pixels differ, their bounds, and how many fall in each bubble.
std::string mismatch_report(const raster::RgbImage& got, const raster::RgbImage& want) {
  long long total = 0;
  raster::Bounds b{got.width(), got.height(), 0, 0};
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (!same_pixel(got, want, x, y)) {
        ++total;
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
      }
  std::ostringstream s;
  s << total << " pixels differ, within x " << b.x0 << ".." << b.x1 - 1 << ", y " << b.y0 << ".." << b.y1 - 1
    << "\n";
  long long inside = 0;
  for (size_t i = 0; i < std::size(kBubbles); ++i) {
    const Bubble& e = kBubbles[i];
    long long n = 0;
    for (int y = std::max(0, e.cy - e.ry); y <= std::min(got.height() - 1, e.cy + e.ry); ++y)
      for (int x = std::max(0, e.cx - e.rx); x <= std::min(got.width() - 1, e.cx + e.rx); ++x)
        n += !same_pixel(got, want, x, y);
    inside += n;
    if (n > 0) s << "  bubble " << i + 1 << " (" << e.line << "): " << n << " pixels\n";
  }
  if (total > inside) s << "  outside the bubbles: " << total - inside << " pixels\n";
  return s.str();
}

TEST(BatchRegression, APageWithoutOptionsIsLetteredAsBefore) {
  TempDir tmp;
  fs::copy_file(kDir / "P001.png", tmp / "P001.png");
  fs::copy_file(kDir / "script.yaml", tmp / "script.yaml");
  const testing_support::RunResult r = testing_support::run_program(
      TYPESET_BUBBLES_EXE, {"--image", "P001.png", "-y", "script.yaml", "-o", "out.png", "--font", kIpaexGothic},
      tmp.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");

  const raster::RgbImage got = raster::read_image((tmp / "out.png").string());
  const raster::RgbImage want = raster::read_image((kDir / "expected" / "P001.png").string());
  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  // The report shows the size and columns each bubble got, to set beside the
  // earlier build's report in the fixture's README.
  EXPECT_TRUE(got == want) << mismatch_report(got, want) << "report:\n" << r.out;
}

}  // namespace
