// Slide elements as slide branding holds them: kinds, looks, entrances and
// anchors, with their refusal of unknown keys, and the compact text form.

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

// These lists are string literals so that they join the literal before them at compile time into
// one expected message. Names and order are both part of that message, so a field added to the
// element or moved within it has to change here too. The eleven names agree with the "11 elements"
// in the list-form error below.
#define ELEMENT_KEYS "one of `id`, `kind`, `rect`, `home`, `basis`, `anchor`, `look`, `comesIn`, `hidden`, `locked`, `group`"
// Seventeen names, quoted word for word by the unknown-key row for looks. Messages with three or
// more choices say "one of"; with exactly two they read "`fill` or `fit`", and with one just the
// name.
#define LOOK_KEYS                                                                                                  \
  "one of `shape`, `color`, `custom`, `size`, `bold`, `centered`, `backdrop`, `radius`, `shadow`, `outline`, `fit`, " \
  "`thickness`, `bend`, `lineStart`, `lineEnd`, `startEnd`, `finishEnd`"

TEST(StyleSlideElements, ElementsAndKinds) {
  // Each row pairs a JSON text with "ok" or the exact error. Keys are case-sensitive, and an
  // unknown key is refused even when its value is null. Null stands for absence in `home`, `basis`
  // and `group`, but `rect` and `look` refuse it. The list form fills fields in order and may stop
  // after `rect`: three items read, two give "invalid length 2".
  const Case cases[] = {
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1]})", "ok"},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "Rect": 1})", "unknown field `Rect`, expected " ELEMENT_KEYS},
      {R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "extra": null})", "unknown field `extra`, expected " ELEMENT_KEYS},
      {R"({"kind": {"type": "logo"}, "rect": [0, 0, 1, 1]})", "missing field `id`"},
      {R"({"id": 1, "rect": [0, 0, 1, 1]})", "missing field `kind`"},
      {R"({"id": 1, "kind": ["shape"]})", "missing field `rect`"},
      {R"({"id": -1, "kind": ["shape"], "rect": [0, 0, 1, 1]})", "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {R"({"id": 1, "kind": ["shape"], "rect": null})", "invalid type: null, expected an array of length 4"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "home": null, "basis": null, "group": null})", "ok"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "anchor": ["start", {"end": null}]})", "ok"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "anchor": "start"})",
       R"(invalid type: string "start", expected an array of length 2)"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "anchor": ["start"]})",
       "invalid length 1, expected an array of length 2"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "anchor": ["left", "top"]})",
       "unknown variant `left`, expected one of `start`, `center`, `end`"},
      {R"({"id": 1, "kind": ["shape"], "rect": [0, 0, 1, 1], "look": null})", "invalid type: null, expected struct ElementLook"},
      {R"([7, ["shape"], [0.1, 0.1, 0.2, 0.2]])", "ok"},
      {R"([7, ["shape"]])", "invalid length 2, expected struct SlideElement with 11 elements"},
      {R"(3)", "invalid type: integer `3`, expected struct SlideElement"},
  };
  expect_cases<SlideElement>(cases);

  // A kind is an object tagged by `type`, or a list with the tag first. Lengths in the errors
  // leave the tag out, so `["note", "Hi"]` counts as 1 of 2 and `["arrow", 1]` as 1 where 0 are
  // expected. `text`, `icon` and `picture` refuse unknown keys, while `logo`, which has no fields,
  // lets `size` pass. A bare string is no kind, even if it names one.
  const Case kinds[] = {
      {R"({"type": "text", "text": "Hello"})", "ok"},
      {R"(["text", "Hello"])", "ok"},
      {R"({"type": "icon", "glyph": "★"})", "ok"},
      {R"(["icon", "★"])", "ok"},
      {R"({"type": "icon", "glyph": "★", "size": 2})", "unknown field `size`, expected `glyph` or `filled`"},
      {R"({"type": "text", "text": "a", "bold": true})", "unknown field `bold`, expected `text`"},
      {R"({"type": "picture", "path": "p.png", "fit": "fill"})", "unknown field `fit`, expected `path`"},
      {R"({"type": "logo", "size": 2})", "ok"},
      {R"({"type": "note", "text": "Hi"})", "missing field `look`"},
      {R"({"type": "note", "text": "Hi", "look": "pill"})", "ok"},
      {R"(["note", "Hi"])", "invalid length 1, expected struct variant ElementKind::Note with 2 elements"},
      {R"(["arrow", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"("text")", R"(invalid type: string "text", expected internally tagged enum ElementKind)"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum ElementKind"},
      {R"({"text": "Hi"})", "missing field `type`"},
      {R"({"type": "video"})",
       "unknown variant `video`, expected one of `text`, `picture`, `logo`, `note`, `icon`, `shape`, `line`, `arrow`"},
  };
  expect_cases<ElementKind>(kinds);

  // Only the three required fields are given, so what follows pins the defaults: centred on both
  // axes, a default look and entrance, and no home or group.
  SlideElement logo = read<SlideElement>(R"({"id": 1, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1]})");
  EXPECT_EQ(logo.anchor, (std::array<Anchor, 2>{Anchor::Center, Anchor::Center}));
  EXPECT_EQ(logo.look, ElementLook{});
  EXPECT_EQ(logo.comes_in, ComesIn{});
  EXPECT_FALSE(logo.home);
  EXPECT_FALSE(logo.group);
  // The list and keyed spellings must give equal elements, not merely both be accepted.
  SlideElement positional = read<SlideElement>(R"([7, ["shape"], [0.1, 0.1, 0.2, 0.2]])");
  EXPECT_EQ(positional, read<SlideElement>(R"({"id": 7, "kind": {"type": "shape"}, "rect": [0.1, 0.1, 0.2, 0.2]})"));
  // `filled` may be left out of an icon and then reads as false, unlike a note's `look`, whose
  // absence is an error.
  auto icon = read<ElementKind>(R"(["icon", "★"])");
  EXPECT_EQ(std::get<ElementIcon>(icon), (ElementIcon{"★", false}));
  // The text name and the enumerator differ here: "pill" reads as Label. Renaming either side
  // alone would break this mapping.
  EXPECT_EQ(std::get<ElementNote>(read<ElementKind>(R"({"type": "note", "text": "Hi", "look": "pill"})")).look,
            CalloutLook::Label);
}

