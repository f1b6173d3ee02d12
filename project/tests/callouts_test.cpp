/*
 * Follows callouts from their stored JSON through normalising, numbering and placement in output
 * time to the drafting of new ones from recorded clicks. Callout times are source milliseconds, or
 * milliseconds from a slide's start, and the slices decide where they land in the output, which
 * may be nowhere, in two places or at another speed. The word helpers tested on the way supply the
 * label, the sentence and the reading time that drafting combines. Tests build their own values
 * and share no state.
 */
#include "project/src/callouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "base/testing/testing.h"
#include "project/src/callout_styles.h"
#include "project/src/callout_words.h"

namespace palvoro {
namespace {

Callout callout(std::uint64_t id, double a, double b) {
  Callout c;
  c.id = id;
  c.source_start_ms = a;
  c.source_end_ms = b;
  return c;
}

TEST(CalloutJson, DefaultsAreLeftOutAndReadBack) {
  // Spells out defaults on purpose, to show that they vanish on writing. The point, text and look
  // are written even so, and "pill" turns into "label".
  auto c = json::from_value<Callout>(*json::parse(R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 600, "size": 1.0,
      "spotScale": 1.0, "bend": 0, "color": "auto", "placement": "auto", "disabled": false, "look": "pill",
      "clickMs": null, "pinned": null})"));
  PV_ASSERT_OK(c);
  EXPECT_EQ(c->look, CalloutLook::Label);
  EXPECT_EQ(json::to_compact(*c),
            R"({"id":1,"sourceStartMs":0.0,"sourceEndMs":600.0,"point":[0.0,0.0],"text":"","look":"label"})");
  auto back = json::from_text<Callout>(json::to_pretty(*c));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *c);

