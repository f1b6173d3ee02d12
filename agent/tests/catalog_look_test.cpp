// Matching agents' words to what is on the screen, reading order, numbered
// marks, still-screen thumbnails, and the arguments of wait_until.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/look_wait.h"
#include "base/src/json/json.h"

namespace palvoro::look {
namespace {

using V = json::Value;

// A malformed literal fails the calling test, yet the function still returns a default V so the
// test can run on. ASSERT is no choice here, as gtest allows it only in functions that return
// void.
V parse(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : V();
}

// A score of 3 means the whole text equals the query, 2 that the text starts with it, 1 that it
// occurs further in. The start need not end at a word: "Save" scores 2 on "Saved". An empty or
// blank query matches nothing.
TEST(LookMatch, Scores) {
  struct Case {
    const char* query;
    const char* text;
    MatchScore score;
  };
  // Both sides are normalised before they are compared: case is folded beyond ASCII (É to é),
  // outer white space is dropped, and inner runs count as one space, with tabs and no-break spaces
  // included.
  const Case cases[] = {
      {"Save", "  save  ", 3},   {"Save", "Save As", 2},       {"As", "Save As", 1},
      {"Save", "Saved", 2},      {"", "Save", kNoMatch},       {"   ", "Save", kNoMatch},
      {"save   as", "Save As", 3}, {"port", "Export", 1},      {"Save", "", kNoMatch},
      {"Open", "Save", kNoMatch}, {"ÉTÉ", "été 2024", 2},     {"save\tas", "Save\u00a0As", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(match_score(c.query, c.text), c.score) << c.query << " / " << c.text;
  EXPECT_EQ(normalize_text("  Hello \n  WORLD "), "hello world");
}

TEST(LookMatch, BestElements) {
  // Each inner list holds the texts of one control, and the answer holds indexes of controls.
  // "save" scores 2 on "Save As" and "save draft" but 3 on "Save", so only index 1 is left.
  std::vector<std::vector<std::string>> controls = {{"Save As"}, {"Save"}, {"Cancel", "save draft"}};
  EXPECT_EQ(best_elements("save", controls), std::vector<std::size_t>{1});
  // Controls that tie for the best score are all returned, in their given order. The last one ties
  // through its second text.
  std::vector<std::vector<std::string>> twins = {{"Save"}, {"Open"}, {"Close", "Save"}};
  EXPECT_EQ(best_elements("save", twins), (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(best_elements("print", twins).empty());
  EXPECT_TRUE(best_elements("", twins).empty());
  EXPECT_TRUE(best_elements("save", {}).empty());
}

TEST(LookMatch, FindTextNarrowsBoxes) {
  std::vector<TextLine> lines = {
      {"Open Recent File", {100, 20, 160, 12}},
      {"Recent", {10, 50, 60, 12}},
      {"Nothing here", {0, 0, 10, 10}},
  };
  // "recent" is the whole second line: only that one is best.
  auto found = find_text("recent", lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "Recent");
  EXPECT_EQ(found[0].box, (Box{10, 50, 60, 12}));

  // 16 characters, 5 before the word, 6 in it.
  EXPECT_EQ(narrow_to_match(lines[0], "recent"), (Box{150, 20, 60, 12}));
  // The query is trimmed and its case folded before the search, so the box is the same as for
  // "recent".
  EXPECT_EQ(narrow_to_match(lines[0], "  RECENT "), (Box{150, 20, 60, 12}));
  // Characters, not bytes.
  EXPECT_EQ(narrow_to_match({"ééé abc", {0, 0, 70, 5}}, "abc"), (Box{40, 0, 30, 5}));
  // Found only once white space is normalised, or an empty query: the whole box.
  EXPECT_EQ(narrow_to_match({"Open  Recent", {5, 5, 120, 10}}, "open recent"), (Box{5, 5, 120, 10}));
  EXPECT_EQ(narrow_to_match(lines[0], " "), lines[0].box);

  // Here the best score is only 1, which is enough when no line does better. The word starts after
  // 12 of 16 characters at 10 units each, so its box starts at 100 + 120 = 220 and is 40 wide.
  auto file = find_text("file", lines);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].text, "Open Recent File");
  EXPECT_EQ(file[0].box, (Box{100 + 12 * 10, 20, 40, 12}));
  EXPECT_TRUE(find_text("absent", lines).empty());
}

TEST(LookOrder, RowsThenColumns) {
  struct Item {
    int id;
    Box box;
  };
  // Sorts a copy in place through the box accessor and returns the ids. In the three-item case
  // below the centres are 5, 9 and 13: item 3 is 4 from item 2 but 8 from item 1, which opened the
  // row, so it starts a new one.
  auto order = [](std::vector<Item> items) {
    reading_order(items, [](const Item& i) { return i.box; });
    std::vector<int> ids;
    for (const auto& i : items) ids.push_back(i.id);
    return ids;
  };
  // Centres at 10 (x 50) and 12 (x 5), both 10 high: one row.
  EXPECT_EQ(order({{1, {50, 5, 10, 10}}, {2, {5, 7, 10, 10}}}), (std::vector<int>{2, 1}));
  // A centre 6 below the row's first item starts a new row.
  EXPECT_EQ(order({{1, {50, 5, 10, 10}}, {2, {5, 11, 10, 10}}}), (std::vector<int>{1, 2}));
  // 1 high with centres 0.5 apart: still one row.
  EXPECT_EQ(order({{1, {50, 0, 10, 1}}, {2, {5, 0.5, 10, 1}}}), (std::vector<int>{2, 1}));
  // Each item is compared with the row's first, not its neighbour.
  EXPECT_EQ(order({{1, {30, 0, 10, 10}}, {2, {20, 4, 10, 10}}, {3, {10, 8, 10, 10}}}), (std::vector<int>{2, 1, 3}));
  // Equal positions keep their order; a negative zero sorts before zero.
  EXPECT_EQ(order({{1, {0, 0, 5, 0}}, {2, {0, 0, 5, 0}}, {3, {-0.0, 0, 5, 0}}}), (std::vector<int>{3, 1, 2}));

  std::vector<TextLine> lines = {{"b", {0, 40, 10, 10}}, {"a", {0, 0, 10, 10}}};
  reading_order(lines);
  EXPECT_EQ(lines[0].text, "a");
}

// Four bytes per pixel, row after row with no padding. It starts as all zeros, so a pixel that
// equals kClear was not drawn on.
struct Picture {
  std::uint32_t w, h;
  std::vector<std::uint8_t> px;
  // The cast comes before the multiplication so that the product is computed in std::size_t, not
  // in 32 bits.
  Picture(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), px(std::size_t(w_) * h_ * 4, 0) {}
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &px[(std::size_t(y) * w + x) * 4]; }
  bool is(std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> c) const {
    return std::equal(c.begin(), c.end(), at(x, y));
  }
};

// The outline and the label's background are orange and the digits are ink.
constexpr std::array<std::uint8_t, 4> kOrange = {255, 138, 92, 255};
constexpr std::array<std::uint8_t, 4> kInk = {30, 30, 30, 255};
constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

TEST(LookMarks, ScaleOne) {
  Picture p(100, 60);
  Mark m{{20, 20, 40, 30}, 7};
  draw_marks(p.px, p.w, p.h, 1.0, std::span(&m, 1));
  // Outline 2 pixels thick inside the box (20..60 × 20..50); the label 10 ×
  // 14 sits over its top-left corner.
  EXPECT_TRUE(p.is(40, 49, kOrange));
  // The box ends at 20 + 30 = 50 and that row is drawn too, so the bottom outline is rows 49 and
  // 50.
  EXPECT_TRUE(p.is(40, 50, kOrange));
  EXPECT_TRUE(p.is(40, 48, kClear));
  EXPECT_TRUE(p.is(59, 40, kOrange));
  EXPECT_TRUE(p.is(58, 40, kClear));
  // A label of 10 × 14 from (20, 20) covers x 20..29 and y 20..33. The width is a margin of 2, a
  // digit of 3 × 2 pixels and another margin of 2.
  EXPECT_TRUE(p.is(29, 33, kOrange));  // label's last pixel
  EXPECT_TRUE(p.is(30, 33, kClear));
  EXPECT_TRUE(p.is(29, 34, kClear));
  // The 7: top row of three font pixels of 2 × 2 at (22, 22).
  EXPECT_TRUE(p.is(22, 22, kInk));
  // Last pixel of the digit's top row: 22 + 3 × 2 - 1 = 27 across and 22 + 2 - 1 = 23 down.
  EXPECT_TRUE(p.is(27, 23, kInk));
  EXPECT_TRUE(p.is(22, 24, kOrange));  // 7's second row has only the right column
  EXPECT_TRUE(p.is(26, 24, kInk));
  EXPECT_TRUE(p.is(21, 21, kOrange));
  EXPECT_TRUE(p.is(10, 10, kClear));
}

TEST(LookMarks, ScaleTwoLabelStaysInside) {
  Picture p(100, 80);
  Mark m{{45, 10, 5, 5}, 12};  // pixels 90..100 × 20..30, at the right edge
  draw_marks(p.px, p.w, p.h, 2.0, std::span(&m, 1));
  // Label 36 × 28 moved left to x 64..99.
  EXPECT_TRUE(p.is(64, 20, kOrange));
  // From x 90 the label would end at 126 in a picture 100 wide, so it starts at 100 - 36 = 64. The
  // 36 is two digits of 12, a gap of 4 and margins of 4. Its top stays at the box's 20, and 28
  // rows end at 47.
  EXPECT_TRUE(p.is(63, 20, kClear));
  EXPECT_TRUE(p.is(99, 47, kOrange));
  EXPECT_TRUE(p.is(99, 48, kClear));
  // Digit 1 at (68, 24): its top row has only the middle column (x 72..75).
  EXPECT_TRUE(p.is(68, 24, kOrange));
  EXPECT_TRUE(p.is(72, 24, kInk));
  EXPECT_TRUE(p.is(75, 27, kInk));
  // The outline is 3 pixels thick: rows 20..22 at the box's bottom edge 28..30.
  Picture q(100, 80);
  Mark n{{10, 10, 20, 20}, 1};  // pixels 20..60 × 20..60
  draw_marks(q.px, q.w, q.h, 2.0, std::span(&n, 1));
  // The bottom outline is rows 58..60: like at scale one, the row at the box's end is drawn.
  EXPECT_TRUE(q.is(40, 58, kOrange));
  EXPECT_TRUE(q.is(40, 57, kClear));
  EXPECT_TRUE(q.is(60, 40, kOrange));
}

TEST(LookMarks, NeverWritesOutsideOrIntoShortPictures) {
  Picture p(10, 10);
  std::vector<std::uint8_t> guarded = p.px;
  // The 64 extra bytes lie directly behind the picture, and draw_marks is given only the part
  // before them. A write past the end would change a 0xAB.
  guarded.resize(guarded.size() + 64, 0xAB);
  // The first mark is larger than the picture on all sides and its six digits make a label wider
  // than 10 pixels. The second runs over the right and bottom edges. The third has coordinates far
  // beyond what an integer type can hold.
  std::vector<Mark> marks = {{{-50, -50, 200, 200}, 123456}, {{8, 8, 50, 50}, 3}, {{1e300, 1e300, 1, 1}, 9}};
  draw_marks(std::span(guarded).first(p.px.size()), p.w, p.h, 3.0, marks);
  for (std::size_t i = p.px.size(); i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xAB);

  // One byte less than the 400 that 10 × 10 pixels need. Nothing at all is drawn then, not even
  // the marks that would fit in the bytes present.
  std::vector<std::uint8_t> short_picture(10 * 10 * 4 - 1, 0);
  draw_marks(short_picture, 10, 10, 1.0, marks);
  EXPECT_TRUE(std::all_of(short_picture.begin(), short_picture.end(), [](auto b) { return b == 0; }));
}

TEST(LookThumbnail, SamplesEveryOtherPixel) {
  // 32 × 2: column x has red x * 8.
  Picture p(32, 2);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) p.px[(y * 32 + x) * 4] = static_cast<std::uint8_t>(x * 8);
  Thumbnail t = screen_thumbnail(p.px, p.w, p.h);
  // The thumbnail is 64 × 40 cells of one grey each, row by row, whatever the size of the picture.
  ASSERT_EQ(t.size(), 2560u);
  // Red counts for 3 tenths of the grey, rounded down: column 31 has red 248, which gives 744 / 10
  // = 74.
  auto grey_of_column = [](std::uint32_t x) { return (3 * x * 8) / 10; };
  EXPECT_EQ(t[0], grey_of_column(0));
  EXPECT_EQ(t[1], grey_of_column(0));
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[3], grey_of_column(1));
  EXPECT_EQ(t[63], grey_of_column(31));
  // The last cell of the last row: two picture rows are stretched over all 40 thumbnail rows.
  EXPECT_EQ(t[64 * 39 + 63], grey_of_column(31));

