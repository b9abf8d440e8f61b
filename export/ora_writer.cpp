#include "export/ora_writer.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "export/png_fast.h"
#include "raster/reduce.h"
#include "raster/utf8.h"
#include "typeset_bubbles/worker_pool.h"

namespace layered {
namespace {

constexpr std::string_view kMimetype = "image/openraster";
constexpr int kThumbnailMax = 256;

[[noreturn]] void fail(const std::string& why) { throw ExportError("cannot write the OpenRaster file: " + why); }

unsigned thread_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// ---- stack.xml --------------------------------------------------------------

// Appends `name` as XML attribute text. Tabs and line breaks become character
// references (a parser would turn them into spaces otherwise); the other
// control characters, U+FFFE, U+FFFF and bytes that are not UTF-8 cannot be
// written in XML 1.0 at all and become U+FFFD.
void append_escaped(std::string& out, std::string_view name) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
          if (c < 0x20) {
            out += kReplacement;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const std::string_view seq = name.substr(i, len);
    const bool noncharacter = seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF";
    if (len == 1 || seq.size() < len || noncharacter || !raster::is_valid_utf8(seq)) {
      out += kReplacement;
      i += noncharacter ? len : 1;
      continue;
    }
    out += seq;
    i += len;
  }
}

void append_attributes(std::string& out, std::string_view name, int x, int y, bool visible) {
  out += " name=\"";
  append_escaped(out, name);
  out += "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" visibility=\"";
  out += visible ? "visible" : "hidden";
  out += "\" opacity=\"1.000\"";
}

// The name of the PNG of layer `index`: the base is 0, then the layers of the
// groups from the bottom up.
std::string layer_src(size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "data/%03zu.png", index);
  return buf;
}

std::string stack_xml(const LayeredPage& page) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<image version=\"0.0.3\" w=\"" + std::to_string(page.base->width()) + "\" h=\"" +
         std::to_string(page.base->height()) + "\">\n <stack>\n";
  size_t index = 1;
  for (const Group& g : page.groups) index += g.layers.size();
  // OpenRaster lists a stack's children from the top down.
  for (auto g = page.groups.rbegin(); g != page.groups.rend(); ++g) {
    xml += "  <stack";
    append_attributes(xml, g->name, 0, 0, g->visible);
    if (g->layers.empty()) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n";
    for (auto l = g->layers.rbegin(); l != g->layers.rend(); ++l) {
      xml += "   <layer";
      append_attributes(xml, l->name, l->image.x, l->image.y, l->visible);
      xml += " src=\"" + layer_src(--index) + "\"/>\n";
    }
    xml += "  </stack>\n";
  }
  xml += "  <layer";
  append_attributes(xml, page.base_name, 0, 0, true);
  xml += " src=\"" + layer_src(0) + "\"/>\n </stack>\n</image>\n";
  return xml;
}

// ---- the thumbnail ----------------------------------------------------------

// The thumbnail's size: the page's longer side brought to kThumbnailMax, the
// other in proportion (rounded, halves to even, at least 1). A smaller page
// keeps its size.
std::pair<int, int> thumbnail_size(int w, int h) {
  if (std::max(w, h) <= kThumbnailMax) return {w, h};
  auto scaled = [](int side, int longer) {
    return std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(side) * kThumbnailMax / longer)));
  };
  return w >= h ? std::pair{kThumbnailMax, scaled(h, w)} : std::pair{scaled(w, h), kThumbnailMax};
}

// Source pixel i spans [i * dst, (i + 1) * dst) and output pixel j spans
// [j * src, (j + 1) * src): with dst <= src, a source pixel falls in one output
// pixel or straddles two. Per source pixel: the first, and its overlap there.
struct AreaTaps {
  std::vector<int> first;
  std::vector<uint32_t> weight;  // the rest, dst - weight, goes to first + 1
};

AreaTaps area_taps(int src, int dst) {
  AreaTaps t;
  t.first.resize(static_cast<size_t>(src));
  t.weight.resize(static_cast<size_t>(src));
  for (int i = 0; i < src; ++i) {
    const uint64_t start = static_cast<uint64_t>(i) * static_cast<uint64_t>(dst);
    const uint64_t j = start / static_cast<uint64_t>(src);
    const uint64_t end_j = (j + 1) * static_cast<uint64_t>(src);
    t.first[static_cast<size_t>(i)] = static_cast<int>(j);
    t.weight[static_cast<size_t>(i)] = static_cast<uint32_t>(std::min(end_j, start + static_cast<uint64_t>(dst)) - start);
  }
  return t;
}

