/*
 * Checks the .cube reader and the tables it yields, from text through lookup and back to text,
 * then the built-in looks. Nothing here needs a GPU device. Most parser tests wrap or cut the same
 * small identity table, so a change to that text reaches many of them. Error messages are compared
 * word for word, including the line number where one is given.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/testing/testing.h"
#include "compositor/src/looks/lut.h"

namespace palvoro {
namespace {

using test::error_text;
using test::for_each_case;

// A 2³ identity table.
const char* kIdentity2 =
    "LUT_3D_SIZE 2\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

TEST(CubeParse, ByteOrderMarkWindowsLinesAndCommentsParseLikeThePlainFile) {
  auto plain = lut::parse_cube(kIdentity2);
  ASSERT_TRUE(plain);
  // The escape \xBF ends at the # because that is no hex digit; a digit or a letter from a to f
  // there would be read as part of it.
  std::string dressed = "\xEF\xBB\xBF# made by hand\r\nTITLE \"My look\"  # named\r\nLUT_3D_SIZE 2\r\n";
  std::string body = std::string(kIdentity2).substr(std::string("LUT_3D_SIZE 2\n").size());
  // The replacement is six characters long and ends in a newline itself, so the search must step
  // past all six. With a smaller step it would find the new newline again and never finish.
  for (std::size_t at = 0; (at = body.find('\n', at)) != std::string::npos; at += 6) body.replace(at, 1, " # c\r\n");
  auto l = lut::parse_cube(dressed + "SOME_OTHER_KEY 1 2\n" + body);
  ASSERT_TRUE(l) << error_text(l);
  EXPECT_EQ(l->entries, plain->entries);
  EXPECT_EQ(l->title, "My look");
  EXPECT_EQ(l->size, 2u);
}

TEST(CubeParse, Messages) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  };
  // Skips the 14 characters of the size line, newline included, and leaves the eight entry lines.
  const std::string entries8 = std::string(kIdentity2).substr(14);
  const Row rows[] = {
      {"no size", "0 0 0\n", "not a .cube file: no LUT_3D_SIZE or LUT_1D_SIZE"},
      {"size 2.5", "LUT_3D_SIZE 2.5\n", "line 1: LUT_3D_SIZE must be a whole number ≥ 2"},
      {"size 1", "# x\nLUT_3D_SIZE 1\n", "line 2: LUT_3D_SIZE must be a whole number ≥ 2"},
      {"size nan", "LUT_1D_SIZE nan\n", "line 1: LUT_1D_SIZE must be a whole number ≥ 2"},
      {"size 130", "LUT_3D_SIZE 130\n", "a 130³ table is too large (at most 129)"},
      {"1D 65537", "LUT_1D_SIZE 65537\n", "a 1D table of 65537 entries is too large"},
      {"not a number", "LUT_3D_SIZE two\n", "line 1: “two” is not a number"},
      {"hex is no number", "LUT_3D_SIZE 0x2\n", "line 1: “0x2” is not a number"},
      {"size without value", "LUT_3D_SIZE\n", "line 1: LUT_3D_SIZE needs one value"},
      {"range with one", "LUT_3D_INPUT_RANGE 0\n", "line 1: LUT_3D_INPUT_RANGE needs two values"},
      {"domain with two", "DOMAIN_MIN 0 0\n", "line 1: DOMAIN_MIN needs three values"},
      {"two values", "LUT_3D_SIZE 2\n0 0\n", "line 2: an entry needs three values"},
      {"inf value", "LUT_3D_SIZE 2\n0 inf 0\n", "line 2: entries must be finite"},
      {"bad value", "LUT_3D_SIZE 2\n0 0 x\n", "line 2: “x” is not a number"},
      {"count", "LUT_3D_SIZE 2\n0 0 0\n", "a 2³ table needs 8 entries, found 1"},
      {"flat domain", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 0\n" + entries8,
       "DOMAIN_MAX must be above DOMAIN_MIN"},
      {"domain before count", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 0\n", "DOMAIN_MAX must be above DOMAIN_MIN"},
      {"infinite domain", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 inf 1\n" + entries8, "the input range must be finite"},
      {"1D count", "LUT_1D_SIZE 4\n0 0 0\n", "a 1D table of 4 needs 4 entries, found 1"},
      {"shaper count", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n",
       "a 2-entry shaper and a 2³ table need 10 entries, found 1"},
      {"shaper 3D range", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 1 1\n0 0 0\n1 1 1\n" + entries8,
       "DOMAIN_MAX must be above DOMAIN_MIN"},
  };
  for_each_case(rows, [](const Row& r) { EXPECT_EQ(error_text(lut::parse_cube(r.text)), r.error); });
}

TEST(CubeParse, AcceptedForms) {
  // A data line starting with nan is an unknown keyword line, so ignored.
  auto l = lut::parse_cube(std::string("nan 1 2\n") + kIdentity2);
  ASSERT_TRUE(l) << error_text(l);
  // Eight entries, not nine: the nan line added none.
  EXPECT_EQ(l->entries.size(), 8u);
  // Titles: quotes dropped, inner spaces kept; a pair of quotes leaves none.
  l = lut::parse_cube(std::string("TITLE  \"Two words\" \n") + kIdentity2);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->title, "Two words");
  l = lut::parse_cube(std::string("TITLE \"\"\n") + kIdentity2);
  ASSERT_TRUE(l);
  EXPECT_FALSE(l->title);
  // The input range wins over DOMAIN_MIN and DOMAIN_MAX; a keyword given
  // twice keeps its last value.
  l = lut::parse_cube(std::string("DOMAIN_MIN 5 5 5\nDOMAIN_MAX 6 6 6\nLUT_3D_INPUT_RANGE 0 9\nLUT_3D_INPUT_RANGE 0 2\n") +
                      kIdentity2);
  ASSERT_TRUE(l) << error_text(l);
  // The single range pair is spread over all three channels, and its last value, 2, beats both the
  // earlier 9 and the domain's 6.
  EXPECT_EQ(l->domain_max, (Rgb{2, 2, 2}));
  // 65536 is the largest 1D size taken: the complaint is about the missing entries, while 65537 is
  // refused for its size.
  EXPECT_TRUE(lut::parse_cube("LUT_1D_SIZE 65536\n").error().to_string().find("found 0") != std::string::npos);
  // A 1-D table becomes 33³ with its first and last entries at the corners.
  l = lut::parse_cube("LUT_1D_SIZE 4\n0.1 0.2 0.3\n0.3 0.3 0.3\n0.6 0.6 0.6\n0.9 0.8 0.7\n");
  ASSERT_TRUE(l) << error_text(l);
  EXPECT_EQ(l->size, 33u);
  // 33 × 33 × 33 entries.
  EXPECT_EQ(l->entries.size(), 35937u);
  EXPECT_EQ(l->entries.front(), (Rgb{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(l->entries.back(), (Rgb{0.9f, 0.8f, 0.7f}));
}

TEST(CubeParse, ShaperFilesBecomeOneTable) {
  // Builds a file with a two-entry identity shaper followed by an n3³ identity table. Red is the
  // innermost loop because .cube entries run with red fastest.
  auto shaper = [](int n3) {
    std::string t = "LUT_1D_SIZE 2\nLUT_3D_SIZE " + std::to_string(n3) + "\n0 0 0\n1 1 1\n";
    for (int b = 0; b < n3; ++b)
      for (int g = 0; g < n3; ++g)
        for (int r = 0; r < n3; ++r) t += fmt::format("{} {} {}\n", r / double(n3 - 1), g / double(n3 - 1), b / double(n3 - 1));
    return t;
  };
  auto small = lut::parse_cube(shaper(17));
  ASSERT_TRUE(small) << error_text(small);
  // The shaper is folded into the table, which comes out on a 65³ grid, finer than the 17³ one in
  // the file.
  EXPECT_EQ(small->size, 65u);
  // An identity shaper and stage stay the identity.
  Rgb s = small->sample({0.25f, 0.5f, 0.75f});
  EXPECT_NEAR(s.r, 0.25f, 1e-5);
  EXPECT_NEAR(s.g, 0.5f, 1e-5);
  EXPECT_NEAR(s.b, 0.75f, 1e-5);
}

TEST(CubeTable, SampleClampsApplyMixesAndTextRoundTrips) {
  auto l = lut::parse_cube(std::string("TITLE \"id\"\nLUT_3D_INPUT_RANGE 0 2\n") + kIdentity2);
  ASSERT_TRUE(l);
  // With the range 0 to 2, an input of 1 lies half way and gives 0.5; -5 and 9 are held at the
  // ends and give 0 and 1.
  Rgb s = l->sample({1, -5, 9});  // inside, below, above
  EXPECT_FLOAT_EQ(s.r, 0.5f);
  EXPECT_FLOAT_EQ(s.g, 0);
  EXPECT_FLOAT_EQ(s.b, 1);
  Rgb a = l->apply({1, 0, 0}, 0.5f);  // looked up 0.5, half way from 1
  EXPECT_FLOAT_EQ(a.r, 0.75f);
  // A strength above 1 acts as 1 and does not push the colour beyond the looked-up one.
  EXPECT_EQ(l->apply({1, 0, 0}, 7.0f), l->apply({1, 0, 0}, 1.0f));
  std::string text = l->to_cube();
  // The first 95 characters reach into the second entry. The input range comes back out as
  // DOMAIN_MIN and DOMAIN_MAX lines.
  EXPECT_EQ(text.substr(0, 95),
            "TITLE \"id\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n0.000000 0.000000 0.000000\n1.000000 ");
  auto back = lut::parse_cube(text);
  ASSERT_TRUE(back);
  // Exact equality holds because the entries are 0 and 1, which six decimals write without loss;
  // finer values could come back rounded.
  EXPECT_EQ(back->entries, l->entries);
  EXPECT_EQ(back->domain_max, l->domain_max);
  EXPECT_EQ(back->title, l->title);
}

class CubeFile : public test::TempDirTest {};

TEST_F(CubeFile, ReadsFilesAndNamesThePath) {
  test::write_text(path("look.cube"), kIdentity2);
  auto l = lut::read_cube_file(path("look.cube"));
  ASSERT_TRUE(l) << error_text(l);
  EXPECT_EQ(l->size, 2u);
  const std::string folder = dir().string();
  EXPECT_EQ(error_text(lut::read_cube_file(dir())), "reading " + folder + ": " + folder + " is not a file");
  test::write_text(path("bad.cube"), "LUT_3D_SIZE 2\n0 0\n");
  // The path is put in front of the parser's own message, whose line number is kept.
  EXPECT_EQ(error_text(lut::read_cube_file(path("bad.cube"))),
            "reading " + path("bad.cube").string() + ": line 2: an entry needs three values");
  EXPECT_FALSE(lut::read_cube_file(path("missing.cube")));
}

TEST(BuiltinLooks, TablesKeepTheirPromises) {
  EXPECT_EQ(lut::builtin_looks().size(), 9u);
  // Names are matched with their case, so "Warm" finds nothing; the capitalised form is the title.
  EXPECT_EQ(lut::builtin_look("Warm"), nullptr);
  EXPECT_EQ(lut::builtin_look("sepia"), nullptr);
  auto cinema = lut::builtin_look("cinema");
  ASSERT_NE(cinema, nullptr);
  // Compares pointers: asking twice must give the same shared table, not an equal copy.
  EXPECT_EQ(lut::builtin_look("cinema"), cinema);
  EXPECT_EQ(cinema->title, "Cinema");

  auto mono = lut::builtin_look("mono");
  // Exact equality, with no tolerance: each entry must be a pure grey. ASSERT stops at the first
  // bad entry instead of reporting every one.
  for (const Rgb& e : mono->entries) ASSERT_TRUE(e.r == e.g && e.g == e.b);
  EXPECT_NEAR(mono->entries.front().r, 0, 1e-6);
  EXPECT_NEAR(mono->entries.back().r, 1, 1e-5);

  struct Row {
    const char* name;
    float lo, hi;
  };
  // The lowest and highest value a channel may take in each look, so black is lifted and white
  // lowered. The 1e-5 below allows for float rounding.
  const Row ranges[] = {{"film", 0.045f, 0.965f}, {"matte", 0.085f, 0.94f}, {"vintage", 0.07f, 0.93f}};
  for_each_case(ranges, [](const Row& r) {
    auto t = lut::builtin_look(r.name);
    ASSERT_NE(t, nullptr);
    for (const Rgb& e : t->entries) {
      for (float c : {e.r, e.g, e.b}) {
        // A failed ASSERT returns from the lambda alone, which ends this row's check.
        ASSERT_GE(c, r.lo - 1e-5f);
        ASSERT_LE(c, r.hi + 1e-5f);
      }
    }
  });
  // The two colours hold the same values with red and blue swapped, yet the factors differ (1.099
  // against 1.33). The boost therefore depends on which channel leads, not just on the spread
  // between channels.
  EXPECT_NEAR(lut::vivid_factor({0.5f, 0.39f, 0.3f}), 1.099f, 1e-4);
  EXPECT_NEAR(lut::vivid_factor({0.3f, 0.39f, 0.5f}), 1.33f, 1e-4);
}

}  // namespace
}  // namespace palvoro
