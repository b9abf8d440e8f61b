/*
 * Reads numbers typed as text. parse_number_text trims the text, walks it by hand to check its
 * form and only then converts it; parse_integer_text cuts that result to its whole part.
 */
#include "velmora/model/number_entry.h"

#include <cctype>
#include <charconv>
#include <system_error>
#include <cmath>

namespace velmora {

std::optional<double> parse_number_text(std::string_view text) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "7." and ".5" pass and "." fails.
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Leftover characters refuse the whole text: "0x10" stops at the x.
  if (i != s.size()) return std::nullopt;
  // from_chars ignores the locale (a decimal comma must never creep in); it takes no '+'.
  std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  // A well-formed number too large for a double, such as "1e999", is refused here.
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> parse_integer_text(std::string_view text) {
  auto v = parse_number_text(text);
  if (!v) return std::nullopt;
  // "-2.7" gives -2, and "1e2" gives 100.
  return std::trunc(*v);
}

}  // namespace velmora
