// Natural order of file names: digit runs compare by value, text case-blind.
// A digit is a decimal digit of any script (full-width １２ reads as 12).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Value 0..9 of a decimal digit of any script, or -1.
int decimal_digit_value(char32_t c);

// The code points of a file name; a name that is not valid UTF-8 byte by byte.
std::u32string decode_name(std::string_view name);

// The key: text, number, text, number, ... always starting with a (possibly
// empty) text piece. Text pieces are lower-cased; numbers keep their digit
// values without leading zeros, so runs of any length compare by value.
struct NatKey {
  std::vector<std::u32string> texts;    // texts[i] precedes numbers[i]
  std::vector<std::string> numbers;     // decimal value as ASCII digits, no leading zeros ("0" for zero)
  friend bool operator==(const NatKey&, const NatKey&) = default;
};
// Piece by piece; a key that is a prefix of the other sorts first.
bool operator<(const NatKey& a, const NatKey& b);

// Names that are not valid UTF-8 are read byte by byte (decode_name).
NatKey _nat_key(std::string_view name);

}  // namespace velmora
