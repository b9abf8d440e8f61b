// The settings file's reading: anything unusable counts as empty settings.
#include "velmora/model/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using nlohmann::ordered_json;

// Each text goes through settings_from_text and then, by way of a temporary file, through
// load_settings, and both must give the same object. Broken JSON, a top level that is no object
// and nesting that is too deep read as an empty object instead of raising an error.
TEST(SettingsFile, ReadsAnObjectAndCountsAnythingElseAsEmpty) {
  struct Case {
    const char* what;
    std::string text;
    ordered_json expected;
  };
  // The deepest document accepted here has 64 levels: the outer object plus 63 lists.
  const Case cases[] = {
      {"an object", R"({"last_folder": "/p/第1話", "n": 2})", {{"last_folder", "/p/第1話"}, {"n", 2}}},
      {"not JSON", "{\"last_folder\": ", ordered_json::object()},
      {"a list", "[1]", ordered_json::object()},
      {"nested within the bound", "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}",
       ordered_json{{"a", ordered_json::parse(std::string(63, '[') + std::string(63, ']'))}}},
      // Deep enough that copying the document would overflow the stack.
      {"nested too deep", "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}",
       ordered_json::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(velmora::settings_from_text(c.text), c.expected) << c.what;
    testing_support::TempDir dir;
    const std::string path = (dir / "velmora_settings.json").string();
    testing_support::write_text(path, c.text);
    EXPECT_EQ(velmora::load_settings(path), c.expected) << c.what;
  }
}
