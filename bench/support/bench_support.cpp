#include "support/bench_support.h"

#include <turbojpeg.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "typeset_bubbles/font_discovery.h"

namespace bench {

raster::RgbImage synthetic_page() {
  raster::RgbImage img(kPageW, kPageH, 245);
  std::mt19937 rng(1);
  for (int k = 0; k < 4000; ++k) {
    int x = static_cast<int>(rng() % (kPageW - 40)), y = static_cast<int>(rng() % (kPageH - 40));
    uint8_t v = static_cast<uint8_t>(rng() % 200);
    for (int j = 0; j < 30; ++j) std::memset(img.at(x, y + j), v, 3 * 30);
  }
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
