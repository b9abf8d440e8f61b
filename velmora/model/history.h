// Undo and redo of the open page as operations on its History.
//
// Nothing here reads controls or touches the screen: the caller takes the
// snapshot of the current state, brings back the snapshot an undo or redo
// returns, sets the page dirty, updates the buttons and logs the line given.
// Both stacks hold at most HISTORY_MAX snapshots, oldest first; a stack that
// grows past it loses its oldest entry.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "raster/image.h"
#include "velmora/model/editor_state.h"
#include "velmora/model/region.h"
#include "velmora/model/snapshot.h"

namespace velmora {

inline constexpr std::size_t HISTORY_MAX = 200;

// What a step was made by. Tags serve coalescing only and are never shown.
inline constexpr const char* TAG_APPLY = "適用";                // applying the region
inline constexpr const char* TAG_RECALL = "呼び戻し";           // recalling an applied record
inline constexpr const char* TAG_NEW_RANGE = "範囲を決める";    // dragging out a new rectangle or bubble
inline constexpr const char* TAG_PICK_BUBBLE = "フキダシを選ぶ";  // clicking a detected bubble
inline constexpr const char* TAG_MOVE_BOX = "枠を動かす";       // moving, resizing, dragging the tail
inline constexpr const char* TAG_TEXT_AREA = "文字エリア";      // dragging the text area
inline constexpr const char* TAG_ARROW = "矢印キー";            // arrow nudges, with or without Shift
inline constexpr const char* TAG_ARROW_TEXT = "矢印キー（文字）";  // Option/Alt arrow nudges of the text area
inline constexpr const char* TAG_PICK_LINE = "セリフを選ぶ";    // picking a script line
inline constexpr const char* TAG_TYPING = "文字入力";           // a key press in the dialogue text box

inline constexpr const char* UNDO_EMPTY_LOG = "（これ以上戻せません）";
inline constexpr const char* REDO_EMPTY_LOG = "（これ以上やり直せません）";

// True for the tags whose runs make one step: the two arrow-key tags and typing.
bool tag_coalesces(std::string_view tag);

// Adds an undo step tagged `tag`, unless the tag coalesces and the last
// coalescing push had the same tag: then the step taken before the first
// change of the run stays the undo point and nothing happens. A step added
// empties the redo stack and sets `_last_tag` to the tag when it coalesces,
// to none otherwise. `take` makes the snapshot and is called only when a step
// is added. True when a step was added.
bool push_step(History& h, std::string_view tag, const std::function<Snapshot()>& take);
bool push_step(History& h, std::string_view tag, Snapshot snap);

// Pushes the press-time snapshot `_pending`, if there is one, tagged `tag`
// without coalescing, and clears it. True when a step was added.
bool push_pending(History& h, std::string_view tag);

// The part of a region that a region drag changes: its box and tail tip.
struct RegionGeom {
  raster::BoxI box;
  std::optional<PointI> tail;
  friend bool operator==(const RegionGeom&, const RegionGeom&) = default;
};
// Box and tail of `region`, or none without a region.
std::optional<RegionGeom> geom_of(const std::optional<Region>& region);

// The end of a move, resize or tail drag: when `region` has the box and tail
// of the press-time snapshot's region the drag changed nothing and the
// snapshot is dropped; otherwise it is pushed as TAG_MOVE_BOX. True when a
// step was added.
bool push_pending_if_moved(History& h, const std::optional<Region>& region);

// The outcome of an undo or redo.
struct HistoryMove {
  // The state to bring back; none when the stack was empty and nothing changed.
  std::optional<Snapshot> restore;
  std::string log_line;
};

// Undo: with steps to undo, `current` goes onto the redo stack, the newest
// step comes off `history` to be restored and `_last_tag` is cleared; the log
// line counts the steps left and the records of the restored state. With none,
// nothing changes and the log line is UNDO_EMPTY_LOG.
HistoryMove undo_step(History& h, Snapshot current);

// Redo, the mirror of undo: `current` goes straight onto `history` (not as a
// push, so the redo stack stays), the newest redo step is restored.
HistoryMove redo_step(History& h, Snapshot current);

}  // namespace velmora
