/*
 * Gives the calling thread an FT_Face for a path and index and switches it between pixel sizes,
 * reloading neither file nor size while they stay cached. The free functions forward to one
 * thread-local cache, so no locks are needed. acquire_face comes first: use_size accepts only a
 * face this thread's cache still holds. The active size is state of the shared face, so a caller
 * sets it again before drawing whenever other code may have used the same face.
 */
#include "typeset_bubbles/face_cache.h"

#include FT_SIZES_H

#include <algorithm>
#include <list>
#include <map>
#include <memory>

namespace typeset {
namespace {

// Enough for the faces one editor session switches between; a font chooser scrolling
// through many files evicts the least recently used.
constexpr size_t kMaxFaces = 8;
// Sizes kept per face; the automatic search uses 9..64 plus the digits' sizes.
constexpr size_t kMaxSizes = 96;

struct CachedFace {
  std::string path;
  int index = 0;
  FT_Face face = nullptr;
  std::map<int, FT_Size> sizes;
  // Pixel size last activated through use_size; 0 until then, which matches no valid request.
  int active = 0;
};

class ThreadFaces {
 public:
  ~ThreadFaces() {
    for (CachedFace& f : faces_) FT_Done_Face(f.face);  // also frees its sizes
    if (lib_) FT_Done_FreeType(lib_);
  }

  FT_Face acquire(const std::string& path, int index) {
    for (auto it = faces_.begin(); it != faces_.end(); ++it) {
      if (it->index == index && it->path == path) {
        // splice relinks the list node without copying, so the face pointer and its sizes stay as
        // they are.
        if (it != faces_.begin()) faces_.splice(faces_.begin(), faces_, it);
        return faces_.front().face;
      }
    }
    if (!lib_) {
      if (FT_Error e = FT_Init_FreeType(&lib_)) {
        lib_ = nullptr;
        throw FontError("cannot start FreeType for font " + path + ": " + freetype_error_text(e));
      }
    }
    // FreeType reads a negative index as a query about the file, so it must not reach FT_New_Face.
    if (index < 0)
      throw FontError("cannot load face " + std::to_string(index) + " of font " + path + ": invalid face index");
    FT_Face face = nullptr;
    if (FT_Error e = FT_New_Face(lib_, path.c_str(), index, &face)) {
      std::string reason = freetype_error_text(e);
      if (e == FT_Err_Invalid_Argument && index > 0) reason += " (the file has no face " + std::to_string(index) + ")";
      throw FontError("cannot load face " + std::to_string(index) + " of font " + path + ": " + reason);
    }
    // Eviction waits until the new face has loaded, so a failed load costs no cached face.
    if (faces_.size() >= kMaxFaces) {
      FT_Done_Face(faces_.back().face);
      faces_.pop_back();
    }
    faces_.push_front(CachedFace{path, index, face, {}, 0});
    return face;
  }

  void use_size(FT_Face face, int size) {
    auto it = std::find_if(faces_.begin(), faces_.end(), [&](const CachedFace& f) { return f.face == face; });
    if (it == faces_.end()) throw FontError("face not loaded on this thread");
    CachedFace& f = *it;
    if (f.active == size) return;
    if (size < 1 || size > kMaxPixelSize)
      throw FontError("font " + f.path + ": invalid size " + std::to_string(size));
    auto s = f.sizes.find(size);
    if (s == f.sizes.end()) {
      if (f.sizes.size() >= kMaxSizes) {
        // Drop every size but the active one; FreeType frees a face's sizes with the face anyway.
        for (auto k = f.sizes.begin(); k != f.sizes.end();) {
          // The size the face currently points at has to survive, since it is restored if the new
          // one is refused.
          if (k->second == face->size) {
            ++k;
          } else {
            FT_Done_Size(k->second);
            k = f.sizes.erase(k);
          }
        }
      }
      FT_Size fs = nullptr;
      if (FT_Error e = FT_New_Size(face, &fs))
        throw FontError("font " + f.path + ": cannot make size " + std::to_string(size) + ": " + freetype_error_text(e));
      FT_Size previous = face->size;
      // FT_Set_Pixel_Sizes changes whichever size is active, so the new object is activated before
      // it is given its pixels.
      FT_Activate_Size(fs);
      if (FT_Error e = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size))) {
        FT_Activate_Size(previous);
        FT_Done_Size(fs);
        throw FontError("font " + f.path + ": cannot use size " + std::to_string(size) + ": " +
                        freetype_error_text(e));
      }
      s = f.sizes.emplace(size, fs).first;
    }
    FT_Activate_Size(s->second);
    f.active = size;
  }

 private:
  FT_Library lib_ = nullptr;
  std::list<CachedFace> faces_;  // most recently used first
};

ThreadFaces& thread_faces() {
  thread_local ThreadFaces faces;
  return faces;
}

}  // namespace

// Including FreeType's error header again with these macros turns its list into the cases of a
// switch; undefining the guard permits that. Codes not listed reach the numeric text.
std::string freetype_error_text(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) \
  case v:                    \
    return s;
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
  return "FreeType error " + std::to_string(error);
}

FT_Face acquire_face(const std::string& path, int index) { return thread_faces().acquire(path, index); }

void use_size(FT_Face face, int size) { thread_faces().use_size(face, size); }

Face load_face(const std::string& path, int index, int size) {
  // The pointer is used only to prove the font and size work; the returned value holds none.
  use_size(acquire_face(path, index), size);
  return Face{path, index, size};
}

}  // namespace typeset
