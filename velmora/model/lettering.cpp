/*
 * Carries lettering between the Lettering struct, JSON records and the text of the editor's
 * controls, largely by looping over one table of fields. A row knows how to get its value from the
 * struct; option rows also know how to set it and which values are allowed. Base fields are read
 * individually by record_lettering, which applies the replay defaults, while options pass
 * check_option before their setter runs, because the setters convert without testing. Writing goes
 * through the getters, so table order becomes record order, and style() hands the finished struct
 * to the typesetting engine.
 */
#include "velmora/model/lettering.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "velmora/model/record_fields.h"
#include "velmora/model/records.h"
#include "velmora/model/ui_names.h"

namespace velmora {
namespace {

using namespace fields;

// In these pairs the default comes first. The getters index them with a comparison that yields 0
// or 1, and the check boxes use front for unticked and back for ticked, so swapping two entries
// would invert both records and controls.
constexpr std::array<const char*, 2> kBreaking{"char", "phrase"};
constexpr std::array<const char*, 2> kKinsoku{"weak", "strong"};
constexpr std::array<const char*, 2> kGlyphForms{"rotate", "font"};
constexpr std::array<const char*, 2> kPunct{"full", "compact"};

// The table. Base fields first, as records have always held them; then the options.
const std::array<LetteringField, 20> kFields{{
    {"text", FieldKind::Text, false, 0, 0, {}, [](const Lettering& l) { return Json(l.text); }, nullptr, {}},
    {"auto", FieldKind::Flag, false, 0, 0, {}, [](const Lettering& l) { return Json(l.auto_size); }, nullptr, {}},
    {"size", FieldKind::Whole, false, 0, 0, {}, [](const Lettering& l) { return Json(l.size); }, nullptr, {}},
    {"color", FieldKind::Colour, false, 0, 0, {}, [](const Lettering& l) { return rgb(l.color); }, nullptr, {}},
    {"emph_color", FieldKind::Colour, false, 0, 0, {}, [](const Lettering& l) { return rgb(l.emph_color); }, nullptr,
     {}},
    {"bold", FieldKind::Flag, false, 0, 0, {}, [](const Lettering& l) { return Json(l.bold); }, nullptr, {}},
    {"font_path", FieldKind::Text, false, 0, 0, {}, [](const Lettering& l) { return Json(l.font_path); }, nullptr, {}},
    {"font_index", FieldKind::Whole, false, 0, 0, {}, [](const Lettering& l) { return Json(l.font_index); }, nullptr,
     {}},
    {"breaking", FieldKind::Choice, true, 0, 0, kBreaking,
     [](const Lettering& l) { return Json(kBreaking[l.breaks.breaking == typeset::Breaking::Phrase]); },
     [](Lettering& l, const Json& v) {
       // Any value other than "phrase" becomes Char here; check_option has to refuse unknown words
       // beforehand. The other choice setters work the same way.
       l.breaks.breaking = v == "phrase" ? typeset::Breaking::Phrase : typeset::Breaking::Char;
     },
     {ControlKind::Check, ui::var_breaking, ui::chk_breaking, "文節で改行"}},
    {"kinsoku", FieldKind::Choice, true, 0, 0, kKinsoku,
     [](const Lettering& l) { return Json(kKinsoku[l.breaks.kinsoku == typeset::Kinsoku::Strong]); },
     [](Lettering& l, const Json& v) {
       l.breaks.kinsoku = v == "strong" ? typeset::Kinsoku::Strong : typeset::Kinsoku::Weak;
     },
     {ControlKind::Check, ui::var_kinsoku, ui::chk_kinsoku, "強い禁則"}},
    {"tcy_digits", FieldKind::Whole, true, 2, 4, {}, [](const Lettering& l) { return Json(l.cells.tcy_digits); },
     [](Lettering& l, const Json& v) { l.cells.tcy_digits = static_cast<int>(v.get<double>()); },
     {ControlKind::Spin, ui::var_tcy_digits, ui::sp_tcy_digits, "縦中横の桁数", 2, 4}},
    {"tcy_marks", FieldKind::Flag, true, 0, 0, {}, [](const Lettering& l) { return Json(l.cells.tcy_marks); },
     [](Lettering& l, const Json& v) { l.cells.tcy_marks = v.get<bool>(); },
     {ControlKind::Check, ui::var_tcy_marks, ui::chk_tcy_marks, "！？を縦中横に"}},
    {"outline_width", FieldKind::Whole, true, 0, 100, {}, [](const Lettering& l) { return Json(l.outline_width); },
     [](Lettering& l, const Json& v) { l.outline_width = static_cast<int>(v.get<double>()); },
     {ControlKind::Spin, ui::var_outline_width, ui::sp_outline_width, "縁取り", 0, 20}},
    {"outline_color", FieldKind::Colour, true, 0, 0, {}, [](const Lettering& l) { return rgb(l.outline_color); },
     [](Lettering& l, const Json& v) { l.outline_color = colour_of(v); },
     {ControlKind::Swatch, ui::var_outline_color, ui::btn_outline_color, nullptr}},
    {"row_pitch", FieldKind::Number, true, 0.5, 3.0, {}, [](const Lettering& l) { return Json(l.row_pitch); },
     [](Lettering& l, const Json& v) { l.row_pitch = v.get<double>(); },
     {ControlKind::Spin, ui::var_row_pitch, ui::sp_row_pitch, "字送り", 0.8, 1.5, 0.05}},
    {"col_pitch", FieldKind::Number, true, 0.5, 3.0, {}, [](const Lettering& l) { return Json(l.col_pitch); },
     [](Lettering& l, const Json& v) { l.col_pitch = v.get<double>(); },
     {ControlKind::Spin, ui::var_col_pitch, ui::sp_col_pitch, "行送り", 1.0, 2.0, 0.05}},
    {"fallback_font_path", FieldKind::Path, true, 0, 0, {},
     [](const Lettering& l) { return Json(l.fallback_font_path); },
     [](Lettering& l, const Json& v) { l.fallback_font_path = v.is_string() ? v.get<std::string>() : std::string(); },
     {ControlKind::FontChoice, ui::var_fallback_font, ui::cmb_fallback_font, "代替書体"}},
    {"fallback_font_index", FieldKind::Whole, true, 0, 2147483647.0, {},
     [](const Lettering& l) { return Json(l.fallback_font_index); },
     [](Lettering& l, const Json& v) { l.fallback_font_index = static_cast<int>(v.get<double>()); },
     {}},
    {"glyph_forms", FieldKind::Choice, true, 0, 0, kGlyphForms,
     [](const Lettering& l) { return Json(kGlyphForms[l.glyph_forms == typeset::GlyphForms::Font]); },
     [](Lettering& l, const Json& v) {
       l.glyph_forms = v == "font" ? typeset::GlyphForms::Font : typeset::GlyphForms::Rotate;
     },
     {ControlKind::Check, ui::var_glyph_forms, ui::chk_glyph_forms, "書体の縦組み字形"}},
    {"punct", FieldKind::Choice, true, 0, 0, kPunct,
     [](const Lettering& l) { return Json(kPunct[l.breaks.punct == typeset::Punct::Compact]); },
     [](Lettering& l, const Json& v) {
       l.breaks.punct = v == "compact" ? typeset::Punct::Compact : typeset::Punct::Full;
     },
     {ControlKind::Check, ui::var_punct, ui::chk_punct, "約物を半角に"}},
}};
// Index of the "breaking" row, after the eight base rows. lettering_options slices the table here
// while add_lettering goes by the `option` flag, so the two must agree: another base row has to go
// before this point and raise the number.
constexpr size_t kFirstOption = 8;

std::string short_text(const Json& v) {
  std::string s = v.dump();
  // Bounds the value quoted in an error message to 40 bytes: 37 of the value and three dots.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

std::string hex(raster::Rgb c) {
  // Room for "#", six digits and the terminating zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// "#rrggbb" (either case); nothing for anything else.
std::optional<raster::Rgb> parse_hex(const std::string& t) {
  if (t.size() != 7 || t[0] != '#') return std::nullopt;
  unsigned v[3];
  for (size_t i = 0; i < 3; ++i) {
    const char* b = t.data() + 1 + 2 * i;
    auto [p, ec] = std::from_chars(b, b + 2, v[i], 16);
    // The end pointer must be checked as well: from_chars succeeds on "1g" after reading just the
    // 1.
    if (ec != std::errc() || p != b + 2) return std::nullopt;
  }
  return raster::Rgb{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
}

[[noreturn]] void unusable(const LetteringField& f, const Json& v) {
  throw RecordError(std::string("「") + f.key + "」の値 " + short_text(v) + " は使えません");
}

bool whole_number(const Json& v, double& out) {
  if (!v.is_number()) return false;
  // Going through double lets 3.0 count as the whole number 3, while 2.5 is refused.
  const double d = v.get<double>();
  // Infinity equals its own truncation, so the finiteness test is needed beside the comparison.
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  out = d;
  return true;
}

}  // namespace

typeset::TextStyle Lettering::style() const {
  typeset::TextStyle s;
  s.font_path = font_path;
  s.font_index = font_index;
  // With automatic size, `size` is not passed on and both style fields keep the engine's defaults.
  if (!auto_size) {
    s.force_size = size;
    s.allow_overflow = true;
  }
  s.color = color;
  s.emph_color = emph_color;
  s.bold = bold;
  s.breaks = breaks;
  s.cells = cells;
  s.outline_width = outline_width;
  s.outline_color = outline_color;
  s.row_pitch = row_pitch;
  s.col_pitch = col_pitch;
  s.fallback_font_path = fallback_font_path;
  s.fallback_font_index = fallback_font_index;
  s.glyph_forms = glyph_forms;
  return s;
}

std::span<const LetteringField> lettering_fields() { return kFields; }
std::span<const LetteringField> lettering_options() { return std::span(kFields).subspan(kFirstOption); }

raster::Rgb colour_of(const Json& v) {
  // Requires an array of at least three numbers from 0 to 255: neither the length nor the range is
  // tested here, and converting a double outside the byte range is undefined.
  auto c = [&](size_t i) { return static_cast<uint8_t>(v[i].get<double>()); };
  return {c(0), c(1), c(2)};
}

// Runs the row's getter on a fresh Lettering, which makes the struct's member initialisers the one
// place where defaults are set.
Json option_default(const LetteringField& f) { return f.get(Lettering{}); }

void check_option(const LetteringField& f, const Json& v) {
  // An accepted value returns from within its case; whatever breaks out reaches the throw at the
  // end, so a kind without a case would be refused.
  switch (f.kind) {
    case FieldKind::Choice:
      // The type test comes first because get_ref on a value that is not a string throws the JSON
      // library's error, not RecordError.
      if (v.is_string())
        for (const char* c : f.choices)
          if (v.get_ref<const std::string&>() == c) return;
      break;
    case FieldKind::Flag:
      if (v.is_boolean()) return;
      break;
    case FieldKind::Whole: {
      double d = 0;
      // Both limits are allowed: for tcy_digits, with limits 2 and 4, the values 2, 3.0 and 4
      // pass, while 5 and 2.5 do not.
      if (whole_number(v, d) && d >= f.lo && d <= f.hi) return;
      break;
    }
    case FieldKind::Number:
      if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= f.lo && v.get<double>() <= f.hi)
        return;
      break;
    case FieldKind::Text:
      if (v.is_string()) return;
      break;
    case FieldKind::Path:
      // Path is the one kind that takes null; its setter turns null into an empty string.
      if (v.is_string() || v.is_null()) return;
      break;
    case FieldKind::Colour:
      if (v.is_array() && v.size() == 3) {
        bool ok = true;
        for (const Json& c : v) {
          double d = 0;
          // Once a component fails, `ok` short-circuits and the rest are not examined.
          ok = ok && whole_number(c, d) && d >= 0 && d <= 255;
        }
        if (ok) return;
      }
      break;
  }
  unusable(f, v);
}

Lettering record_lettering(const Json& rec, const ReplayDefaults& defaults) {
  Lettering l;
  l.text = string_field(rec, "text");
  l.auto_size = bool_field(rec, "auto", true);
  // The size is read only when it matters, so in an automatic record the field is not looked at
  // and `size` stays 20.
  if (!l.auto_size) {
    const int size = int_field(rec, "size", 0);
    l.size = size == 0 ? 20 : size;
  }
  l.color = color_field(rec, "color", {20, 20, 20});
  l.emph_color = color_field(rec, "emph_color", defaults.emph_color);
  l.bold = bool_field(rec, "bold", false);
  l.font_path = string_field(rec, "font_path");
  if (l.font_path.empty()) {
    // No font of its own: the current face, its index included unless the
    // record names one.
    l.font_path = defaults.font_path;
    l.font_index = int_field(rec, "font_index", defaults.font_index);
  } else {
    // An index selects a face within its own font file, so a record that names a font must not
    // inherit the index of the current one.
    l.font_index = int_field(rec, "font_index", 0);
  }
  return l;
}

// An option that is present is used as it is: null is not a value any option
// takes, so it fails like any other unusable value.
void read_lettering_options(const Json& rec, Lettering& l) {
  if (!rec.is_object()) return;
  for (const LetteringField& f : lettering_options()) {
    auto it = rec.find(f.key);
    if (it == rec.end()) continue;
    // The check must precede the setter. When it throws, options earlier in the table are already
    // set in `l`, so a caller that catches the error holds a partly filled struct.
    check_option(f, *it);
    f.set(l, *it);
  }
}

bool has_lettering_options(const Json& rec) {
  if (!rec.is_object()) return false;
  // Presence alone counts, even when the value equals the default or could not be used.
  for (const LetteringField& f : lettering_options())
    if (rec.contains(f.key)) return true;
  return false;
}

void add_lettering(Json& rec, const Lettering& l) {
  for (const LetteringField& f : lettering_fields())
    if (!f.option) rec[f.key] = f.get(l);
}

void add_lettering_options(Json& rec, const Lettering& l) {
  // Compares values in their record form: a row_pitch of 1.0 is left out, 1.2 is written. An
  // option at its default is skipped, not erased, so a key already in `rec` would survive; this
  // expects a record being newly made.
  for (const LetteringField& f : lettering_options())
    if (Json v = f.get(l); v != option_default(f)) rec[f.key] = std::move(v);
}

std::string option_control_text(const LetteringField& f, const Json& value) {
  // Works on a copy, so a bad value shows as the default in the panel while the record keeps what
  // it had.
  Json v = value;
  try {
    check_option(f, v);
  } catch (const RecordError&) {
    v = option_default(f);
  }
  switch (f.kind) {
    case FieldKind::Choice: return v == Json(f.choices.back()) ? "1" : "0";
    case FieldKind::Flag: return v.get<bool>() ? "1" : "0";
    // Goes through an integer so that a stored 3.0 shows as "3".
    case FieldKind::Whole: return std::to_string(static_cast<long long>(v.get<double>()));
    case FieldKind::Number: return Json(v.get<double>()).dump();
    case FieldKind::Colour: return hex(colour_of(v));
    case FieldKind::Path: return v.is_string() ? v.get<std::string>() : std::string();
    default: return v.is_string() ? v.get<std::string>() : v.dump();
  }
}

Json option_from_control(const LetteringField& f, const std::string& text) {
  switch (f.kind) {
    // Text other than "1" counts as unticked and gives the default choice.
    case FieldKind::Choice: return Json(text == "1" ? f.choices.back() : f.choices.front());
    case FieldKind::Flag: return Json(text == "1");
    case FieldKind::Whole:
    case FieldKind::Number: {
      double d = 0;
      const char* b = text.data();
      const char* e = text.data() + text.size();
      while (b < e && *b == ' ') ++b;
      while (e > b && e[-1] == ' ') --e;
      // from_chars ignores the locale but accepts neither leading spaces nor a plus sign, hence
      // the trimming above. Empty text, "3px" and "+3" give the default; so does "1e999", which is
      // reported as out of range and is therefore not clamped. "inf" does parse and is caught by
      // the finiteness test.
      auto [p, ec] = std::from_chars(b, e, d);
      if (ec != std::errc() || p != e || !std::isfinite(d)) return option_default(f);
      // Clamps to the record's limits, not the spin box's: an outline_width typed as 50 is kept
      // although the control ends at 20. Clamping before the truncation also keeps the cast in
      // range: for tcy_digits, 9 becomes 4 and 3.9 becomes 3.
      d = d < f.lo ? f.lo : d > f.hi ? f.hi : d;
      if (f.kind == FieldKind::Number) return Json(d);
      return Json(static_cast<long long>(std::trunc(d)));
    }
    case FieldKind::Colour:
      if (auto c = parse_hex(text)) return rgb(*c);
      return option_default(f);
    // Text and paths are taken as typed, spaces included.
    default: return Json(text);
  }
}

}  // namespace velmora
