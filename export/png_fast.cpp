#include "export/png_fast.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "export/layered_image.h"
#include "typeset_bubbles/worker_pool.h"

namespace layered {
namespace {

// Filtered bytes a band holds: a page of 2480 x 3508 RGB is cut into 25 bands,
// enough for two threads to share out evenly, and few enough that the sync
// flushes and the history each band starts without cost nothing measurable.
constexpr size_t kBandBytes = size_t{1} << 20;
// Filtered rows are handed to deflate this many bytes at a time (at least a row).
constexpr size_t kBatchBytes = size_t{64} << 10;
// Deflate writes into a buffer of this size that stays in the cache.
constexpr size_t kStagingBytes = size_t{64} << 10;

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// The zlib header of a deflate stream with a 32 KiB window made at the fastest
// level: 0x78 0x01, a multiple of 31 as the format asks.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr uint8_t kFilterUp = 2;

[[noreturn]] void fail(const std::string& why) { throw ExportError("PNG encoding failed: " + why); }

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t crc_of(uint32_t crc, const uint8_t* data, size_t n) {
  // zlib takes lengths as uInt; a band is far below 4 GiB.
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
}

// One deflate stream per thread, made once and reset for every band: its
// window and hash tables are a quarter of a megabyte that is then never
// fresh memory again.
struct Deflater {
  z_stream zs{};
  bool ready = false;
  std::vector<uint8_t> filtered;  // rows with their filter bytes, one batch
  std::vector<uint8_t> staging = std::vector<uint8_t>(kStagingBytes);  // deflate's output before it is kept

  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready) deflateEnd(&zs);
  }

  void start() {
    if (ready) {
      if (deflateReset(&zs) != Z_OK) fail("cannot reset the deflate stream");
      return;
    }
    // Raw deflate (negative window bits): the zlib header and checksum of the
    // whole image are written around the bands.
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("cannot start deflate");
    ready = true;
  }
};

Deflater& thread_deflater() {
  thread_local Deflater d;
  return d;
}

// Band outputs are kept between calls (with their capacity), so that a page
// saved again writes its compressed bands into memory already in use. Enough
// are kept for the bands of two pages and their layers; an unusually large
// one (a band of a single very wide row) is let go.
class BufferPool {
 public:
  std::vector<uint8_t> take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return {};
    std::vector<uint8_t> b = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  void give(std::vector<uint8_t>&& b) {
    if (b.capacity() > kMaxKeptBytes) return;
    b.clear();
    std::lock_guard lock(mu_);
    if (free_.size() < kMaxKept) free_.push_back(std::move(b));
  }

 private:
  static constexpr size_t kMaxKept = 128;
  static constexpr size_t kMaxKeptBytes = 4 * kBandBytes;
  std::mutex mu_;
  std::vector<std::vector<uint8_t>> free_;
};

BufferPool& band_buffers() {
  static BufferPool pool;
  return pool;
}

// What one band of rows became: raw deflate bytes, and the checksums the
// file needs of them.
struct Band {
  std::vector<uint8_t> bytes;  // the IDAT data; the first band's starts with the zlib header
  uint32_t crc = 0;            // CRC-32 of "IDAT" and `bytes`
  uint32_t adler = 1;          // Adler-32 of the filtered rows
  size_t raw_size = 0;         // filtered bytes in
};

// Gives the bands' buffers back to the pool however the encoding ends.
struct Bands {
  std::vector<Band> list;
  explicit Bands(size_t n) : list(n) {
    for (Band& b : list) b.bytes = band_buffers().take();
  }
  ~Bands() {
    for (Band& b : list) band_buffers().give(std::move(b.bytes));
  }
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;
};

// Feeds `n` bytes to deflate, appending what comes out to `out` through the
// thread's staging buffer.
void deflate_into(Deflater& d, const uint8_t* in, size_t n, int flush, std::vector<uint8_t>& out) {
  z_stream& zs = d.zs;
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(n);
  do {
    zs.next_out = d.staging.data();
    zs.avail_out = static_cast<uInt>(d.staging.size());
    if (deflate(&zs, flush) == Z_STREAM_ERROR) fail("deflate stream error");
    out.insert(out.end(), d.staging.data(), d.staging.data() + (d.staging.size() - zs.avail_out));
  } while (zs.avail_out == 0);
}

// Adler-32 as zlib computes it, in a form the compiler vectorises (about
// four times zlib's speed here): 32 lanes of byte sums s1 and of their running
// totals ps, folded together every 4096 steps of 32 bytes, before ps can pass
// 2^32. Over a block of n = 32 * m bytes, b grows by n * a + 32 * sum(ps) +
// sum((32 - k) * s1[k]) and a by sum(s1).
uint32_t adler32_fast(uint32_t adler, const uint8_t* __restrict data, size_t n) {
  constexpr uint64_t kMod = 65521;
  constexpr size_t kLanes = 32, kMaxChunks = 4096;
  uint64_t a = adler & 0xffff, b = adler >> 16;
  while (n >= kLanes) {
    const size_t chunks = std::min(n / kLanes, kMaxChunks);
    uint32_t s1[kLanes] = {}, ps[kLanes] = {};
    for (size_t j = 0; j < chunks; ++j, data += kLanes) {
      for (size_t k = 0; k < kLanes; ++k) {
        ps[k] += s1[k];
        s1[k] += data[k];
      }
    }
    uint64_t sum1 = 0, sum_ps = 0, weighted = 0;
    for (size_t k = 0; k < kLanes; ++k) {
      sum1 += s1[k];
      sum_ps += ps[k];
      weighted += (kLanes - k) * uint64_t{s1[k]};
    }
    const uint64_t len = chunks * kLanes;
    b = (b + len * a + kLanes * sum_ps + weighted) % kMod;
    a = (a + sum1) % kMod;
    n -= len;
  }
  for (size_t i = 0; i < n; ++i) {
    a += data[i];
    b += a;
  }
  return static_cast<uint32_t>(((b % kMod) << 16) | (a % kMod));
}