template <class Sum>
void add_weighted_row(const uint8_t* __restrict row, Sum weight, Sum* __restrict sums, size_t n) {
  for (size_t i = 0; i < n; ++i) sums[i] += weight * row[i];
}

// Output rows [oy0, oy1) of reduce_by_area. `Sum` holds a column's weighted
// sum over an output row's source rows: at most 255 * src.height().
template <class Sum>
void reduce_rows(const raster::RgbImage& src, const AreaTaps& tx, int oy0, int oy1, raster::RgbImage& out) {
  const int sw = src.width(), sh = src.height(), dw = out.width(), dh = out.height();
  const uint64_t total = static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh);
  std::vector<Sum> columns(src.stride());
  // One spare column: a source pixel's second share may be zero and past the end.
  std::vector<uint64_t> acc(static_cast<size_t>(dw + 1) * 3);
  for (int oy = oy0; oy < oy1; ++oy) {
    // Down the columns first: every source row once, weighted by its share.
    std::fill(columns.begin(), columns.end(), 0);
    const uint64_t lo = static_cast<uint64_t>(oy) * static_cast<uint64_t>(sh), hi = lo + static_cast<uint64_t>(sh);
    const int y0 = static_cast<int>(lo / static_cast<uint64_t>(dh));
    const int y1 = static_cast<int>((hi + static_cast<uint64_t>(dh) - 1) / static_cast<uint64_t>(dh));
    for (int y = y0; y < y1; ++y) {
      const uint64_t top = std::max(lo, static_cast<uint64_t>(y) * static_cast<uint64_t>(dh));
      const uint64_t bottom = std::min(hi, static_cast<uint64_t>(y + 1) * static_cast<uint64_t>(dh));
      add_weighted_row(src.row(y), static_cast<Sum>(bottom - top), columns.data(), columns.size());
    }
    // Then across: each column into the one or two output pixels it overlaps.
    std::fill(acc.begin(), acc.end(), 0);
    for (int x = 0; x < sw; ++x) {
      uint64_t* a = &acc[static_cast<size_t>(tx.first[static_cast<size_t>(x)]) * 3];
      const uint64_t w0 = tx.weight[static_cast<size_t>(x)], w1 = static_cast<uint64_t>(dw) - w0;
      const Sum* c = &columns[static_cast<size_t>(x) * 3];
      for (int k = 0; k < 3; ++k) {
        a[k] += w0 * c[k];
        a[3 + k] += w1 * c[k];
      }
    }
    uint8_t* d = out.row(oy);
    for (size_t i = 0; i < out.stride(); ++i) d[i] = static_cast<uint8_t>(raster::div_round_half_even(acc[i], total));
  }
}

// Each output pixel is the mean of the source area it covers, partly covered
// pixels weighted by their share, rounded halves to even.
raster::RgbImage reduce_by_area(const raster::RgbImage& src, int dw, int dh) {
  if (dw == src.width() && dh == src.height()) return src;
  const AreaTaps tx = area_taps(src.width(), dw);
  raster::RgbImage out(dw, dh);
  constexpr int kRowsPerTask = 8;
  const bool narrow = 255ull * static_cast<uint64_t>(src.height()) <= UINT32_MAX;
  typeset::parallel_for(static_cast<size_t>((dh + kRowsPerTask - 1) / kRowsPerTask), thread_count(), [&](size_t task) {
    const int oy0 = static_cast<int>(task) * kRowsPerTask, oy1 = std::min(dh, oy0 + kRowsPerTask);
    if (narrow) {
      reduce_rows<uint32_t>(src, tx, oy0, oy1, out);
    } else {
      reduce_rows<uint64_t>(src, tx, oy0, oy1, out);
    }
  });
  return out;
}

// ---- the ZIP ----------------------------------------------------------------