  // The array form gives the fields by position, in the order in which the object form is written
  // below, so reordering the fields would change what such an array means.
  auto full = json::from_value<Callout>(*json::parse(R"([2, 10, 900, 50, [0.5, 0.5], [0.1, 0.1, 0.2, 0.1], "Click *Save*",
      "ring", "above", [0.4, 0.4], true, true, true, 1.5, 0.2, 7, "more", false, 2, " #abc ", "curved", "arrow", "type",
      true])"));
  PV_ASSERT_OK(full);
  // The false "number" is written although a false "disabled" is not: unset leaves the choice to
  // the look and text, so it has to stay distinct from false. The colour " #abc " is stored
  // trimmed and in full as "#AABBCC".
  EXPECT_EQ(json::to_compact(*full),
            R"({"id":2,"sourceStartMs":10.0,"sourceEndMs":900.0,"clickMs":50.0,"point":[0.5,0.5],)"
            R"("target":[0.1,0.1,0.2,0.1],"text":"Click *Save*","look":"ring","placement":"above","pinned":[0.4,0.4],)"
            R"("disabled":true,"drafted":true,"tail":true,"spotScale":1.5,"bend":0.2,"slide":7,"detail":"more",)"
            R"("number":false,"size":2.0,"color":"#AABBCC","line":"curved","lineEnd":"arrow","motion":"type","hold":true})");

  struct Case {
    const char* json;
    const char* error;
  } errors[] = {
      {R"({"id": 1, "sourceEndMs": 600})", "missing field `sourceStartMs`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 600, "color": "#abcd"})", R"(no callout colour "#abcd")"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 600, "look": "halo"})",
       "unknown variant `halo`, expected one of `label`, `pill`, `steps`, `spotlight`, `ring`, `tooltip`, `tag`, `bubble`, "
       "`glass`, `sticky`, `leader`, `banner`, `frame`, `beacon`, `circle`, `arrow`, `underline`, `marker`"},
  };
  for (const auto& e : errors) {
    // Every row must be well-formed JSON, as the parse result is dereferenced directly; the errors
    // wanted here come from the typed read.
    auto r = json::from_value<Callout>(*json::parse(e.json));
    ASSERT_FALSE(r) << e.json;
    EXPECT_EQ(test::error_text(r), e.error);
  }
}

// Blanks around the text and letter case are ignored. Three hex digits are doubled, so "#abc"
// gives "#AABBCC", and names come back in lower case. "apricot" is read as a second spelling of
// "vovozez", while four digits, non-hex digits, empty text and unknown names are refused.
TEST(CalloutColour, KeysAndParsing) {
  struct Case {
    const char* text;
    const char* key;  // nullptr: refused
  } cases[] = {
      {"#abc", "#AABBCC"}, {"  Midnight ", "midnight"}, {"#1a2B3c", "#1A2B3C"}, {"VOVOZEZ", "vovozez"},
      {"apricot", "vovozez"}, {"#abcd", nullptr}, {"#ggg", nullptr},         {"", nullptr},
      {"red", nullptr},
  };
  for (const auto& c : cases) {
    auto colour = callouts::parse_color(c.text);
    if (!c.key) {
      EXPECT_FALSE(colour) << c.text;
      continue;
    }
    ASSERT_TRUE(colour) << c.text;
    EXPECT_EQ(callouts::color_key(*colour), c.key);
  }
}

TEST(Callouts, NormaliseNumberAndStyle) {
  // Breaks one rule per field. The start -20 becomes 0 and the end 30 is moved out to the least
  // length of 600; the text is cut from 130 to 120.
  Callout short_one = callout(2, -20, 30);
  short_one.text = std::string(130, 'x');
  short_one.size = std::numeric_limits<double>::quiet_NaN();
  // The two coordinates are repaired differently: 1.5 is finite and clamps to 1, but infinity has
  // no nearest usable value and becomes the middle, 0.5.
  short_one.point = {1.5, std::numeric_limits<double>::infinity()};
  auto out = callouts::normalize({callout(3, 0, 5000), short_one});
  // The list comes back sorted, so id 2 leads although it was passed second.
  EXPECT_EQ(out[0].id, 2u);
  EXPECT_EQ(out[0].source_start_ms, 0);
  EXPECT_EQ(out[0].source_end_ms, 600);
  EXPECT_EQ(out[0].text.size(), 120u);
  EXPECT_EQ(out[0].size, 1);
  EXPECT_EQ(out[0].point, (Point2{1, 0.5}));
  // One more than the greatest id, here 3, wherever it stands in the list; an empty list starts at
  // 1.
  EXPECT_EQ(callouts::next_id(out), 4u);
  EXPECT_EQ(callouts::next_id(std::vector<Callout>{}), 1u);

  Callout ring = callout(1, 0, 1000);
  ring.look = CalloutLook::Ring;
  ring.text = "  ";
  // A ring with blank text is numbered. Once it has text it is not, unless "number" asks for it.
  EXPECT_TRUE(Callout::is_numbered(ring, CalloutLook::Label));
  ring.text = "Save";
  EXPECT_FALSE(Callout::is_numbered(ring, CalloutLook::Label));
  ring.number = true;
  EXPECT_TRUE(Callout::is_numbered(ring, CalloutLook::Label));
  EXPECT_TRUE(Callout::is_numbered(callout(1, 0, 1), CalloutLook::Steps));

  Callout steps = callout(1, 0, 1000);
  steps.size = 9;
  auto style = Callout::to_style(steps, CalloutLook::Steps);
  // The style comes out as Label although Steps is passed in, and the size of 9 is held to 2.5.
  EXPECT_EQ(style.look, CalloutLook::Label);
  EXPECT_EQ(style.size, 2.5);

  // Equal moments keep list order; disabled and cut-away callouts are skipped.
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  Callout a = callout(5, 1000, 2000), b = callout(6, 1000, 2000), off = callout(7, 0, 500), cut = callout(8, 20000, 21000);
  for (auto* c : {&a, &b, &off, &cut}) c->look = CalloutLook::Steps;
  off.disabled = true;
  b.click_ms = 1000;
  // Id 5 has no click, so its start at 1000 ties with the click of id 6. Id 7 is disabled and id 8
  // starts at 20000, past the slice's end at 10000; neither uses up a number.
  auto numbers = callouts::numbering(std::vector<Callout>{a, b, off, cut}, CalloutLook::Label, slices);
  EXPECT_EQ(numbers, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{5, 1}, {6, 2}}));
}

