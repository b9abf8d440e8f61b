/*
 * Builds the benchmark inputs and times the codec baseline. Pages are drawn in memory with plain
 * byte fills: synthetic_page makes a new image on each call, while bubble_page and font compute
 * their result on the first call and return a reference to it afterwards. The remaining functions
 * take a finished page, either as JPEG bytes for a timed decode and encode round trip or as a
 * raster to copy into an OpenCV matrix.
 */
#include "support/bench_support.h"

#include <turbojpeg.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "typeset_bubbles/font_discovery.h"

namespace bench {

raster::RgbImage synthetic_page() {
  raster::RgbImage img(kPageW, kPageH, 245);
  // The C++ standard fixes the sequence of mt19937, so a constant seed puts the blocks in the same
  // places everywhere. Reordering the x, y and v draws would change the page.
  std::mt19937 rng(1);
  for (int k = 0; k < 4000; ++k) {
    int x = static_cast<int>(rng() % (kPageW - 40)), y = static_cast<int>(rng() % (kPageH - 40));
    uint8_t v = static_cast<uint8_t>(rng() % 200);
    // Each block is 30 x 30 pixels of 3 bytes. With x at most 2439, its last column is 2468,
    // inside the 2480 of the page.
    for (int j = 0; j < 30; ++j) std::memset(img.at(x, y + j), v, 3 * 30);
  }
  return img;
}

namespace {
void fill_rect(raster::RgbImage& img, int x0, int y0, int x1, int y1, uint8_t v) {  // exclusive ends
  for (int y = y0; y < y1; ++y) std::memset(img.at(x0, y), v, static_cast<size_t>(x1 - x0) * 3);
}
}  // namespace

const raster::RgbImage& bubble_page() {
  static const raster::RgbImage img = [] {
    raster::RgbImage p(kPageW, kPageH, 245);
    const int cols[] = {80, 1260, 1260, 2400}, rows[] = {80, 1300, 1380, 2500, 2580, 3430};
    for (int r = 0; r < 6; r += 2)
      for (int c = 0; c < 4; c += 2) {
        fill_rect(p, cols[c], rows[r], cols[c + 1], rows[r + 1], 10);
        fill_rect(p, cols[c] + 8, rows[r] + 8, cols[c + 1] - 8, rows[r + 1] - 8, 90);
        for (int k = 0; k < 12; ++k) {  // light patches of the artwork
          // The 200 held back by the modulus keeps patches off the 8-pixel border: the widest is
          // 137, so its right edge stays at least 24 short of the panel's.
          const int x = cols[c] + 40 + (k * 97) % (cols[c + 1] - cols[c] - 200);
          const int y = rows[r] + 40 + (k * 211) % (rows[r + 1] - rows[r] - 200);
          fill_rect(p, x, y, x + 60 + k * 7, y + 40 + k * 5, 230);
        }
      }
    for (const Bubble& b : kPageBubbles) {
      for (int y = b.cy - b.ry - 6; y <= b.cy + b.ry + 6; ++y)
        for (int x = b.cx - b.rx - 6; x <= b.cx + b.rx + 6; ++x) {
          const double u = double(x - b.cx) / b.rx, v = double(y - b.cy) / b.ry;
          const double uo = double(x - b.cx) / (b.rx + 5), vo = double(y - b.cy) / (b.ry + 5);
          if (u * u + v * v <= 1)
            std::memset(p.at(x, y), 252, 3);
          else if (uo * uo + vo * vo <= 1)
            std::memset(p.at(x, y), 15, 3);
        }
      // Columns of strokes: the old lettering.
      for (int col = -2; col <= 2; ++col) {
        // Drawn after the oval, whose fill would erase the strokes. The first bubble gets columns
        // at x = 475, 588, 700, 812 and 925.
        const int x = b.cx + col * b.rx / 4;
        for (int s = 0; s < 6; ++s) {
          const int y = b.cy - b.ry / 2 + s * b.ry / 7;
          fill_rect(p, x - 12, y, x + 12, y + 4, 20);
          fill_rect(p, x - 2, y - 10, x + 2, y + 16, 20);
        }
      }
    }
    return p;
  }();
  return img;
}

const std::string& font() {
  static const std::string path = [] {
    try {
      return typeset::find_font();
    } catch (const std::exception&) {
      return std::string("/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf");
    }
  }();
  return path;
}

void run_codec_only(benchmark::State& state, const std::vector<uint8_t>& jpeg) {
  tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
  std::vector<uint8_t> rgb(static_cast<size_t>(kPageW) * kPageH * 3);
  for (auto _ : state) {
    if (tjDecompress2(dec, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb.data(), kPageW, 0, kPageH,
                      TJPF_RGB, 0) != 0)
      throw std::runtime_error(tjGetErrorStr2(dec));
    // A null buffer makes TurboJPEG allocate the output, so each iteration has to free it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(enc, rgb.data(), kPageW, 0, kPageH, TJPF_RGB, &out, &size, TJSAMP_420, 95, 0) != 0)
      throw std::runtime_error(tjGetErrorStr2(enc));
    benchmark::DoNotOptimize(out);
    tjFree(out);
  }
  tjDestroy(dec);
  tjDestroy(enc);
}

cv::Mat to_mat(const raster::RgbImage& img) {
  cv::Mat m(img.height(), img.width(), CV_8UC3);
  std::memcpy(m.data, img.data(), img.byte_count());
  return m;
}

cv::Mat to_mat(const raster::Mask& mask) {
  cv::Mat m(mask.height(), mask.width(), CV_8UC1);
  const uint8_t* s = mask.data();
  for (size_t i = 0; i < mask.byte_count(); ++i) m.data[i] = s[i] ? 255 : 0;
  return m;
}

}  // namespace bench
