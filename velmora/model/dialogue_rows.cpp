/*
 * Builds the dialogue list in two passes, script lines first and then the edit texts not yet seen,
 * with labels and row meanings growing in step. A set of texts shared by both passes keeps an edit
 * from repeating a line or an earlier edit. Two small lookups on a line's bubble type follow.
 */
#include "velmora/model/dialogue_rows.h"

#include <algorithm>
#include <set>

#include "bubble_shapes/shape_tables.h"
#include "raster/utf8.h"
#include "typeset_bubbles/unicode_text.h"
#include "velmora/model/work_list.h"

namespace velmora {
namespace {

bool is_flagged(const typeset::ScriptValue& panel, const std::vector<nlohmann::json>& flagged_panels) {
  return std::any_of(flagged_panels.begin(), flagged_panels.end(),
                     [&](const nlohmann::json& listed) { return panel_id_equal(listed, panel); });
}

std::string panel_number(const typeset::ScriptValue& panel) {
  if (std::holds_alternative<std::monostate>(panel)) return NO_PANEL_NUMBER;
  return typeset::script_value_text(panel);
}

// The record's text trimmed at both ends; empty when it has none.
std::string edit_text(const EditRecord& rec) {
  // A null record, one that is not an object and one without a string text all come out as empty,
  // which later means no row.
  if (!rec || !rec->is_object()) return {};
  auto it = rec->find("text");
  if (it == rec->end() || !it->is_string()) return {};
  return typeset::trim_unicode(it->get_ref<const std::string&>());
}

}  // namespace

std::string row_head(std::string_view text) {
  std::string marked;
  marked.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // Skips the LF of a CR LF pair so that it yields one mark: "a\r\nb" becomes "a⏎b".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      marked += LINE_BREAK_MARK;
    } else if (c == '\n') {
      marked += LINE_BREAK_MARK;
    } else {
      marked += c;
    }
  }
  // The cut comes after the marks are in, so each line break uses up one of the ROW_HEAD_LENGTH
  // code points.
  return raster::utf8_prefix(marked, ROW_HEAD_LENGTH);
}

DialogueRows dialogue_rows(const std::vector<typeset::DialogueEntry>& texts,
                           const std::vector<nlohmann::json>& flagged_panels, const EditList& edits,
                           std::optional<int> editing_idx) {
  DialogueRows out;
  std::set<std::string> seen;
  auto add = [&](std::string label, const char* source, int index) {
    out.labels.push_back(std::move(label));
    out.rows.emplace_back(source, index);
    return static_cast<int>(out.rows.size()) - 1;
  };

  // Every script line gets a row, repeated texts included, so row k is line k; `initial_line`
  // relies on this.
  for (size_t k = 0; k < texts.size(); ++k) {
    const typeset::DialogueEntry& line = texts[k];
    bool flagged = is_flagged(line.panel, flagged_panels);
    std::string label = std::string(flagged ? FLAG_MARK : NO_FLAG_MARK) + PANEL_PREFIX + panel_number(line.panel) +
                        ROW_BAR + row_head(line.text);
    int row = add(std::move(label), ROW_SCRIPT, static_cast<int>(k));
    // Stored untrimmed, whereas edits are compared trimmed: a line "A " does not hide an edit "A".
    seen.insert(line.text);
    if (flagged && !out.first_flagged) out.first_flagged = row;
  }

  for (size_t j = 0; j < edits.size(); ++j) {
    std::string text = edit_text(edits[j]);
    // The insert both tests and records the text. With edits "B" and " B", the first gets a row
    // and the second is skipped.
    if (text.empty() || !seen.insert(text).second) continue;
    int row = add(EDIT_ROW_PREFIX + row_head(text), ROW_EDIT, static_cast<int>(j));
    // Reached only by edits that got a row, so `editing_row` stays empty when the edited record's
    // text is blank or a duplicate.
    if (editing_idx && *editing_idx == static_cast<int>(j)) out.editing_row = row;
  }

  if (!texts.empty()) out.initial_line = out.first_flagged.value_or(0);
  return out;
}

std::string shape_for_bubble_type(const std::optional<std::string>& bubble_type) {
  // The view may point into `bubble_type`, so the result is returned as a string of its own.
  std::string_view type = bubble_type && !bubble_type->empty() ? std::string_view(*bubble_type) : "Normal";
  const std::string_view* shape = shapes::BUBBLE_TYPE_TO_SHAPE.find(type);
  return std::string(shape ? *shape : "normal");
}

bool is_offscreen(const std::optional<std::string>& bubble_type) { return bubble_type == "Offscreen"; }

}  // namespace velmora
