// The page folder as a work list: page naming, inspection list, script choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"
#include "velmora/model/natural_order.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;
using namespace velmora;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Builds folders of small files and checks what the work list makes of them: which images are
// pages and in what order, how repair_list.json flags them, and which script is chosen. The images
// hold only an "x", so these results rest on file names and not on picture content. The
// table-driven suites each create a case's files in a new TempDir, call one function and compare
// its whole result with the expected one. The plain tests cover what a table can't show, such as a
// file renamed between two lookups.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  write_text(p, "x");
}

// Page number and file name of every listed page.
std::vector<std::pair<int, std::string>> listing(const fs::path& dir) {
  std::vector<std::pair<int, std::string>> out;
  // Only the file name is kept, as the full path holds a temporary folder that the expected lists
  // can't know.
  for (const auto& p : list_page_images(dir.string())) out.emplace_back(p.page, fs::path(p.path).filename().string());
  return out;
}

struct FolderCase {
  const char* what;
  std::vector<const char*> files;
  // The whole list is compared, so an extra, missing or misplaced page fails the case.
  std::vector<std::pair<int, std::string>> pages;
};

// GoogleTest finds this by the argument's type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }

class PageListing : public testing::TestWithParam<FolderCase> {};

TEST_P(PageListing, GivesThePagesOfTheFolder) {
  TempDir dir;
  for (const char* f : GetParam().files) touch(dir / f);
  EXPECT_EQ(listing(dir.path()), GetParam().pages) << GetParam().what;
}

// There are two ways of numbering. If a name has the form P plus one to three digits, with or
// without _typeset, only such files count and the digits give the page. Otherwise the remaining
// images are numbered from 1 in natural order, so P1000.jpg alone is page 1. For one page number a
// plain name beats _typeset before the extension is looked at. In natural order a shared stem
// drops nothing: page1.jpg and page1.png become pages 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Folders, PageListing,
    testing::Values(
        FolderCase{"plain beats _typeset, .jpg beats .png",
                   {"P001_typeset.jpg", "P001.png", "P001.jpg"},
                   {{1, "P001.jpg"}}},
        FolderCase{"plain .png beats _typeset .jpg", {"P001_typeset.jpg", "P001.png"}, {{1, "P001.png"}}},
        FolderCase{".jpeg between .jpg and .png", {"P004.png", "P004.jpeg"}, {{4, "P004.jpeg"}}},
        FolderCase{"gaps stay", {"P005.jpg", "P002.jpg"}, {{2, "P002.jpg"}, {5, "P005.jpg"}}},
        FolderCase{"other images are no pages beside numbered ones",
                   {"P001.jpg", "scan_07.png", "cover.jpg"},
                   {{1, "P001.jpg"}}},
        FolderCase{"natural order without numbered names",
                   {"b10.png", "b2.png", "A1.jpg"},
                   {{1, "A1.jpg"}, {2, "b2.png"}, {3, "b10.png"}}},
        FolderCase{"same stem, two extensions", {"page1.png", "page1.jpg"}, {{1, "page1.jpg"}, {2, "page1.png"}}},
        FolderCase{"full-width digits by value", {"ページ１０.png", "ページ２.png"},
                   {{1, "ページ２.png"}, {2, "ページ１０.png"}}},
        FolderCase{"full-width digits in a page-numbered name", {"P１２.jpg"}, {{12, "P１２.jpg"}}},
        FolderCase{"four digits is no page number", {"P1000.jpg"}, {{1, "P1000.jpg"}}},
        FolderCase{"lower-case p and short numbers", {"p7.jpg", "P12_typeset.png"}, {{7, "p7.jpg"}, {12, "P12_typeset.png"}}},
        FolderCase{"not page-numbered: suffix case, letters, extra digit",
                   {"P001_TYPESET.jpg", "P001a.jpg", "P0001.jpg"},
                   {{1, "P0001.jpg"}, {2, "P001_TYPESET.jpg"}, {3, "P001a.jpg"}}},
        FolderCase{"derived files and other files never count",
                   {"P001.jpg", "P001_old.jpg", "P001_old2.jpg", "P001_Fixed.png", "P002_lettered.jpg",
                    "P003_recovered.png", "P004_OLD.JPG", "P001.edits.json", "旧版/P005.jpg", "notes.txt",
                    "P006.gif"},
                   {{1, "P001.jpg"}}},
        FolderCase{"derived files are no pages in natural order either",
                   {"a.jpg", "a_old.jpg", "a_old2.jpg", "b_Fixed.png", "c_lettered.jpg", "d_recovered.png",
                    "e_OLD.JPG", "a.edits.json", "旧版/f.jpg", "g.gif"},
                   {{1, "a.jpg"}}},
        FolderCase{"extension case is ignored", {"P003.JPG", "P003.Png"}, {{3, "P003.JPG"}}}));

