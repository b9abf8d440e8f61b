// A folder's whole content as a value, for tests of what saving leaves on disk.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"

namespace folder_tree {

// Relative path to bytes; folders as "name/" to "".
using Tree = std::map<std::string, std::string>;

inline Tree tree_of(const std::filesystem::path& root) {
  Tree t;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory())
      t[rel + "/"] = "";
    else
      t[rel] = testing_support::read_text(e.path());
  }
  return t;
}

// Adds the files and folders of `t` to the folder.
inline void plant(const std::filesystem::path& root, const Tree& t) {
  for (const auto& [rel, bytes] : t) {
    if (rel.back() == '/') {
      std::filesystem::create_directories(root / rel);
    } else {
      std::filesystem::create_directories((root / rel).parent_path());
      testing_support::write_text(root / rel, bytes);
    }
  }
}

// Makes the folder hold exactly `t`.
inline void reset_to(const std::filesystem::path& root, const Tree& t) {
  for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path());
  plant(root, t);
}

}  // namespace folder_tree
