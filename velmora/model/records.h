// Edit records as the editor holds them: JSON maps kept in their stored key
// order, unknown fields included, so that a record read from a file is written
// back unchanged. A record never changes once it is in a page's list, so lists
// share records and an undo snapshot copies only the list of pointers.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora {

using EditRecord = std::shared_ptr<const nlohmann::ordered_json>;
using EditList = std::vector<EditRecord>;
// One list object per page: the open page's `edits` and its entry in
// `edits_by_page` are the same object.
using EditListPtr = std::shared_ptr<EditList>;

inline EditRecord make_record(nlohmann::ordered_json j) {
  return std::make_shared<const nlohmann::ordered_json>(std::move(j));
}

}  // namespace velmora