  Picture one(1, 1);
  one.px = {100, 200, 50, 255};
  Thumbnail u = screen_thumbnail(one.px, 1, 1);
  // The weights are 3, 6 and 1 tenths for red, green and blue, so this pixel is 155, and it fills
  // every cell.
  EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](auto g) { return g == (300 + 1200 + 50) / 10; }));

  // Mean of the sampled greys, rounded down.
  Picture q(64, 40);
  q.px[0] = 255;  // only one sample per cell, so cell 0 is that pixel's grey
  EXPECT_EQ(screen_thumbnail(q.px, 64, 40)[0], 76);
  Picture r(192, 40);  // two samples in cell 0: pixels 0 and 2
  r.px[0] = 255;
  // Each cell is 192 / 64 = 3 pixels wide and 1 high. The sampled greys are 76 and 0, with a mean
  // of 38.
  EXPECT_EQ(screen_thumbnail(r.px, 192, 40)[0], 38);

  // A width of zero, or 10 bytes where 32 × 2 pixels need 256, leaves no cell with a grey other
  // than 0.
  Thumbnail zero = screen_thumbnail(p.px, 0, 2);
  EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](auto g) { return g == 0; }));
  Thumbnail too_small = screen_thumbnail(std::span(p.px).first(10), 32, 2);
  EXPECT_TRUE(std::all_of(too_small.begin(), too_small.end(), [](auto g) { return g == 0; }));
}

