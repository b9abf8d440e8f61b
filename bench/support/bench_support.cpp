#include "support/bench_support.h"

#include <cstring>

namespace bench {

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
