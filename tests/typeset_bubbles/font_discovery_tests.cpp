/*
 * Exercises font lookup, folder search and font listing against a throwaway machine built in a
 * temporary folder. Each World redirects the environment variables that steer the search, so a
 * test creates it first, then puts fonts, links or a fake fc-list inside it, and only then calls
 * the typeset functions. Fonts with chosen names and character maps are assembled byte by byte
 * from the tables of one real face, which lets a test control exactly what the listing can read.
 * The environment and the working folder belong to the whole process, so these tests cannot share
 * a process with others running at the same time.
 */
#include "typeset_bubbles/font_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "raster/file_io.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_text;
using typeset::FontEntry;

namespace {

// Sets an environment variable (or unsets it for nullopt) for one scope.
class ScopedEnv {
 public:
  // The name is copied into the object because the destructor needs it after the caller's pointer
  // may be gone.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before anything is changed, since the pointer from getenv may stop
    // being valid once setenv or unsetenv runs. A variable that was not set leaves old_ empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // Puts back the earlier state, including the difference between unset and set but empty: an
  // empty old_ removes the variable. Nested scopes on the same variable unwind correctly because
  // the inner one saved the outer one's value.
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A private machine: resource folder, home folder and an empty PATH, all in a
// fresh temporary folder.
struct World {
  // Must stay the first member. The paths below are built from it, and since members are destroyed
  // in reverse order, the environment is restored before the folder goes away.
  TempDir tmp;
  fs::path res = tmp / "res";
  fs::path home = tmp / "home";
  fs::path bin = tmp / "bin";
  // These four are initialised after the paths they copy, so they must stay below res, home and
  // bin.
  ScopedEnv e1{"VELMORA_RESOURCE_DIR", res.string()};
  ScopedEnv e2{"HOME", home.string()};
  ScopedEnv e3{"LOCALAPPDATA", std::nullopt};
  // PATH names one folder that starts empty, so no fc-list is found until fake_fc_list writes one.
  // The fake's script lines can therefore use only shell built-ins such as echo and exit; the
  // shell itself is named by its absolute path.
  ScopedEnv e4{"PATH", bin.string()};

