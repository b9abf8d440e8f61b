// Image file reading and writing. Every failure throws std::runtime_error whose
// message names the file (when there is one) and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/image.h"

namespace raster {

using Bytes = std::vector<uint8_t>;

// The most pixels an image read from a file may have (20000 x 13000 passes).
// Readers check the size in the file's header before taking any pixel memory.
inline constexpr long long kMaxImagePixels = 1LL << 28;

// Throws std::runtime_error("image too large: W × H pixels (at most 268435456)")
// for a size above kMaxImagePixels, and "image has no pixels" for an empty one.
void check_image_size(long long width, long long height);

// The grey value of a colour as grey conversions of page tools usually make
// it: ITU-R 601-2 luma, R * 299/1000 + G * 587/1000 + B * 114/1000, floored.
inline uint8_t luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((r * 299u + g * 587u + b * 114u) / 1000u);
}

// Decodes JPEG or PNG bytes (told apart by their signature) into RGB; a PNG's
// alpha channel is dropped, not composited. Throws on anything else.
RgbImage decode_image(const uint8_t* data, size_t size);
// Reads a JPEG or PNG file into RGB. The message of a failure names the path.
RgbImage read_image(const std::string& path);

// Encoders. JPEG quality is 1..100 (4:2:0 chroma subsampling, as usual).
Bytes encode_jpeg(const RgbImage& img, int quality);
Bytes encode_png(const RgbImage& img);
Bytes encode_png(const RgbaImage& img);
Bytes encode_png(const GrayImage& img);
// Decodes PNG bytes keeping their alpha (grey and palette files expanded).
RgbaImage decode_png_rgba(const uint8_t* data, size_t size);
// Decodes PNG bytes into one grey channel (colour files reduced by luma).
GrayImage decode_png_gray(const uint8_t* data, size_t size);

// Write whole files: the bytes go to a temporary name beside `path` first and
// are renamed over it only once complete, so a failure never leaves a partial
// file under the final name.
void write_jpeg(const std::string& path, const RgbImage& img, int quality);
void write_png(const std::string& path, const RgbImage& img);
void write_png(const std::string& path, const RgbaImage& img);
void write_png(const std::string& path, const GrayImage& img);

}  // namespace raster