// The plain test can share the name PageListing, because the table's cases run under
// Folders/PageListing.
TEST(PageListing, UnreadableFolderIsEmptyAndLookupFollowsTheDisk) {
  TempDir dir;
  EXPECT_TRUE(list_page_images((dir / "missing").string()).empty());
  touch(dir / "P002.jpg");
  EXPECT_EQ(page_image_path(dir.str(), 2), (dir / "P002.jpg").string());
  // A page without an image gives an empty path, not an error.
  EXPECT_EQ(page_image_path(dir.str(), 3), "");
  // After the rename, page 2 must be found under its new extension, so a path remembered from the
  // first lookup would fail.
  fs::rename(dir / "P002.jpg", dir / "P002.png");
  EXPECT_EQ(page_image_path(dir.str(), 2), (dir / "P002.png").string());
}

TEST(NaturalKey, ComparesNumbersByValueAndTextCaseBlind) {
  EXPECT_TRUE(_nat_key("693002") < _nat_key("693010"));
  EXPECT_TRUE(_nat_key("page2") < _nat_key("page10"));
  EXPECT_EQ(_nat_key("Page3.png"), _nat_key("page3.png"));
  // Leading zeros don't count, so the two keys are equal and the key alone can't put such files in
  // order.
  EXPECT_EQ(_nat_key("a01.png"), _nat_key("a1.png"));
  EXPECT_TRUE(_nat_key("a") < _nat_key("a1"));  // a prefix sorts first
  // Both numbers are too large for a 64-bit integer, so a key that converted its digits to one
  // would fail here.
  EXPECT_TRUE(_nat_key("x99999999999999999999") < _nat_key("x100000000000000000000"));
  EXPECT_TRUE(_nat_key("2") < _nat_key("a"));   // "" before "a" in the leading text piece
}

// ---- inspection list ----------------------------------------------------------

struct Expect {
  int page;
  std::string verdict;
  std::vector<std::string> issues;
  // Only whether there is an image is compared, since its path lies in the temporary folder.
  bool has_file;
};

std::vector<Expect> summary(const std::vector<Target>& ts) {
  std::vector<Expect> out;
  for (const auto& t : ts) out.push_back({t.page, t.verdict, t.issues, !t.file.empty()});
  return out;
}

// EXPECT_EQ on the vectors needs this, as C++ gives a struct no == unless it is asked for.
bool operator==(const Expect& a, const Expect& b) {
  return a.page == b.page && a.verdict == b.verdict && a.issues == b.issues && a.has_file == b.has_file;
}
void PrintTo(const Expect& e, std::ostream* os) {
  *os << "{" << e.page << " '" << e.verdict << "' " << e.issues.size() << " issues " << e.has_file << "}";
}

