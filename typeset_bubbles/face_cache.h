// FreeType faces by (file path, face index), loaded once and cached per thread.
//
// FreeType's library and face objects must not be shared between threads, so each
// thread keeps its own library and its own small cache (the batch command letters
// pages on several threads at once). A face is loaded on first use and kept; its
// pixel size is chosen per use. Faces and sizes returned here belong to the calling
// thread and stay valid until that thread ends or the cache evicts the face, which
// happens only inside a later acquire_face for another file.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

namespace typeset {

// A font file that cannot be opened or read, a face index the file lacks, or a size the
// face refuses. The message names the font path and FreeType's reason.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A face as layouts refer to it: the file, the face inside it (0 for single-face
// files) and the pixel size (the em square is `size` pixels tall). A plain value,
// safe to hand between threads; the loaded FreeType face is looked up per thread.
struct Face {
  std::string path;
  int index = 0;
  int size = 0;
  friend bool operator==(const Face&, const Face&) = default;
};

// Loads (or finds) the face and its size on this thread, so that a broken font fails
// here rather than while drawing. Throws FontError.
Face load_face(const std::string& path, int index, int size);

// This thread's FreeType face for (path, index), loaded on first use. Throws FontError.
FT_Face acquire_face(const std::string& path, int index);

// The largest pixel size FreeType sets; it quietly clamps larger requests, so they are
// refused here instead of being drawn at a size the layout did not assume.
inline constexpr int kMaxPixelSize = 0xFFFF;

// Makes `size` pixels per em the active size of a face from acquire_face; each size is
// created once per face and kept. Throws FontError for sizes outside 1..kMaxPixelSize
// or refused ones.
void use_size(FT_Face face, int size);

// FreeType's text for an error code ("cannot open resource", ...).
std::string freetype_error_text(FT_Error error);

}  // namespace typeset
