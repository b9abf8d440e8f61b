// The lettering of text and bubble records: one struct for reading and writing,
// and one table of its record fields in the order records keep them.
//
// The first eight fields are the base format's: always written, and read with
// the replay defaults (a value of the wrong form throws RecordError when the
// record is read). The fields after them are typesetting options: written only
// when they differ from their default, so a record that uses none of them is
// byte for byte what it always was, and read strictly, only when there is text
// to draw: a value this build cannot use (a wrong type, a fraction where a whole
// number belongs, a value out of range or unknown) throws RecordError naming the
// field, and is never drawn another way. A new option is one row of the table.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "raster/image.h"
#include "typeset_bubbles/text_style.h"

namespace velmora {

using Json = nlohmann::ordered_json;

struct Lettering {
  std::string text;  // as stored, not trimmed ("" when absent); a new record's has no trailing line breaks
  bool auto_size = true;
  int size = 20;     // the requested size without automatic size (a stored 0 or none reads as 20)
  raster::Rgb color{20, 20, 20};
  raster::Rgb emph_color{200, 30, 30};
  bool bold = false;
  std::string font_path;
  int font_index = 0;
  typeset::BreakRules breaks;
  typeset::CellRules cells;
  int outline_width = 0;
  raster::Rgb outline_color{255, 255, 255};
  double row_pitch = 1.0;
  double col_pitch = 1.13;
  std::string fallback_font_path;  // "": none
  int fallback_font_index = 0;
  typeset::GlyphForms glyph_forms = typeset::GlyphForms::Rotate;

  // The engine's style: a requested size, allowed to overflow, exactly when the
  // size is not automatic.
  typeset::TextStyle style() const;
};

// What a record's missing font and emphasis colour fall back to: the editor's
// current choices at replay time.
struct ReplayDefaults {
  std::string font_path;
  int font_index = 0;  // not a fallback of records (theirs is 0), kept with the font for callers
  raster::Rgb emph_color{200, 30, 30};
};

// Path: a string, or null for none (read as "").
enum class FieldKind { Text, Flag, Whole, Number, Colour, Choice, Path };

// How the editor's panel shows an option:
//   Check: a check box (a flag, or the second of two choices when ticked);
//   Spin: a spin box over [lo, hi] in steps of `step`;
//   Swatch: a colour button (its variable holds "#rrggbb");
//   FontChoice: a read-only combo box of the scanned faces with "（なし）" first
//     (the model maps it to the path field and the index field after it);
//   None: no control of its own.
enum class ControlKind { None, Check, Spin, Swatch, FontChoice };

struct FieldControl {
  ControlKind kind = ControlKind::None;
  const char* var = nullptr;     // the control variable
  const char* widget = nullptr;  // the control
  const char* label = nullptr;   // nullptr: shown beside the control before it
  double lo = 0, hi = 0;         // a spin box's range
  double step = 1;
};

// The hint shown while the current face has no vertical forms of its own.
inline constexpr const char* FORMS_HINT =
    "この書体には縦組み字形がないので、「書体の縦組み字形」でもいつもの字形で描きます";

// The combo box entry of "no fallback face".
inline constexpr const char* NO_FALLBACK_FONT = "（なし）";

struct LetteringField {
  const char* key;
  FieldKind kind;
  bool option;  // written only when not at its default, and checked strictly
  double lo = 0, hi = 0;                 // Whole, Number: the values a record may hold
  std::span<const char* const> choices;  // Choice: the values, the default first
  Json (*get)(const Lettering&);         // the value as a record holds it
  void (*set)(Lettering&, const Json&);  // from a value that passed check_option
  FieldControl control;                  // options only
};

// Every lettering field, in record order.
std::span<const LetteringField> lettering_fields();
// The options only, in record order.
std::span<const LetteringField> lettering_options();

// The option's value in the default Lettering.
Json option_default(const LetteringField& f);

// The colour of a value that passed check_option for a colour field.
raster::Rgb colour_of(const Json& checked);

// Throws RecordError naming the field when `v` is not a value the option can take.
void check_option(const LetteringField& f, const Json& v);

// The base fields of a text or bubble record (text, auto, size, colours, bold,
// font), with the replay defaults; the options are left at their defaults.
Lettering record_lettering(const Json& rec, const ReplayDefaults& defaults);

// Reads the record's options into `l` (absent: the default). Throws RecordError
// naming the first field whose value cannot be used (null included).
void read_lettering_options(const Json& rec, Lettering& l);

// True when the record holds any option field.
bool has_lettering_options(const Json& rec);

// Appends the base lettering fields to a record being made, in table order.
void add_lettering(Json& rec, const Lettering& l);
// Appends the options that are not at their default, in table order; they come
// after every other field of a record.
void add_lettering_options(Json& rec, const Lettering& l);

// An option's control text for a value (a valid one; anything else gives the
// default's), and the value a control text stands for (a number clamped to the
// values a record may hold, a whole number's fraction dropped; text that is not
// a number or a colour gives the default). A swatch's text is "#rrggbb".
std::string option_control_text(const LetteringField& f, const Json& value);
Json option_from_control(const LetteringField& f, const std::string& text);

}  // namespace velmora
