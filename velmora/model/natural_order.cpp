/*
 * Builds and compares sort keys that put "page2" before "page10". _nat_key decodes a name to code
 * points and splits it wherever digits and other characters meet; operator< then walks the pieces
 * of two keys side by side. This works because the first piece is text, even if empty, so the same
 * position in two keys holds the same kind of piece.
 */
#include "velmora/model/natural_order.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <locale.h>

#include "raster/utf8.h"

namespace velmora {
namespace {

// The zero of every run of ten decimal digits (Unicode general category Nd, 15.0).
constexpr std::array<char32_t, 68> kDigitZeros = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

locale_t utf8_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l;
  }();
  return loc;
}

char32_t lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Without a "C.UTF-8" locale, newlocale gives null and letters beyond ASCII keep their case.
  if (locale_t loc = utf8_locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
  return c;
}

}  // namespace

std::u32string decode_name(std::string_view s) {
  if (raster::is_valid_utf8(s)) return raster::utf8_decode(s);
  std::u32string out;
  for (unsigned char b : s) out.push_back(b);
  return out;
}

int decimal_digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c < 0x660) return -1;
  // The table must stay sorted. The entry before the first zero above c is the nearest zero at or
  // below it, and the 0x660 check guarantees there is one. U+FF12 finds 0xFF10 and gives 2.
  auto it = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
  char32_t zero = *(it - 1);
  return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

NatKey _nat_key(std::string_view name) {
  NatKey key;
  key.texts.emplace_back();
  bool in_number = false;
  for (char32_t c : decode_name(name)) {
    int d = decimal_digit_value(c);
    if (d >= 0) {
      if (!in_number) {
        key.numbers.emplace_back();
        in_number = true;
      }
      std::string& n = key.numbers.back();
      // "007" passes through "0", "0", "7", while "000" stays "0".
      if (n == "0") n.clear();  // drop leading zeros as they come
      n.push_back(static_cast<char>('0' + d));
    } else {
      if (in_number) {
        // A text piece opens only when a character follows the digits, so "a1" has one text and
        // "a1b" two.
        key.texts.emplace_back();
        in_number = false;
      }
      key.texts.back().push_back(lower(c));
    }
  }
  return key;
}

bool operator<(const NatKey& a, const NatKey& b) {
  // Pieces alternate text, number, text, ...; piece 2i is texts[i], 2i+1 is numbers[i].
  size_t na = a.texts.size() + a.numbers.size(), nb = b.texts.size() + b.numbers.size();
  for (size_t p = 0; p < std::min(na, nb); ++p) {
    if (p % 2 == 0) {
      const auto& x = a.texts[p / 2];
      const auto& y = b.texts[p / 2];
      if (x != y) return x < y;
    } else {
      const auto& x = a.numbers[p / 2];
      const auto& y = b.numbers[p / 2];
      // With no leading zeros the longer number is the larger, so "9" sorts before "10" without a
      // conversion that could overflow.
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
    }
  }
  return na < nb;
}

}  // namespace velmora