// An archive built in memory by libzip. The entries' bytes are borrowed: they
// must live until finish().
class ZipInMemory {
 public:
  ZipInMemory() {
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer_) {
      archive_ = zip_open_from_source(buffer_, ZIP_CREATE | ZIP_TRUNCATE, &error);
      if (archive_) {
        zip_source_keep(buffer_);  // the bytes are read back after the archive is closed
      } else {
        zip_source_free(buffer_);
        buffer_ = nullptr;
      }
    }
    if (!archive_) {
      const std::string why = zip_error_strerror(&error);
      zip_error_fini(&error);
      fail("cannot start the ZIP archive (" + why + ")");
    }
    zip_error_fini(&error);
  }
  ~ZipInMemory() {
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
  }
  ZipInMemory(const ZipInMemory&) = delete;
  ZipInMemory& operator=(const ZipInMemory&) = delete;

  // Adds an entry, deflated or stored as it is.
  void add(const std::string& name, const void* data, size_t size, bool deflated) {
    zip_source_t* src = zip_source_buffer(archive_, data, size, 0);
    if (!src) fail_with_archive_error("cannot add " + name);
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(src);
      fail_with_archive_error("cannot add " + name);
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0) < 0)
      fail_with_archive_error("cannot set the compression of " + name);
  }
  void add(const std::string& name, const std::vector<uint8_t>& bytes, bool deflated) {
    add(name, bytes.data(), bytes.size(), deflated);
  }

  // Writes the archive and returns its bytes.
  std::vector<uint8_t> finish() {
    if (zip_close(archive_) < 0) fail_with_archive_error("cannot write the ZIP archive");
    archive_ = nullptr;
    if (zip_source_open(buffer_) < 0) fail_with_source_error("cannot read the ZIP archive back");
    std::vector<uint8_t> bytes;
    zip_int64_t size = -1;
    if (zip_source_seek(buffer_, 0, SEEK_END) == 0) size = zip_source_tell(buffer_);
    if (size < 0 || zip_source_seek(buffer_, 0, SEEK_SET) < 0) {
      zip_source_close(buffer_);
      fail_with_source_error("cannot measure the ZIP archive");
    }
    bytes.resize(static_cast<size_t>(size));
    const zip_int64_t got = zip_source_read(buffer_, bytes.data(), bytes.size());
    zip_source_close(buffer_);
    if (got != size) fail_with_source_error("cannot read the ZIP archive back");
    return bytes;
  }

 private:
  [[noreturn]] void fail_with_archive_error(const std::string& what) {
    fail(what + " (" + zip_error_strerror(zip_get_error(archive_)) + ")");
  }
  [[noreturn]] void fail_with_source_error(const std::string& what) {
    fail(what + " (" + zip_error_strerror(zip_source_error(buffer_)) + ")");
  }

  zip_source_t* buffer_ = nullptr;
  zip_t* archive_ = nullptr;
};

void check_page(const LayeredPage& page) {
  if (!page.base) fail("the page has no base image");
  if (!page.merged) fail("the page has no merged image");
  if (page.base->empty()) fail("the base image is empty");
  if (page.merged->width() != page.base->width() || page.merged->height() != page.base->height())
    fail("the merged image is " + std::to_string(page.merged->width()) + " × " + std::to_string(page.merged->height()) +
         " pixels but the base image is " + std::to_string(page.base->width()) + " × " +
         std::to_string(page.base->height()));
}

}  // namespace

std::vector<uint8_t> encode_ora(const LayeredPage& page) {
  check_page(page);

  // The layers' PNGs in src order: the base, then every group's from the bottom up.
  std::vector<const raster::RgbaImage*> layers;
  for (const Group& g : page.groups)
    for (const Layer& l : g.layers) layers.push_back(&l.image.pixels);
  static const raster::RgbaImage kTransparentPixel(1, 1, 0);

  // The two page-sized PNGs come first, so that the small ones fill in beside
  // the last bands of the big ones.
  constexpr size_t kBase = 0, kMerged = 1, kThumbnail = 2, kFirstLayer = 3;
  std::vector<std::vector<uint8_t>> png(kFirstLayer + layers.size());
  typeset::parallel_for(png.size(), thread_count(), [&](size_t i) {
    if (i == kBase) {
      png[i] = encode_png_fast(*page.base);
    } else if (i == kMerged) {
      png[i] = encode_png_fast(*page.merged);
    } else if (i == kThumbnail) {
      const auto [tw, th] = thumbnail_size(page.merged->width(), page.merged->height());
      png[i] = encode_png_fast(reduce_by_area(*page.merged, tw, th));
    } else {
      const raster::RgbaImage* img = layers[i - kFirstLayer];
      png[i] = encode_png_fast(img->empty() ? kTransparentPixel : *img);
    }
  });
  const std::string xml = stack_xml(page);

  ZipInMemory zip;
  zip.add("mimetype", kMimetype.data(), kMimetype.size(), false);
  zip.add("stack.xml", xml.data(), xml.size(), true);
  zip.add(layer_src(0), png[kBase], false);
  for (size_t i = 0; i < layers.size(); ++i) zip.add(layer_src(i + 1), png[kFirstLayer + i], false);
  zip.add("Thumbnails/thumbnail.png", png[kThumbnail], false);
  zip.add("mergedimage.png", png[kMerged], false);
  return zip.finish();
}

}  // namespace layered
