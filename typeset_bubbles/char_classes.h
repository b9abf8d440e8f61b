// The character classes of vertical typesetting. Membership is by code point and
// exactly as listed: several of these characters look alike, and the sets are
// deliberately not completed by analogy (】 may begin a column, ( may end one).
#pragma once

#include <array>
#include <cstddef>

namespace typeset {

template <size_t N>
struct CharSet {
  std::array<char32_t, N> members;
  constexpr bool contains(char32_t c) const {
    for (char32_t m : members)
      if (m == c) return true;
    return false;
  }
};
template <class... T>
CharSet(T...) -> CharSet<sizeof...(T)>;

// Drawn turned a quarter turn clockwise: long vowel mark, dashes, waves,
// brackets, ellipses, < and >.
inline constexpr CharSet ROTATE_CHARS{
    U'\u30FC', U'\u301C', U'\uFF5E', U'\uFF08', U'\uFF09', U'\u0028', U'\u0029', U'\u300C', U'\u300D',
    U'\u300E', U'\u300F', U'\u3010', U'\u3011', U'\u3014', U'\u3015', U'\uFF3B', U'\uFF3D', U'\uFF5B',
    U'\uFF5D', U'\u3008', U'\u3009', U'\u300A', U'\u300B', U'\u2026', U'\u2025', U'\u2015', U'\u2010',
    U'\u2013', U'\u2014', U'\u2212', U'\uFF70', U'\u007E', U'\u003C', U'\u003E'};

// Turned like the above, then their ink is centred exactly in the cell.
inline constexpr CharSet BAR_CHARS{U'\u30FC', U'\u301C', U'\uFF5E', U'\u2015', U'\u2010', U'\u2013',
                                    U'\u2014', U'\u2212', U'\uFF70', U'\u007E', U'\u2026', U'\u2025'};

// Commas and full stops: set in the top-right corner of their cell.
inline constexpr CharSet TOPRIGHT_CHARS{U'\u3001', U'\u3002', U'\uFF0C', U'\uFF0E'};

// Small kana: shifted right and up inside the cell.
inline constexpr CharSet SMALL_KANA{
    U'\u3041', U'\u3043', U'\u3045', U'\u3047', U'\u3049', U'\u3063', U'\u3083', U'\u3085',
    U'\u3087', U'\u308E', U'\u3095', U'\u3096', U'\u30A1', U'\u30A3', U'\u30A5', U'\u30A7',
    U'\u30A9', U'\u30C3', U'\u30E3', U'\u30E5', U'\u30E7', U'\u30EE', U'\u30F5', U'\u30F6'};

// May not begin a column.
inline constexpr CharSet NO_LINE_START{
    U'\u3001', U'\u3002', U'\uFF0C', U'\uFF0E', U'\u300D', U'\u300F', U'\uFF09', U'\uFF3D', U'\uFF5D',
    U'\u3009', U'\u300B',
    // small kana, without ゕ and ゖ
    U'\u3041', U'\u3043', U'\u3045', U'\u3047', U'\u3049', U'\u3063', U'\u3083', U'\u3085', U'\u3087',
    U'\u308E', U'\u30A1', U'\u30A3', U'\u30A5', U'\u30A7', U'\u30A9', U'\u30C3', U'\u30E3', U'\u30E5',
    U'\u30E7', U'\u30EE', U'\u30F5', U'\u30F6',
    U'\u30FC', U'\uFF01', U'\uFF1F', U'\u0021', U'\u003F', U'\u30FB', U'\u003A', U'\u003B'};

// May not end a column.
inline constexpr CharSet NO_LINE_END{U'\u300C', U'\u300E', U'\uFF08', U'\uFF3B', U'\uFF5B', U'\u3008',
                                      U'\u300A'};

// With strong kinsoku, may not begin a column as well: closing quotes and brackets,
// hyphens and waves, the exclamation and question ligatures, colons, stops of Latin
// text, iteration marks, ゕ ゖ, and the small katakana U+31F0..U+31FF (see
// no_line_start_strong).
inline constexpr CharSet NO_LINE_START_STRONG{
    U'\u2019', U'\u201D', U'\u3015', U'\u3011', U'\uFF60', U'\u3019', U'\u3017', U'\u00BB', U'\u301F',
    U'\u0029', U'\u005D', U'\u007D', U'\u2010', U'\u301C', U'\u30A0', U'\u2013', U'\u203C', U'\u2047',
    U'\u2048', U'\u2049', U'\uFF1A', U'\uFF1B', U'\u002E', U'\u002C', U'\u30FD', U'\u30FE', U'\u309D',
    U'\u309E', U'\u3005', U'\u303B', U'\u3095', U'\u3096'};

// With strong kinsoku, may not end a column as well: opening quotes and brackets.
inline constexpr CharSet NO_LINE_END_STRONG{U'\u2018', U'\u201C', U'\u3014', U'\u3010', U'\uFF5F', U'\u3018',
                                             U'\u3016', U'\u00AB', U'\u301D', U'\u0028', U'\u005B', U'\u007B'};

// With strong kinsoku, two equal ones of these never part: …… and ―― stay whole.
inline constexpr CharSet INSEPARABLE{U'\u2026', U'\u2025', U'\u2015', U'\u2014'};

constexpr bool no_line_start_strong(char32_t c) {
  return NO_LINE_START.contains(c) || NO_LINE_START_STRONG.contains(c) || (c >= U'\u31F0' && c <= U'\u31FF');
}
constexpr bool no_line_end_strong(char32_t c) { return NO_LINE_END.contains(c) || NO_LINE_END_STRONG.contains(c); }

// May hang below a full column (the same four marks as TOPRIGHT_CHARS).
inline constexpr CharSet HANGING{U'\u3001', U'\u3002', U'\uFF0C', U'\uFF0E'};

// With compact punctuation these take half a row (see punct_class): opening
// brackets and quotes, closing ones, and the full stops and commas.
inline constexpr CharSet OPENING_PUNCT{U'\u300C', U'\u300E', U'\uFF08', U'\uFF3B', U'\uFF5B', U'\u3008',
                                       U'\u300A', U'\u3010', U'\u3014', U'\u3018', U'\u3016', U'\uFF5F',
                                       U'\u201C', U'\u2018', U'\u0028', U'\u005B', U'\u007B'};
inline constexpr CharSet CLOSING_PUNCT{U'\u300D', U'\u300F', U'\uFF09', U'\uFF3D', U'\uFF5D', U'\u3009',
                                       U'\u300B', U'\u3011', U'\u3015', U'\u3019', U'\u3017', U'\uFF60',
                                       U'\u201D', U'\u2019', U'\u0029', U'\u005D', U'\u007D'};
inline constexpr CharSet STOP_PUNCT{U'\u3001', U'\u3002', U'\uFF0C', U'\uFF0E'};

enum class PunctClass { None, Opening, Closing, Stop };

// Which of the compact punctuation sets holds `c` (None: none of them).
constexpr PunctClass punct_class(char32_t c) {
  if (OPENING_PUNCT.contains(c)) return PunctClass::Opening;
  if (CLOSING_PUNCT.contains(c)) return PunctClass::Closing;
  if (STOP_PUNCT.contains(c)) return PunctClass::Stop;
  return PunctClass::None;
}

}  // namespace typeset
