#include "export/psd_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "export/packbits.h"
#include "raster/rgb_split_ssse3.h"
#include "raster/utf8.h"
#include "typeset_bubbles/worker_pool.h"

namespace layered {
namespace {

// The file, in order:
//   header; colour mode data and image resources, both empty;
//   layer and mask information: its length, then the layer info (its length,
//     the record count, every record, every record's channel data, padded to
//     an even length), then an empty global layer mask info;
//   image data: the merged image, its rows' byte counts and then its rows.
// A layer's channels are its transparency, red, green and blue, each written
// as a compression code (1, PackBits), a byte count for every row and the rows.
constexpr size_t kHeaderBytes = 26;
constexpr int kLayerChannels = 4;
constexpr int16_t kChannelIds[kLayerChannels] = {-1, 0, 1, 2};
constexpr uint16_t kPackBits = 1;
constexpr const char* kDividerName = "</Layer group>";
constexpr int kSectionFolder = 1;   // an open folder: the group itself, above its layers
constexpr int kSectionDivider = 3;  // the group's lower bound, hidden in the layer list
constexpr uint8_t kFlagHidden = 0x02;

// A record's fixed part: rectangle, channel count and channel table, blend
// signature and mode, opacity, clipping, flags, filler, extra data length;
// then the empty mask and blending range data of the extra data.
constexpr size_t kRecordFixedBytes = 16 + 2 + 6 * kLayerChannels + 12 + 4 + 4 + 4;
constexpr size_t kSectionBlockBytes = 12 + 4;  // signature, key, length, section type
constexpr size_t kMaxLegacyName = 255;

[[noreturn]] void refuse(const std::string& why) { throw ExportError(why); }

constexpr size_t round_up(size_t n, size_t m) { return (n + m - 1) / m * m; }

std::string size_text(long long w, long long h) { return std::to_string(w) + " × " + std::to_string(h); }

// A record's name as the file keeps it: the legacy Pascal string, which only
// ASCII is safe in (anything else becomes '?'), and the full name in UTF-16.
struct RecordName {
  std::string legacy;
  std::u16string wide;
};

RecordName record_name(const std::u32string& name) {
  RecordName n;
  for (char32_t c : name) {
    if (n.legacy.size() < kMaxLegacyName) n.legacy += c < 0x80 ? static_cast<char>(c) : '?';
    if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      n.wide += static_cast<char16_t>(0xD800 + (v >> 10));
      n.wide += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      n.wide += static_cast<char16_t>(c);
    }
  }
  return n;
}

// The bytes of the 'luni' block's data: the UTF-16 unit count and the units,
// padded to a multiple of 4, which suits readers that expect the even length
// the format asks for as well as those that align blocks to 4 bytes.
size_t unicode_name_bytes(size_t units) { return round_up(4 + 2 * units, 4); }

size_t record_bytes(const RecordName& name, int section) {
  return kRecordFixedBytes + round_up(1 + name.legacy.size(), 4) + 12 + unicode_name_bytes(name.wide.size()) +
         (section ? kSectionBlockBytes : 0);
}

// The most bytes a channel of a w x h layer can take: the compression code,
// a two-byte count for every row and every row at PackBits' worst. Sizes
// beyond 2^31 are taken as 2^31, which is enough to refuse them.
uint64_t channel_bound(long long w, long long h) {
  if (w <= 0 || h <= 0) return 2;
  const uint64_t cw = static_cast<uint64_t>(std::min(w, kPsdLengthLimit));
  const uint64_t ch = static_cast<uint64_t>(std::min(h, kPsdLengthLimit));
  return 2 + ch * (2 + packbits_bound(cw));
}

std::u32string decoded_name(const std::string& name, size_t index) {
  try {
    return raster::utf8_decode(name);
  } catch (const std::invalid_argument&) {
    refuse("the name of layer record " + std::to_string(index) + " (counted from the bottom) is not valid UTF-8");
  }
}

// ---------------------------------------------------------------------------
// Channel rows

constexpr int kOpaque = -1;  // a channel that is 255 throughout

// An image whose channels are written together: `planes` names, in file
// order, the byte of a pixel each channel is read from (or kOpaque).
struct ChannelSource {
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int pixel_bytes = 0;
  std::vector<int> planes;
  std::vector<uint16_t> row_bytes;  // compressed size of every row, plane after plane
  std::vector<size_t> plane_bytes;  // their sum, a plane
  std::vector<size_t> plane_start;  // where each plane's rows start in the file

