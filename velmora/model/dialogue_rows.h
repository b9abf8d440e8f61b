// The dialogue list of the open page as data: one row per script line, then
// one per distinct text typed into the page's edit records, with what each row
// stands for and which row to select. The caller writes the labels to the list
// box and keeps `rows` as the page's `_text_list_rows`.
//
// Texts are counted and cut in code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "typeset_bubbles/page_script.h"
#include "velmora/model/records.h"

namespace velmora {

inline constexpr const char* ROW_SCRIPT = "script";
inline constexpr const char* ROW_EDIT = "edit";

inline constexpr const char* FLAG_MARK = "🚨";         // a line of a flagged panel
inline constexpr const char* NO_FLAG_MARK = "\u3000";  // ideographic space, so that rows line up
inline constexpr const char* PANEL_PREFIX = "コマ";
// Stands for the panel number of a line whose panel has no id.
inline constexpr const char* NO_PANEL_NUMBER = "？";
inline constexpr const char* ROW_BAR = "｜";  // full-width bar U+FF5C
inline constexpr const char* EDIT_ROW_PREFIX = "✏️追加｜";
inline constexpr const char* LINE_BREAK_MARK = "⏎";
inline constexpr std::size_t ROW_HEAD_LENGTH = 22;  // code points

inline constexpr const char* OFFSCREEN_HINT = "ℹ️ 画面外の声です。尻尾はコマの外へ長めに伸ばしてください";

struct DialogueRows {
  std::vector<std::string> labels;                  // the list's rows, top to bottom
  std::vector<std::pair<std::string, int>> rows;    // per row: (ROW_SCRIPT, k) or (ROW_EDIT, j)
  // Row of the first line whose panel is flagged.
  std::optional<int> first_flagged;
  // Row of the record being re-edited, when its text has a row of its own.
  std::optional<int> editing_row;
  // The script line to select and put into the text box when the page has just
  // been opened: the first flagged line, else the first line; none without
  // lines (the text box is then emptied). Script rows come first, so the line
  // index is also its row.
  std::optional<int> initial_line;
};

// The text of a row: line breaks (LF, CR LF, lone CR) as LINE_BREAK_MARK, then
// the first ROW_HEAD_LENGTH code points.
std::string row_head(std::string_view text);

// The rows of a page with script lines `texts`, the inspection's flagged panel
// ids `flagged_panels` (empty with no page open) and the page's records
// `edits`, `editing_idx` being the record in edit mode. A line is flagged when
// its panel id equals one of the listed ids (numbers by value, never equal to
// a text). An edit gets a row when its text, trimmed of white space, is not
// empty and not character for character a script line's or an earlier edit's
// text; a text that is absent, null or not a string counts as empty.
DialogueRows dialogue_rows(const std::vector<typeset::DialogueEntry>& texts,
                           const std::vector<nlohmann::json>& flagged_panels, const EditList& edits,
                           std::optional<int> editing_idx);

// The shape a picked line selects in bubble mode: its bubble type ("Normal"
// when none or empty) through the type table, "normal" for a type not in it.
std::string shape_for_bubble_type(const std::optional<std::string>& bubble_type);
// True when picking the line logs OFFSCREEN_HINT.
bool is_offscreen(const std::optional<std::string>& bubble_type);

}  // namespace velmora
