/*
 * Keeps the undo and redo stacks of snapshots, both capped at HISTORY_MAX. A new step stores the
 * state before a change and clears redo, while undo and redo move the current state onto the
 * opposite stack and hand back the one to restore. The last tag lets a run of like steps share one
 * snapshot.
 */
#include "velmora/model/history.h"

#include <utility>
#include <vector>

namespace velmora {
namespace {

void append_capped(std::vector<Snapshot>& stack, Snapshot snap) {
  stack.push_back(std::move(snap));
  // Drops from the front, so the oldest steps are lost first.
  if (stack.size() > HISTORY_MAX) stack.erase(stack.begin(), stack.end() - HISTORY_MAX);
}

// The stack must not be empty; callers check beforehand.
Snapshot pop(std::vector<Snapshot>& stack) {
  Snapshot snap = std::move(stack.back());
  stack.pop_back();
  return snap;
}

bool push_with(History& h, std::string_view tag, bool coalesce, const std::function<Snapshot()>& take) {
  // Returns before `take` runs, so a merged step costs no snapshot: three TAG_TYPING steps in a
  // row store only the first.
  if (coalesce && h._last_tag && *h._last_tag == tag) return false;
  append_capped(h.history, take());
  h.redo_stack.clear();
  if (coalesce) {
    h._last_tag = std::string(tag);
  } else {
    // Forgetting the tag makes typing after another kind of step start a new entry.
    h._last_tag.reset();
  }
  return true;
}

}  // namespace

bool tag_coalesces(std::string_view tag) { return tag == TAG_ARROW || tag == TAG_ARROW_TEXT || tag == TAG_TYPING; }

bool push_step(History& h, std::string_view tag, const std::function<Snapshot()>& take) {
  return push_with(h, tag, tag_coalesces(tag), take);
}

bool push_step(History& h, std::string_view tag, Snapshot snap) {
  // Moving out is fine because `take` runs at most once; a merged step just discards `snap`.
  return push_step(h, tag, [&] { return std::move(snap); });
}

bool push_pending(History& h, std::string_view tag) {
  if (!h._pending) return false;
  std::optional<Snapshot> pending = std::exchange(h._pending, std::nullopt);
  return push_with(h, tag, false, [&] { return std::move(*pending); });
}

std::optional<RegionGeom> geom_of(const std::optional<Region>& region) {
  if (!region) return std::nullopt;
  return RegionGeom{region->box, region->tail};
}

bool push_pending_if_moved(History& h, const std::optional<Region>& region) {
  if (!h._pending) return false;
  // Only box and tail count as movement. If both are unchanged, the pending snapshot is discarded
  // and redo survives.
  if (geom_of(h._pending->region) == geom_of(region)) {
    h._pending.reset();
    return false;
  }
  return push_pending(h, TAG_MOVE_BOX);
}

HistoryMove undo_step(History& h, Snapshot current) {
  if (h.history.empty()) return {std::nullopt, UNDO_EMPTY_LOG};
  append_capped(h.redo_stack, std::move(current));
  Snapshot back = pop(h.history);
  // Without this, typing right after an undo could merge into a step that is no longer on the
  // stack.
  h._last_tag.reset();
  // Built before `back` is moved into the result, and after the pop, so the count is the steps
  // still left.
  std::string line = "↩️ ひとつ戻しました（あと " + std::to_string(h.history.size()) + "回戻せます／確定済み " +
                     std::to_string(back.edits.size()) + "件）";
  return {std::move(back), std::move(line)};
}

HistoryMove redo_step(History& h, Snapshot current) {
  if (h.redo_stack.empty()) return {std::nullopt, REDO_EMPTY_LOG};
  // Appends directly, since going through push_with would clear the redo steps that remain.
  append_capped(h.history, std::move(current));
  Snapshot forward = pop(h.redo_stack);
  h._last_tag.reset();
  std::string line = "↪️ ひとつやり直しました（あと " + std::to_string(h.redo_stack.size()) + "回やり直せます／確定済み " +
                     std::to_string(forward.edits.size()) + "件）";
  return {std::move(forward), std::move(line)};
}

}  // namespace velmora
