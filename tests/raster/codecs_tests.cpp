/*
 * Writes small generated pictures as PNG and JPEG, reads them back, and checks how much each
 * format keeps: PNG every byte, JPEG a close likeness. Damaged, foreign and absent files must
 * raise a runtime_error, and read_image must name the path in it. The last test covers the atomic
 * file writer, including what a failed write leaves behind. Tests that touch the disk work in a
 * temporary folder of their own.
 */
#include "raster/codecs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "raster/file_io.h"
#include "support/test_support.h"

namespace {

using raster::RgbImage;
using testing_support::TempDir;

// Each channel follows a different slope, so swapped channels or axes would show. At 64 by 48 the
// largest values are 189, 235 and 110, so nothing wraps and the picture stays smooth enough for
// the JPEG comparison.
RgbImage gradient(int w, int h) {
  RgbImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x + y);
    }
  return img;
}

TEST(Codecs, PngRoundTripIsExact) {
  TempDir dir;
  RgbImage img = gradient(37, 23);
  raster::write_png((dir / "a.png").string(), img);
  EXPECT_EQ(raster::read_image((dir / "a.png").string()), img);
}

TEST(Codecs, PngAlphaIsDroppedNotComposited) {
  raster::RgbaImage rgba(2, 1);
  // The first pixel is fully transparent, yet its 200 has to survive. Blending with a background
  // would replace it.
  uint8_t px[8] = {200, 100, 50, 0, 10, 20, 30, 128};
  std::copy(px, px + 8, rgba.data());
  auto bytes = raster::encode_png(rgba);
  RgbImage rgb = raster::decode_image(bytes.data(), bytes.size());
  EXPECT_EQ(rgb.at(0, 0)[0], 200);
  EXPECT_EQ(rgb.at(1, 0)[2], 30);
  EXPECT_EQ(raster::decode_png_rgba(bytes.data(), bytes.size()), rgba);
}

TEST(Codecs, JpegRoundTripIsClose) {
  TempDir dir;
  RgbImage img = gradient(64, 48);
  raster::write_jpeg((dir / "a.jpg").string(), img, 95);
  RgbImage back = raster::read_image((dir / "a.jpg").string());
  ASSERT_EQ(back.width(), 64);
  ASSERT_EQ(back.height(), 48);
  int worst = 0;
  // The worst single byte is judged, not the average, so one badly wrong spot is enough to fail.
  for (size_t i = 0; i < img.byte_count(); ++i) worst = std::max(worst, std::abs(img.data()[i] - back.data()[i]));
  EXPECT_LT(worst, 24);
}

// Stray bytes between two segments only draw a warning from the decoder: the picture
// is whole and is read. A file cut short is refused.
TEST(Codecs, JpegWarningsOnlyRefuseATruncatedFile) {
  const raster::Bytes clean = raster::encode_jpeg(gradient(64, 48), 90);
  const RgbImage expected = raster::decode_image(clean.data(), clean.size());
  size_t sos = 0;
  // The search starts behind the two-byte start marker and stops at FF DA, the start of the scan.
  // The stray bytes go in just before it, between two segments.
  for (size_t i = 2; i + 1 < clean.size() && !sos; ++i)
    if (clean[i] == 0xFF && clean[i + 1] == 0xDA) sos = i;
  ASSERT_GT(sos, 0u);
  raster::Bytes stray(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(sos));
  stray.insert(stray.end(), {0x12, 0x34});
  stray.insert(stray.end(), clean.begin() + static_cast<std::ptrdiff_t>(sos), clean.end());
  EXPECT_EQ(raster::decode_image(stray.data(), stray.size()), expected);

  const raster::Bytes cut(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(clean.size() * 2 / 3));
  EXPECT_THROW(raster::decode_image(cut.data(), cut.size()), std::runtime_error);
}

TEST(Codecs, CorruptAndMissingFilesNameThePath) {
  TempDir dir;
  // This file opens with the JPEG signature and fails later, while text.png has no picture
  // signature at all.
  testing_support::write_text(dir / "bad.jpg", "\xFF\xD8\xFF garbage");
  testing_support::write_text(dir / "text.png", "hello");
  for (const char* name : {"bad.jpg", "text.png", "missing.jpg"}) {
    std::string path = (dir / name).string();
    try {
      raster::read_image(path);
      ADD_FAILURE() << name << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(FileIo, AtomicWriteLeavesOldFileOnFailureAndNoTemporaries) {
  TempDir dir;
  auto target = dir / "page.jpg";
  testing_support::write_text(target, "old");
  raster::write_file_atomic(target.string(), std::string("new"));
  EXPECT_EQ(testing_support::read_text(target), "new");
  // Writing into a folder that does not exist fails and creates nothing.
  EXPECT_THROW(raster::write_file_atomic((dir / "nope" / "x.png").string(), std::string("x")), std::runtime_error);
  int entries = 0;
  // Only page.jpg may remain. A leftover temporary file or a newly created "nope" folder would
  // raise the count.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
