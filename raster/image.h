// Small raster value types shared by every engine: contiguous row-major bytes,
// channels interleaved. Copying an image copies its pixels; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

// An RGB colour, 0..255 a channel.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A rectangle in pixels: left, top, width, height.
struct BoxI {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const BoxI&, const BoxI&) = default;
};

// Bounds with exclusive ends: columns x0..x1-1, rows y0..y1-1.
struct Bounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

template <int C>
class Raster {
 public:
  static constexpr int channels = C;

  Raster() = default;
  Raster(int width, int height, uint8_t fill = 0)
      : w_(width > 0 ? width : 0), h_(height > 0 ? height : 0),
        px_(static_cast<size_t>(w_) * static_cast<size_t>(h_) * C, fill) {}

  // Makes this a width x height raster with every byte `fill`, keeping the
  // storage already held when it is large enough: a hot path that rebuilds a
  // raster of the same size then touches no fresh memory.
  void reset(int width, int height, uint8_t fill = 0) {
    w_ = width > 0 ? width : 0;
    h_ = height > 0 ? height : 0;
    px_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) * C, fill);
  }

  int width() const { return w_; }
  int height() const { return h_; }
  bool empty() const { return w_ == 0 || h_ == 0; }
  size_t pixel_count() const { return static_cast<size_t>(w_) * static_cast<size_t>(h_); }
  size_t byte_count() const { return px_.size(); }
  size_t stride() const { return static_cast<size_t>(w_) * C; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  uint8_t* data() { return px_.data(); }
  const uint8_t* data() const { return px_.data(); }
  uint8_t* row(int y) { return px_.data() + static_cast<size_t>(y) * stride(); }
  const uint8_t* row(int y) const { return px_.data() + static_cast<size_t>(y) * stride(); }
  // Pointer to the first channel of pixel (x, y); no bounds check.
  uint8_t* at(int x, int y) { return row(y) + static_cast<size_t>(x) * C; }
  const uint8_t* at(int x, int y) const { return row(y) + static_cast<size_t>(x) * C; }

  std::vector<uint8_t>& bytes() { return px_; }
  const std::vector<uint8_t>& bytes() const { return px_; }

  friend bool operator==(const Raster&, const Raster&) = default;

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint8_t> px_;
};

using RgbImage = Raster<3>;
using RgbaImage = Raster<4>;
using GrayImage = Raster<1>;

// A boolean raster: one byte per pixel, 0 or 1. A distinct type so that a mask
// is never mistaken for a grey image.
class Mask : public Raster<1> {
 public:
  using Raster<1>::Raster;
  bool get(int x, int y) const { return *at(x, y) != 0; }
  void set(int x, int y, bool v) { *at(x, y) = v ? 1 : 0; }
  size_t count() const;  // number of true pixels
  friend bool operator==(const Mask&, const Mask&) = default;
};

}  // namespace raster
