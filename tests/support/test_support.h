// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "raster/image.h"

namespace testing_support {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The Debian fonts the tests letter with (installed by scripts/install-deps).
inline constexpr const char* kIpaexGothic = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
inline constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Writes text to a file (creating it), throwing on failure.
void write_text(const std::filesystem::path& p, const std::string& text);
std::string read_text(const std::filesystem::path& p);

// A program run through the shell from folder `cwd`, its output captured in
// files there (stdout.txt, stderr.txt).
struct RunResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
  std::vector<std::string> out_lines() const;  // `out` split at line feeds
};
RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd);
// Runs one of the layered files' independent readers (tests/export/read_psd.py,
// read_ora.py) with Debian's Python, which has the readers' packages, from `cwd`.
RunResult run_reader(const std::string& script, const std::vector<std::string>& args, const std::filesystem::path& cwd);
// `s` quoted for the shell.
std::string shell_quote(const std::string& s);

// Counts pixels of `img` inside [x0, x1) x [y0, y1) that differ from `bg`.
int count_not(const raster::RgbImage& img, raster::Rgb bg, int x0, int y0, int x1, int y1);

// A w x h mask whose pixels are true, independently, with probability `density`.
raster::Mask random_mask(std::mt19937& rng, int w, int h, double density);
// A mask drawn as rows of '#' (true) and '.' (false), all of one length.
raster::Mask mask_from_rows(std::initializer_list<const char*> rows);
// The mask as rows of '#' and '.', each ending in a line feed.
std::string mask_picture(const raster::Mask& m);
// Dilation (or erosion) by the disc of integer radius r, or by the square of
// side 2r + 1, the slow literal way: every cell of the footprint looked at,
// outside the mask counting as false.
enum class Footprint { Disc, Square };
raster::Mask brute_morph(const raster::Mask& m, int r, bool dilate, Footprint shape = Footprint::Disc);

}  // namespace testing_support
