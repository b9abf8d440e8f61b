/*
 * Trims and lower-cases UTF-8 text one code point at a time. Trimming stops at the first character
 * that is not white space; from the right it steps back over continuation bytes to find where each
 * character starts. Lower-casing decodes, maps and re-encodes.
 */
#include "typeset_bubbles/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include "raster/utf8.h"

namespace typeset {
namespace {

// Decodes the code point starting at s[i] of valid UTF-8 and advances i.
char32_t next_cp(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // The lead byte gives the length and the top bits: E3 80 80 has length 3, keeps 3 from E3, and
  // two 6-bit shifts make U+3000.
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(len);
  return c;
}

// Start of the code point that ends at s[end - 1].
size_t prev_start(std::string_view s, size_t end) {
  // `end` must be at least 1, or the subtraction wraps around.
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

locale_t utf8_ctype() {
  // Made once and shared by all threads; a locale object of its own keeps the mapping independent
  // of setlocale. Null when neither name exists.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(nullptr));
    return l;
  }();
  return loc;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_left(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t at = i;
    // next_cp has already moved i past this character, so the cut is at `at`.
    if (!is_unicode_space(next_cp(s, i))) return s.substr(at);
  }
  return {};
}

std::string trim_unicode(std::string_view s) {
  s = trim_unicode_left(s);
  size_t end = s.size();
  while (end > 0) {
    size_t start = prev_start(s, end);
    size_t i = start;
    if (!is_unicode_space(next_cp(s, i))) break;
    end = start;
  }
  return std::string(s.substr(0, end));
}

std::string lower_unicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  locale_t loc = utf8_ctype();
  size_t i = 0;
  while (i < s.size()) {
    char32_t c = next_cp(s, i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else {
      // Without the locale, characters beyond ASCII are re-encoded unchanged.
      if (loc) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
      out += raster::utf8_encode(c);
    }
  }
  return out;
}

}  // namespace typeset
