/*
 * Checks the stored list of callout styles at three levels: the callout-styles.json file in a
 * folder, the list in memory that add_style edits, and the JSON of a single style. The file tests
 * share a fixture that gives every test its own temporary folder; they put raw bytes there, call
 * read_styles or write_styles, and inspect what is left on disk. Reading is lenient and returns
 * the entries it can use, while writing first looks after what the file already holds.
 */
#include "project/src/callout_styles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class CalloutStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate folders. A
    // reused id could meet leftovers of a crashed run, hence the removal before the folder is
    // made.
    dir_ = fs::temp_directory_path() /
           ("palvoro-styles-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps the bytes exact for the later comparison with the backup. The temporary
  // stream closes at the end of the statement, so the file is complete before the next call reads
  // it.
  void put(const std::string& text) { std::ofstream(dir_ / "callout-styles.json", std::ios::binary) << text; }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

CalloutStyle named(std::string name, CalloutLook look = CalloutLook::Ring) {
  CalloutStyle s;
  s.name = std::move(name);
  s.look = look;
  return s;
}

TEST_F(CalloutStylesTest, EmptyAndMissingFilesReadAsNoStyles) {
  EXPECT_TRUE(callouts::read_styles(dir_).empty());
  // Zero bytes, broken JSON and a repeated key give an empty list just as an empty array or a
  // missing key does; the caller sees no error.
  for (const char* text : {R"({"styles": []})", "{}", "", "not json", R"({"styles": [], "styles": []})"}) {
    put(text);
    EXPECT_TRUE(callouts::read_styles(dir_).empty()) << text;
  }
}

TEST_F(CalloutStylesTest, WritesTheShortFormAndReadsItBack) {
  CalloutStyle full = named("Big red", CalloutLook::Banner);
  full.size = 1.5;
  full.color = *callouts::parse_color("#ff0000");
  full.line = CalloutLine::Curved;
  full.line_end = LineEnd::Arrow;
  full.motion = CalloutMotion::Rise;
  const std::vector<CalloutStyle> styles = {full, named("Plain"), named("")};
  // Neither "new" nor "folder" exists yet, so write_styles has to create the missing parents.
  ASSERT_TRUE(callouts::write_styles(dir_ / "new" / "folder", styles));
  const std::string text = slurp(dir_ / "new" / "folder" / "callout-styles.json");
  // Both searches run from the opening to the closing brace, so a default field written in between
  // would break the match. The empty name of the third style is left out too.
  EXPECT_NE(text.find("{\n      \"name\": \"Plain\",\n      \"look\": \"ring\"\n    }"), std::string::npos) << text;
  EXPECT_NE(text.find("{\n      \"look\": \"ring\"\n    }"), std::string::npos) << text;
  EXPECT_EQ(callouts::read_styles(dir_ / "new" / "folder"), styles);
}

TEST_F(CalloutStylesTest, OneBadEntryDoesNotLoseTheOthers) {
  const std::string damaged =
      R"({"styles": [{"name": "A", "look": "ring"}, {"name": "B"}, {"name": "C", "look": "tag", "size": 2}]})";
  put(damaged);
  auto styles = callouts::read_styles(dir_);
  // B has no look and is dropped by itself; A and C keep their order.
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].name, "A");
  EXPECT_EQ(styles[1].name, "C");

  // Saving after such a read keeps the damaged file's bytes aside first.
  ASSERT_TRUE(callouts::add_style(styles, named("D"), "D"));
  ASSERT_TRUE(callouts::write_styles(dir_, styles));
  EXPECT_EQ(slurp(dir_ / "callout-styles.json.bak"), damaged);
  // A, C and the added D. The text of B survives in the backup alone.
  EXPECT_EQ(callouts::read_styles(dir_).size(), 3u);

  // A clean file is replaced without a copy.
  fs::remove(dir_ / "callout-styles.json.bak");
  ASSERT_TRUE(callouts::write_styles(dir_, styles));
  EXPECT_FALSE(fs::exists(dir_ / "callout-styles.json.bak"));
}

TEST_F(CalloutStylesTest, AFileThatCannotBeReadIsNotReplaced) {
  fs::create_directories(dir_ / "callout-styles.json");  // exists, but its bytes cannot be read
  auto st = callouts::write_styles(dir_, {named("A")});
  ASSERT_FALSE(st);
  // Just the front of the chain is compared, which leaves the wording of the messages behind it
  // free.
  EXPECT_EQ(st.error().chain().front(), "keeping " + (dir_ / "callout-styles.json").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "callout-styles.json"));
}

// The views may point into temporaries made in the braces, since those live until the end of the
// calling expression.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

TEST(CalloutStyleNames, AddStyleTidiesTheNameAndReplacesTheSameName) {
  std::vector<CalloutStyle> styles = {named("Other")};
  // Outer blanks go and the inner space, tab, space becomes one space. The new style is put first,
  // so "Other" moves to index 1.
  EXPECT_EQ(callouts::add_style(styles, named("x"), "  Big \t red  "), "Big red");
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].name, "Big red");
  // Names match regardless of case: the list stays at two, and the entry takes the new spelling
  // and look.
  EXPECT_EQ(callouts::add_style(styles, named("y", CalloutLook::Tag), "big RED"), "big RED");
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].look, CalloutLook::Tag);
  EXPECT_EQ(styles[1].name, "Other");

  // This is 50 characters but 55 bytes in UTF-8. The name is cut after 40 characters, which leaves
  // letters "a" alone.
  const std::string fifty = cat({std::string(45, 'a'), "\u00e9\u00e9\u00e9\u00e9\u00e9"});
  EXPECT_EQ(callouts::add_style(styles, named("z"), fifty), std::string(40, 'a'));
  // The limit counts characters, not bytes: 39 letters and one two-byte character make 40
  // characters in 41 bytes, and the second accented one is cut.
  EXPECT_EQ(callouts::add_style(styles, named("z"), cat({std::string(39, 'a'), "\u00e9\u00e9"})),
            cat({std::string(39, 'a'), "\u00e9"}));
  const auto before = styles;
  EXPECT_EQ(callouts::add_style(styles, named("z"), "   "), std::nullopt);
  EXPECT_EQ(styles, before);
}

// On reading, "pill" means label. A size within rounding of 1, the colour "auto" and a null line
// count as defaults and are not written back, whereas "look" is required.
TEST(CalloutStyleJson, FieldRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"look": "ring"})", R"({"look":"ring"})"},
      {R"({"name": "n", "look": "pill", "size": 1.0000000001, "color": "auto", "line": null})",
       R"({"name":"n","look":"label"})"},
      {R"({"look": "steps", "size": 0.5, "lineEnd": "dot", "extra": 1})", R"({"look":"steps","size":0.5,"lineEnd":"dot"})"},
      {R"({"name": "n"})", "missing field `look`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<CalloutStyle>(*json::parse(c.in));
    EXPECT_EQ(r ? json::to_compact(*r) : r.error().to_string(), c.out) << c.in;
  }
  // A repeated key refuses the whole style; neither value wins.
  EXPECT_FALSE(json::from_text<CalloutStyle>(R"({"look": "ring", "look": "tag"})"));
}

}  // namespace
}  // namespace palvoro
