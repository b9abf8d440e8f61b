#include "raster/codecs.h"

#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "raster/file_io.h"
#include "raster/png_memory.h"

namespace raster {
namespace {

[[noreturn]] void fail(const std::string& reason) { throw std::runtime_error(reason); }

// Why an image of this size is refused, or "" when it is not.
std::string image_size_refusal(long long width, long long height) {
  if (width <= 0 || height <= 0) return "image has no pixels";
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
    return "image too large: " + std::to_string(width) + " × " + std::to_string(height) + " pixels (at most " +
           std::to_string(kMaxImagePixels) + ")";
  return "";
}

bool is_jpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool is_png(const uint8_t* d, size_t n) { return n >= 8 && png_sig_cmp(d, 0, 8) == 0; }

struct TjHandle {
  tjhandle h;
  explicit TjHandle(tjhandle handle) : h(handle) {
    if (!h) fail("cannot start the JPEG codec");
  }
  ~TjHandle() { tjDestroy(h); }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

// TurboJPEG reports libjpeg's warnings as failures too. Most of them (stray bytes
// between segments, for instance) leave the picture whole, and viewers show such
// files without a word, so only fatal errors and a file cut short (whose missing
// part would come out grey) are refused.
bool refused(tjhandle h) {
  return tjGetErrorCode(h) != TJERR_WARNING || std::strstr(tjGetErrorStr2(h), "Premature end of JPEG file");
}

RgbImage decode_jpeg(const uint8_t* data, size_t size) {
  TjHandle tj(tjInitDecompress());
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &w, &h, &sub, &cs) != 0 && refused(tj.h))
    fail(std::string("not a readable JPEG (") + tjGetErrorStr2(tj.h) + ")");
  check_image_size(w, h);
  RgbImage img(w, h);
  if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size), img.data(), w, 0, h, TJPF_RGB,
                    TJFLAG_ACCURATEDCT) != 0 && refused(tj.h))
    fail(std::string("corrupt JPEG (") + tjGetErrorStr2(tj.h) + ")");
  return img;
}

// libpng reports errors through longjmp; the reader state lives in plain C
// structs so nothing with a destructor is skipped by the jump.
using png_memory::Source;

// The bytes deflate can inflate one byte of compressed data to, at most
// (a 258-byte match coded in two bits), with room for the stream's headers.
constexpr long long kMaxInflateRatio = 1032;
constexpr long long kInflateSlack = 1 << 16;

// Decodes to C channels, 8 bits each: RGB, or RGBA with alpha 255 when the
// file has none.
template <int C>
Raster<C> decode_png_channels(const uint8_t* data, size_t size) {
  static_assert(C == 3 || C == 4);
  char err[256] = "corrupt PNG";
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, png_memory::on_error, png_memory::on_warning);
  if (!png) fail("cannot start the PNG codec");
  png_infop info = png_create_info_struct(png);
  Source src{data, size, 0};
  Raster<C>* img = new Raster<C>();
  std::vector<png_bytep>* rows = new std::vector<png_bytep>();
  char refusal[256] = "";  // a plain array: a jump back may skip no destructor
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete img;
    delete rows;
    if (refusal[0]) fail(refusal);
    fail(std::string("corrupt PNG (") + err + ")");
  }
  png_set_read_fn(png, &src, png_memory::read);
  // The size is checked below, as a whole; libpng's own limit is its largest.
  png_set_user_limits(png, 0x7fffffffL, 0x7fffffffL);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &ctype, nullptr, nullptr, nullptr);
  {
    const std::string why = image_size_refusal(w, h);  // gone before any jump below
    std::snprintf(refusal, sizeof refusal, "%s", why.c_str());
  }
  if (refusal[0]) png_error(png, "refused");
  // A file far too short for the pixels its header claims is refused before
  // the image is allocated: no deflate stream inflates beyond kMaxInflateRatio.
  const long long channels_in = (ctype & PNG_COLOR_MASK_COLOR) && ctype != PNG_COLOR_TYPE_PALETTE ? 3 : 1;
  const long long raw = static_cast<long long>(h) * (1 + (static_cast<long long>(w) * channels_in * depth + 7) / 8);
  if (raw > static_cast<long long>(size) * kMaxInflateRatio + kInflateSlack) {
    std::snprintf(refusal, sizeof refusal, "truncated PNG (the file is too short for its %u × %u pixels)",
                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    png_error(png, "refused");
  }
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  if (ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if constexpr (C == 4) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * C) png_error(png, "unexpected row layout");
  *img = Raster<C>(static_cast<int>(w), static_cast<int>(h));
  rows->resize(h);
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = img->row(static_cast<int>(y));
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  Raster<C> out = std::move(*img);
  delete img;
  delete rows;
  return out;
}