  // Makes only the folders that every test relies on. The home folder stays empty, so a test that
  // wants ~/.fonts or Library/Fonts in the search has to create it.
  World() {
    fs::create_directories(res / "fonts");
    fs::create_directories(home);
    fs::create_directories(bin);
  }
  // Gives the path only. The file exists once a test writes or links it there, which lets tests
  // compare the results with and without the shipped font.
  fs::path shipped() const { return res / "fonts" / "GenEiAntiqueNv6-M.ttf"; }
  // Creates the folder on first use and is harmless when repeated. A test that wants ~/.fonts to
  // be a link, or absent, must not call this first.
  fs::path dot_fonts() const {
    fs::create_directories(home / ".fonts");
    return home / ".fonts";
  }
  // A fake fc-list first on PATH running the given shell lines.
  void fake_fc_list(const std::string& body) const {
    // The name must be exactly fc-list, and the owner's execute permission is needed for the
    // script to be run through PATH.
    fs::path p = bin / "fc-list";
    write_text(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  // The listed faces inside this world (the machine's own folders may add more).
  std::vector<FontEntry> listed(bool shipped_first = true) const {
    // Compares the path as listed, not the file a link leads to, so a link inside the world that
    // points at an installed font still counts.
    std::vector<FontEntry> out;
    for (FontEntry& e : typeset::list_japanese_fonts(shipped_first))
      if (e.path.starts_with(tmp.str())) out.push_back(std::move(e));
    return out;
  }
};

// ---- building small sfnt files ---------------------------------------------

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
// High half first, as sfnt files store numbers in big-endian order: 0x00010000 becomes the bytes
// 00 01 00 00.
void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
// The casts to uint8_t matter where char is signed: a byte such as 0x93 would otherwise turn
// negative and spoil the upper bits.
uint32_t get16(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) << 16 | get16(s, at + 2); }

using Tables = std::map<std::string, std::string>;  // tag -> data

// The tables of the IPAex Gothic face, with its outlines dropped: the faces
// built from it are only ever opened, never drawn.
const Tables& base_tables() {
  // Built on the first call and kept for the rest of the run, so the font file is read once.
  // Callers that change tables work on a copy.
  static const Tables tables = [] {
    auto bytes = raster::read_file_bytes(testing_support::kIpaexGothic);
    std::string f(bytes.begin(), bytes.end());
    Tables t;
    // An sfnt starts with a 12-byte header whose table count is at offset 4, followed by 16-byte
    // records: tag, checksum, offset, length. That is why the data's offset and length are read at
    // rec + 8 and rec + 12.
    for (uint32_t i = 0, n = get16(f, 4); i < n; ++i) {
      size_t rec = 12 + 16 * i;
      t[f.substr(rec, 4)] = f.substr(get32(f, rec + 8), get32(f, rec + 12));
    }
    // The table is kept as four zero bytes rather than removed, so its directory entry is still
    // written while each generated file stays small.
    t["glyf"] = std::string(4, '\0');
    return t;
  }();
  return tables;
}

// Writes one or more faces: a plain sfnt for one, a 'ttcf' collection for more.
std::string sfnt_file(const std::vector<Tables>& faces) {
  // Offsets must be known before they are written, so a first pass over the faces lays out the
  // directories and a second writes them. Two faces of 3 tables each give a 20-byte header,
  // directories of 60 bytes at 20 and 80, and data from 140.
  bool collection = faces.size() > 1;
  size_t header = collection ? 12 + 4 * faces.size() : 0;
  std::vector<size_t> dir_at;
  size_t pos = header;
  for (const Tables& t : faces) {
    dir_at.push_back(pos);
    pos += 12 + 16 * t.size();
  }
  std::string out;
  if (collection) {
    out += "ttcf";
    put32(out, 0x00010000);
    put32(out, static_cast<uint32_t>(faces.size()));
    for (size_t d : dir_at) put32(out, static_cast<uint32_t>(d));
  }
  // Table data is gathered apart from the directories and joined at the end. Each face gets its
  // own copy of its tables, even where two faces hold equal bytes.
  std::string data;
  size_t data_at = pos;
  for (const Tables& t : faces) {
    put32(out, 0x00010000);
    put16(out, static_cast<uint32_t>(t.size()));
    // The three binary-search hints of the directory header are written as zero.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    // The map iterates in tag order, which gives the ascending directory that the sfnt format asks
    // for.
    for (const auto& [tag, bytes] : t) {
      out += tag;
      put32(out, 0);
      // Offsets count from the start of the file, also inside a collection, not from the face's
      // own directory.
      put32(out, static_cast<uint32_t>(data_at + data.size()));
      put32(out, static_cast<uint32_t>(bytes.size()));
      data += bytes;
      // Pads to a multiple of four so the next table starts aligned; the length written above
      // leaves the padding out. With 5 bytes gathered this adds 3, and with 8 the outer remainder
      // makes it 0 instead of 4.
      data.append((4 - data.size() % 4) % 4, '\0');
    }
  }
  return out + data;
}

// A character map whose subtables (platform, encoding) each map the given
// characters, as format 12.
using Subtable = std::pair<std::pair<int, int>, std::vector<char32_t>>;
std::string cmap_table(const std::vector<Subtable>& subtables) {
  // The head holds the 4-byte header and one 8-byte record per subtable, the body the subtables
  // themselves. Offsets count from the start of the table, so the first subtable of two lies at 4
  // + 16 = 20.
  std::string head, body;
  put16(head, 0);
  put16(head, static_cast<uint32_t>(subtables.size()));
  size_t body_at = 4 + 8 * subtables.size();
  for (const auto& [ids, chars] : subtables) {
    put16(head, static_cast<uint32_t>(ids.first));
    put16(head, static_cast<uint32_t>(ids.second));
    put32(head, static_cast<uint32_t>(body_at + body.size()));
    // Format 12 needs its groups in ascending order of character, while callers list characters in
    // whatever order reads best; kJapanese, for one, ends with its smallest.
    std::vector<char32_t> sorted = chars;
    std::sort(sorted.begin(), sorted.end());
    put16(body, 12);
    put16(body, 0);
    // The length covers the 16-byte subtable header and 12 bytes per group, so three characters
    // give 52.
    put32(body, static_cast<uint32_t>(16 + 12 * sorted.size()));
    put32(body, 0);
    put32(body, static_cast<uint32_t>(sorted.size()));
    // Glyph 0 means a missing character, so numbering starts at 1; a character mapped to 0 would
    // count as unmapped.
    uint32_t gid = 1;
    for (char32_t c : sorted) {
      // Each group is a range of one character, with the same first and last value, followed by
      // its glyph.
      put32(body, c);
      put32(body, c);
      put32(body, gid++);
    }
  }
  return head + body;
}

// The bytes are stored as they are, so they must already be in the encoding that the platform and
// encoding numbers announce. This lets a test supply text that is not decoded.
struct NameRecord {
  int platform, encoding, language, name_id;
  std::string bytes;
};
// Writes a 6-byte header, 12 bytes per record, then the strings. String offsets count from the
// start of that storage. Records keep the caller's order, which matters to the display name cases
// where several full names compete.
std::string name_table(const std::vector<NameRecord>& records) {
  std::string out, storage;
  put16(out, 0);
  put16(out, static_cast<uint32_t>(records.size()));
  put16(out, static_cast<uint32_t>(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    for (int v : {r.platform, r.encoding, r.language, r.name_id}) put16(out, static_cast<uint32_t>(v));
    put16(out, static_cast<uint32_t>(r.bytes.size()));
    put16(out, static_cast<uint32_t>(storage.size()));
    storage += r.bytes;
  }
  return out + storage;
}

// Characters above U+FFFF become a surrogate pair. For U+20BB7 the remainder is 0x10BB7, whose
// upper part 0x42 gives D842 and whose low ten bits 0x3B7 give DFB7.
std::string utf16be(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c >= 0x10000) {
      put16(out, 0xD800 + ((c - 0x10000) >> 10));
      put16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put16(out, c);
    }
  }
  return out;
}
// A Windows record in UTF-16, in US English unless another language is given. Name id 4 is the
// full name and 1 the family name.
NameRecord win(int name_id, const std::u32string& s, int lang = 0x409) { return {3, 1, lang, name_id, utf16be(s)}; }

#if defined(__linux__)
// A constant rather than a conditional around the tests, so the Linux-only tests are compiled
// everywhere and reported as skipped elsewhere.
constexpr bool kLinux = true;
#else
constexpr bool kLinux = false;
#endif

// Has one kana and one kanji, which the listing tests show are both required, and a Latin letter
// as ordinary fonts have.
const std::vector<char32_t> kJapanese = {U'あ', U'漢', U'A'};

// A face that maps あ and 漢 and carries the given names.
Tables face(const std::vector<NameRecord>& names, std::vector<Subtable> cmap = {{{3, 1}, kJapanese}}) {
  // Works on a copy, so replacing the names and the character map leaves the shared base tables as
  // they were.
  Tables t = base_tables();
  t["name"] = name_table(names);
  t["cmap"] = cmap_table(cmap);
  return t;
}
Tables named(const std::u32string& full_name) { return face({win(4, full_name)}); }

void write_font(const fs::path& p, const std::vector<Tables>& faces) { write_text(p, sfnt_file(faces)); }

}  // namespace

namespace typeset {
// Lets GoogleTest print entries readably in failure messages. It has to sit in the namespace of
// FontEntry, because it is found by argument-dependent lookup.
void PrintTo(const FontEntry& e, std::ostream* os) { *os << "{" << e.name << ", " << e.path << ", " << e.index << "}"; }
}  // namespace typeset

// ---- find_font -------------------------------------------------------------------

TEST(FindFont, ExplicitPathIsReturnedAsGivenWhenItExists) {
  World w;
  EXPECT_EQ(typeset::find_font(testing_support::kIpaexGothic), testing_support::kIpaexGothic);
  EXPECT_EQ(typeset::find_font(w.tmp.str()), w.tmp.str());  // a folder counts too
}

// The shipped candidate is put in place on purpose: an explicit path that does not exist must
// raise an error rather than fall back to it.
TEST(FindFont, MissingExplicitPathFailsEvenWhenCandidatesExist) {
  World w;
  fs::create_symlink(testing_support::kIpaexGothic, w.shipped());
  std::string missing = (w.tmp / "nope.ttf").string();
  // A plain try is used instead of EXPECT_THROW because the text of the error is checked too.
  try {
    typeset::find_font(missing);
    FAIL() << "no error";
  } catch (const typeset::FontNotFound& e) {
    EXPECT_EQ(std::string(e.what()), "指定フォントが見つかりません: " + missing);
  }
  EXPECT_EQ(typeset::find_font(""), w.shipped().string());  // empty means not given
}

// Starts with the shipped font absent, so the copy in the home folder must win over the fc-list
// answer. Adding the shipped font then moves the result to it.
TEST(FindFont, CandidatesAreTriedInOrder) {
  World w;
  fs::path user_copy = w.home / "Library" / "Fonts" / "GenEiAntiqueNv6-M.ttf";
  fs::create_directories(user_copy.parent_path());
  fs::create_symlink(testing_support::kIpaexGothic, user_copy);
  w.fake_fc_list("echo " + std::string(testing_support::kNotoSansCjk) + ":");
  EXPECT_EQ(typeset::find_font(), user_copy.string());
  fs::create_symlink(testing_support::kIpaexGothic, w.shipped());
  EXPECT_EQ(typeset::find_font(), w.shipped().string());
}

TEST(FindFont, FallsBackToFontconfigListing) {
  World w;
  // Both files hold just "x", so the fallback is expected to choose by path and extension without
  // opening them as fonts.
  fs::path otc = w.tmp / "first.otc", ttc = w.tmp / "Second Font.TTC";
  write_text(otc, "x");
  write_text(ttc, "x");
  fs::path args = w.tmp / "args";
  // The fake first records its arguments, then prints lines in a telling order. The line without a
  // colon, the missing file and the existing .otc are passed over; the .TTC line checks that
  // spaces are trimmed and case is ignored; the last line would also do but comes too late.
  w.fake_fc_list("echo \"$@\" > '" + args.string() + "'\n"
                 "echo 'no colon here'\n"
                 "echo '/no/such/file.ttc: Missing'\n"
                 "echo '" + otc.string() + ": Collection'\n"
                 "echo '  " + ttc.string() + " : Style=Regular'\n"
                 "echo '" + testing_support::kIpaexGothic + ":'");
  EXPECT_EQ(typeset::find_font(), ttc.string());
  EXPECT_EQ(testing_support::read_text(args), ":lang=ja file\n");
}

TEST(FindFont, FailsWithTheTwoLineMessageWhenNothingIsFound) {
  const std::string message =
      "日本語フォントが見つかりませんでした。\n"
      "  scripts/fonts/GenEiAntiqueNv6-M.ttf が存在するか確認するか、--font でパスを指定してください。";
  // No fc-list at all; then one that fails after printing a usable path.
  for (bool with_failing_fc_list : {false, true}) {
    // A new world for each round, so the fake script of one cannot reach the other.
    World w;
    if (with_failing_fc_list)
      w.fake_fc_list(std::string("echo '") + testing_support::kIpaexGothic + ":'\nexit 1");
    try {
      typeset::find_font();
      FAIL() << "no error";
    } catch (const typeset::FontNotFound& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// ---- folders --------------------------------------------------------------------

TEST(FontDirs, ExistingFoldersInOrderEachOnce) {
  World w;
  fs::path mac_user = w.home / "Library/Fonts";
  fs::path windows_user = w.tmp / "local" / "Microsoft" / "Windows" / "Fonts";
  fs::create_directories(mac_user);
  fs::create_directories(windows_user);
  fs::create_symlink(w.res / "fonts", w.home / ".fonts");  // the same folder again

  // Keeps only folders inside this world, as the machine's own font folders may appear in the
  // result as well.
  auto mine = [&] {
    std::vector<fs::path> out;
    for (const fs::path& d : typeset::_font_dirs())
      if (d.string().starts_with(w.tmp.str())) out.push_back(d);
    return out;
  };
  // The ~/.fonts link leads to the resource folder already in the list, so it adds no second
  // entry.
  EXPECT_EQ(mine(), (std::vector<fs::path>{w.res / "fonts", mac_user}));
  {
    // Lasts for this block only; afterwards LOCALAPPDATA is unset again, as World left it.
    ScopedEnv local("LOCALAPPDATA", (w.tmp / "local").string());
    EXPECT_EQ(mine(), (std::vector<fs::path>{w.res / "fonts", mac_user, windows_user}));
  }
  // Set but empty names no folder (not one relative to the working folder).
  const fs::path cwd = fs::current_path();
  // Makes the mistake visible: if the empty value were joined as it stands,
  // Microsoft/Windows/Fonts would be a relative path that exists from this working folder and
  // would be listed.
  fs::create_directories(w.tmp / "Microsoft" / "Windows" / "Fonts");
  fs::current_path(w.tmp.path());
  ScopedEnv empty("LOCALAPPDATA", "");
  const std::vector<fs::path> dirs = typeset::_font_dirs();
  // Goes back before the checks and before World is destroyed, so the process is not left standing
  // in a deleted folder.
  fs::current_path(cwd);
  for (const fs::path& d : dirs) EXPECT_TRUE(d.is_absolute()) << d;
  EXPECT_EQ(typeset::_resource_dir(), w.res);
}

TEST(FontDirs, LinuxFontTreesAreSearchedAtDepth) {
  if (!kLinux) GTEST_SKIP() << "font trees are Linux's";
  World w;
  fs::path mac_user = w.home / "Library/Fonts", dot = w.dot_fonts(), local = w.home / ".local/share/fonts";
  fs::create_directories(mac_user);
  fs::create_directories(local);
  auto mine = [&] {
    std::vector<typeset::FontFolder> out;
    for (const typeset::FontFolder& f : typeset::font_folders())
      if (f.path.string().starts_with(w.tmp.str())) out.push_back(f);
    return out;
  };
  using F = typeset::FontFolder;
  // The second value tells whether subfolders are searched: false for the resource and Library
  // folders, true for the two Linux trees.
  EXPECT_EQ(mine(), (std::vector<F>{{w.res / "fonts", false}, {mac_user, false}, {dot, true}, {local, true}}));
  bool usr_share_fonts_is_a_tree = false;
  for (const F& f : typeset::font_folders())
    if (f.path == "/usr/share/fonts") usr_share_fonts_is_a_tree = f.subfolders;
  if (fs::is_directory("/usr/share/fonts")) {
    EXPECT_TRUE(usr_share_fonts_is_a_tree);
  }

  // A folder named both as a plain folder and as a tree keeps its first place and
  // is searched at depth.
  fs::remove(local);
  // The tree ~/.local/share/fonts now resolves to the Library folder listed earlier. The result
  // holds one entry in the earlier place, but with the tree's search at depth.
  fs::create_symlink(mac_user, local);
  EXPECT_EQ(mine(), (std::vector<F>{{w.res / "fonts", false}, {mac_user, true}, {dot, true}}));
}

TEST(ResourceDir, FolderHoldingFontsBesideTheProgram) {
  TempDir tmp;
  // The program file is never created; only the folders around its path matter.
  const fs::path app = tmp / "app", program = app / "program";
  fs::create_directories(app);
  // Nothing beside it, as in a build tree: the repository's folder, which holds fonts/.
  const fs::path built = typeset::resource_dir_of_program(program);
  EXPECT_NE(built, app);
  EXPECT_TRUE(fs::exists(built / "fonts" / "README.md")) << built;
  // Places are added from the weakest to the strongest: first the repository's folder, then
  // ../share/velmora, then the program's own folder once it holds fonts. The share folder is
  // accepted here without a fonts folder in it.
  fs::create_directories(tmp / "share" / "velmora");
  EXPECT_EQ(typeset::resource_dir_of_program(program), tmp / "share" / "velmora");
  fs::create_directories(app / "fonts");
  EXPECT_EQ(typeset::resource_dir_of_program(program), app);
}

// ---- listing ----------------------------------------------------------------------

TEST(ListJapaneseFonts, CollectionFacesKeepTheirIndices) {
  World w;
  // In the resource folder, searched before the machine's folders, which may
  // hold the same file.
  fs::create_symlink(testing_support::kNotoSansCjk, w.res / "fonts" / "NotoSansCJK-Regular.ttc");
  std::map<std::string, int> by_name;
  for (const FontEntry& e : w.listed()) {
    EXPECT_EQ(e.path, (w.res / "fonts" / "NotoSansCJK-Regular.ttc").string());
    by_name[e.name] = e.index;
  }
  // Checked with ASSERT, before the lookups by name below add missing keys to the map.
  ASSERT_EQ(by_name.size(), 10u);
  EXPECT_EQ(by_name["Noto Sans CJK JP"], 0);
  EXPECT_EQ(by_name["Noto Sans CJK KR"], 1);
  EXPECT_EQ(by_name["Noto Sans Mono CJK JP"], 5);
  EXPECT_EQ(by_name["Noto Sans Mono CJK HK"], 9);
}

TEST(ListJapaneseFonts, SkippedFacesDoNotShiftIndices) {
  World w;
  Tables latin = face({win(4, U"Latin Only")}, {{{3, 1}, {U'A', U'B'}}});
  Tables kana_only = face({win(4, U"Kana Only")}, {{{3, 1}, {U'あ'}}});
  // The faces have indices 0 to 4, and those at 0, 2 and 3 lack a kana or a kanji. The listed ones
  // must keep 1 and 4, their places in the file, not 0 and 1.
  write_font(w.dot_fonts() / "set.ttc", {latin, named(U"Face One"), kana_only, latin, named(U"Face Four")});
  // The same faces in a file not named as a collection: only face 0 is read.
  write_font(w.dot_fonts() / "set-as-single.ttf", {named(U"Single"), named(U"Never Read")});
  const std::string set = (w.home / ".fonts/set.ttc").string();
  // Ordered by name, so "Face Four" precedes "Face One" although its index is higher.
  EXPECT_EQ(w.listed(), (std::vector<FontEntry>{{"Face Four", set, 4},
                                                 {"Face One", set, 1},
                                                 {"Single", (w.home / ".fonts/set-as-single.ttf").string(), 0}}));
}

TEST(ListJapaneseFonts, PreferredCharacterMapDecides) {
  struct Case {
    std::vector<Subtable> cmap;
    bool japanese;
  };
  // Each case with two maps has one that would qualify and one that would not, so the outcome
  // shows which map was consulted. A second map is not used to make up for gaps in the first.
  const std::vector<char32_t> latin = {U'A'};
  const std::vector<char32_t> no_kanji = {U'あ', U'A'};
  const Case cases[] = {
      {{{{3, 1}, kJapanese}}, true},
      {{{{0, 3}, kJapanese}}, true},
      {{{{3, 10}, no_kanji}, {{3, 1}, kJapanese}}, false},  // (3,10) comes first
      {{{{3, 1}, latin}, {{0, 4}, kJapanese}}, true},       // (0,4) before (3,1)
      {{{{0, 3}, kJapanese}, {{3, 1}, latin}}, false},      // (3,1) before (0,3)
      {{{{0, 0}, kJapanese}, {{0, 1}, latin}}, false},      // (0,1) before (0,0)
      {{{{3, 0}, kJapanese}}, false},                       // symbol maps are not Unicode maps
      {{{{1, 0}, kJapanese}}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    World w;
    write_font(w.dot_fonts() / "f.ttf", {face({win(4, U"Face")}, cases[i].cmap)});
    EXPECT_EQ(w.listed().size(), cases[i].japanese ? 1u : 0u) << "case " << i;
  }
}

TEST(ListJapaneseFonts, DisplayNames) {
  struct Case {
    std::vector<NameRecord> names;
    std::optional<std::string> shown;  // nullopt: not listed
  };
  // Comes last in its case, so a reader that simply took the final full name would show it instead
  // of the Unicode name before it.
  const NameRecord shift_jis = {3, 2, 0x411, 4, "\x93\xfa\x96\x7b"};  // not decoded here
  const Case cases[] = {
      {{win(4, U"和名", 0x411), win(4, U"English Full"), win(1, U"Family")}, "English Full"},
      {{{1, 0, 0, 4, "Caf\x8E Mac"}, win(4, U"和名", 0x411)}, "Café Mac"},
      {{win(4, U"最初", 0x411), {0, 3, 0, 4, utf16be(U"最後")}, shift_jis}, "最後"},
      {{win(1, U"Family Only")}, "Family Only"},
      {{win(4, U""), win(1, U"Family")}, "Family"},
      {{win(4, U" \u3000Padded Name\t")}, "Padded Name"},
      {{win(4, U"𠮷野家")}, "𠮷野家"},
      {{{3, 1, 0x409, 4, "\xD8\x00"}}, "stem-name"},  // a lone surrogate does not decode
      {{}, "stem-name"},
      {{win(4, U".Hidden Face")}, std::nullopt},
      {{win(4, U"   "), win(1, U"Family")}, std::nullopt},  // blank, not absent: nothing left
  };
  // The file is always stem-name.ttf, so a result of "stem-name" means that no usable name record
  // was found and the file name was used instead.
  for (size_t i = 0; i < std::size(cases); ++i) {
    World w;
    write_font(w.dot_fonts() / "stem-name.ttf", {face(cases[i].names)});
    auto got = w.listed();
    if (!cases[i].shown) {
      EXPECT_TRUE(got.empty()) << "case " << i;
    } else {
      ASSERT_EQ(got.size(), 1u) << "case " << i;
      EXPECT_EQ(got[0].name, *cases[i].shown) << "case " << i;
    }
  }
}

TEST(ListJapaneseFonts, EachFileAndEachNameOnce) {
  World w;
  // Four of the entries lead to the same face name: three links to one file, dropped as the same
  // file, and a real copy, dropped for its name.
  fs::path dot = w.dot_fonts();
  fs::create_symlink(testing_support::kIpaexGothic, w.res / "fonts" / "z-link.ttf");
  fs::create_symlink(testing_support::kIpaexGothic, dot / "a-link.ttf");
  fs::copy_file(testing_support::kIpaexGothic, dot / "copy.ttf");  // another file, same name
  fs::create_symlink(dot / "a-link.ttf", dot / "b-link-to-link.ttf");
  write_font(dot / "other.ttf", {named(U"Other")});
  // The first folder is searched first, and the link's own path is listed.
  EXPECT_EQ(w.listed(), (std::vector<FontEntry>{{"IPAexGothic", (w.res / "fonts/z-link.ttf").string(), 0},
                                                 {"Other", (dot / "other.ttf").string(), 0}}));
}

// Apart from LOUD.OTF, every entry has one reason to be left out. The broken, empty and dangling
// ones also show that an unreadable font does not stop the listing.
TEST(ListJapaneseFonts, OnlyFontFilesDirectlyInsideAPlainFolder) {
  World w;
  fs::path dot = w.res / "fonts";  // not a font tree: subfolders stay unsearched
  fs::create_directories(dot / "sub");
  write_font(dot / "sub" / "inner.ttf", {named(U"Inner")});
  write_font(dot / "LOUD.OTF", {named(U"Loud")});
  write_font(dot / "face.txt", {named(U"Text File")});
  write_text(dot / "broken.ttf", "not a font at all");
  write_text(dot / "empty.ttc", "");
  fs::create_symlink(dot / "gone.ttf", dot / "dangling.ttf");
  EXPECT_EQ(w.listed(), (std::vector<FontEntry>{{"Loud", (dot / "LOUD.OTF").string(), 0}}));
}

TEST(ListJapaneseFonts, FontTreesAreWalkedDepthFirstEachFolderOnce) {
  if (!kLinux) GTEST_SKIP() << "font trees are Linux's";
  World w;
  fs::path dot = w.dot_fonts(), local = w.home / ".local/share/fonts";
  fs::create_directories(dot / "b" / "deep" / "er");
  fs::create_directories(dot / "shared");
  fs::create_directories(local / "sub");
  write_font(dot / "b" / "deep" / "er" / "deepest.TTC", {named(U"Latin"), named(U"Deepest")});
  write_font(dot / "shared" / "shared.ttf", {named(U"Shared")});
  write_font(dot / "top.ttf", {named(U"Top")});
  write_font(dot / "b" / "same.ttf", {named(U"Same")});
  write_font(dot / "c-same.ttf", {named(U"Same")});  // after "b" in name order: b/ wins
  // A folder reached by two links (and by its own name), listed under the first.
  fs::create_symlink("shared", dot / "a-link");
  fs::create_symlink(dot / "shared", dot / "z-link");
  // Two loops: without each folder once, the walk would branch without end.
  fs::create_symlink(".", dot / "b" / "self");
  fs::create_symlink(dot, dot / "b" / "up");
  // ~/.local/share/fonts comes after ~/.fonts: its "Top" loses.
  write_font(local / "sub" / "local.otf", {named(U"Local"), named(U"Not Read")});
  write_font(local / "sub" / "top.ttf", {named(U"Top")});

  // The list is sorted by name, so the walk order shows only in which path won for Same, Shared
  // and Top. "Deepest" comes before "Latin" although its face index is 1.
  EXPECT_EQ(w.listed(false), (std::vector<FontEntry>{{"Deepest", (dot / "b/deep/er/deepest.TTC").string(), 1},
                                                      {"Latin", (dot / "b/deep/er/deepest.TTC").string(), 0},
                                                      {"Local", (local / "sub/local.otf").string(), 0},
                                                      {"Same", (dot / "b/same.ttf").string(), 0},
                                                      {"Shared", (dot / "a-link/shared.ttf").string(), 0},
                                                      {"Top", (dot / "top.ttf").string(), 0}}));
}

// Unlike the other listing tests this uses the full result, because the fonts looked for lie
// outside the world.
TEST(ListJapaneseFonts, FindsTheDebianJapaneseFonts) {
  if (!fs::exists(testing_support::kIpaexGothic)) GTEST_SKIP() << "fonts-ipaexfont-gothic is not installed";
  World w;  // empty resource and home folders: only the machine's own folders
  const std::vector<FontEntry> all = typeset::list_japanese_fonts();
  auto has = [&](const FontEntry& e) { return std::find(all.begin(), all.end(), e) != all.end(); };
  EXPECT_TRUE(has({"IPAexGothic", testing_support::kIpaexGothic, 0}));
  if (fs::exists(testing_support::kNotoSansCjk)) {
    EXPECT_TRUE(has({"Noto Sans CJK JP", testing_support::kNotoSansCjk, 0}));
    EXPECT_TRUE(has({"Noto Sans Mono CJK JP", testing_support::kNotoSansCjk, 5}));
  }
}

TEST(ListJapaneseFonts, SortedByLowerCaseNameWithTheShippedTypefaceFirst) {
  World w;
  fs::path dot = w.dot_fonts();
  write_font(w.shipped(), {named(U"Zed Shipped")});
  write_font(dot / "1.ttf", {named(U"ゴシック")});
  write_font(dot / "2.ttf", {named(U"beta")});
  write_font(dot / "3.ttf", {named(U"Alpha")});
  write_font(dot / "4.ttf", {named(U"Émile")});
  // The file names fix the reading order, so "Alpha" from 3.ttf must stay ahead of "alpha" from
  // 5.ttf when their lower-case names compare equal.
  write_font(dot / "5.ttf", {named(U"alpha")});  // differs only in case: both kept, stable
  auto names = [](const std::vector<FontEntry>& v) {
    std::vector<std::string> out;
    for (const FontEntry& e : v) out.push_back(e.name);
    return out;
  };
  // Without the shipped font first, it takes its normal place under z. "Émile" follows it because
  // accents are not folded: é lies beyond z in code order.
  EXPECT_EQ(names(w.listed(false)),
            (std::vector<std::string>{"Alpha", "alpha", "beta", "Zed Shipped", "Émile", "ゴシック"}));
  EXPECT_EQ(names(w.listed(true)),
            (std::vector<std::string>{"Zed Shipped", "Alpha", "alpha", "beta", "Émile", "ゴシック"}));
}

// Checks the count and both ends of the list; the first two entries follow the redirected resource
// and home folders, while the last is a fixed system path.
TEST(ListJapaneseFonts, CandidatePathsFollowTheEnvironment) {
  World w;
  auto paths = typeset::font_candidate_paths();
  ASSERT_EQ(paths.size(), 9u);
  EXPECT_EQ(paths[0], w.shipped().string());
  EXPECT_EQ(paths[1], (w.home / "Library/Fonts/GenEiAntiqueNv6-M.ttf").string());
  EXPECT_EQ(paths[8], "/Library/Fonts/Arial Unicode.ttf");
}
