/*
 * Provides the test programs with temporary folders, text files, shell runs and masks. run_reader
 * goes through run_program, which quotes each part of its command with shell_quote and reads the
 * captured output back with read_text. Failure to open a file throws, whereas a failing program is
 * reported in the result's status. brute_morph trades speed for a literal reading of the
 * definition, so that faster code can be checked against it.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and tmpl holds
  // the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken write permission away from the folder, which would keep its entries from
  // being deleted. The error_code overloads matter here because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out << text;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  // Nothing is special to the shell inside single quotes except the quote itself, so that one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  std::string cmd = "cd " + shell_quote(cwd.string()) + " && " + shell_quote(exe);
  for (const std::string& a : args) cmd += " " + shell_quote(a);
  // The redirections are resolved after the cd, so cwd should be an absolute path. Each run in the
  // same folder overwrites the output of the last.
  cmd += " >" + shell_quote((cwd / "stdout.txt").string()) + " 2>" + shell_quote((cwd / "stderr.txt").string());
  const int rc = std::system(cmd.c_str());
  RunResult r;
  // This is the shell's exit status, so a program that cannot be found gives 127.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_text(cwd / "stdout.txt");
  r.err = read_text(cwd / "stderr.txt");
  return r;
}

RunResult run_reader(const std::string& script, const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  // The interpreter's options must come before the script. UTF-8 mode makes the output independent
  // of the locale.
  std::vector<std::string> all{"-X", "utf8", std::string(VELMORA_TEST_EXPORT_DIR) + "/" + script};
  all.insert(all.end(), args.begin(), args.end());
  return run_program("/usr/bin/python3", all, cwd);
}

std::vector<std::string> RunResult::out_lines() const {
  std::vector<std::string> v;
  size_t a = 0;
  // A line is taken only when its line feed is found, so "a\nb\n" gives a and b, empty output
  // gives no lines, and text after the last feed is left out.
  for (size_t b; (b = out.find('\n', a)) != std::string::npos; a = b + 1) v.push_back(out.substr(a, b - a));
  return v;
}

int count_not(const raster::RgbImage& img, raster::Rgb bg, int x0, int y0, int x1, int y1) {
  int n = 0;
  // Clamping lets callers pass a box that reaches past the image; an empty or reversed box counts
  // 0.
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
      const uint8_t* p = img.at(x, y);
      n += p[0] != bg.r || p[1] != bg.g || p[2] != bg.b;
    }
  return n;
}

raster::Mask random_mask(std::mt19937& rng, int w, int h, double density) {
  raster::Mask m(w, h);
  std::bernoulli_distribution on(density);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.set(x, y, on(rng));
  return m;
}

raster::Mask mask_from_rows(std::initializer_list<const char*> rows) {
  const int h = static_cast<int>(rows.size());
  // The first row sets the width and the others must match it; an empty list gives a 0 × 0 mask.
  const int w = h ? static_cast<int>(std::strlen(*rows.begin())) : 0;
  raster::Mask m(w, h);
  int y = 0;
  for (const char* r : rows) {
    if (static_cast<int>(std::strlen(r)) != w) throw std::invalid_argument("mask_from_rows: rows of unequal length");
    for (int x = 0; x < w; ++x) m.set(x, y, r[x] == '#');
    ++y;
  }
  return m;
}

std::string mask_picture(const raster::Mask& m) {
  std::string s;
  for (int y = 0; y < m.height(); ++y) {
    for (int x = 0; x < m.width(); ++x) s += m.get(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

raster::Mask brute_morph(const raster::Mask& m, int r, bool dilate, Footprint shape) {
  const int w = m.width(), h = m.height();
  raster::Mask out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool any = false, all = true;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          // For the disc with r 2 the limit is 4: (0, 2) belongs, (1, 2) gives 5 and does not,
          // leaving 13 cells.
          if (shape == Footprint::Disc && dx * dx + dy * dy > r * r) continue;
          const int qx = x + dx, qy = y + dy;
          // The range checks come first so that get is not called outside the mask. Such cells are
          // false, which leaves a dilation unchanged but clears an eroded pixel.
          const bool v = qx >= 0 && qy >= 0 && qx < w && qy < h && m.get(qx, qy);
          any |= v;
          all &= v;
        }
      out.set(x, y, dilate ? any : all);
    }
  return out;
}

}  // namespace testing_support
