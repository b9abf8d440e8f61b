/*
 * Builds a group's label from its number, kind and shortened text, cutting decoded code points so
 * that no UTF-8 sequence is split.
 */
#include "export/layered_image.h"

#include "raster/utf8.h"

namespace layered {

std::string group_name(int n, const std::string& kind, const std::string& text) {
  std::u32string cut;
  const std::u32string chars = raster::utf8_decode(text);
  for (size_t i = 0; i < chars.size() && cut.size() < 12; ++i) {
    const char32_t c = chars[i];
    // The LF that follows adds the space, so "a\r\nb" becomes "a b" and the CR uses none of the
    // 12.
    if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;  // CR LF is one break
    cut.push_back(c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' ? U' ' : c);
  }
  std::string name = "#" + std::to_string(n) + " " + kind;
  if (!cut.empty()) name += " " + raster::utf8_encode(cut);
  return name;
}

}  // namespace layered
