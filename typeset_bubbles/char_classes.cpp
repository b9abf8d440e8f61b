// Compile-time checks of the relations the drawing and breaking code rely on.
#include "typeset_bubbles/char_classes.h"

namespace typeset {
namespace {

template <size_t N>
constexpr bool distinct(const CharSet<N>& s) {
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (s.members[i] == s.members[j]) return false;
  return true;
}

template <size_t N, size_t M>
constexpr bool subset(const CharSet<N>& a, const CharSet<M>& b) {
  for (char32_t c : a.members)
    if (!b.contains(c)) return false;
  return true;
}

static_assert(ROTATE_CHARS.members.size() == 34 && distinct(ROTATE_CHARS));
static_assert(BAR_CHARS.members.size() == 12 && distinct(BAR_CHARS));
static_assert(TOPRIGHT_CHARS.members.size() == 4 && distinct(TOPRIGHT_CHARS));
static_assert(SMALL_KANA.members.size() == 24 && distinct(SMALL_KANA));
static_assert(NO_LINE_START.members.size() == 41 && distinct(NO_LINE_START));
static_assert(NO_LINE_END.members.size() == 7 && distinct(NO_LINE_END));
static_assert(HANGING.members.size() == 4 && distinct(HANGING));
// Bars are turned before their ink is centred.
static_assert(subset(BAR_CHARS, ROTATE_CHARS));
// Hanging marks are the corner marks.
static_assert(subset(HANGING, TOPRIGHT_CHARS) && subset(TOPRIGHT_CHARS, HANGING));
static_assert(OPENING_PUNCT.members.size() == 17 && distinct(OPENING_PUNCT));
static_assert(CLOSING_PUNCT.members.size() == 17 && distinct(CLOSING_PUNCT));
// The half-row stops are the hanging marks, so a hanging mark is always half a row.
static_assert(subset(STOP_PUNCT, HANGING) && subset(HANGING, STOP_PUNCT));
// Every opening bracket may not end a column under strong kinsoku.
static_assert([] {
  for (char32_t c : OPENING_PUNCT.members)
    if (!no_line_end_strong(c)) return false;
  return true;
}());
// The three sets are disjoint.
static_assert([] {
  for (char32_t c : OPENING_PUNCT.members)
    if (CLOSING_PUNCT.contains(c) || STOP_PUNCT.contains(c)) return false;
  for (char32_t c : CLOSING_PUNCT.members)
    if (STOP_PUNCT.contains(c)) return false;
  return true;
}());

}  // namespace
}  // namespace typeset