struct PngWriteSink {
  Bytes* out;
};
void png_write_mem(png_structp png, png_bytep d, png_size_t n) {
  auto* sink = static_cast<PngWriteSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), d, d + n);
}
void png_flush_mem(png_structp) {}

Bytes encode_png_raw(const uint8_t* px, int w, int h, int channels) {
  if (w <= 0 || h <= 0) fail("cannot write an empty image as PNG");
  char err[256] = "PNG encoding failed";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, png_memory::on_error, png_memory::on_warning);
  if (!png) fail("cannot start the PNG codec");
  png_infop info = png_create_info_struct(png);
  Bytes* out = new Bytes();
  std::vector<png_bytep>* rows = new std::vector<png_bytep>(static_cast<size_t>(h));
  PngWriteSink sink{out};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    delete out;
    delete rows;
    fail(std::string("PNG encoding failed (") + err + ")");
  }
  const int ctype = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  png_set_write_fn(png, &sink, png_write_mem, png_flush_mem);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, ctype,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(channels);
  for (int y = 0; y < h; ++y) (*rows)[static_cast<size_t>(y)] = const_cast<uint8_t*>(px + stride * static_cast<size_t>(y));
  png_write_image(png, rows->data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  Bytes result = std::move(*out);
  delete out;
  delete rows;
  return result;
}

}  // namespace

void check_image_size(long long width, long long height) {
  if (std::string why = image_size_refusal(width, height); !why.empty()) fail(why);
}

RgbImage decode_image(const uint8_t* data, size_t size) {
  if (is_jpeg(data, size)) return decode_jpeg(data, size);
  if (is_png(data, size)) return decode_png_channels<3>(data, size);
  fail(size == 0 ? "empty file" : "not a JPEG or PNG image");
}

RgbImage read_image(const std::string& path) {
  Bytes bytes = read_file_bytes(path);
  try {
    return decode_image(bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

RgbaImage decode_png_rgba(const uint8_t* data, size_t size) {
  if (!is_png(data, size)) fail("not a PNG image");
  return decode_png_channels<4>(data, size);
}

GrayImage decode_png_gray(const uint8_t* data, size_t size) {
  RgbaImage rgba = decode_png_rgba(data, size);
  GrayImage g(rgba.width(), rgba.height());
  const uint8_t* s = rgba.data();
  uint8_t* d = g.data();
  const size_t n = g.pixel_count();
  for (size_t i = 0; i < n; ++i) {
    d[i] = luma(s[4 * i], s[4 * i + 1], s[4 * i + 2]);
  }
  return g;
}

Bytes encode_jpeg(const RgbImage& img, int quality) {
  if (img.empty()) fail("cannot write an empty image as JPEG");
  TjHandle tj(tjInitCompress());
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  if (tjCompress2(tj.h, img.data(), img.width(), 0, img.height(), TJPF_RGB, &buf, &len, TJSAMP_420,
                  quality, TJFLAG_ACCURATEDCT) != 0) {
    std::string why = tjGetErrorStr2(tj.h);
    tjFree(buf);
    fail("JPEG encoding failed (" + why + ")");
  }
  Bytes out(buf, buf + len);
  tjFree(buf);
  return out;
}

Bytes encode_png(const RgbImage& img) { return encode_png_raw(img.data(), img.width(), img.height(), 3); }
Bytes encode_png(const RgbaImage& img) { return encode_png_raw(img.data(), img.width(), img.height(), 4); }
Bytes encode_png(const GrayImage& img) { return encode_png_raw(img.data(), img.width(), img.height(), 1); }

namespace {
template <class Encode>
void write_encoded(const std::string& path, Encode&& encode) {
  Bytes bytes;
  try {
    bytes = encode();
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  write_file_atomic(path, bytes);
}
}  // namespace

void write_jpeg(const std::string& path, const RgbImage& img, int quality) {
  write_encoded(path, [&] { return encode_jpeg(img, quality); });
}
void write_png(const std::string& path, const RgbImage& img) {
  write_encoded(path, [&] { return encode_png(img); });
}
void write_png(const std::string& path, const RgbaImage& img) {
  write_encoded(path, [&] { return encode_png(img); });
}
void write_png(const std::string& path, const GrayImage& img) {
  write_encoded(path, [&] { return encode_png(img); });
}

}  // namespace raster