void filter_up(const uint8_t* __restrict row, const uint8_t* __restrict above, uint8_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

// Filters rows y0 .. y1 - 1 (Up; the first row of the image has zeros above
// it, so its bytes stay as they are) and deflates them.
void encode_band(const uint8_t* pixels, size_t stride, int y0, int y1, bool first, bool last, Band& band) {
  Deflater& d = thread_deflater();
  d.start();
  const size_t line = stride + 1;
  const size_t batch_rows = std::max<size_t>(1, kBatchBytes / line);
  d.filtered.resize(batch_rows * line);
  band.bytes.clear();
  if (first) band.bytes.assign(kZlibHeader, kZlibHeader + 2);
  band.adler = 1;
  band.raw_size = static_cast<size_t>(y1 - y0) * line;
  for (int y = y0; y < y1;) {
    const int k = static_cast<int>(std::min<size_t>(batch_rows, static_cast<size_t>(y1 - y)));
    for (int j = 0; j < k; ++j, ++y) {
      uint8_t* out = d.filtered.data() + static_cast<size_t>(j) * line;
      const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
      out[0] = kFilterUp;
      if (y == 0) {
        std::memcpy(out + 1, row, stride);
      } else {
        filter_up(row, row - stride, out + 1, stride);
      }
    }
    const size_t n = static_cast<size_t>(k) * line;
    band.adler = adler32_fast(band.adler, d.filtered.data(), n);
    deflate_into(d, d.filtered.data(), n, y < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH, band.bytes);
  }
  static constexpr uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
  band.crc = crc_of(crc_of(0, kIdat, 4), band.bytes.data(), band.bytes.size());
}

}  // namespace

std::vector<uint8_t> encode_png_fast(const uint8_t* pixels, int width, int height, int channels) {
  if (width <= 0 || height <= 0) fail("the image is empty");
  if (channels != 3 && channels != 4) fail("only RGB and RGBA images are written");
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  if (stride >= 0x7fffffffu) fail("the rows are too long");  // zlib takes a row at a time
  const size_t raw = (stride + 1) * static_cast<size_t>(height);
  const size_t n = std::clamp<size_t>((raw + kBandBytes - 1) / kBandBytes, 1, static_cast<size_t>(height));

  Bands bands(n);
  auto band_rows = [&](size_t b) { return static_cast<int>(static_cast<size_t>(height) * b / n); };
  typeset::parallel_for(n, std::max(1u, std::thread::hardware_concurrency()), [&](size_t b) {
    encode_band(pixels, stride, band_rows(b), band_rows(b + 1), b == 0, b + 1 == n, bands.list[b]);
  });

  uint32_t adler = bands.list[0].adler;
  size_t total = sizeof kSignature + 25 + 12;  // signature, IHDR, IEND
  for (size_t b = 0; b < n; ++b) {
    const Band& band = bands.list[b];
    if (band.bytes.size() + 4 > 0x7fffffffu) fail("a band is too large for a PNG chunk");
    if (b > 0) adler = static_cast<uint32_t>(adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw_size)));
    total += 12 + band.bytes.size();
  }
  total += 4;  // the zlib stream's Adler-32, at the end of the last IDAT

  std::vector<uint8_t> out(total);
  uint8_t* p = out.data();
  auto put = [&p](const void* data, size_t len) {
    std::memcpy(p, data, len);
    p += len;
  };
  auto put_u32_at = [&p](uint32_t v) {
    put_u32(p, v);
    p += 4;
  };
  put(kSignature, sizeof kSignature);
  uint8_t ihdr[17] = {'I', 'H', 'D', 'R'};
  put_u32(ihdr + 4, static_cast<uint32_t>(width));
  put_u32(ihdr + 8, static_cast<uint32_t>(height));
  ihdr[12] = 8;                        // bits a channel
  ihdr[13] = channels == 4 ? 6 : 2;    // truecolour with alpha, or without
  ihdr[14] = ihdr[15] = ihdr[16] = 0;  // deflate, adaptive filtering, not interlaced
  put_u32_at(13);
  put(ihdr, sizeof ihdr);
  put_u32_at(crc_of(0, ihdr, sizeof ihdr));
  for (size_t b = 0; b < n; ++b) {
    const Band& band = bands.list[b];
    const bool last = b + 1 == n;
    put_u32_at(static_cast<uint32_t>(band.bytes.size() + (last ? 4 : 0)));
    put("IDAT", 4);
    put(band.bytes.data(), band.bytes.size());
    if (!last) {
      put_u32_at(band.crc);
      continue;
    }
    uint8_t tail[4];
    put_u32(tail, adler);
    put(tail, 4);
    put_u32_at(static_cast<uint32_t>(crc32_combine(band.crc, crc_of(0, tail, 4), 4)));
  }
  static constexpr uint8_t kIend[4] = {'I', 'E', 'N', 'D'};
  put_u32_at(0);
  put(kIend, 4);
  put_u32_at(crc_of(0, kIend, 4));
  return out;
}

std::vector<uint8_t> encode_png_fast(const raster::RgbImage& img) {
  return encode_png_fast(img.data(), img.width(), img.height(), 3);
}

std::vector<uint8_t> encode_png_fast(const raster::RgbaImage& img) {
  return encode_png_fast(img.data(), img.width(), img.height(), 4);
}

}  // namespace layered
