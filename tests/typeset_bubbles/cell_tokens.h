// Cells and columns as short texts, for tables of expected layouts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/line_breaking.h"

namespace cell_tokens {

// One token per cell: "[12]" a "tcy" cell, "/" a break, anything else a "char" cell;
// a leading "*" marks emphasis.
inline std::vector<std::string> tokens(const std::vector<typeset::Cell>& cells) {
  std::vector<std::string> out;
  for (const typeset::Cell& c : cells) {
    using typeset::CellKind;
    std::string t = c.kind == CellKind::Tcy ? "[" + c.text + "]" : c.kind == CellKind::Br ? "/" : c.text;
    if (c.kind == CellKind::Br) {
      EXPECT_EQ(c.text, "\n");
    }
    out.push_back((c.emph ? "*" : "") + t);
  }
  return out;
}

// Columns as the concatenated texts of their cells.
inline std::vector<std::string> column_texts(const std::vector<typeset::Column>& cols) {
  std::vector<std::string> out;
  for (const typeset::Column& col : cols) {
    std::string s;
    for (const typeset::Cell& c : col) {
      EXPECT_NE(c.kind, typeset::CellKind::Br) << "a break inside a column";
      s += c.text;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace cell_tokens
