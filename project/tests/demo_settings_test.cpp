/*
 * Checks how demo settings are stored in demo.json and how they shape the demo's steps, title and
 * button. Reading falls back to the defaults for a file it can't use, and writing keeps just the
 * values that differ from them. The setters trim and sort as they store, so a written record reads
 * back equal. The fixture gives each file test its own folder; the rule tests touch no files.
 */
#include "project/src/demo_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the test name, so test processes running side by side
// don't share a demo.json.
class DemoSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("palvoro-demo-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id may have left, since some tests start from
    // a missing file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void put(const std::string& text) { std::ofstream(dir_ / "demo.json", std::ios::binary) << text; }
  // Gives the exact bytes, or an empty text when the file is missing.
  std::string file() const {
    std::ifstream in(dir_ / "demo.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

DemoStep step(std::string key, std::string caption) {
  DemoStep s;
  s.key = std::move(key);
  s.caption = std::move(caption);
  return s;
}

TEST_F(DemoSettingsTest, BadFilesReadAsTheDefaults) {
  EXPECT_EQ(DemoSettings::read(dir_), DemoSettings{});  // no file
  // A wrong type, a repeated key, an incomplete link and text after the value each discard the
  // whole file; no field of it is kept.
  for (const char* text : {"", "{", R"({"singleFile": "yes"})", R"({"title": "a", "title": "b"})",
                           R"({"link": {"server": "s"}})", "[]x"}) {
    put(text);
    EXPECT_EQ(DemoSettings::read(dir_), DemoSettings{}) << text;
  }
}

TEST_F(DemoSettingsTest, WritesOnlyWhatDiffersAndRemovesTheFileForDefaults) {
  DemoSettings s;
  s.as_link = true;
  ASSERT_TRUE(DemoSettings::write(s, dir_));
  EXPECT_EQ(file(), "{\n  \"asLink\": true\n}");

  s.title = "Tour";
  s.link.emplace();
  s.link->server = "https://s";
  s.link->url = "https://s/tour";
  // The caption is stored as "New" without its spaces. An untrimmed one would still read back, but
  // would count as differing from the step's own text.
  DemoSettings::set_caption(s, step("slide-2", "Two"), "  New  ");
  DemoSettings::set_caption(s, step("1200", "A"), "B");
  // Skipped in the order 4, 1 so that the sorting checked below has something to do.
  DemoSettings::set_skipped(s, step("callout-4", ""), true);
  DemoSettings::set_skipped(s, step("callout-1", ""), true);
  ASSERT_TRUE(DemoSettings::write(s, dir_));
  EXPECT_EQ(DemoSettings::read(dir_), s);
  const std::string text = file();
  // Fields keep a fixed order in the file, while caption keys are compared as text, which puts
  // "1200" before "slide-2".
  EXPECT_LT(text.find("\"title\""), text.find("\"asLink\""));
  EXPECT_LT(text.find("\"1200\""), text.find("\"slide-2\""));      // captions sorted by key
  EXPECT_LT(text.find("\"callout-1\""), text.find("\"callout-4\""));  // skipped sorted

  // Defaults are stored as the absence of the file, so the earlier one has to be deleted; leaving
  // it would bring the old settings back on the next read.
  ASSERT_TRUE(DemoSettings::write(DemoSettings{}, dir_));
  EXPECT_FALSE(fs::exists(dir_ / "demo.json"));
  EXPECT_TRUE(DemoSettings::write(DemoSettings{}, dir_));  // nothing to remove is fine
}

TEST_F(DemoSettingsTest, SkippedKeysReadSortedWithoutRepeats) {
  put(R"({"skipped": ["b", "a", "b"]})");
  EXPECT_EQ(DemoSettings::read(dir_).skipped, (std::vector<std::string>{"a", "b"}));
}

TEST(DemoSettingsRules, CaptionsAndSkips) {
  DemoSettings s;
  const DemoStep one = step("100", "Click Save");
  DemoSettings::set_caption(s, one, "  Click Save  ");  // the step's own text: no override
  EXPECT_TRUE(s.captions.empty());
  DemoSettings::set_caption(s, one, "  Press Save ");
  EXPECT_EQ(s.captions.at("100"), "Press Save");
  // A blank caption removes the override, so the step shows its own text again.
  DemoSettings::set_caption(s, one, "   ");
  EXPECT_TRUE(s.captions.empty());

  DemoSettings::set_skipped(s, one, true);
  // Skipping a step twice leaves one entry, so a single unskip is enough to bring it back.
  DemoSettings::set_skipped(s, one, true);
  EXPECT_EQ(s.skipped, (std::vector<std::string>{"100"}));
  // Unskipping a step that was not skipped leaves the list as it is.
  DemoSettings::set_skipped(s, step("200", ""), false);
  EXPECT_EQ(s.skipped.size(), 1u);

  DemoSettings::set_caption(s, step("200", "Open"), "Open the menu");
  // Step 100 is skipped, 200 takes its override and 300 keeps its own caption, all in the order
  // given.
  const auto kept = DemoSettings::kept_steps(s, {one, step("200", "Open"), step("300", "Done")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].caption, "Open the menu");
  EXPECT_EQ(kept[1].caption, "Done");
}

TEST(DemoSettingsRules, TitleAndCallToAction) {
  DemoSettings s;
  s.title = "   ";
  // A title of spaces counts as none, so the project's name is used, trimmed as well.
  EXPECT_EQ(DemoSettings::page_title(s, "  My project "), "My project");
  EXPECT_EQ(DemoSettings::page_title(s, ""), "");
  s.title = " Tour ";
  EXPECT_EQ(DemoSettings::page_title(s, "x"), "Tour");

  s.cta_label = " Book a demo ";
  s.cta_url = "example.com/book";
  // The button needs both a label and a usable address; either one missing gives none, as the two
  // checks below show.
  EXPECT_EQ(DemoSettings::call_to_action(s), (CallToAction{"Book a demo", "https://example.com/book"}));
  s.cta_url = "ftp://example.com";
  EXPECT_EQ(DemoSettings::call_to_action(s), std::nullopt);
  s.cta_url = "example.com";
  s.cta_label = "  ";
  EXPECT_EQ(DemoSettings::call_to_action(s), std::nullopt);
}

TEST(DemoSettingsRules, NormalizeLink) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"  https://example.com/a  ", "https://example.com/a"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"http://x", "http://x"},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https:// example.com", std::nullopt},
      {"https://exa\"mple.com", std::nullopt},
      {"https://example.com/<b>", std::nullopt},
      {"https://example.com/\x7f", std::nullopt},
      {"https://example.com/\u00a0x", std::nullopt},  // no-break space is white space
      {"mailto:me@example.com", "mailto:me@example.com"},
      {"mailto:me", std::nullopt},
      {"example.com", "https://example.com"},
      {"example.com:8080/path?q=1#top", "https://example.com:8080/path?q=1#top"},
      {"example.com:80a", std::nullopt},
      {"example.com:", std::nullopt},
      {"bücher.de/x", "https://bücher.de/x"},
      {"localhost", std::nullopt},
      {"-example.com", std::nullopt},
      {"example.com.", std::nullopt},
      {".example.com", std::nullopt},
      {"exa_mple.com", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"//example.com", std::nullopt},
      {"/x.y", std::nullopt},  // empty host, no dot
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(interactive_demo::normalize_link(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace palvoro