TEST(Callouts, OutputSpan) {
  // [0, 1000) at normal speed, a slide, then [0, 2000) again at half speed.
  std::vector<Slice> slices = {Slice::source(0, 1000), Slice::source(0, 0), Slice::source(0, 2000)};
  // The slide's slice covers no source time but holds 2000 ms of output. The three pieces
  // therefore lie at 0 to 1000, 1000 to 3000 and 3000 to 7000 in the output.
  slices[1].slide = SlideRef{4, 2000, false};
  slices[2].time_scale = 2;
  auto span = [&](const Callout& c) { return Callout::output_span(c, slices); };
  Callout c = callout(1, 500, 998.9);
  // Source 500 to 998.9 is kept twice: 498.9 ms long in the first piece and 997.8 ms in the slowed
  // one, which wins. There, 500 maps to 3000 + 500 * 2 = 4000.
  EXPECT_EQ(span(c), (TimeRange{4000, 3000 + 998.9 * 2}));  // without a click: the longest range
  c.click_ms = 999.9;  // 1 ms past the end of the first range still finds it
  EXPECT_EQ(span(c), (TimeRange{500, 998.9}));
  c.source_end_ms = 998.4;  // 1.5 ms past: the longest range
  EXPECT_EQ(span(c), (TimeRange{4000, 3000 + 998.4 * 2}));
  // Source 2500 lies in no slice. The callout then has no span at all, even though its own range
  // is still kept twice.
  c.click_ms = 2500;  // cut away
  EXPECT_FALSE(span(c));
  Callout on_slide = callout(2, 1500, 9000);
  on_slide.slide = 4;
  // On a slide, times count from the slide's start: 1000 + 1500 = 2500, and the end is cut at the
  // slide's end, 3000. A start of 2500 is past the 2000 ms slide and gives nothing.
  EXPECT_EQ(span(on_slide), (TimeRange{2500, 3000}));
  on_slide.source_start_ms = 2500;
  EXPECT_FALSE(span(on_slide));
  EXPECT_EQ(Callout::spot_rect(Callout::new_note(1, 0, 1, {0.5, 0.5}))[2], 0.12);
}

// Stars mark emphasis when they pair up tightly around text; loose or doubled ones stay in the
// text as typed. A letter straight after a modifier sign is shown in upper case, but a whole word
// such as "Space" keeps its form.
TEST(CalloutWords, Markup) {
  struct Case {
    const char* text;
    const char* display;
  } cases[] = {
      {"Press *Save* then \u2318s", "Press Save then \u2318S"},
      {"a ** b", "a ** b"},
      {"a * b*", "a * b*"},
      {"5 * 3", "5 * 3"},
      {"\u2318\u21E7Space now", "\u2318\u21E7Space now"},
      {"\u2303\u2190 back", "\u2303\u2190 back"},
      {"\u2325!", "\u2325!"},
  };
  for (const auto& c : cases) EXPECT_EQ(callouts::display_text(c.text), c.display) << c.text;
  auto runs = callouts::text_runs("Press *Save* then \u2318\u21E7s");
  // The runs are "Press ", "Save", " then ", and one for each of the three keys, so adjoining keys
  // are not merged.
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[1], (TextRun{TextRunKind::Emphasis, "Save"}));
  EXPECT_EQ(runs[3], (TextRun{TextRunKind::Key, "\u2318"}));
  EXPECT_EQ(runs[4], (TextRun{TextRunKind::Key, "\u21E7"}));
  EXPECT_EQ(runs[5], (TextRun{TextRunKind::Key, "S"}));
}

TEST(CalloutWords, LabelsAndClickTexts) {
  // The line break and the blanks around it collapse to one space, and the colons at the end are
  // dropped.
  EXPECT_EQ(callouts::short_label("  Save \n as:: "), "Save as");
  const std::string words = "Open the project settings and choose an export";  // 46 characters
  auto label = callouts::short_label(words);
  // The cut falls back to a whole word: 29 characters and the ellipsis. Adding "choose" would make
  // 36, more than the 33 that the single long word below keeps.
  EXPECT_EQ(label, "Open the project settings and\u2026");
  const std::string long_word(40, 'w');
  std::string cut_word(33, 'w');
  cut_word.append("\u2026");
  // With no word boundary to fall back to, the word itself is cut after 33 characters.
  EXPECT_EQ(callouts::short_label(long_word), cut_word);

  auto click = [](std::string role, std::string subrole, std::string name) {
    LabelledClick c;
    c.element = ClickedElement{std::nullopt, std::move(role), std::move(subrole), std::move(name)};
    return c;
  };
  struct Case {
    LabelledClick click;
    bool right, typing;
    std::optional<std::string> text;
  } cases[] = {
      {click("AXButton", "", "Publish"), false, false, "Click Publish"},
      {click("AXButton", "", "Publish"), true, false, "Right-click Publish"},
      {click("AXRadioButton", "AXTabButton", "General"), false, false, "Open the General tab"},
      {click("AXCheckBox", "AXSwitch", "Wi-Fi"), false, false, "Switch Wi-Fi"},
      {click("AXCheckBox", "", "Remember me"), false, false, "Tick Remember me"},
      {click("AXTextField", "", "Email"), false, true, "Type in Email"},
      {click("AXTextField", "", "Email"), false, false, "Click Email"},
      {click("AXGroup", "AXSearchField", "Search"), false, true, "Type in Search"},
      {click("AXMenuItem", "", "Copy"), false, false, "Choose Copy"},
      {click("AXCell", "", "Row 3"), false, false, "Select Row 3"},
      {click("AXButton", "", " \u2026 "), false, false, std::nullopt},
  };
  // Role and subrole together pick the verb: a tab subrole outranks the radio button role, and a
  // switch outranks the check box. Typing changes the wording for text and search fields. A name
  // with nothing but an ellipsis yields no text.
  for (const auto& c : cases) EXPECT_EQ(callouts::click_text(c.click, c.right, c.typing), c.text);
  EXPECT_TRUE(callouts::is_container_role("AXWebArea"));
  EXPECT_FALSE(callouts::is_container_role("AXButton"));
  EXPECT_EQ(callouts::reading_ms("one"), 1600);
  EXPECT_EQ(callouts::reading_ms("a b c d e"), 2300);
  // Time follows the number of words, not their length: these two words of 200 and 21 letters take
  // no longer than "one".
  EXPECT_EQ(callouts::reading_ms(std::string(200, 'a') + std::string(" b").append(20, 'c')), 1600);
}

