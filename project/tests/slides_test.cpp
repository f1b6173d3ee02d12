/*
 * Checks how slides, their logos and their elements are read from JSON, normalised, rebased to
 * another canvas and given a length on the timeline. The JSON tests run tables of input and
 * expected text through two small helpers that turn a result, good or bad, into one string. The
 * normalisation tests feed in numbers that are missing, infinite or out of range and pin the exact
 * values that come out. The last two tests build on each other: reading time sets the least a
 * slide needs, and fitting compares it with the narration while refusing slides that carry live
 * takes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"
#include "project/src/camera_takes.h"
#include "project/src/narration.h"
#include "project/src/slides/element.h"
#include "project/src/slides/fitting.h"
#include "project/src/slides/logo.h"
#include "project/src/slides/slide.h"
#include "project/src/voiceover.h"

namespace palvoro {
namespace {

// NaN and infinity stand for unusable numbers. NaN compares false with everything, so a plain
// min/max clamp may let it through, which is why the normalisers are tested with it separately.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Reads by way of a parsed JSON value. Success gives the value written back compactly and failure
// gives the error text, so one table column can hold either. The parse result is dereferenced
// unchecked, so the input has to be well-formed JSON.
template <class T>
std::string value_result(const std::string& text) {
  auto r = json::from_value<T>(*json::parse(text));
  return r ? json::to_compact(*r) : r.error().to_string();
}
// Reads straight from the text, without a value in between. Errors found on this path can name a
// line and column, which value_result's errors in these tables do not.
template <class T>
std::string text_result(const std::string& text) {
  auto r = json::from_text<T>(text);
  return r ? json::to_compact(*r) : r.error().to_string();
}

// Pins two rules of the written form: a field equal to its default is left out, while id and
// template stay. Thus "build": true vanishes but "build": false is kept. Reading is lenient here:
// the unknown key "color" is dropped, an array is read by position, {"page": null} equals "page",
// and the theme "apricot" comes back as "vovozez". Cue keys are ordered as numbers, so 3 precedes
// 12, although as strings "12" would come first.
TEST(SlideJson, DefaultsAndWriting) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"id": 7})", R"({"id":7,"template":"title"})"},
      {R"([9])", R"({"id":9,"template":"title"})"},
      {R"({"id": 1, "build": false, "wordsIn": "together", "align": "left", "logo": {"mode": "off"},
           "logoOverrides": {"size": 0.75, "motion": null}, "color": "red", "image": null, "theme": "apricot"})",
       R"({"id":1,"template":"title","logo":{"mode":"off"},"logoOverrides":{"size":0.75},"build":false,"theme":"vovozez",)"
       R"("wordsIn":"together","align":"left"})"},
      {R"({"id": 1, "build": true, "wordsIn": "byLine", "logo": {"mode": "inherit", "extra": 1}, "logoOverrides": {"size": null},
           "fit": "fill", "backdrop": "theme", "afterFit": "fill", "moved": null, "elementCues": null})",
       R"({"id":1,"template":"title"})"},
      {R"({"id": 2, "template": {"page": null}, "step": {"sequence": "s1", "extra": true}, "deck": {"name": "Q3", "page": 4,
           "deck": 1, "x": 0}, "moved": {"title": [0.5, -0.25], "logo": [0, 1]}, "elementCues": {"12": 2.5, "3": 1500},
           "hiddenSharedElements": [5], "camera": {"cutout": null}, "backdrop": "video"})",
       R"({"id":2,"template":"page","step":{"sequence":"s1"},"camera":"cutout","backdrop":"video",)"
       R"("deck":{"deck":1,"name":"Q3","page":4},"moved":{"logo":[0.0,1.0],"title":[0.5,-0.25]},)"
       R"("hiddenSharedElements":[5],"elementCues":{"3":1500.0,"12":2.5}})"},
  };
  // Both ways of reading must agree on the same input, since they reach the fields by different
  // routes.
  for (const auto& c : cases) {
    EXPECT_EQ(value_result<SlideItem>(c.in), c.out) << c.in;
    EXPECT_EQ(text_result<SlideItem>(c.in), c.out) << c.in;
  }
  // Uses values that differ from the defaults, including a custom logo with its own path, size and
  // motion, so that a field lost in writing would show up as a difference after reading.
  SlideItem custom;
  custom.id = 3;
  custom.logo = SlideLogo::custom(Logo{"logo.png", LogoPosition::TopLeft, 1.5, LogoMotion::Legacy, true});
  custom.legacy_logo_reading = true;
  auto text = json::to_pretty(custom);
  auto back = json::from_text<SlideItem>(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, custom);
}

// Pins the exact error wording. A null is refused for title and build, though the test above
// accepts it for image, moved and elementCues. Cue keys are numbers in quotes and have to parse in
// full: "1a", " 12" and "-" are no numbers, "-3" is one but is negative, and "2e3" is read as the
// floating point 2000.0 and so refused as an id.
TEST(SlideJson, Errors) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {R"({"title": "x"})", "missing field `id`"},
      {R"([])", "invalid length 0, expected struct SlideItem with 25 elements"},
      {R"({"id": 1, "title": null})", "invalid type: null, expected a string"},
      {R"({"id": 1, "build": null})", "invalid type: null, expected a boolean"},
      {R"({"id": 1, "template": {"page": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"id": 1, "template": "Page"})",
       "unknown variant `Page`, expected one of `title`, `points`, `bigNumber`, `image`, `textImage`, `endCard`, "
       "`beforeAfter`, `page`, `blank`"},
      {R"({"id": 1, "theme": "Paper"})",
       "unknown variant `Paper`, expected one of `paper`, `stage`, `vovozez`, `minimal`, `midnight`, `bold`"},
      {R"({"id": 1, "moved": {"title": [0.5]}})", "invalid length 1, expected an array of length 2"},
      {R"({"id": 1, "moved": {"heading": [0, 0]}})",
       "unknown variant `heading`, expected one of `logo`, `title`, `body`, `bar`, `picture`, `points`"},
      {R"({"id": 1, "elementCues": {"x3": 1}})", "invalid value: expected key to be a number in quotes"},
      {R"({"id": 1, "elementCues": {"1a": 1}})", "invalid value: expected key to be a number in quotes"},
      {R"({"id": 1, "elementCues": {" 12": 1}})", "invalid value: expected key to be a number in quotes"},
      {R"({"id": 1, "elementCues": {"": 1}})", "invalid value: expected key to be a number in quotes"},
      {R"({"id": 1, "elementCues": {"-": 1}})", "invalid value: expected key to be a number in quotes"},
      {R"({"id": 1, "elementCues": {"-3": 1}})", "invalid value: integer `-3`, expected u64"},
      {R"({"id": 1, "elementCues": {"1.5": 1}})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"id": 1, "elementCues": {"2e3": 1}})", "invalid type: floating point `2000.0`, expected u64"},
      {R"({"id": 1, "elementCues": {"12": "soon"}})", R"(invalid type: string "soon", expected f64)"},
      {R"({"id": 1, "step": {}})", "missing field `sequence`"},
      {R"({"id": 1, "deck": {"deck": 1, "name": "x"}})", "missing field `page`"},
      {R"({"id": 1, "logo": null})", "invalid type: null, expected adjacently tagged enum SlideLogo"},
      {R"({"id": -1})", "invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_result<SlideItem>(c.in), c.error) << c.in;
  // Repeated keys are checked through the text reader, which reports where it stopped: column 14
  // is the closing quote of the second "id".
  EXPECT_EQ(text_result<SlideItem>(R"({"id": 1, "id": 2})"), "duplicate field `id` at line 1 column 14");
}

// The variant name sits under "mode" and its content under "logo", in either order, or as a
// two-element array. The modes without content accept a missing or null "logo" and refuse anything
// else there, while "custom" requires it. Inside a logo given as an array, motion may be an index:
// 3 reads as gentleScale, and 5 is refused because the indexes stop at 4.
TEST(SlideLogoJson, AdjacentlyTaggedForms) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"logo": {"path": "a.png"}, "mode": "custom"})",
       R"({"mode":"custom","logo":{"path":"a.png","position":"auto","size":1.0,"motion":"still"}})"},
      {R"({"mode": "custom", "logo": ["a.png", "topRight", 2, 3]})",
       R"({"mode":"custom","logo":{"path":"a.png","position":"topRight","size":2.0,"motion":"gentleScale"}})"},
      {R"({"mode": "off", "logo": null})", R"({"mode":"off"})"},
      {R"({"mode": "inherit", "note": 1})", R"({"mode":"inherit"})"},
      {R"(["off", null])", R"({"mode":"off"})"},
      {R"({"mode": "off", "logo": {"path": "a.png"}})", "invalid type: map, expected unit variant SlideLogo::Off"},
      {R"({"mode":"off","logo":3})", "invalid type: integer `3`, expected unit variant SlideLogo::Off"},
      {R"(["inherit", "a.png"])", R"(invalid type: string "a.png", expected unit variant SlideLogo::Inherit)"},
      {R"({"logo": true, "mode": "project"})", "invalid type: boolean `true`, expected unit variant SlideLogo::Project"},
      {R"({"mode": "custom"})", "missing field `logo`"},
      {R"({"logo": {"path": "a.png"}})", "missing field `mode`"},
      {R"({"mode": "shown"})", "unknown variant `shown`, expected one of `inherit`, `project`, `off`, `custom`"},
      {R"(["off"])", "invalid length 1, expected adjacently tagged enum SlideLogo"},
      {R"("off")", R"(invalid type: string "off", expected adjacently tagged enum SlideLogo)"},
      {R"({"mode": "custom", "logo": {"path": "a", "motion": 5}})", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_result<SlideLogo>(c.in), c.out) << c.in;
  // Column 22 is the closing quote of the second "mode": the repeated key is reported before its
  // value "on", itself no known mode, is looked at.
  EXPECT_EQ(text_result<SlideLogo>(R"({"mode": "off", "mode": "on"})"), "duplicate field `mode` at line 1 column 22");
}

// Covers the logo's own clean-up, the path and override helpers, and then the choice between the
// slide's logo and the brand's.
TEST(SlideLogo, SizesPathsAndTheLogoShown) {
  struct Case {
    double in, out;
  } sizes[] = {{5, 2}, {0.1, 0.5}, {kNaN, 1}, {1.25, 1.25}};
  // Sizes are held between 0.5 and 2, so 5 becomes 2 and 0.1 becomes 0.5. NaN has no nearest bound
  // and becomes 1, the normal size.
  for (const auto& s : sizes) EXPECT_EQ(Logo::normalized(Logo{"", LogoPosition::Auto, s.in}).size, s.out) << s.in;
  const std::filesystem::path folder = "/presets/brand";
  // A relative path is joined to the folder. An absolute path stays as it is, and so does an empty
  // one; joining the empty path would turn "no logo" into a path to the folder itself.
  EXPECT_EQ(Logo::resolved_in(Logo{"logo.png"}, folder).path, folder / "logo.png");
  EXPECT_EQ(Logo::resolved_in(Logo{"/abs/logo.png"}, folder).path, "/abs/logo.png");
  EXPECT_EQ(Logo::resolved_in(Logo{""}, folder).path, "");
  EXPECT_EQ(Logo::resolved_in(Logo{"logo.png"}, std::nullopt).path, "logo.png");
  // An unset override keeps the logo's own value, here the Auto position. The overriding size goes
  // through the same limits as any other, so 0.1 arrives as 0.5.
  EXPECT_EQ((LogoOverrides{std::nullopt, 0.1, LogoMotion::Fade}.applied_to(Logo{"a"})),
            (Logo{"a", LogoPosition::Auto, 0.5, LogoMotion::Fade}));

  const std::optional<Logo> brand = Logo{"brand.png"};
  const SlideLogo inherit{}, project{SlideLogoMode::Project, {}}, off{SlideLogoMode::Off, {}};
  // For an inheriting slide the two flags decide together: of the three combinations here, the
  // brand logo disappears just for false and true. The project mode shows it even with those
  // flags.
  EXPECT_EQ(slides::shown_logo(inherit, brand, false, false), brand);
  EXPECT_EQ(slides::shown_logo(inherit, brand, false, true), std::nullopt);
  EXPECT_EQ(slides::shown_logo(inherit, brand, true, true), brand);
  EXPECT_EQ(slides::shown_logo(project, brand, false, true), brand);
  // An empty path counts as no logo at all, in the project mode as well as the custom one. A
  // custom logo with an empty path gives nothing and does not fall back to the brand.
  EXPECT_EQ(slides::shown_logo(project, Logo{""}, false, false), std::nullopt);
  EXPECT_EQ(slides::shown_logo(off, brand, true, false), std::nullopt);
  EXPECT_EQ(slides::shown_logo(SlideLogo::custom(Logo{""}), brand, true, false), std::nullopt);
  EXPECT_EQ(slides::shown_logo(SlideLogo::custom(Logo{"own.png"}), brand, true, false), Logo{"own.png"});
}

// Elements are stricter than slides: an unknown field of the element or its look is an error
// instead of being dropped. They are also written out in full, defaults included, apart from home,
// basis and group when those are unset.
TEST(SlideElementJson, StrictRecords) {
  const char* minimal = R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 0.2, 0.1]})";
  const char* written =
      R"({"id":1,"kind":{"type":"logo"},"rect":[0.0,0.0,0.2,0.1],"anchor":["center","center"],)"
      R"("look":{"shape":"rounded","color":"text","custom":16747100,"size":3.5,"bold":false,"centered":false,)"
      R"("backdrop":"none","radius":1.2,"shadow":false,"outline":false,"fit":"fit","thickness":0.3,"bend":0.0,)"
      R"("lineStart":[0.0,0.5],"lineEnd":[1.0,0.5],"startEnd":"plain","finishEnd":"plain"},)"
      R"("comesIn":{"when":"with_slide","cue":"","motion":"still","delay":0.0},"hidden":false,"locked":false})";
  EXPECT_EQ(value_result<SlideElement>(minimal), written);
  EXPECT_EQ(text_result<SlideElement>(minimal), written);
  // Accepted inputs are marked "ok", as these cases concern acceptance and not the written form.
  // Kinds without content differ from those with it: "shape" ignores a stray "text", while "text"
  // refuses a stray "glyph". In array form even a kind without content refuses extra entries,
  // hence the error for ["logo", 5].
  struct Case {
    const char* in;
    const char* result;
  } cases[] = {
      {R"({"id": 1, "kind": {"type": "icon", "glyph": "*"}, "rect": [0, 0, 1, 1], "group": null, "home": null})",
       "ok"},
      {R"({"id": 1, "kind": {"type": "shape", "text": "ignored"}, "rect": [0, 0, 1, 1]})", "ok"},
      {R"({"id": 1, "kind": {"type": "icon"}, "rect": [0, 0, 1, 1]})", "missing field `glyph`"},
      {R"({"id": 1, "kind": {"type": "text", "text": "a", "glyph": "x"}, "rect": [0, 0, 1, 1]})",
       "unknown field `glyph`, expected `text`"},
      {R"({"id": 1, "kind": {"type": "video"}, "rect": [0, 0, 1, 1]})",
       "unknown variant `video`, expected one of `text`, `picture`, `logo`, `note`, `icon`, `shape`, `line`, `arrow`"},
      {R"({"id": 1, "kind": {"type": "note", "text": "a", "look": "pill"}, "rect": [0, 0, 1, 1]})", "ok"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "group": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "colour": 1})",
       "unknown field `colour`, expected one of `id`, `kind`, `rect`, `home`, `basis`, `anchor`, `look`, `comesIn`, "
       "`hidden`, `locked`, `group`"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "look": {"bold": true, "italic": true}})",
       "unknown field `italic`, expected one of `shape`, `color`, `custom`, `size`, `bold`, `centered`, `backdrop`, "
       "`radius`, `shadow`, `outline`, `fit`, `thickness`, `bend`, `lineStart`, `lineEnd`, `startEnd`, `finishEnd`"},
      {R"({"id": 1, "kind": ["icon", "*"], "rect": [0, 0, 1, 1], "anchor": [{"start": null}, "end"]})", "ok"},
      {R"({"id": 1, "kind": ["logo", 5], "rect": [0, 0, 1, 1]})", "invalid length 1, expected 0 elements in sequence"},
      {R"([1, {"type": "arrow"}])", "invalid length 2, expected struct SlideElement with 11 elements"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "look": {"custom": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<SlideElement>(*json::parse(c.in));
    EXPECT_EQ(r ? std::string("ok") : r.error().to_string(), c.result) << c.in;
  }
  // A look that names a single field must take the rest from the defaults, not from zeroes.
  auto bold = json::from_value<SlideElement>(
      *json::parse(R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "look": {"bold": true}})"));
  ASSERT_TRUE(bold);
  ElementLook expected;
  expected.bold = true;
  EXPECT_EQ(bold->look, expected);
}

// Builds an element without normalising it, so that tests can pass in rectangles that are out of
// range. The logo kind needs no content of its own.
SlideElement element(std::uint64_t id, ElementRect rect) {
  SlideElement e;
  e.id = id;
  e.kind = ElementLogo{};
  e.rect = rect;
  return e;
}

// Rectangles are x, y, width and height as fractions of the canvas. Size is settled first and
// position after it, so an element that sticks out is moved back and keeps its width: x 0.9 with
// width 0.5 moves to 0.5. Its centre is then at 0.75, which still gives a Center anchor.
TEST(SlideElement, Normalisation) {
  auto e = SlideElement::normalized(element(1, {0.9, 0.5, 0.5, 0.2}));
  EXPECT_EQ(e.rect[0], 0.5);
  EXPECT_EQ(e.anchor, (std::array<Anchor, 2>{Anchor::Center, Anchor::Center}));
  // The narrower box moves to 0.8 and has its centre at 0.9, close enough to the far side for an
  // End anchor.
  e = SlideElement::normalized(element(1, {0.9, 0.5, 0.2, 0.2}));
  EXPECT_DOUBLE_EQ(e.rect[0], 0.8);
  EXPECT_EQ(e.anchor[0], Anchor::End);
  // A position that is not a number becomes 0.1 and such a height 0.15. A zero width is a real
  // number, so it is raised to the smallest size, 0.01, and not replaced by a default.
  e = SlideElement::normalized(element(1, {kNaN, 0.1, 0, kNaN}));
  EXPECT_EQ(e.rect, (ElementRect{0.1, 0.1, 0.01, 0.15}));
  // A missing position still has to leave the element on the canvas, and a
  // normalised rectangle stays as it is.
  const ElementRect cases[] = {{kNaN, 2, 5, 0}, {0.3, kNaN, 0.5, 0.95}, {kInf, -kInf, 0.2, 0.2}, {2, 2, 0.3, 0.3}};
  // First row: width 5 is cut to 1 and height 0 raised to 0.01. The missing x would be 0.1, but a
  // full-width box fits at 0 alone, and y 2 is pulled back to 1 - 0.01 = 0.99. In the second row
  // the default y of 0.1 gives way to 0.05 for the same reason. Infinities are treated like NaN.
  const ElementRect expected[] = {{0, 0.99, 1, 0.01}, {0.3, 0.05, 0.5, 0.95}, {0.1, 0.1, 0.2, 0.2}, {0.7, 0.7, 0.3, 0.3}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    e = SlideElement::normalized(element(1, cases[i]));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(e.rect[k], expected[i][k], 1e-12) << i << " " << k;
    // Compared exactly, without a tolerance: normalising twice must not drift, or elements would
    // creep a little each time they pass through.
    EXPECT_EQ(SlideElement::normalized(e).rect, e.rect) << i;
  }

  // Puts something unusable in nearly every optional field at once, to show which are dropped and
  // which are brought into range.
  SlideElement wild = element(1, {0, 0, 0.5, 0.5});
  wild.kind = ElementIcon{"\u2605ab", false};
  wild.group = 0;
  wild.home = ElementRect{0, 0, kNaN, 1};
  wild.basis = std::array<double, 2>{0, kNaN};
  wild.look.custom = 0xFFFFFFFF;
  wild.look.size = 100;
  wild.look.line_start = {kNaN, 2};
  wild.comes_in.delay = 5000;
  wild.comes_in.cue = std::string(300, 'c');
  e = SlideElement::normalized(wild);
  // The star takes three bytes in UTF-8, so cutting to one character has to count code points and
  // not bytes.
  EXPECT_EQ(std::get<ElementIcon>(e.kind).glyph, "\u2605");
  EXPECT_FALSE(e.group);
  // A home with one unusable number is dropped as a whole, whereas a basis is repaired, each bad
  // side becoming 1.
  EXPECT_FALSE(e.home);
  EXPECT_EQ(e.basis, (std::array<double, 2>{1, 1}));
  // 0xFFFFFFFF fits the u32 field but not 24 bits; the result is 0xFFFFFF.
  EXPECT_EQ(e.look.custom, 16777215u);
  EXPECT_EQ(e.look.size, 24);
  // A missing coordinate becomes the middle, 0.5, not the field's default, which for this x would
  // be 0. The 2 is held at 1.
  EXPECT_EQ(e.look.line_start, (std::array<double, 2>{0.5, 1}));
  EXPECT_EQ(e.comes_in.delay, 3600);
  EXPECT_EQ(e.comes_in.cue.size(), 280u);
  wild.group = std::uint64_t{1} << 63;  // not above 0 taken as signed
  EXPECT_FALSE(SlideElement::normalized(wild).group);
}

// One scale serves both axes, the smaller of the two canvas ratios, so the element keeps its shape
// in pixels. For 1920x1080 to 1080x1920 that is 0.5625: a 108-pixel height becomes 60.75 pixels,
// or about 0.0316 of the new height.
TEST(SlideElement, RebasingToANewCanvas) {
  // Landscape to portrait scales by 1080 / 1920 and keeps edges where they were.
  auto r = SlideElement::rebase_rect({0.05, 0.1, 0.2, 0.1}, 1920, 1080, 1080, 1920);
  const double k = 1080.0 / 1920;
  EXPECT_NEAR(r[0], 1920 * 0.05 * k / 1080, 1e-12);  // near the left edge stays near it
  EXPECT_NEAR(r[2], 1920 * 0.2 * k / 1080, 1e-12);
  EXPECT_NEAR(r[1], 1080 * 0.1 * k / 1920, 1e-12);
  // The box ends at 0.95, so it is the gap of 0.05 on the right that is scaled and kept, and x
  // follows from that gap and the new width.
  auto right = SlideElement::rebase_rect({0.8, 0.45, 0.15, 0.1}, 1920, 1080, 1080, 1920);
  EXPECT_NEAR(1 - (right[0] + right[2]), 1920 * 0.05 * k / 1080, 1e-12);  // far edge distance kept
  auto centre = SlideElement::rebase_rect({0.4, 0.4, 0.2, 0.2}, 1920, 1080, 1920, 1080);
  EXPECT_NEAR(centre[0], 0.4, 1e-12);
  // The ratios are 1/100 and 50/100; the smaller turns 100 pixels of height into 1, which is 0.02
  // of 50. Centring gives y = (1 - 0.02) / 2 = 0.49.
  auto huge = SlideElement::rebase_rect({0, 0, 1, 1}, 100, 100, kNaN, 50);
  // A canvas width that is not a number counts as 1 pixel: the box fills it
  // and keeps its 1-pixel scaled height, centred.
  EXPECT_EQ(huge, (ElementRect{0, 0.49, 1, 0.02}));

  auto e = element(1, {0.05, 0.1, 0.2, 0.1});
  // The basis is the canvas size the fractions were made for. Without one there is nothing to
  // scale from, so the new size is just recorded.
  auto unset = SlideElement::set_basis(e, 1080, 1920);
  EXPECT_EQ(unset.rect, e.rect);  // without an earlier basis the box stays
  EXPECT_EQ(unset.basis, (std::array<double, 2>{1080, 1920}));
  // With an earlier basis the same call does rescale, and the stored home box has to move along
  // with the rectangle, or it would still be in the old canvas's fractions.
  e.basis = std::array<double, 2>{1920, 1080};
  e.home = ElementRect{0.05, 0.1, 0.2, 0.1};
  auto moved = SlideElement::set_basis(e, 1080, 1920);
  EXPECT_NEAR(moved.rect[2], r[2], 1e-12);
  EXPECT_NEAR((*moved.home)[2], r[2], 1e-12);
}

// Gives the full expected boxes through set_basis. In the first case y is 0.05 * 1080 * 0.5625 /
// 1920 = 0.0158203125, measured from the top. In the second the box is centred: its height becomes
// 0.1125 and y is 0.5 - 0.1125 / 2 = 0.44375. The third keeps its distance from the bottom, and
// the last has the same proportions before and after, so nothing changes.
TEST(SlideElement, SetBasisKeepsEdgeAndCentreDistances) {
  struct Case {
    ElementRect box;
    std::array<double, 2> to;
    ElementRect want;
  } cases[] = {
      {{0.05, 0.05, 0.2, 0.1}, {1080, 1920}, {0.05, 0.0158203125, 0.2, 0.031640625}},
      {{0.4, 0.4, 0.2, 0.2}, {1080, 1080}, {0.4, 0.44375, 0.2, 0.1125}},
      {{0.75, 0.8, 0.2, 0.15}, {1080, 1080}, {0.75, 0.8875, 0.2, 0.084375}},
      {{0.3, 0.6, 0.25, 0.1}, {3840, 2160}, {0.3, 0.6, 0.25, 0.1}},
  };
  for (const auto& c : cases) {
    auto e = element(1, c.box);
    e.basis = std::array<double, 2>{1920, 1080};
    auto out = SlideElement::set_basis(e, c.to[0], c.to[1]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.rect[i], c.want[i], 1e-12) << i;
    EXPECT_EQ(out.basis, c.to);
  }
  // A zero or negative size counts as one pixel.
  auto e = element(1, {0.1, 0.1, 0.2, 0.2});
  EXPECT_EQ(SlideElement::set_basis(e, 0, -5).basis, (std::array<double, 2>{1, 1}));
}

SlideItem slide_item(std::uint64_t id, SlideTemplate t) {
  SlideItem s;
  s.id = id;
  s.template_ = t;
  return s;
}

// Normalising a slide returns a cleaned copy, and the original s is still raw when set_moved is
// tried on it further down. Long text is cut to 280 characters and the list of points to five.
TEST(Slide, NormalisationAndMovedParts) {
  SlideItem s = slide_item(1, SlideTemplate::Points);
  s.title = std::string(300, 't');
  s.points = {"1", "2", "3", "4", "5", "6"};
  s.logo = SlideLogo::custom(Logo{"a.png", LogoPosition::Auto, kNaN});
  // A cue time outside the range is removed, not clamped: -1, NaN and 4000 go, while -0.0 stays
  // because it compares equal to zero. An element's delay differs, as 5000 there becomes 3600.
  s.element_cues.cues = {{1, -0.0}, {2, -1}, {3, kNaN}, {4, 4000}, {5, 12}};
  // An offset that is practically zero in both directions means the part was not moved, so its
  // entry is dropped. Body stays, with 2.5 held at 1 and NaN read as 0.
  s.moved.offsets = {{SlidePart::Title, {0.000001, -0.000002}}, {SlidePart::Body, {2.5, kNaN}}};
  // Ids must be above zero when taken as signed and must be unique. Of 3, 0, 3, 2^63 and 4, the
  // first 3 and the 4 survive in their order, and their rectangles are normalised too.
  for (std::uint64_t id : std::initializer_list<std::uint64_t>{3, 0, 3, std::uint64_t{1} << 63, 4}) s.elements.push_back(element(id, {0, 0, 2, 2}));
  auto n = SlideItem::normalized(s);
  EXPECT_EQ(n.title.size(), 280u);
  EXPECT_EQ(n.points.size(), 5u);
  EXPECT_EQ(n.logo.logo.size, 1);
  EXPECT_EQ(n.element_cues.cues, (std::map<std::uint64_t, double>{{1, -0.0}, {5, 12}}));
  EXPECT_EQ(n.moved.offsets, (std::map<SlidePart, std::array<double, 2>>{{SlidePart::Body, {1, 0}}}));
  ASSERT_EQ(n.elements.size(), 2u);
  EXPECT_EQ(n.elements[0].id, 3u);
  EXPECT_EQ(n.elements[1].id, 4u);
  EXPECT_EQ(n.elements[0].rect[2], 1);
  EXPECT_EQ(n.id, 1u);

  s.set_moved(SlidePart::Logo, 0.5, kNaN);
  EXPECT_EQ(s.moved.offsets[SlidePart::Logo], (std::array<double, 2>{0.5, 0}));
  // Moving a part back to about zero erases the entry set just before, so an untouched part and
  // one put back look the same.
  s.set_moved(SlidePart::Logo, 0.000001, -0.000002);
  EXPECT_FALSE(s.moved.offsets.count(SlidePart::Logo));
}

// Long words count for more: up to 15 characters is one word, 16 make two and 25 make three.
// Chinese has no spaces to split at, so each of these characters counts 0.4, giving 1.2 for three.
TEST(Slide, ReadingWordsAndTime) {
  struct Words {
    const char* text;
    double words;
  } words[] = {
      {"two words", 2}, {"abcdefghijklmnopqrstuvwxy", 3}, {"\u4e2d\u6587\u5b57\u7b26\u4e32", 2}, {"", 0},
      {"fifteen-letters", 1}, {"sixteen-letters!", 2}, {"\u4e2d\u6587\u5b57", 1.2},
  };
  for (const auto& w : words) EXPECT_DOUBLE_EQ(slides::reading_words(w.text), w.words) << w.text;

  // An empty slide still gets the floor of 2500 ms, and a page gets 5000 ms however long its title
  // is.
  EXPECT_EQ(SlideItem::reading_ms(slide_item(1, SlideTemplate::Title)), 2500);
  SlideItem page = slide_item(1, SlideTemplate::Page);
  page.title = std::string(5000, 'a');
  EXPECT_EQ(SlideItem::reading_ms(page), 5000);
  SlideItem points = slide_item(1, SlideTemplate::Points);
  points.title = "Agenda";
  points.points = {"one", "two", "three", "   "};
  // Four words at 320 ms on a base of 1500 ms make 2780. Building the list adds 450 ms for each of
  // the three filled points, which gives 4130; the blank point costs nothing.
  EXPECT_EQ(SlideItem::reading_ms(points), 4130);
  points.build = false;
  EXPECT_EQ(SlideItem::reading_ms(points), 2780);
  SlideItem image = slide_item(1, SlideTemplate::Image);
  image.image = "a.png";
  image.body = "word";
  image.title = "not read";
  EXPECT_EQ(SlideItem::reading_ms(image), 3100);
  SlideItem end = slide_item(1, SlideTemplate::EndCard);
  double without = SlideItem::reading_ms(end);
  end.legacy_logo_reading = true;
  // The flag adds four words: 1500 + 4 * 320 = 2780, which is 280 above the 2500 floor.
  EXPECT_EQ(SlideItem::reading_ms(end) - without, 4 * 320 - (2500 - 1500));  // the floor hid part of the 4 words
  SlideItem chinese = slide_item(1, SlideTemplate::Title);
  chinese.title = "\u4e2d\u6587\u5b57";
  // The whole-slide count is an integer and rounds 1.2 up to 2.
  EXPECT_EQ(SlideItem::reading_words(chinese), 2u);
}

// Starts from an empty source slice, since a slide takes its time from the length in its SlideRef
// and not from the recording.
Slice slide_slice(std::uint64_t id, double len) {
  Slice s = Slice::source(0, 0);
  s.slide = SlideRef{id, len, false};
  return s;
}

// The fitted length is the larger of the reading time and the end of the narration plus 600 ms.
// Here the clip starts 2000 ms into the slide and lasts 4000, so 6000 + 600 = 6600 beats the 5660
// for reading. An empty result means the slide is not to be refitted.
TEST(SlideFitting, NarrationAndTakes) {
  SlideItem s = slide_item(3, SlideTemplate::Title);
  s.title = std::string(14, 'x') + " " + std::string(14, 'x') + " " + "a b c d e f g h i j k";  // 13 words: 5660 ms
  const double reading = SlideItem::reading_ms(s);
  ASSERT_EQ(reading, 5660);
  const std::vector<Slice> slices = {Slice::source(0, 1000), slide_slice(3, 3000), slide_slice(3, 3000)};
  NarrationClip c;
  c.text = "Hello";
  c.slide = 3;
  c.anchor_source_ms = 2000;
  c.voice_id = "v";
  c.model_id = "m";
  c.audio = NarrationAudio{c.audio_key(), 4000, {}};
  const std::vector<NarrationClip> narration = {c};
  EXPECT_EQ(SlideItem::fitted_ms(s, slices, {}, {}, narration), 6600);
  auto fitted = slides::fit_lengths(std::vector<SlideItem>{s}, slices, {}, {}, narration);
  EXPECT_EQ(fitted.refitted, 2u);  // once per span
  EXPECT_EQ(fitted.slices[1].slide->len_ms, 6600);
  EXPECT_EQ(fitted.slices[2].slide->len_ms, 6600);

  // Narration without audio: 30 characters count 2000 ms of speech.
  c.audio.reset();
  // Starting at 4000 with an estimated 2000 ms again ends at 6000, so the length matches that of
  // the recorded clip.
  c.text = std::string(30, 'y');
  c.anchor_source_ms = 4000;
  EXPECT_EQ(SlideItem::fitted_ms(s, slices, {}, {}, std::vector<NarrationClip>{c}), 6600);

  // Within 40 ms: left alone; 41 ms: refitted.
  const std::vector<Slice> close = {slide_slice(3, 5620)};
  EXPECT_EQ(slides::fit_lengths(std::vector<SlideItem>{s}, close, {}, {}, {}).refitted, 0u);
  const std::vector<Slice> off = {slide_slice(3, 5619)};
  EXPECT_EQ(slides::fit_lengths(std::vector<SlideItem>{s}, off, {}, {}, {}).refitted, 1u);

  // From here on each reason for leaving a slide alone is tried by itself, which is why
  // fixed_length is switched back before the takes are added.
  s.fixed_length = true;
  EXPECT_FALSE(SlideItem::fitted_ms(s, slices, {}, {}, narration));
  s.fixed_length = false;
  CameraTake cam;
  // The last number is the slide the piece is placed on. A camera piece or an audible voiceover on
  // the slide blocks fitting.
  cam.pieces = {CameraPiece{0, 0, 100, 1, 3}};
  EXPECT_FALSE(SlideItem::fitted_ms(s, slices, {}, std::vector<CameraTake>{cam}, narration));
  VoiceoverTake vo;
  vo.slide = 3;
  vo.anchor_source_ms = 100;
  vo.duration_ms = 500;
  EXPECT_FALSE(SlideItem::fitted_ms(s, slices, std::vector<VoiceoverTake>{vo}, {}, narration));
  // A muted voiceover is not heard, so it no longer holds the slide's length.
  vo.muted = true;
  EXPECT_TRUE(SlideItem::fitted_ms(s, slices, std::vector<VoiceoverTake>{vo}, {}, narration));
}

}  // namespace
}  // namespace palvoro
