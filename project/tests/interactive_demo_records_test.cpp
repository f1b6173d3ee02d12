/*
 * Checks how values typed by a person or computed for a page are normalised before use: accent
 * colours, call-to-action links and the compact record made by page::shared_demo. The first two
 * tests run tables of inputs, where std::nullopt marks input that must be refused. The last builds
 * one page with out-of-range values, compares its JSON as a whole, then adds a movie and checks
 * what changes.
 */
#include "project/src/interactive_demo/page_model.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

TEST(DemoRecords, AccentColours) {
  struct Case {
    std::string text;
    std::optional<Rgb8> rgb;
  } cases[] = {
      {"##0af", Rgb8{0, 170, 255}}, {" #FF8A5C ", Rgb8{255, 138, 92}}, {"f80", Rgb8{255, 136, 0}},
      {"#0a0f", std::nullopt},     {"#xyz", std::nullopt},           {"", std::nullopt},
  };
  // Leading "#" signs and outer spaces are ignored. Three digits are doubled, so f80 reads as ff,
  // 88, 00, which is 255, 136, 0. Four digits are refused.
  for (const auto& c : cases) EXPECT_EQ(demo::parse_hex_color(c.text), c.rgb) << c.text;
  EXPECT_EQ(demo::rgb_hex(kDefaultAccent), "#ff8a5c");
  DemoSettings s;
  // A setting that cannot be read falls back to the default accent instead of failing.
  s.accent = "#0a0f";
  EXPECT_EQ(DemoSettings::accent_rgb(s), kDefaultAccent);
  s.accent = "#102030";
  EXPECT_EQ(DemoSettings::accent_rgb(s), (Rgb8{16, 32, 48}));
}

TEST(DemoRecords, CallToActionLinks) {
  struct Case {
    std::string typed;
    std::optional<std::string> link;
  } cases[] = {
      {"example.com/pricing", "https://example.com/pricing"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"mailto:hi@example.com", "mailto:hi@example.com"},
      {"https://", std::nullopt},
      {"https:///host", std::nullopt},
      {"https:// example.com", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript:alert(document.cookie)//x.com", std::nullopt},
      {"data:text/html,<b>x</b>", std::nullopt},
      {"vbscript:msgbox", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"//example.com", std::nullopt},
      {"localhost", std::nullopt},
      {"-bad.com", std::nullopt},
      {"example.com:8o", std::nullopt},
      {"example.com:8080/x", "https://example.com:8080/x"},
      {"mailto:nobody", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(demo::normalize_cta_url(c.typed), c.link) << c.typed;
  EXPECT_TRUE(demo::is_all_digits("0123"));
  EXPECT_FALSE(demo::is_all_digits(""));
  EXPECT_FALSE(demo::is_all_digits("12a"));
}

TEST(DemoRecords, SharedDemo) {
  DemoPage page;
  page.width = 1000;
  page.height = 500;
  page.subtitle = "  Hi  ";
  page.music = "music.m4a";
  page.duck = 0.12345;
  PageStep a;
  a.caption = " Click save ";
  a.x = -3;
  a.y = 250;
  a.radius = 20;
  a.t = 1.23456;
  a.hold = a.t + 0.05;
  PageStep b = a;
  b.x = 1200;
  // Computed while b.t is still the copied 1.23456; after the next assignments t is not a number
  // and comes out as null.
  b.hold = b.t + 0.051;
  b.slide = true;
  b.t = std::numeric_limits<double>::quiet_NaN();
  page.steps = {a, b};

  SharedDemo d = page::shared_demo(page);
  EXPECT_FALSE(d.audio);
  EXPECT_FALSE(d.music);  // no movie, so no music either
  // Positions are limited to 0 to 100, so -3 gives 0 and 1200 of 1000 gives 100. The diameter is 2
  // * 20 / 1000 = 4%, and times are rounded to three decimals.
  EXPECT_EQ(json::dump_compact(SharedDemo::to_json(d)),
            R"({"intro":"Hi","outro":"2 steps, start to finish. Watch again any time.","accent":"#ff8a5c","audio":false,)"
            R"("steps":[{"t":1.235,"x":0.0,"y":50.0,"d":4.0,"caption":"Click save"},)"
            R"({"t":null,"x":100.0,"y":50.0,"d":4.0,"caption":"Click save","slide":true}],"feel":"calm"})");

  page.movie = "demo.mp4";
  page.movie_has_sound = true;
  // Gives the second step a real time again; its hold is then 0.051 s later, just enough to be
  // recorded as h.
  page.steps[1].t = 2;
  page.steps[1].hold = 2.051;
  d = page::shared_demo(page);
  EXPECT_TRUE(d.audio);
  ASSERT_TRUE(d.music);
  EXPECT_EQ(d.music->duck, 0.123);
  EXPECT_EQ(d.steps[1].h, 2.051);
  EXPECT_EQ(page::step_count_text(1), "1 step");
  EXPECT_EQ(page::step_count_text(0), "0 steps");
}

}  // namespace
}  // namespace palvoro
