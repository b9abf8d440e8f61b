// Names of a page's files in its archive, and the first free archive number.
#include "velmora/model/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "velmora/model/work_list.h"

using namespace velmora;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Number 1 is written without a digit, so the first archive of P001 is P001_old and the second
// P001_old2. The record name takes no extension, which means archives of one stem with different
// image types share it.
TEST(ArchiveNames, NumberOneCarriesNoDigitAndTheExtensionKeepsItsCase) {
  struct Case {
    const char* stem;
    const char* ext;
    int n;
    const char* image;
    const char* record;
  };
  const Case cases[] = {
      {"P001", ".png", 1, "P001_old.png", "P001_old.edits.json"},
      {"P001", ".PNG", 2, "P001_old2.PNG", "P001_old2.edits.json"},
      {"表紙", ".jpeg", 10, "表紙_old10.jpeg", "表紙_old10.edits.json"},
      {"P001_fixed", ".jpg", 1, "P001_fixed_old.jpg", "P001_fixed_old.edits.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive_image_name(c.stem, c.ext, c.n), c.image);
    EXPECT_EQ(archive_record_name(c.stem, c.n), c.record);
  }
}

TEST(ArchiveNames, FoldersAndRecordPaths) {
  EXPECT_EQ(archive_dir_of("/work/巻1"), "/work/巻1/旧版");
  EXPECT_EQ(edits_json_path_beside("/a/b/P001.JPG"), "/a/b/P001.edits.json");
  // Only the last extension is replaced: the .v2 stays in the stem, and the dot in the folder name
  // x.y is left alone.
  EXPECT_EQ(edits_json_path_beside("/a/x.y/表紙.v2.png"), "/a/x.y/表紙.v2.edits.json");
}

// A number is free when neither the image name with the asked extension nor the record name
// exists. Counting starts at 1 and gaps are used, so an archive holding only number 2 yields 1.
TEST(FirstFreeArchiveNumber, TheFirstNumberWithNeitherName) {
  struct Case {
    const char* label;
    std::vector<const char*> present;
    int expected;
  };
  const Case cases[] = {
      {"empty archive", {}, 1},
      {"first image", {"P001_old.png"}, 2},
      {"first record only", {"P001_old.edits.json"}, 2},
      {"record of 2 without its image", {"P001_old.png", "P001_old2.edits.json"}, 3},
      {"freed number 1 is used again", {"P001_old2.png", "P001_old2.edits.json"}, 1},
      {"another extension does not count", {"P001_old.jpg"}, 1},
      {"another page does not count", {"P002_old.png", "P0010_old.png"}, 1},
      {"a folder of that name counts", {"P001_old.png/"}, 2},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps the names of one case from taking numbers in the next.
    TempDir dir;
    for (const char* name : c.present) {
      std::string n = name;
      // A trailing slash in the table asks for a folder; it is cut off first, so "P001_old.png/"
      // becomes a folder called P001_old.png.
      if (n.back() == '/')
        std::filesystem::create_directory(dir / n.substr(0, n.size() - 1));
      else
        write_text(dir / n, "x");
    }
    EXPECT_EQ(first_free_archive_number(dir.str(), "P001", ".png"), c.expected) << c.label;
  }
}

}  // namespace