  uint16_t* lengths(size_t plane) { return row_bytes.data() + plane * static_cast<size_t>(height); }
  const uint16_t* lengths(size_t plane) const { return row_bytes.data() + plane * static_cast<size_t>(height); }
};

// Rows y0 .. y1 - 1 of one source: a unit of work for a thread.
struct Band {
  ChannelSource* source = nullptr;
  int y0 = 0, y1 = 0;
  std::array<size_t, kLayerChannels> start{};  // where the band's rows of each plane go
};

// Each band holds about this much of its image: a page splits into about a
// hundred bands, enough to share evenly among the threads.
constexpr size_t kBandBytes = 1 << 18;

// The bands of every source in order, those of one source next to each other.
std::vector<Band> bands_of(std::vector<ChannelSource>& sources) {
  std::vector<Band> bands;
  for (ChannelSource& s : sources) {
    s.row_bytes.assign(s.planes.size() * static_cast<size_t>(s.height), 0);
    const size_t row = static_cast<size_t>(s.width) * static_cast<size_t>(s.pixel_bytes);
    const int rows = static_cast<int>(std::clamp<size_t>(kBandBytes / row, 1, static_cast<size_t>(s.height)));
    for (int y = 0; y < s.height; y += rows) bands.push_back(Band{&s, y, std::min(s.height, y + rows), {}});
  }
  return bands;
}

// Pulls the channels of a row of `w` RGB pixels apart into three rows.
void split_rgb_scalar(const uint8_t* px, size_t w, uint8_t* r, uint8_t* g, uint8_t* b) {
  for (size_t x = 0; x < w; ++x, px += 3) {
    r[x] = px[0];
    g[x] = px[1];
    b[x] = px[2];
  }
}

#ifdef RASTER_HAVE_SSSE3
__attribute__((target("ssse3"))) void split_rgb_ssse3(const uint8_t* px, size_t w, uint8_t* r, uint8_t* g,
                                                        uint8_t* b) {
  size_t x = 0;
  for (; x + 16 <= w; x += 16, px += 48) {
    __m128i vr, vg, vb;
    raster::split_rgb16(px, vr, vg, vb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), vr);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), vg);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), vb);
  }
  split_rgb_scalar(px, w - x, r + x, g + x, b + x);
}
#endif

// The channels of a row of `w` pixels of `pixel_bytes` bytes each, apart:
// byte c of every pixel goes to planes + c * w.
void split_channels(const uint8_t* px, size_t w, size_t pixel_bytes, uint8_t* planes) {
  if (pixel_bytes == 3) {
#ifdef RASTER_HAVE_SSSE3
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return split_rgb_ssse3(px, w, planes, planes + w, planes + 2 * w);
#endif
    return split_rgb_scalar(px, w, planes, planes + w, planes + 2 * w);
  }
  for (size_t x = 0; x < w; ++x, px += 4) {
    planes[x] = px[0];
    planes[w + x] = px[1];
    planes[2 * w + x] = px[2];
    planes[3 * w + x] = px[3];
  }
}

