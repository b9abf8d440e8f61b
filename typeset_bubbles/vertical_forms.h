// The font's own vertical glyph forms: the glyphs its GSUB table substitutes in
// top-to-bottom text (the `vert` feature, and `vrt2` where the font has it), such as
// the turned brackets and long vowel bar or the corner-set 。 and 、 of a Japanese face.
//
// HarfBuzz reads the font file itself (its OpenType functions, not FreeType's), with
// its faces cached per thread by (file path, face index) the way face_cache keeps
// FreeType's; the functions here may be called from several threads at once. Glyph
// ids are the font's own, so they can be loaded by index into the FreeType face of
// the same file and index (acquire_face).
#pragma once

#include <optional>
#include <string>

namespace typeset {

// Whether the face's GSUB table has a `vert` feature, for any script and language.
// Throws FontError when the file cannot be read.
bool has_vert_feature(const std::string& path, int index);

// The glyph the face sets for `c` in vertical Japanese text, when that differs from
// its horizontal glyph (the cmap's); nothing when the face has no vertical form for
// `c` or lacks `c` altogether. Throws FontError when the file cannot be read.
std::optional<unsigned> vertical_glyph(const std::string& path, int index, char32_t c);

}  // namespace typeset
