// Pages come from anywhere: a header that claims more pixels than a page may
// have is refused from the header alone, before any pixel memory is taken.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "raster/codecs.h"
#include "raster/png_rows.h"

namespace {

using raster::Bytes;

uint32_t crc32_of(const uint8_t* d, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= d[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A small real PNG whose IHDR is rewritten (with its CRC) to claim w x h.
Bytes png_claiming(uint32_t w, uint32_t h, bool grey = false) {
  Bytes png = grey ? raster::encode_png(raster::GrayImage(8, 8, 200)) : raster::encode_png(raster::RgbImage(8, 8, 200));
  // signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC over type and data
  put_be32(&png[16], w);
  put_be32(&png[20], h);
  put_be32(&png[29], crc32_of(&png[12], 17));
  return png;
}

// A small real JPEG whose SOF frame header is rewritten to claim w x h.
Bytes jpeg_claiming(uint16_t w, uint16_t h) {
  Bytes jpg = raster::encode_jpeg(raster::RgbImage(16, 16, 90), 90);
  for (size_t i = 2; i + 9 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
      jpg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpg[i + 6] = static_cast<uint8_t>(h);
      jpg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpg[i + 8] = static_cast<uint8_t>(w);
      return jpg;
    }
  }
  ADD_FAILURE() << "no frame header in the encoded JPEG";
  return jpg;
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string refusal_of(const Bytes& b) {
  try {
    raster::decode_image(b.data(), b.size());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(ImageLimits, TheLimitLetsALargePagePassAndStopsOneMore) {
  EXPECT_NO_THROW(raster::check_image_size(20000, 13000));
  EXPECT_NO_THROW(raster::check_image_size(1, 1LL << 28));
  EXPECT_THROW(raster::check_image_size(16385, 16384), std::runtime_error);
  EXPECT_THROW(raster::check_image_size(1, (1LL << 28) + 1), std::runtime_error);
  EXPECT_THROW(raster::check_image_size(0, 5), std::runtime_error);
}

TEST(ImageLimits, HugeHeadersAreRefusedAtOnceInLittleMemory) {
  const long before = peak_rss_kb();
  const auto start = std::chrono::steady_clock::now();
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"png", png_claiming(30000, 30000), "image too large: 30000 × 30000 pixels (at most 268435456)"},
      {"grey png", png_claiming(1u << 20, 1u << 20, true), "image too large: 1048576 × 1048576 pixels"},
      {"jpeg", jpeg_claiming(65000, 65000), "image too large: 65000 × 65000 pixels"},
      // Within the limit, but a 1 KB file cannot hold 260 million pixels.
      {"short png", png_claiming(20000, 13000), "truncated PNG (the file is too short for its 20000 × 13000 pixels)"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(refusal_of(c.bytes).find(c.message), std::string::npos) << c.what << ": " << refusal_of(c.bytes);
    EXPECT_LT(c.bytes.size(), 2000u) << c.what;
  }
  // The mask reader takes the same limit from the header.
  const Bytes png = png_claiming(30000, 30000, true);
  bool began = false;
  EXPECT_THROW(raster::read_png_gray_rows(png.data(), png.size(), [&](int, int) { began = true; }, [](int, const uint8_t*) {}),
               std::runtime_error);
  EXPECT_FALSE(began);
  // Allocating a page of the claimed size would have taken gigabytes and seconds.
  EXPECT_LT(peak_rss_kb() - before, 200 * 1024);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Found by fuzzing: 35-byte JPEG files whose frame header claims 495 and 816
// million pixels took gigabytes before they failed.
TEST(ImageLimits, FuzzedJpegHeadersAreRefused) {
  const std::string dir = std::string(VELMORA_TEST_DATA_DIR) + "/images/";
  const long before = peak_rss_kb();
  const std::pair<const char*, const char*> cases[] = {
      {"jpeg_claims_495M_pixels.jpg", "image too large: 15117 × 32773 pixels"},
      {"jpeg_claims_816M_pixels.jpg", "image too large: 15117 × 54021 pixels"},
  };
  for (const auto& [name, message] : cases) {
    try {
      raster::read_image(dir + name);
      ADD_FAILURE() << name << " decoded";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  EXPECT_LT(peak_rss_kb() - before, 200 * 1024);
}

TEST(ImageLimits, SmallFilesStillDecode) {
  const Bytes png = png_claiming(8, 8);
  const raster::RgbImage img = raster::decode_image(png.data(), png.size());
  EXPECT_EQ(img.width(), 8);
  EXPECT_EQ(img.at(3, 3)[0], 200);
}

}  // namespace