// Compresses every row of the band. Without `out` only the sizes are kept;
// with it, each plane's rows go to out + band.start[plane] on.
void encode_band(Band& band, uint8_t* out) {
  ChannelSource& s = *band.source;
  const size_t w = static_cast<size_t>(s.width);
  const size_t pixel_bytes = static_cast<size_t>(s.pixel_bytes);
  // A thread's scratch rows live as long as the thread: no fresh memory for
  // them after the first file.
  thread_local std::vector<uint8_t> scratch;
  const size_t need = (pixel_bytes + 1) * w + packbits_bound(w);
  if (scratch.size() < need) scratch.resize(need);
  uint8_t* channels = scratch.data();
  uint8_t* opaque = channels + pixel_bytes * w;
  uint8_t* packed = opaque + w;
  std::memset(opaque, 255, w);
  const size_t planes = s.planes.size();
  std::array<const uint8_t*, kLayerChannels> plane_row{};
  std::array<uint8_t*, kLayerChannels> dest{};
  for (size_t p = 0; p < planes; ++p) {
    plane_row[p] = s.planes[p] == kOpaque ? opaque : channels + static_cast<size_t>(s.planes[p]) * w;
    if (out) dest[p] = out + band.start[p];
  }
  for (int y = band.y0; y < band.y1; ++y) {
    split_channels(s.pixels + static_cast<size_t>(y) * w * pixel_bytes, w, pixel_bytes, channels);
    for (size_t p = 0; p < planes; ++p) {
      uint16_t& length = s.lengths(p)[y];
      if (out) {
        const size_t n = packbits_encode(plane_row[p], w, dest[p]);
        if (n != length) throw std::logic_error("a PSD row encoded to a different size the second time");
        dest[p] += n;
      } else {
        length = static_cast<uint16_t>(packbits_encode(plane_row[p], w, packed));
      }
    }
  }
}

void encode_bands(std::vector<Band>& bands, uint8_t* out) {
  typeset::parallel_for(bands.size(), std::max(1u, std::thread::hardware_concurrency()),
                        [&](size_t i) { encode_band(bands[i], out); });
}

void measure_planes(ChannelSource& s) {
  s.plane_bytes.assign(s.planes.size(), 0);
  for (size_t p = 0; p < s.planes.size(); ++p) {
    const uint16_t* lengths = s.lengths(p);
    for (int y = 0; y < s.height; ++y) s.plane_bytes[p] += lengths[y];
  }
}