TEST(LookThumbnail, Difference) {
  Thumbnail a(2560, 10), b(2560, 10);
  EXPECT_EQ(thumbnail_difference(a, b), 0.0);
  // One cell goes up by 10 and one down by 10. The difference is the mean of absolute values, so
  // they add up to 20 and do not cancel out.
  b[0] = 20;
  b[1] = 0;
  EXPECT_DOUBLE_EQ(thumbnail_difference(a, b), 20.0 / 2560);
  // Thumbnails that can't be compared count as wholly different, 255 being the furthest two greys
  // can be apart. This holds for two empty ones too, so a lack of pictures does not look like a
  // still screen.
  EXPECT_EQ(thumbnail_difference(a, Thumbnail{}), 255.0);
  EXPECT_EQ(thumbnail_difference(Thumbnail{}, Thumbnail{}), 255.0);
}

TEST(WaitUntilArgs, Reading) {
  struct Case {
    const char* args;
    const char* error;  // nullptr: read
  };
  // Expected both for an empty call and for one with only a timeout, since a timeout is no
  // condition and a null argument counts as not given.
  const char* at_least_one =
      "wait_until takes at least one of text, gone, element, still (seconds the screen stays the same) or person_idle "
      "(seconds since the person last used the mouse or keyboard).";
  // The upper limits are allowed and 0 is not. A number given as a string is refused, and blank
  // text is an error, not a missing condition.
  const Case cases[] = {
      {"{}", at_least_one},
      {R"({"timeout": 5, "gone": null})", at_least_one},
      {R"({"text": "   "})", "text takes the text to look for."},
      {R"({"gone": 5})", "gone takes the text to look for."},
      {R"({"element": ["OK"]})", "element takes the text to look for."},
      {R"({"still": 0})", "still takes seconds, more than 0 and at most 60."},
      {R"({"still": 61})", "still takes seconds, more than 0 and at most 60."},
      {R"({"still": "5"})", "still takes seconds, more than 0 and at most 60."},
      {R"({"person_idle": -1})", "person_idle takes seconds, more than 0 and at most 60."},
      {R"({"text": "Copy", "timeout": 181})", "timeout takes seconds, more than 0 and at most 180."},
      // text is read before still, so its failure comes first.
      {R"({"still": 0, "text": 1})", "text takes the text to look for."},
      {R"({"still": 60})", nullptr},
      {R"({"text": "Copy", "timeout": 180})", nullptr},
  };
  for (const auto& c : cases) {
    auto w = WaitUntil::from_args(parse(c.args));
    if (c.error) {
      // Stops here on an unexpected success, so that error() is read only when there is one.
      ASSERT_FALSE(w) << c.args;
      EXPECT_EQ(w.error(), c.error) << c.args;
    } else {
      EXPECT_TRUE(w) << c.args << ": " << (w ? "" : w.error());
    }
  }

  // Text is trimmed but keeps its case, and a timeout that is not given becomes 30 seconds.
  auto w = WaitUntil::from_args(parse(R"({"gone": null, "still": 2, "text": "  Done  "})"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->still, 2.0);
  EXPECT_EQ(w->timeout, 30.0);
  EXPECT_EQ(w->text, "Done");
  EXPECT_FALSE(w->gone);
}

// There are three outcomes: the trimmed text, no text when the key is absent or null, and an error
// that names the key. value() opens the outer result, so EXPECT_FALSE checks that the inner text
// is empty.
TEST(WaitUntilArgs, OptionalText) {
  EXPECT_EQ(optional_text_arg(parse(R"({"a": " x "})"), "a").value(), "x");
  EXPECT_FALSE(optional_text_arg(parse(R"({})"), "a").value());
  EXPECT_FALSE(optional_text_arg(parse(R"({"a": null})"), "a").value());
  EXPECT_EQ(optional_text_arg(parse(R"({"a": true})"), "a").error(), "a takes the text to look for.");
}

TEST(WaitUntilConditions, IsMet) {
  // The boxes are left empty because conditions look only at the words.
  std::vector<TextLine> lines = {{"Thinking…", {}}, {"  COPY   code ", {}}};
  WaitUntil text_only;
  text_only.text = "copy code";
  EXPECT_TRUE(text_only.is_met(std::span<const TextLine>(lines), false, 0, 0));
  EXPECT_FALSE(text_only.is_met(std::nullopt, false, 0, 0));

  WaitUntil gone;
  gone.gone = "thinking";
  // "thinking" still matches the first line, where an ellipsis follows it. The next check drops
  // that line with subspan(1), and the text has gone.
  EXPECT_FALSE(gone.is_met(std::span<const TextLine>(lines), false, 0, 0));
  EXPECT_TRUE(gone.is_met(std::span<const TextLine>(lines).subspan(1), false, 0, 0));
  // Without lines read, nothing can be said to have gone.
  EXPECT_FALSE(gone.is_met(std::nullopt, false, 0, 0));

  // Every condition that is set must hold at once, and exactly 1.5 and 2 seconds are enough.
  // Neither text nor gone is set, so the missing lines don't matter.
  WaitUntil all;
  all.element = "Send";
  all.still = 1.5;
  all.person_idle = 2;
  EXPECT_TRUE(all.is_met(std::nullopt, true, 1.5, 2));
  EXPECT_FALSE(all.is_met(std::nullopt, false, 1.5, 2));
  EXPECT_FALSE(all.is_met(std::nullopt, true, 1.4, 2));
  EXPECT_FALSE(all.is_met(std::nullopt, true, 1.5, 1.9));
}

TEST(WaitUntilConditions, Describe) {
  WaitUntil w;
  EXPECT_EQ(w.describe(), "");
  w.still = 1.5;
  EXPECT_EQ(w.describe(), "the screen was still for 1.5 s");
  // The phrases come in a fixed order, not the order in which the fields are set: text, then
  // still, then person_idle. Whole seconds are written without a decimal part.
  w.person_idle = 2;
  w.still = 3;
  w.text = "Done";
  EXPECT_EQ(w.describe(), "“Done” showed, the screen was still for 3 s and the person was idle for 2 s");
  WaitUntil two;
  two.text = "Copy";
  two.gone = "Thinking";
  EXPECT_EQ(two.describe(), "“Copy” showed and “Thinking” went");
  WaitUntil element;
  element.element = "Send";
  EXPECT_EQ(element.describe(), "the control “Send” was there");
}

}  // namespace
}  // namespace palvoro::look