struct ListCase {
  const char* what;
  std::string json;  // content of repair_list.json
  // When false, the list was refused and the returned path must be empty.
  bool read;         // the list's path comes back
  std::vector<Expect> targets;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class InspectionList : public testing::TestWithParam<ListCase> {};

TEST_P(InspectionList, AppliesAUsableListWholeAndIgnoresOthersWhole) {
  TempDir dir;
  // Page 2 is left out on purpose, so the expected numbers show that targets carry page numbers
  // and not positions.
  touch(dir / "P001.jpg");
  touch(dir / "P003.jpg");
  write_text(dir / "repair_list.json", GetParam().json);
  auto [targets, path] = build_targets(dir.str());
  EXPECT_EQ(path, GetParam().read ? (dir / "repair_list.json").string() : "") << GetParam().what;
  EXPECT_EQ(summary(targets), GetParam().targets) << GetParam().what;
}

// What the folder gives without a list. A refused list must leave exactly this, even when its
// first entry was usable, as in the P007 case.
const std::vector<Expect> kUnflagged = {{1, "", {}, true}, {3, "", {}, true}};

// A page may be a number or text that reads as one: "3" is 3 and 1.9 is cut to 1, while "P007"
// refuses the list. A verdict of the wrong type only counts as empty, but wrong types in issues or
// panels refuse everything. When a page comes twice, the later entry replaces the earlier one, so
// page 3 ends as minor without the issue "a".
INSTANTIATE_TEST_SUITE_P(
    Lists, InspectionList,
    testing::Values(
        ListCase{"flags and adds a page without image",
                 R"({"targets":[{"page":3,"verdict":"regen","issues":["字が違う","抜け"]},{"page":9,"verdict":"minor"}]})",
                 true,
                 {{1, "", {}, true}, {3, "regen", {"字が違う", "抜け"}, true}, {9, "minor", {}, false}}},
        ListCase{"the last entry wins whole",
                 R"({"targets":[{"page":3,"verdict":"regen","issues":["a"]},{"page":3,"verdict":"minor"}]})", true,
                 {{1, "", {}, true}, {3, "minor", {}, true}}},
        ListCase{"page as text and fractional page",
                 R"({"targets":[{"page":"3","verdict":"regen"},{"page":1.9,"verdict":"minor"}]})", true,
                 {{1, "minor", {}, true}, {3, "regen", {}, true}}},
        ListCase{"null verdict and other values mean no finding",
                 R"({"targets":[{"page":1,"verdict":null},{"page":3,"verdict":5,"label":"x"}]})", true, kUnflagged},
        ListCase{"an empty object is a list without findings", "{}", true, kUnflagged},
        ListCase{"page P007 spoils the whole list",
                 R"({"targets":[{"page":1,"verdict":"regen"},{"page":"P007"}]})", false, kUnflagged},
        ListCase{"missing page", R"({"targets":[{"verdict":"regen"}]})", false, kUnflagged},
        ListCase{"issues null", R"({"targets":[{"page":1,"verdict":"regen","issues":null}]})", false, kUnflagged},
        ListCase{"panels a number", R"({"targets":[{"page":1,"verdict":"regen","panels":3}]})", false, kUnflagged},
        ListCase{"targets not an array", R"({"targets":{"page":1}})", false, kUnflagged},
        ListCase{"an entry not an object", R"({"targets":[3]})", false, kUnflagged},
        ListCase{"top level not an object", R"([{"page":1}])", false, kUnflagged},
        ListCase{"not JSON", "{\"targets\": [", false, kUnflagged},
        ListCase{"nested deeper than any list needs",
                 R"({"targets":[{"page":1,"verdict":"regen","panels":[)" + std::string(70, '[') +
                     std::string(70, ']') + "]}]}",
                 false, kUnflagged},
        ListCase{"nested deep enough to crash a copy",
                 R"({"targets":[{"page":1,"verdict":"regen","panels":[)" + std::string(200000, '[') +
                     std::string(200000, ']') + "]}]}",
                 false, kUnflagged},
        ListCase{"byte-order mark", "\xEF\xBB\xBF{\"targets\":[{\"page\":1,\"verdict\":\"regen\"}]}", false,
                 kUnflagged}));

TEST(InspectionList, KeepsPanelsAsWrittenAndComparesThemByKind) {
  TempDir dir;
  touch(dir / "P002.jpg");
  write_text(dir / "repair_list.json",
             R"({"targets":[{"page":2,"verdict":"regen","label":"L","panels":[3,"4",2.0],"extra":1}]})");
  auto [targets, path] = build_targets(dir.str());
  // ASSERT ends the test here, as targets[0] on an empty vector would be undefined behaviour.
  ASSERT_EQ(targets.size(), 1u);
  const Target& t = targets[0];
  EXPECT_EQ(t.label, "L");
  ASSERT_EQ(t.panels.size(), 3u);
  EXPECT_TRUE(panel_id_equal(t.panels[0], typeset::ScriptValue(std::int64_t{3})));
  EXPECT_TRUE(panel_id_equal(t.panels[0], typeset::ScriptValue(3.0)));
  EXPECT_FALSE(panel_id_equal(t.panels[0], typeset::ScriptValue(std::string("3"))));
  EXPECT_TRUE(panel_id_equal(t.panels[1], typeset::ScriptValue(std::string("4"))));
  EXPECT_FALSE(panel_id_equal(t.panels[1], typeset::ScriptValue(std::int64_t{4})));
  EXPECT_TRUE(panel_id_equal(t.panels[2], typeset::ScriptValue(std::int64_t{2})));
}

TEST(InspectionList, AGivenListReplacesTheFoldersOwn) {
  TempDir dir, elsewhere;
  touch(dir / "P001.jpg");
  // The two lists give different verdicts, so the result shows which one was read.
  write_text(dir / "repair_list.json", R"({"targets":[{"page":1,"verdict":"regen"}]})");
  write_text(elsewhere / "list.json", R"({"targets":[{"page":1,"verdict":"minor"}]})");
  auto [targets, path] = build_targets(dir.str(), (elsewhere / "list.json").string());
  EXPECT_EQ(path, (elsewhere / "list.json").string());
  EXPECT_EQ(targets.at(0).verdict, "minor");
  // This file doesn't exist. The folder's own list is still there but must not step in, so the
  // verdict is empty and not "regen".
  auto [none, none_path] = build_targets(dir.str(), (elsewhere / "absent.json").string());
  EXPECT_EQ(none_path, "");
  EXPECT_EQ(none.at(0).verdict, "");
}

// ---- page script --------------------------------------------------------------

struct ScriptCase {
  std::vector<const char*> files;
  // Empty when the folder has no script to choose.
  std::string chosen;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  // This case type has no title, so its files and the expected choice describe it in a failure.
  for (const char* f : c.files) *os << f << " ";
  *os << "-> " << (c.chosen.empty() ? "none" : c.chosen);
}

class ScriptChoice : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptChoice, TakesTheScriptByItsRules) {
  TempDir dir;
  for (const char* f : GetParam().files) touch(dir / f);
  std::string got = find_yaml_in(dir.str());
  // The empty case needs its own branch, because joining the folder with an empty name would still
  // give the folder's path.
  EXPECT_EQ(got, GetParam().chosen.empty() ? "" : (dir / GetParam().chosen).string());
}

INSTANTIATE_TEST_SUITE_P(Folders, ScriptChoice,
                         testing::Values(ScriptCase{{"script.yml", "a.yaml"}, "script.yml"},
                                         ScriptCase{{"script.yml", "script.yaml"}, "script.yaml"},
                                         ScriptCase{{"b.yml", "a.yaml"}, "a.yaml"},
                                         ScriptCase{{"B.yaml", "a.yml"}, "B.yaml"},  // code order: upper case first
                                         ScriptCase{{"notes.txt", "P001.jpg"}, ""}));

}  // namespace