// Where each band's rows start, once every plane's start is known.
void place_bands(std::vector<Band>& bands) {
  for (Band& b : bands) {
    ChannelSource& s = *b.source;
    for (size_t p = 0; p < s.planes.size(); ++p) {
      if (b.y0 == 0) {
        b.start[p] = s.plane_start[p];
      } else {
        const Band& before = *(&b - 1);  // the same source's previous band: bands_of keeps them together
        const uint16_t* lengths = s.lengths(p);
        size_t at = before.start[p];
        for (int y = before.y0; y < before.y1; ++y) at += lengths[y];
        b.start[p] = at;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The file's structure

struct Record {
  PsdRecordShape shape;
  bool visible = true;
  RecordName name;
  int source = -1;  // its pixels in the list of sources; -1 for a record without any
};

// Big-endian fields written into the file from a position on.
class FieldWriter {
 public:
  explicit FieldWriter(uint8_t* at) : p_(at) {}
  void u8(uint8_t v) { *p_++ = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
  }
  void i32(long long v) { u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
  void text(const char* s) { bytes(s, std::strlen(s)); }
  void bytes(const void* d, size_t n) {
    std::memcpy(p_, d, n);
    p_ += n;
  }
  void zeros(size_t n) {
    std::memset(p_, 0, n);
    p_ += n;
  }
  void skip(size_t n) { p_ += n; }
  uint8_t* at() const { return p_; }

 private:
  uint8_t* p_;
};

size_t channel_bytes(const Record& r, const std::vector<ChannelSource>& sources, size_t plane) {
  if (r.source < 0) return 2;
  const ChannelSource& s = sources[static_cast<size_t>(r.source)];
  return 2 + 2 * static_cast<size_t>(s.height) + s.plane_bytes[plane];
}

void write_record(FieldWriter& f, const Record& r, const std::vector<ChannelSource>& sources) {
  const PsdRecordShape& s = r.shape;
  const bool has_pixels = s.width > 0 && s.height > 0;
  f.i32(has_pixels ? s.y : 0);
  f.i32(has_pixels ? s.x : 0);
  f.i32(has_pixels ? s.y + s.height : 0);
  f.i32(has_pixels ? s.x + s.width : 0);
  f.u16(kLayerChannels);
  for (size_t c = 0; c < kLayerChannels; ++c) {
    f.u16(static_cast<uint16_t>(kChannelIds[c]));
    f.u32(static_cast<uint32_t>(channel_bytes(r, sources, c)));
  }
  f.text("8BIMnorm");
  f.u8(255);  // opacity
  f.u8(0);    // clipping: base
  f.u8(r.visible ? 0 : kFlagHidden);
  f.u8(0);  // filler
  f.u32(static_cast<uint32_t>(record_bytes(r.name, s.section) - (kRecordFixedBytes - 8)));
  f.u32(0);  // layer mask data
  f.u32(0);  // blending ranges
  f.u8(static_cast<uint8_t>(r.name.legacy.size()));
  f.bytes(r.name.legacy.data(), r.name.legacy.size());
  f.zeros(round_up(1 + r.name.legacy.size(), 4) - 1 - r.name.legacy.size());
  const size_t units = r.name.wide.size();
  f.text("8BIMluni");
  f.u32(static_cast<uint32_t>(unicode_name_bytes(units)));
  f.u32(static_cast<uint32_t>(units));
  for (char16_t u : r.name.wide) f.u16(static_cast<uint16_t>(u));
  f.zeros(unicode_name_bytes(units) - 4 - 2 * units);
  if (s.section) {
    f.text("8BIMlsct");
    f.u32(4);
    f.u32(static_cast<uint32_t>(s.section));
  }
}

void write_row_counts(FieldWriter& f, const ChannelSource& s, size_t plane) {
  const uint16_t* lengths = s.lengths(plane);
  for (int y = 0; y < s.height; ++y) f.u16(lengths[y]);
}

struct Layout {
  size_t layer_info = 0;  // the layer info's content, padding included
  size_t total = 0;
};

Layout layout_of(const std::vector<Record>& records, const std::vector<ChannelSource>& sources) {
  Layout l;
  l.layer_info = 2;
  for (const Record& r : records) {
    l.layer_info += record_bytes(r.name, r.shape.section);
    for (size_t c = 0; c < kLayerChannels; ++c) l.layer_info += channel_bytes(r, sources, c);
  }
  l.layer_info = round_up(l.layer_info, 2);
  const ChannelSource& merged = sources.back();
  size_t image_data = 2 + 2 * merged.planes.size() * static_cast<size_t>(merged.height);
  for (size_t b : merged.plane_bytes) image_data += b;
  l.total = kHeaderBytes + 4 + 4 + 4 + 4 + l.layer_info + 4 + image_data;
  return l;
}

// Writes everything but the channel rows, noting where those go.
void write_structure(uint8_t* out, const Layout& l, const std::vector<Record>& records,
                     std::vector<ChannelSource>& sources, const PsdShape& shape) {
  FieldWriter f(out);
  f.text("8BPS");
  f.u16(1);  // version
  f.zeros(6);
  f.u16(3);  // channels of the merged image
  f.u32(static_cast<uint32_t>(shape.height));
  f.u32(static_cast<uint32_t>(shape.width));
  f.u16(8);  // bits a channel
  f.u16(3);  // RGB
  f.u32(0);  // colour mode data
  f.u32(0);  // image resources
  f.u32(static_cast<uint32_t>(4 + l.layer_info + 4));
  f.u32(static_cast<uint32_t>(l.layer_info));
  const uint8_t* info_start = f.at();
  f.u16(static_cast<uint16_t>(records.size()));
  for (const Record& r : records) write_record(f, r, sources);
  for (const Record& r : records) {
    ChannelSource* s = r.source < 0 ? nullptr : &sources[static_cast<size_t>(r.source)];
    if (s) s->plane_start.assign(s->planes.size(), 0);
    for (size_t c = 0; c < kLayerChannels; ++c) {
      f.u16(kPackBits);
      if (!s) continue;
      write_row_counts(f, *s, c);
      s->plane_start[c] = static_cast<size_t>(f.at() - out);
      f.skip(s->plane_bytes[c]);
    }
  }
  f.zeros(l.layer_info - static_cast<size_t>(f.at() - info_start));
  f.u32(0);  // global layer mask info
  ChannelSource& merged = sources.back();
  merged.plane_start.assign(merged.planes.size(), 0);
  f.u16(kPackBits);
  for (size_t p = 0; p < merged.planes.size(); ++p) write_row_counts(f, merged, p);
  for (size_t p = 0; p < merged.planes.size(); ++p) {
    merged.plane_start[p] = static_cast<size_t>(f.at() - out);
    f.skip(merged.plane_bytes[p]);
  }
  if (f.at() != out + l.total) throw std::logic_error("PSD layout wrote a different size than it planned");
}

// Fresh memory is slow to touch 4 KiB at a time: a file of many megabytes
// asks for huge pages, where the kernel hands them out on request. A hint
// only; nothing changes where it is not taken.
void advise_huge_pages(uint8_t* p, size_t n) {
#ifdef __linux__
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

PsdRecordShape group_record(const std::string& name, int section) {
  PsdRecordShape r;
  r.name = name;
  r.section = section;
  return r;
}

PsdRecordShape layer_record(const Layer& layer) {
  PsdRecordShape r;
  r.name = layer.name;
  if (!layer.image.pixels.empty()) {
    r.x = layer.image.x;
    r.y = layer.image.y;
    r.width = layer.image.pixels.width();
    r.height = layer.image.pixels.height();
  }
  return r;
}

// The records of the page bottom to top, with the sources of their pixels:
// the base image first, then the layers', then the merged image last.
void plan(const LayeredPage& page, std::vector<Record>& records, std::vector<ChannelSource>& sources) {
  auto add_source = [&](const uint8_t* px, int w, int h, int bytes, std::vector<int> planes) {
    ChannelSource s;
    s.pixels = px;
    s.width = w;
    s.height = h;
    s.pixel_bytes = bytes;
    s.planes = std::move(planes);
    sources.push_back(std::move(s));
    return static_cast<int>(sources.size() - 1);
  };
  const raster::RgbImage& base = *page.base;
  Record b;
  b.shape.name = page.base_name;
  b.shape.width = base.width();
  b.shape.height = base.height();
  b.source = add_source(base.data(), base.width(), base.height(), 3, {kOpaque, 0, 1, 2});
  records.push_back(std::move(b));
  for (const Group& g : page.groups) {
    records.push_back(Record{group_record(kDividerName, kSectionDivider), g.visible, {}, -1});
    for (const Layer& layer : g.layers) {
      Record r{layer_record(layer), layer.visible, {}, -1};
      const raster::RgbaImage& px = layer.image.pixels;
      if (r.shape.width > 0) r.source = add_source(px.data(), px.width(), px.height(), 4, {3, 0, 1, 2});
      records.push_back(std::move(r));
    }
    records.push_back(Record{group_record(g.name, kSectionFolder), g.visible, {}, -1});
  }
  const raster::RgbImage& merged = *page.merged;
  add_source(merged.data(), merged.width(), merged.height(), 3, {0, 1, 2});
}

}  // namespace

PsdShape psd_shape(const LayeredPage& page) {
  if (!page.base) refuse("the page has no base image");
  if (!page.merged) refuse("the page has no merged image");
  const raster::RgbImage& base = *page.base;
  const raster::RgbImage& merged = *page.merged;
  if (base.width() != merged.width() || base.height() != merged.height())
    refuse("the merged image is " + size_text(merged.width(), merged.height()) + " pixels but the base image " +
           size_text(base.width(), base.height()));
  std::vector<Record> records;
  std::vector<ChannelSource> sources;
  plan(page, records, sources);
  PsdShape shape;
  shape.width = base.width();
  shape.height = base.height();
  for (Record& r : records) shape.records.push_back(std::move(r.shape));
  return shape;
}

void check_psd_shape(const PsdShape& shape) {
  const std::string max_side = std::to_string(kPsdMaxSide);
  const std::string limit = std::to_string(kPsdLengthLimit);
  if (shape.width <= 0 || shape.height <= 0) refuse("the page has no pixels");
  if (shape.width > kPsdMaxSide || shape.height > kPsdMaxSide)
    refuse("the page is " + size_text(shape.width, shape.height) + " pixels; a PSD holds at most " + max_side +
           " pixels a side");
  if (static_cast<long long>(shape.records.size()) > kPsdMaxRecords)
    refuse("the page needs " + std::to_string(shape.records.size()) +
           " layer records (one a layer and two a group); a PSD holds at most " + std::to_string(kPsdMaxRecords));
  uint64_t layer_info = 2;
  for (size_t i = 0; i < shape.records.size(); ++i) {
    const PsdRecordShape& r = shape.records[i];
    const RecordName name = record_name(decoded_name(r.name, i));
    const std::string quoted = "layer \"" + r.name + "\"";
    if (r.width < 0 || r.height < 0) refuse(quoted + " has a negative size (" + size_text(r.width, r.height) + ")");
    const uint64_t channel = channel_bound(r.width, r.height);
    if (channel >= static_cast<uint64_t>(kPsdLengthLimit))
      refuse("a channel of " + quoted + " (" + size_text(r.width, r.height) + " pixels) could take " +
             std::to_string(channel) + " bytes; a PSD channel holds less than " + limit);
    if (r.width > kPsdMaxSide || r.height > kPsdMaxSide)
      refuse(quoted + " is " + size_text(r.width, r.height) + " pixels; a PSD layer has at most " + max_side +
             " pixels a side");
    constexpr long long lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (r.x < lo || r.y < lo || r.x > hi - r.width || r.y > hi - r.height)
      refuse(quoted + " lies at (" + std::to_string(r.x) + ", " + std::to_string(r.y) +
             "), past the coordinates a PSD can hold");
    layer_info += record_bytes(name, r.section) + kLayerChannels * channel;
  }
  layer_info = round_up(layer_info, 2);
  if (layer_info >= static_cast<uint64_t>(kPsdLengthLimit))
    refuse("the layers could take " + std::to_string(layer_info) + " bytes; a PSD's layer info holds less than " +
           limit);
  const uint64_t layer_and_mask = 4 + layer_info + 4;
  if (layer_and_mask >= static_cast<uint64_t>(kPsdLengthLimit))
    refuse("the layers could take " + std::to_string(layer_and_mask) +
           " bytes; a PSD's layer and mask information holds less than " + limit);
}

std::vector<uint8_t> encode_psd(const LayeredPage& page) {
  PsdShape shape = psd_shape(page);
  check_psd_shape(shape);
  std::vector<Record> records;
  std::vector<ChannelSource> sources;
  plan(page, records, sources);
  for (size_t i = 0; i < records.size(); ++i) records[i].name = record_name(decoded_name(records[i].shape.name, i));

  // First the size of every row, then the file laid out to its exact size,
  // then the rows compressed again straight into their places: two passes
  // over the pixels cost less than fresh memory to keep the rows in between.
  std::vector<Band> bands = bands_of(sources);
  encode_bands(bands, nullptr);
  for (ChannelSource& s : sources) measure_planes(s);
  const Layout layout = layout_of(records, sources);
  std::vector<uint8_t> out;
  out.reserve(layout.total);
  advise_huge_pages(out.data(), layout.total);
  out.resize(layout.total);
  write_structure(out.data(), layout, records, sources, shape);
  place_bands(bands);
  encode_bands(bands, out.data());
  return out;
}

}  // namespace layered