TEST(StyleSlideElements, LooksAndEntrances) {
  // No field of a look is required, so the empty object and the empty list both read. `custom` is
  // an unsigned 32-bit number: 4278190080 (0xFF000000) fits, while 4294967296 is 2^32, one past
  // the largest value, and is refused rather than wrapped.
  const Case looks[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"(["rectangle", "accent"])", "ok"},
      {R"({"color": "custom", "custom": 16747100, "bold": true})", "ok"},
      {R"({"colour": "accent"})", "unknown field `colour`, expected " LOOK_KEYS},
      {R"({"custom": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"custom": 4278190080})", "ok"},
      {R"({"lineStart": [0.2]})", "invalid length 1, expected an array of length 2"},
      {R"({"lineStart": null})", "invalid type: null, expected an array of length 2"},
      {R"({"startEnd": "none"})", "unknown variant `none`, expected one of `dot`, `arrow`, `plain`"},
      {R"({"fit": "cover"})", "unknown variant `cover`, expected `fill` or `fit`"},
      {R"({"shape": "star"})", "unknown variant `star`, expected one of `rectangle`, `rounded`, `circle`, `pill`"},
      {R"({"color": "red"})", "unknown variant `red`, expected one of `text`, `quiet`, `accent`, `surface`, `custom`"},
      {R"({"backdrop": "box"})", "unknown variant `box`, expected one of `none`, `pill`, `card`, `outline`"},
  };
  expect_cases<ElementLook>(looks);
  // A two-item list sets shape and color only. The fields after them keep their defaults, which is
  // how 0xFF8A5C (16747100) appears in `custom` without being given.
  ElementLook two = read<ElementLook>(R"(["rectangle", "accent"])");
  EXPECT_EQ(two.shape, ShapeKind::Rectangle);
  EXPECT_EQ(two.color, ElementColor::Accent);
  EXPECT_EQ(two.custom, 0xFF8A5Cu);
  EXPECT_EQ(read<ElementLook>(R"({"custom": 4278190080})").custom, 4278190080u);  // all four bytes kept

  // Values of `when` use underscores although keys such as `comesIn` are in camel case, so
  // `withSlide` is refused. A quoted number is not converted for `delay`, and a null `cue` is an
  // error where a missing one is fine.
  const Case entrances[] = {
      {R"({})", "ok"},
      {R"({"when": "after_delay", "delay": 1.5, "motion": "rise"})", "ok"},
      {R"({"when": "withSlide"})",
       "unknown variant `withSlide`, expected one of `with_slide`, `after_words`, `after_delay`, `when_i_say_it`, "
       "`next_press`"},
      {R"({"cue": null})", "invalid type: null, expected a string"},
      {R"({"delay": "2"})", R"(invalid type: string "2", expected f64)"},
      {R"({"motion": "type"})", "ok"},
      {R"({"motion": "typewriter"})",
       "unknown variant `typewriter`, expected one of `still`, `fade`, `rise`, `scale`, `draw`, `type`"},
      {R"({"speed": 1})", "unknown field `speed`, expected one of `when`, `cue`, `motion`, `delay`"},
  };
  expect_cases<ComesIn>(entrances);
  // The delay is written as the integer 2 here and must still read as 2.0; the cue left out stays
  // an empty string.
  ComesIn delayed = read<ComesIn>(R"({"when": "after_delay", "delay": 2, "motion": "rise"})");
  EXPECT_EQ(delayed, (ComesIn{ElementWhen::AfterDelay, "", ElementMotion::Rise, 2.0}));
}

