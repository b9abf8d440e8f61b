#include "velmora/model/lettering.h"

#include <array>
#include <charconv>
#include <cmath>

#include "velmora/model/record_fields.h"
#include "velmora/model/records.h"
#include "velmora/model/ui_names.h"

namespace velmora {
namespace {

using namespace fields;

constexpr std::array<const char*, 2> kBreaking{"char", "phrase"};
constexpr std::array<const char*, 2> kKinsoku{"weak", "strong"};

// The table. Base fields first, as records have always held them; then the options.
const std::array<LetteringField, 12> kFields{{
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
       l.breaks.breaking = v == "phrase" ? typeset::Breaking::Phrase : typeset::Breaking::Char;
     },
     {ui::var_breaking, ui::chk_breaking, "文節で改行"}},
    {"kinsoku", FieldKind::Choice, true, 0, 0, kKinsoku,
     [](const Lettering& l) { return Json(kKinsoku[l.breaks.kinsoku == typeset::Kinsoku::Strong]); },
     [](Lettering& l, const Json& v) {
       l.breaks.kinsoku = v == "strong" ? typeset::Kinsoku::Strong : typeset::Kinsoku::Weak;
     },
     {ui::var_kinsoku, ui::chk_kinsoku, "強い禁則"}},
    {"tcy_digits", FieldKind::Whole, true, 2, 4, {}, [](const Lettering& l) { return Json(l.cells.tcy_digits); },
     [](Lettering& l, const Json& v) { l.cells.tcy_digits = static_cast<int>(v.get<double>()); },
     {ui::var_tcy_digits, ui::sp_tcy_digits, "縦中横の桁数", 2, 4}},
    {"tcy_marks", FieldKind::Flag, true, 0, 0, {}, [](const Lettering& l) { return Json(l.cells.tcy_marks); },
     [](Lettering& l, const Json& v) { l.cells.tcy_marks = v.get<bool>(); },
     {ui::var_tcy_marks, ui::chk_tcy_marks, "！？を縦中横に"}},
}};
constexpr size_t kFirstOption = 8;

std::string short_text(const Json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

[[noreturn]] void unusable(const LetteringField& f, const Json& v) {
  throw RecordError(std::string("「") + f.key + "」の値 " + short_text(v) + " は使えません");
}

bool whole_number(const Json& v, double& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  out = d;
  return true;
}

}  // namespace

typeset::TextStyle Lettering::style() const {
  typeset::TextStyle s;
  s.font_path = font_path;
  s.font_index = font_index;
  if (!auto_size) {
    s.force_size = size;
    s.allow_overflow = true;
  }
  s.color = color;
  s.emph_color = emph_color;
  s.bold = bold;
  s.breaks = breaks;
  s.cells = cells;
  return s;
}

std::span<const LetteringField> lettering_fields() { return kFields; }
std::span<const LetteringField> lettering_options() { return std::span(kFields).subspan(kFirstOption); }

Json option_default(const LetteringField& f) { return f.get(Lettering{}); }

void check_option(const LetteringField& f, const Json& v) {
  switch (f.kind) {
    case FieldKind::Choice:
      if (v.is_string())
        for (const char* c : f.choices)
          if (v.get_ref<const std::string&>() == c) return;
      break;
    case FieldKind::Flag:
      if (v.is_boolean()) return;
      break;
    case FieldKind::Whole: {
      double d = 0;
      if (whole_number(v, d) && d >= f.lo && d <= f.hi) return;
      break;
    }
    case FieldKind::Text:
      if (v.is_string()) return;
      break;
    case FieldKind::Colour:
      if (v.is_array() && v.size() == 3) {
        bool ok = true;
        for (const Json& c : v) {
          double d = 0;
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
    check_option(f, *it);
    f.set(l, *it);
  }
}

bool has_lettering_options(const Json& rec) {
  if (!rec.is_object()) return false;
  for (const LetteringField& f : lettering_options())
    if (rec.contains(f.key)) return true;
  return false;
}

void add_lettering(Json& rec, const Lettering& l) {
  for (const LetteringField& f : lettering_fields())
    if (!f.option) rec[f.key] = f.get(l);
}

void add_lettering_options(Json& rec, const Lettering& l) {
  for (const LetteringField& f : lettering_options())
    if (Json v = f.get(l); v != option_default(f)) rec[f.key] = std::move(v);
}

std::string option_control_text(const LetteringField& f, const Json& value) {
  Json v = value;
  try {
    check_option(f, v);
  } catch (const RecordError&) {
    v = option_default(f);
  }
  switch (f.kind) {
    case FieldKind::Choice: return v == Json(f.choices.back()) ? "1" : "0";
    case FieldKind::Flag: return v.get<bool>() ? "1" : "0";
    case FieldKind::Whole: return std::to_string(static_cast<long long>(v.get<double>()));
    default: return v.is_string() ? v.get<std::string>() : v.dump();
  }
}

Json option_from_control(const LetteringField& f, const std::string& text) {
  switch (f.kind) {
    case FieldKind::Choice: return Json(text == "1" ? f.choices.back() : f.choices.front());
    case FieldKind::Flag: return Json(text == "1");
    case FieldKind::Whole: {
      double d = 0;
      const char* b = text.data();
      while (b < text.data() + text.size() && *b == ' ') ++b;
      auto [p, ec] = std::from_chars(b, text.data() + text.size(), d);
      if (ec != std::errc() || !std::isfinite(d)) return option_default(f);
      d = std::trunc(d);
      const double lo = f.control.hi > f.control.lo ? f.control.lo : f.lo;
      const double hi = f.control.hi > f.control.lo ? f.control.hi : f.hi;
      d = d < lo ? lo : d > hi ? hi : d;
      return Json(static_cast<long long>(d));
    }
    default: return Json(text);
  }
}

}  // namespace velmora
