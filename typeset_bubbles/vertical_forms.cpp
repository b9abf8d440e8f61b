#include "typeset_bubbles/vertical_forms.h"

#include <hb-ot.h>
#include <hb.h>

#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>

#include "typeset_bubbles/face_cache.h"

namespace typeset {
namespace {

// As many faces as face_cache keeps FreeType faces: the main face, a fallback and a
// few a font chooser passes through.
constexpr size_t kMaxFaces = 8;

// Characters remembered per face before the memory starts over.
constexpr size_t kMaxKnownForms = 4096;

constexpr hb_tag_t kVert = HB_TAG('v', 'e', 'r', 't');
constexpr hb_tag_t kVrt2 = HB_TAG('v', 'r', 't', '2');

// Whether the GSUB feature list names `tag` (under any script and language).
bool gsub_has_feature(hb_face_t* face, hb_tag_t tag) {
  hb_tag_t tags[64];
  unsigned start = 0;
  for (;;) {
    unsigned count = 64;
    const unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, start, &count, tags);
    for (unsigned i = 0; i < count; ++i)
      if (tags[i] == tag) return true;
    start += count;
    if (count == 0 || start >= total) return false;
  }
}

struct ShapingFace {
  std::string path;
  int index = 0;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  bool vert = false;
  bool vrt2 = false;
  // What shaping gave for each character asked about (0: no vertical form): the
  // answer depends on nothing else, and lettering asks about the same few again and
  // again.
  mutable std::unordered_map<char32_t, uint32_t> forms;
};

class ThreadShapingFaces {
 public:
  ThreadShapingFaces() = default;
  ThreadShapingFaces(const ThreadShapingFaces&) = delete;
  ThreadShapingFaces& operator=(const ThreadShapingFaces&) = delete;
  ~ThreadShapingFaces() {
    for (ShapingFace& f : faces_) release(f);
    hb_buffer_destroy(buffer_);
  }

  const ShapingFace& acquire(const std::string& path, int index) {
    for (auto it = faces_.begin(); it != faces_.end(); ++it) {
      if (it->index == index && it->path == path) {
        if (it != faces_.begin()) faces_.splice(faces_.begin(), faces_, it);
        return faces_.front();
      }
    }
    if (index < 0)
      throw FontError("cannot load face " + std::to_string(index) + " of font " + path + ": invalid face index");
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) throw FontError("cannot read font " + path);
    const unsigned count = hb_face_count(blob);
    if (static_cast<unsigned>(index) >= count) {
      hb_blob_destroy(blob);
      throw FontError(count == 0 ? "cannot load face " + std::to_string(index) + " of font " + path +
                                       ": not an OpenType font"
                                 : "cannot load face " + std::to_string(index) + " of font " + path +
                                       ": the file has no face " + std::to_string(index));
    }
    if (faces_.size() >= kMaxFaces) {
      release(faces_.back());
      faces_.pop_back();
    }
    try {
      ShapingFace fresh;
      fresh.path = path;
      fresh.index = index;
      faces_.push_front(std::move(fresh));
    } catch (...) {
      hb_blob_destroy(blob);
      throw;
    }
    ShapingFace& f = faces_.front();
    f.face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);  // the face holds its own reference
    f.font = hb_font_create(f.face);
    hb_ot_font_set_funcs(f.font);
    f.vert = gsub_has_feature(f.face, kVert);
    f.vrt2 = gsub_has_feature(f.face, kVrt2);
    return f;
  }

  hb_buffer_t* buffer() {
    if (!buffer_) buffer_ = hb_buffer_create();
    hb_buffer_reset(buffer_);
    return buffer_;
  }

 private:
  static void release(ShapingFace& f) {
    hb_font_destroy(f.font);
    hb_face_destroy(f.face);
  }

  std::list<ShapingFace> faces_;  // most recently used first
  hb_buffer_t* buffer_ = nullptr;
};

ThreadShapingFaces& thread_shaping_faces() {
  thread_local ThreadShapingFaces faces;
  return faces;
}

// Shapes one character top to bottom with vert (and vrt2); its glyph when that is
// not the cmap's.
std::optional<unsigned> shape_vertical(ThreadShapingFaces& cache, const ShapingFace& f, char32_t c) {
  hb_codepoint_t nominal = 0;
  if (!hb_font_get_nominal_glyph(f.font, static_cast<hb_codepoint_t>(c), &nominal) || nominal == 0)
    return std::nullopt;

  hb_buffer_t* buf = cache.buffer();
  const uint32_t text[1] = {static_cast<uint32_t>(c)};
  hb_buffer_add_utf32(buf, text, 1, 0, 1);
  hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
  hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
  hb_buffer_guess_segment_properties(buf);
  hb_feature_t features[2];
  unsigned n = 0;
  features[n++] = {kVert, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  if (f.vrt2) features[n++] = {kVrt2, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  hb_shape(f.font, buf, features, n);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  // One character in, one glyph out: anything else is not a plain substitution.
  if (count != 1 || info[0].codepoint == 0 || info[0].codepoint == nominal) return std::nullopt;
  return static_cast<unsigned>(info[0].codepoint);
}

}  // namespace

bool has_vert_feature(const std::string& path, int index) { return thread_shaping_faces().acquire(path, index).vert; }

std::optional<unsigned> vertical_glyph(const std::string& path, int index, char32_t c) {
  ThreadShapingFaces& cache = thread_shaping_faces();
  const ShapingFace& f = cache.acquire(path, index);
  // Without `vert` HarfBuzz would still swap in the Unicode vertical presentation forms
  // (U+FE10.., U+FE30..) where the font has them; those are not the font's own choice.
  if (!f.vert) return std::nullopt;
  if (auto known = f.forms.find(c); known != f.forms.end()) {
    if (known->second == 0) return std::nullopt;
    return known->second;
  }
  const std::optional<unsigned> g = shape_vertical(cache, f, c);
  if (f.forms.size() > kMaxKnownForms) f.forms.clear();
  f.forms.emplace(c, g.value_or(0));
  return g;
}

}  // namespace typeset