TEST(StyleSlideElements, CompactTextRoundTrip) {
  SlideElement e;
  e.id = 7;
  e.kind = ElementIcon{"★", true};
  e.rect = {0.1, 0.2, 0.3, 0.15};
  std::string text = json::to_compact(e);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test: 0 on a match, npos otherwise. It fixes the key order and that the star is written as
  // itself, not as an escape.
  EXPECT_EQ(text.rfind(R"({"id":7,"kind":{"type":"icon","glyph":"★","filled":true},"rect":[0.1,0.2,0.3,0.15],"anchor":)", 0),
            0u)
      << text;
  // Eight of the eleven fields remain. Look, entrance and anchor are written even at their
  // defaults; only empty optional fields are dropped.
  EXPECT_EQ(json::to_value(e).size(), 8u);  // no home, basis or group
  auto back = json::from_text<SlideElement>(text);
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, e);

  // Zero is a real group, not the lack of one. The two fields set here raise the count from 8 to
  // 10, which would fail if group 0 were dropped as empty.
  e.home = std::array<double, 4>{0, 0, 1, 1};
  e.group = 0;
  EXPECT_EQ(json::to_value(e).size(), 10u);
  EXPECT_EQ(*json::from_text<SlideElement>(json::to_compact(e)), e);

  // Read from pasted text: a repeated key, with its position.
  EXPECT_EQ(json::from_text<SlideElement>(R"({"id": 1, "id": 2})").error().to_string(),
            "duplicate field `id` at line 1 column 14");
  // An untouched look must survive writing and reading, so what the writer emits for default
  // values has to be accepted by the reader.
  EXPECT_EQ(json::from_text<ElementLook>(json::to_compact(ElementLook{})).value(), ElementLook{});
}

}  // namespace
}  // namespace palvoro::style_test
