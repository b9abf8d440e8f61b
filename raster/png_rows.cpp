#include "raster/png_rows.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/png_memory.h"

namespace raster {
namespace {

using png_memory::Source;

// Frees libpng's state however the reading ends (an error, a refusal by a callback).
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};
struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteState() { png_destroy_write_struct(&png, &info); }
};

void luma_row(const uint8_t* rgba, uint8_t* grey, size_t n) {
  for (size_t i = 0; i < n; ++i) grey[i] = luma(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
}

// The libpng calls between setjmp and the end. Callbacks run here too; an
// exception they throw unwinds through this frame, which is fine as long as
// no longjmp comes after it. Returns false after a libpng error.
bool read_rows(ReadState& st, Source& src, const std::function<void(int, int)>& begin,
               const std::function<void(int, const uint8_t*)>& row, std::vector<uint8_t>& buf,
               std::vector<uint8_t>& grey, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_set_read_fn(st.png, &src, png_memory::read);
  png_set_user_limits(st.png, 1 << 16, 1 << 16);
  // Every chunk's CRC is still checked; the zlib stream's own checksum over the
  // whole inflated image (a tenth of the time of a page-sized mask) is not.
  png_set_option(st.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(st.png, st.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0, interlace = 0;
  png_get_IHDR(st.png, st.info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
  check_image_size(w, h);
  begin(static_cast<int>(w), static_cast<int>(h));
  const bool colour = (ctype & PNG_COLOR_MASK_COLOR) != 0;
  png_set_expand(st.png);
  png_set_strip_16(st.png);
  if (colour) {
    png_set_add_alpha(st.png, 0xFF, PNG_FILLER_AFTER);  // RGBA rows, reduced by luma below
  } else {
    png_set_strip_alpha(st.png);  // grey rows as they are
  }
  const int passes = png_set_interlace_handling(st.png);
  png_read_update_info(st.png, st.info);
  const size_t channels = colour ? 4 : 1;
  if (png_get_rowbytes(st.png, st.info) != static_cast<size_t>(w) * channels) png_error(st.png, "unexpected row layout");
  grey.resize(w);
  if (passes > 1) {
    // Interlaced files come whole: every pass fills in the same rows.
    buf.resize(static_cast<size_t>(w) * channels * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = buf.data() + static_cast<size_t>(w) * channels * y;
    png_read_image(st.png, rows.data());
    for (png_uint_32 y = 0; y < h; ++y) {
      if (colour) luma_row(rows[y], grey.data(), w);
      row(static_cast<int>(y), colour ? grey.data() : rows[y]);
    }
  } else {
    buf.resize(static_cast<size_t>(w) * channels);
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(st.png, buf.data(), nullptr);
      if (colour) luma_row(buf.data(), grey.data(), w);
      row(static_cast<int>(y), colour ? grey.data() : buf.data());
    }
  }
  png_read_end(st.png, nullptr);
  return true;
}

bool write_rows(WriteState& st, Bytes& out, int w, int h, const std::function<void(int, uint8_t*)>& row,
                std::vector<uint8_t>& buf) {
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_set_write_fn(
      st.png, &out,
      [](png_structp png, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(png));
        o->insert(o->end(), d, d + n);
      },
      [](png_structp) {});
  png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Masks are long runs of 0 and 255: run-length matching is all deflate
  // needs, and rows left unfiltered are the smallest and the quickest to read
  // back (a page-sized mask of one bubble: 14 KB, half the reading time of
  // the "up" filter).
  png_set_filter(st.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(st.png, 3 /* Z_RLE */);
  png_write_info(st.png, st.info);
  buf.resize(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    row(y, buf.data());
    png_write_row(st.png, buf.data());
  }
  png_write_end(st.png, st.info);
  return true;
}

}  // namespace

void read_png_gray_rows(const uint8_t* data, size_t size, const std::function<void(int, int)>& begin,
                        const std::function<void(int, const uint8_t*)>& row) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw std::runtime_error("not a PNG image");
  char err[256] = "corrupt PNG";
  ReadState st;
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, png_memory::on_error, png_memory::on_warning);
  if (!st.png) throw std::runtime_error("cannot start the PNG codec");
  st.info = png_create_info_struct(st.png);
  if (!st.info) throw std::runtime_error("cannot start the PNG codec");
  Source src{data, size, 0};
  std::vector<uint8_t> buf, grey;
  std::vector<png_bytep> rows;
  if (!read_rows(st, src, begin, row, buf, grey, rows)) throw std::runtime_error(std::string("corrupt PNG (") + err + ")");
}

Bytes encode_png_gray_rows(int width, int height, const std::function<void(int, uint8_t*)>& row) {
  if (width <= 0 || height <= 0) throw std::runtime_error("cannot write an empty image as PNG");
  char err[256] = "PNG encoding failed";
  WriteState st;
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, png_memory::on_error, png_memory::on_warning);
  if (!st.png) throw std::runtime_error("cannot start the PNG codec");
  st.info = png_create_info_struct(st.png);
  if (!st.info) throw std::runtime_error("cannot start the PNG codec");
  Bytes out;
  std::vector<uint8_t> buf;
  if (!write_rows(st, out, width, height, row, buf)) throw std::runtime_error(std::string("PNG encoding failed (") + err + ")");
  return out;
}

}  // namespace raster
