/*
 * Redraws a page by copying its base image and applying the edit records to it in list order. Text
 * and wipe records go through apply_erase; bubbles are split into prepare_bubble, which needs no
 * image, and finish_bubble, which draws. With two or more bubbles a BubbleBuilder thread prepares
 * them ahead while the calling thread alone touches the image. A record that throws becomes a
 * ReplayFailure and the next one still runs. The mask cache, bubble slots, saved pixels and
 * warning belong to the Replayer, so one object serves one replay at a time.
 */
#include "velmora/model/replay.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "bubble_shapes/build_bubble.h"
#include "raster/utf8.h"
#include "typeset_bubbles/unicode_text.h"
#include "typeset_bubbles/worker_pool.h"
#include "velmora/model/mask_codec.h"

namespace velmora {
namespace {

// Reaching this bound empties the whole cache; entries are not dropped one by one.
constexpr size_t kMaxDecodedMasks = 256;

// True for empty text as well.
bool blank(const std::string& text) {
  for (char32_t c : raster::utf8_decode(text))
    if (!typeset::is_unicode_space(c)) return false;
  return true;
}

// Pixel bounds, exclusive ends; empty when x1 <= x0 or y1 <= y0.
raster::Bounds clip(const raster::BoxI& b, const raster::RgbImage& img) {
  // The sums are taken in long long so that x + w cannot overflow int. A box with x -10 and w 50
  // on a page 100 wide gives x0 0 and x1 40.
  const long long x0 = std::max<long long>(0, b.x), y0 = std::max<long long>(0, b.y);
  const long long x1 = std::min<long long>(img.width(), static_cast<long long>(b.x) + b.w);
  const long long y1 = std::min<long long>(img.height(), static_cast<long long>(b.y) + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

// An empty rectangle adds nothing. Without these tests an empty {} would stretch the result to the
// page's top left corner.
raster::Bounds unite(const raster::Bounds& a, const raster::Bounds& b) {
  if (a.width() <= 0 || a.height() <= 0) return b;
  if (b.width() <= 0 || b.height() <= 0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Takes the top from the first run and the bottom from the last, so the runs must be ordered by
// row. The columns need the full scan; x0 starts at the mask's width and x1 at 0 so that the first
// run replaces both.
raster::Bounds runs_bounds(const typeset::RunMask& m) {
  if (m.runs.empty()) return {};
  raster::Bounds b{m.width, m.runs.front().y, 0, m.runs.back().y + 1};
  for (const typeset::Run& r : m.runs) {
    b.x0 = std::min(b.x0, r.x0);
    b.x1 = std::max(b.x1, r.x1);
  }
  return b;
}

void fill_span(uint8_t* p, int n, raster::Rgb c) {
  for (int i = 0; i < n; ++i, p += 3) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
}

// Packs the rows without gaps. The bounds must be non-empty and inside the image, and put_rows
// needs the same bounds to undo the copy.
void copy_rows(const raster::RgbImage& img, const raster::Bounds& b, std::vector<uint8_t>& into) {
  const size_t row = static_cast<size_t>(b.width()) * 3;
  into.resize(row * static_cast<size_t>(b.height()));
  for (int y = b.y0; y < b.y1; ++y)
    std::memcpy(into.data() + row * static_cast<size_t>(y - b.y0), img.at(b.x0, y), row);
}

void put_rows(raster::RgbImage& img, const raster::Bounds& b, const std::vector<uint8_t>& from) {
  const size_t row = static_cast<size_t>(b.width()) * 3;
  for (int y = b.y0; y < b.y1; ++y)
    std::memcpy(img.at(b.x0, y), from.data() + row * static_cast<size_t>(y - b.y0), row);
}

}  // namespace

namespace {

// What a record's lettering draws: its text, box and style.
struct RecordText {
  std::string text;
  typeset::TextBox box;
  typeset::TextStyle style;
};

// nullopt means there is nothing to draw, while an unreadable field throws. `warning` may be null,
// and is written only when the fallback face is given up.
std::optional<RecordText> record_text(const raster::BoxI& box, const Json& rec, const ReplayDefaults& defaults,
                                      std::string* warning) {
  Lettering l = record_lettering(rec, defaults);
  if (l.text.empty() || blank(l.text)) return std::nullopt;
  read_lettering_options(rec, l);  // only lettering that is drawn can fail on them
  typeset::TextStyle style = l.style();
  if (!style.fallback_font_path.empty()) {
    // The record may come from a machine with fonts this one lacks: the page
    // keeps its lettering, in the main face alone.
    try {
      // The returned face is dropped: the call only finds out, before a pixel is drawn, whether
      // the fallback can be loaded.
      typeset::acquire_face(style.fallback_font_path, style.fallback_font_index);
    } catch (const typeset::FontError& e) {
      if (warning) *warning = std::string("代替書体を使えないので、代替書体なしで描きました（") + e.what() + "）";
      style.fallback_font_path.clear();
    }
  }
  typeset::TextBox tb{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                      static_cast<double>(box.h)};
  return RecordText{std::move(l.text), tb, std::move(style)};
}

}  // namespace

// Errors pass to the caller and nothing is undone here; apply_erase restores its pixels itself,
// finish_bubble does not.
std::optional<typeset::DrawResult> draw_record_text(raster::RgbImage& img, const raster::BoxI& box, const Json& rec,
                                                    const ReplayDefaults& defaults, std::string* warning) {
  const std::optional<RecordText> t = record_text(box, rec, defaults, warning);
  if (!t) return std::nullopt;
  return typeset::draw_text_in_box(img, t->box, t->text, t->style);
}

std::optional<typeset::DrawResult> record_text_layer(int w, int h, const raster::BoxI& box, const Json& rec,
                                                     const ReplayDefaults& defaults, raster::PlacedLayer& layer) {
  // Cleared first, so a record without lettering leaves an empty layer and not the contents of an
  // earlier call.
  layer = raster::PlacedLayer{};
  const std::optional<RecordText> t = record_text(box, rec, defaults, nullptr);
  if (!t) return std::nullopt;
  return typeset::draw_text_layer(w, h, t->box, t->text, t->style, layer);
}

void Replayer::apply(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults) {
  switch (record_kind(rec)) {
    case RecordKind::Bubble: apply_bubble(img, rec, defaults); break;
    case RecordKind::Text: apply_erase(img, rec, true, defaults); break;
    case RecordKind::Wipe: apply_erase(img, rec, false, defaults); break;
  }
}

// Can run on the builder's thread, where an escaping exception would end the program. Any failure
// is therefore kept in p.error, and finish_bubble throws it again on the replay's thread when the
// record's turn comes.
void Replayer::prepare_bubble(const Json& rec, int w, int h, const ReplayDefaults& defaults,
                              PreparedBubble& p) noexcept {
  p.error = nullptr;
  try {
    const raster::BoxI box = record_box(rec);
    shapes::BubbleOptions opt = bubble_engine_args(rec);
    opt.canvas_size = shapes::SizeI{w, h};
    const shapes::BoxD body{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                            static_cast<double>(box.h)};
    const std::string shape = record_shape(rec);
    const std::optional<raster::PointD> tail = record_tail(rec);
    // Every field is read before anything is drawn: a field that cannot be
    // read fails the record whole.
    record_fill(rec);
    record_line(rec);
    record_lettering(rec, defaults);
    // A slot still holding an earlier bubble gives it up to rebuild_bubble. If a field above was
    // unreadable, that old bubble stays in the slot for a later rebuild, and p.error keeps it from
    // being pasted.
    try {
      if (p.built)
        p.built = shapes::rebuild_bubble(std::move(*p.built), body, shape, tail, opt);
      else
        p.built = shapes::build_bubble(body, shape, tail, opt);
    } catch (...) {
      p.built.reset();  // a failed rebuild has consumed it
      throw;
    }
    p.text_box = text_box_of(*p.built, rec);
  } catch (...) {
    p.error = std::current_exception();
  }
}

// Needs a slot that prepare_bubble has filled for this same record. A stored error is thrown
// before the image is touched.
void Replayer::finish_bubble(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults,
                             const PreparedBubble& p, std::string* warning) {
  if (p.error) std::rethrow_exception(p.error);
  shapes::paste_bubble(img, *p.built, record_fill(rec), record_line(rec));
  // From here the bubble stays even when its lettering fails.
  draw_record_text(img, p.text_box, rec, defaults, warning);
}

// Uses the first slot directly, so it must not run while a BubbleBuilder is filling the slots.
// replay keeps to this: once it has a builder, each bubble goes through take.
void Replayer::apply_bubble(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults) {
  prepare_bubble(rec, img.width(), img.height(), defaults, slots_[0]);
  finish_bubble(img, rec, defaults, slots_[0], &warning_);
}

// Reads the fields first, then saves the pixels, fills, and letters. The box is required even when
// a mask gives the area to fill.
void Replayer::apply_erase(raster::RgbImage& img, const Json& rec, bool letter, const ReplayDefaults& defaults) {
  const raster::BoxI box = record_box(rec);
  const Erasing erasing = record_erasing(rec);
  const bool letters = letter && !blank(record_lettering(rec, defaults).text);
  // Null when there is no mask or its text did not decode; the box is filled then. The pointer
  // leads into masks_ and holds only until that cache next changes.
  const typeset::RunMask* mask = erasing.mask_png ? mask_of(*erasing.mask_png, img.width(), img.height()) : nullptr;

  const raster::Bounds boxb = clip(box, img);
  const raster::Bounds painted = mask ? runs_bounds(*mask) : boxb;
  // The pixels the record may touch, kept to be put back when its lettering fails.
  const raster::Bounds touched = letters ? unite(painted, boxb) : raster::Bounds{};
  // A mask spanning {100, 50, 180, 90} with a box of {90, 60, 200, 80} saves {90, 50, 200, 90}:
  // 110 by 40 pixels, 13200 bytes.
  if (touched.width() > 0 && touched.height() > 0) copy_rows(img, touched, saved_);

  if (mask) {
    // x1 is exclusive, and the runs were decoded for this page size.
    for (const typeset::Run& r : mask->runs) fill_span(img.at(r.x0, r.y), r.x1 - r.x0, erasing.color);
  } else {
    for (int y = boxb.y0; y < boxb.y1; ++y) fill_span(img.at(boxb.x0, y), boxb.width(), erasing.color);
  }
  if (!letters) return;
  try {
    draw_record_text(img, box, rec, defaults, &warning_);
  } catch (...) {
    // Takes back the fill together with any lettering, so a failed text record leaves the page as
    // it found it.
    if (touched.width() > 0 && touched.height() > 0) put_rows(img, touched, saved_);
    throw;
  }
}

// The cache is keyed by the mask's text, and the page size is compared as well: the same text at
// another size is decoded again and replaces the entry. A failed decode is stored too, so it is
// not tried again for each use.
const typeset::RunMask* Replayer::mask_of(const std::string& text, int w, int h) {
  auto it = masks_.find(text);
  if (it == masks_.end() || it->second.w != w || it->second.h != h) {
    // A page keeps a few dozen masks; a bound keeps a long session's memory flat.
    if (masks_.size() >= kMaxDecodedMasks) masks_.clear();
    // Also gives `it` a new value, which it needs after a clear.
    it = masks_.insert_or_assign(text, Decoded{w, h, decode_mask_runs(text, MaskSize{w, h})}).first;
  }
  return it->second.runs ? &*it->second.runs : nullptr;
}

// Fills the cache in parallel before the records are applied, so that mask_of then mostly finds
// its masks ready. The skipped record, bubbles and records without mask text are left out.
void Replayer::decode_masks(const EditList& edits, std::optional<int> skip, int w, int h) {
  // Points at strings inside the records, which stay in place because `edits` holds them.
  std::vector<const std::string*> todo;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (skip && static_cast<size_t>(*skip) == i) continue;
    const Json& rec = *edits[i];
    if (record_kind(rec) == RecordKind::Bubble || !rec.is_object()) continue;
    auto m = rec.find("mask_png");
    if (m == rec.end() || !m->is_string() || m->get_ref<const std::string&>().empty()) continue;
    const std::string& text = m->get_ref<const std::string&>();
    auto it = masks_.find(text);
    if (it == masks_.end() || it->second.w != w || it->second.h != h) todo.push_back(&text);
  }
  if (todo.size() < 2) return;  // one is decoded where it is used
  // With 250 masks cached and 10 to add, 260 is over the bound and the cache is emptied. A cleared
  // mask that this page still needs is decoded again by mask_of.
  if (masks_.size() + todo.size() > kMaxDecodedMasks) masks_.clear();
  std::vector<std::optional<typeset::RunMask>> decoded(todo.size());
  // Each job writes only its own element of `decoded`; the map is changed afterwards on this
  // thread, so it needs no lock.
  typeset::parallel_for(todo.size(), std::max(1u, std::thread::hardware_concurrency()),
                        [&](size_t i) { decoded[i] = decode_mask_runs(*todo[i], MaskSize{w, h}); });
  for (size_t i = 0; i < todo.size(); ++i) masks_.insert_or_assign(*todo[i], Decoded{w, h, std::move(decoded[i])});
}

namespace {

// Bubbles built one ahead of their turn on a thread of their own: building
// depends only on the record and the page size, while compositing and
// lettering must keep the records' order on the image. Two slots alternate:
// the builder fills one while the replay composites from the other.
class BubbleBuilder {
 public:
  using Prepare = std::function<void(size_t record, PreparedBubble& slot)>;

  // `slots` must point to two slots that outlive the builder, and `prepare` must not throw, since
  // it runs on the thread. The thread starts once the other members are set.
  BubbleBuilder(std::vector<size_t> records, PreparedBubble* slots, Prepare prepare)
      : records_(std::move(records)), slots_(slots), prepare_(std::move(prepare)) {
    thread_ = std::thread([this] { run(); });
  }
  // stop_ is looked at between bubbles, so a build in progress is finished before join returns.
  ~BubbleBuilder() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The slot of the k-th bubble once it is built; give it back with `done`.
  PreparedBubble& take(size_t k) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return ready_[k % 2] && taken_ == k; });
    return slots_[k % 2];
  }
  void done(size_t k) {
    {
      std::lock_guard lock(mu_);
      ready_[k % 2] = false;
      ++taken_;
    }
    cv_.notify_all();
  }

 private:
  void run() {
    // Bubble 0 goes into slot 0 and bubble 1 into slot 1; bubble 2 then waits until done(0) frees
    // slot 0.
    for (size_t k = 0; k < records_.size(); ++k) {
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stop_ || !ready_[k % 2]; });
        if (stop_) return;
      }
      // Runs without the lock, so the replay can take or return the other slot meanwhile.
      prepare_(records_[k], slots_[k % 2]);
      {
        std::lock_guard lock(mu_);
        ready_[k % 2] = true;
      }
      cv_.notify_all();
    }
  }

  std::vector<size_t> records_;
  PreparedBubble* slots_;
  Prepare prepare_;
  std::mutex mu_;
  std::condition_variable cv_;
  // True from the end of a build until `done`; while it is true the builder leaves the slot alone.
  bool ready_[2] = {false, false};
  size_t taken_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::vector<ReplayFailure> Replayer::replay(const raster::RgbImage& base, const EditList& edits,
                                            std::optional<int> skip, const ReplayDefaults& defaults,
                                            raster::RgbImage& out) {
  const int w = base.width(), h = base.height();
  // Comes before the builder starts, and the builder's work does not use masks_.
  decode_masks(edits, skip, w, h);
  std::vector<size_t> bubbles;
  for (size_t i = 0; i < edits.size(); ++i)
    if (!(skip && static_cast<size_t>(*skip) == i) && record_kind(*edits[i]) == RecordKind::Bubble) bubbles.push_back(i);
  // Stays empty for fewer than two bubbles, and a single one then goes through apply. The
  // builder's callback refers to edits, defaults and this function's locals, so it must end with
  // this call.
  std::optional<BubbleBuilder> builder;
  if (bubbles.size() >= 2)
    builder.emplace(bubbles, slots_, [&](size_t i, PreparedBubble& slot) { prepare_bubble(*edits[i], w, h, defaults, slot); });

  out = base;
  std::vector<ReplayFailure> failures;
  size_t next_bubble = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (skip && static_cast<size_t>(*skip) == i) continue;
    warning_.clear();
    try {
      if (builder && next_bubble < bubbles.size() && bubbles[next_bubble] == i) {
        const size_t k = next_bubble++;
        // Gives the slot back even when finish_bubble throws. Otherwise taken_ would stay at k and
        // the take of the next bubble would wait forever.
        struct Release {
          BubbleBuilder& b;
          size_t k;
          ~Release() { b.done(k); }
        } release{*builder, k};
        finish_bubble(out, *edits[i], defaults, builder->take(k), &warning_);
      } else {
        apply(out, *edits[i], defaults);
      }
    } catch (const std::exception& e) {
      failures.push_back({static_cast<int>(i), e.what()});
    } catch (...) {
      failures.push_back({static_cast<int>(i), "unknown error"});
    }
    // Marked as drawn: the record is on the page, only without its fallback face. A record that
    // warns and then fails adds two entries.
    if (!warning_.empty()) failures.push_back({static_cast<int>(i), warning_, true});
  }
  return failures;
}

// The index counts from 0 and the line from 1, so index 0 reads 1件目. A drawn record gets the
// wording without the statement that it could not be reproduced.
std::string replay_failure_line(const ReplayFailure& f) {
  if (f.drawn) return "⚠️ " + std::to_string(f.index + 1) + "件目の編集: " + f.error;
  return "⚠️ " + std::to_string(f.index + 1) + "件目の編集を再現できませんでした: " + f.error;
}

}  // namespace velmora
