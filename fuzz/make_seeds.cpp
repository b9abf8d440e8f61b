// Writes the generated seeds of the fuzz corpora: tiny JPEG and PNG pages,
// masks of the fuzzed record file's 64 x 48 base page, and a record file
// whose records carry those masks and every field of every record kind.
// Usage: fuzz_make_seeds <corpus folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "raster/base64.h"
#include "raster/codecs.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/record_file.h"
#include "velmora/model/records.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made here, so the calls in main may come in any order and the corpus
// folder need not exist. A file already there is replaced.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  // Binary mode keeps newline bytes in image data as they are, and the temporary stream closes at
  // the end of the statement.
  std::ofstream(p, std::ios::binary) << bytes;
}
void write(const fs::path& p, const raster::Bytes& bytes) { write(p, std::string(bytes.begin(), bytes.end())); }

// Red rises across and green down without reaching 255: at width 8 the last column gets 7 * 255 /
// 8 = 223. Blue follows the diagonal and wraps at 256, so x + y = 7 gives 280 - 256 = 24.
raster::RgbImage gradient(int w, int h) {
  raster::RgbImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x + y) * 40);
    }
  return img;
}

// Fills x0..x1-1 by y0..y1-1 but leaves a hole wherever x + y divides by 7, which splits rows into
// several runs. With x from 10 to 39, row 8 has holes at 13, 20, 27 and 34, so five runs. Nothing
// here clips the rectangle to the mask.
raster::Mask blob(int w, int h, int x0, int y0, int x1, int y1) {
  raster::Mask m(w, h);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) m.set(x, y, (x + y) % 7 != 0);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds <corpus folder>\n";
    return 2;
  }
  const fs::path root = argv[1];

  // Pages.
  write(root / "image/tiny.jpg", raster::encode_jpeg(gradient(8, 8), 80));
  // 13 x 5 leaves partly filled 8 x 8 JPEG blocks on both sides, unlike the page above.
  write(root / "image/odd.jpg", raster::encode_jpeg(gradient(13, 5), 30));
  write(root / "image/tiny.png", raster::encode_png(gradient(6, 5)));
  raster::RgbaImage rgba(5, 3);
  // The bytes wrap after i = 15 (255, then 16), and alpha differs between neighbouring pixels: 51,
  // 119, 187.
  for (size_t i = 0; i < rgba.byte_count(); ++i) rgba.data()[i] = static_cast<uint8_t>(i * 17);
  write(root / "image/tiny_rgba.png", raster::encode_png(rgba));
  raster::GrayImage grey(7, 2);
  for (size_t i = 0; i < grey.byte_count(); ++i) grey.data()[i] = static_cast<uint8_t>(i * 37);
  write(root / "image/tiny_gray.png", raster::encode_png(grey));

  // Masks of a 64 x 48 page, as PNG and as JPEG.
  const raster::Mask mask = blob(64, 48, 10, 8, 40, 30);
  const std::string mask_text = *velmora::encode_mask(mask);
  // Decoded back to image bytes, because the mask target does the Base64 encoding itself.
  write(root / "mask_codec/mask.png", *raster::base64_decode(mask_text));
  // Here x + y runs only from 2 to 5, so this mask is a solid 3 x 2 block without holes.
  write(root / "mask_codec/small.png", *raster::base64_decode(*velmora::encode_mask(blob(5, 4, 1, 1, 4, 3))));
  raster::RgbImage mask_rgb(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) std::fill_n(mask_rgb.at(x, y), 3, mask.get(x, y) ? 255 : 0);
  const raster::Bytes mask_jpg = raster::encode_jpeg(mask_rgb, 90);
  write(root / "mask_codec/mask.jpg", mask_jpg);

  // Records on the 64 x 48 page: masks in PNG and JPEG, every field of every kind.
  velmora::Lettering l;
  l.text = "あい*う*\nえ";
  l.auto_size = false;
  l.size = 9;
  l.bold = true;
  l.font_path = "";
  l.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
  l.cells = {4, true};
  l.outline_width = 2;
  l.outline_color = {0, 40, 80};
  l.row_pitch = 1.25;
  l.col_pitch = 1.5;
  l.fallback_font_path = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
  l.glyph_forms = typeset::GlyphForms::Font;
  // Must follow the assignment of the whole of breaks above, which would otherwise overwrite it.
  l.breaks.punct = typeset::Punct::Compact;
  velmora::Json text_rec = velmora::make_text_record("mask", {8, 6, 36, 28}, {250, 250, 240}, mask_text, l);
  velmora::Json wipe = velmora::make_text_record("rect", {40, 30, 20, 14}, {0, 0, 0},
                                                 raster::base64_encode(mask_jpg), l);
  // Only the kind is changed, so this record keeps the lettering fields of a text record.
  wipe["kind"] = "wipe";
  velmora::Json params = {{"shape", "thought"}, {"line_width", 2},       {"tail_width", 6},   {"tail_style", "curve"},
                          {"corner_ratio", 0.28}, {"lobe_size", 0.105},   {"spike_depth", 0.7}, {"oval_power", 2.6},
                          {"lobes", 5},           {"spikes", 9}};
  velmora::Json layout = {{"text_scale", 0.9}, {"text_scale_y", 1.05}, {"text_dx", -1}, {"text_dy", 2}};
  // The bubble reuses the lettering with just these two fields changed; size 9, the outline and
  // the pitches carry over.
  l.auto_size = true;
  l.text = "ね";
  // 4294967296123 is 1000 * 2^32 + 123, so a reader that cut it to 32 bits would get 123.
  velmora::Json bubble = velmora::make_bubble_record({20, 10, 30, 22}, std::array<int, 2>{60, 44}, 4294967296123,
                                                     {255, 255, 255}, {20, 20, 20}, l, params, layout);
  velmora::Json plain = {{"box", {2, 2, 10, 10}}};
  write(root / "record_file/masks_and_fields.edits.json",
        velmora::record_file_text("P001.jpg", {velmora::make_record(text_rec), velmora::make_record(wipe),
                                               velmora::make_record(bubble), velmora::make_record(plain)}));
  return 0;
}