TEST(CalloutWords, DraftingFromClicks) {
  const std::vector<Slice> slices = {Slice::source(0, 60000)};
  auto button = [](double at) {
    LabelledClick c;
    c.source_ms = at;
    c.point = {0.3, 0.4};
    c.element = ClickedElement{Rect4{0.2, 0.3, 0.1, 0.05}, "AXButton", "", "Save"};
    return c;
  };
  // Three clicks on one button a second apart draft one callout; 5 s apart, three.
  EXPECT_EQ(callouts::from_clicks(std::vector<LabelledClick>{button(1000), button(2000), button(3000)}, slices, {}, 1).size(), 1u);
  // The clicks are passed out of order. Drafts come back by time, with ids counted up from the
  // last argument, 5.
  auto spaced = callouts::from_clicks(std::vector<LabelledClick>{button(11000), button(1000), button(6000)}, slices, {}, 5);
  ASSERT_EQ(spaced.size(), 3u);
  EXPECT_EQ(spaced[0].id, 5u);
  EXPECT_EQ(spaced[0].click_ms, 1000);
  // A draft begins 350 ms ahead of its click.
  EXPECT_EQ(spaced[0].source_start_ms, 650);
  EXPECT_EQ(spaced[0].source_end_ms, 1000 + 1600);  // "Click Save" reads for 1600 ms, before the next bound
  EXPECT_EQ(spaced[0].text, "Click Save");
  EXPECT_TRUE(spaced[0].drafted);
  EXPECT_EQ(spaced[0].target, (Rect4{0.2, 0.3, 0.1, 0.05}));
  // The next described click bounds the reading end, keeping at least 600 ms.
  auto close = callouts::from_clicks(std::vector<LabelledClick>{button(1000), button(1500)}, slices, {}, 1);
  // The second click falls on the same button and drafts nothing, yet it still shortens the first
  // draft: the end drops from 2600 to 1250.
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].source_end_ms, 650 + 600);

  LabelledClick bare;
  bare.source_ms = 200;
  bare.point = {0.5, 0.5};
  auto ring = callouts::from_clicks(std::vector<LabelledClick>{bare}, slices, {}, 1);
  ASSERT_EQ(ring.size(), 1u);
  // A click without an element has no name to build a sentence from, so it becomes a numbered
  // ring. Its start, 200 - 350, is held at 0.
  EXPECT_EQ(ring[0].look, CalloutLook::Ring);
  EXPECT_EQ(ring[0].number, true);
  EXPECT_EQ(ring[0].source_start_ms, 0);
  EXPECT_EQ(ring[0].source_end_ms, 2000);
  // Near an existing callout's click, passed over, or cut away: nothing.
  Callout existing = callout(1, 0, 1000);
  existing.click_ms = 300;
  // The existing click at 300 is 100 ms from this one at 200, near enough to count as already
  // covered.
  EXPECT_TRUE(callouts::from_clicks(std::vector<LabelledClick>{bare}, slices, std::vector<Callout>{existing}, 1).empty());
  bare.pass_over = true;
  EXPECT_TRUE(callouts::from_clicks(std::vector<LabelledClick>{bare}, slices, {}, 1).empty());
  EXPECT_TRUE(callouts::from_clicks(std::vector<LabelledClick>{button(70000)}, slices, {}, 1).empty());
}

}  // namespace
}  // namespace palvoro
