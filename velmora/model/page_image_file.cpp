/*
 * Turns a page image into the bytes its file extension calls for and writes them in one atomic
 * step.
 */
#include "velmora/model/page_image_file.h"

#include <filesystem>
#include <stdexcept>

#include "raster/file_io.h"

namespace velmora {

raster::Bytes encode_page_image(const std::string& path, const raster::RgbImage& img) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Only A to Z are lowered, so the locale plays no part.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == ".jpg" || ext == ".jpeg") return raster::encode_jpeg(img, 95);
  if (ext == ".png") return raster::encode_png(img);
  throw std::runtime_error(path + ": 画像の形式が分かりません（.jpg / .jpeg / .png）");
}

void write_page_image(const std::string& path, const raster::RgbImage& img) {
  // Encoding comes first, so an unknown extension throws before the file at `path` is touched.
  raster::write_file_atomic(path, encode_page_image(path, img));
}

}  // namespace velmora
