// The project's records as the editor reads them from JSON values (agent
// edits, pasting, undo): the positional form of every record, with the
// elements that may be left out and those that may not, the list, tuple and
// table readers around them, and the refusals.

#include <gtest/gtest.h>

#include "base/src/json/record.h"
#include "base/testing/testing.h"
#include "project/src/audio_tracks.h"
#include "project/src/callouts.h"
#include "project/src/camera_layouts.h"
#include "project/src/camera_takes.h"
#include "project/src/launch/findings.h"
#include "project/src/magnifiers.h"
#include "project/src/markers.h"
#include "project/src/masks.h"
#include "project/src/narration.h"
#include "project/src/slides/element.h"
#include "project/src/slides/logo.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"
#include "project/src/transitions.h"
#include "project/src/voiceover.h"
#include "project/src/volume.h"
#include "project/src/zooms.h"

namespace palvoro {
namespace {

// Turns one JSON text into a T in two steps, parsing to a value and then reading the record from
// it, and boils the outcome down to a string: "ok" for a record that reads, otherwise the error's
// text. A string result lets records of unrelated types share one table of cases.
template <class T>
std::string read_value(const char* text) {
  auto v = json::parse(text);
  // A typing mistake in a case's JSON gets its own prefix, so it shows up as a fault of the test
  // text and is not taken for a refusal by the record's reader.
  if (!v) return "unparsable test text: " + v.error().to_string();
  // The parsed value is given away here, so v must not be used after this line.
  return test::ok_or_error(json::from_value<T>(std::move(*v)));
}

// Straight from text, where a key can be given twice.
template <class T>
std::string read_text(const char* text) {
  // There is no value in between on this path, and its errors carry a position. For {"id": 1,
  // "id": 2} the reader stops at column 14, the closing quote of the second key.
  return test::ok_or_error(json::from_text<T>(text));
}

// One row of a table. Rows are filled by position, so the order of these four fields is part of
// every table below.
struct Case {
  const char* name;
  // A plain function pointer, so that read_value or read_text of any record fits. The template
  // argument written in the row is what picks the record type, since nothing in the JSON text
  // names it.
  std::string (*read)(const char*);
  const char* text;
  // Either "ok" or the complete error text. The comparison is exact, so rewording a message in a
  // reader means changing the rows that quote it.
  const char* expected;
};

// The length in a "too short" message is the zero-based place of the first required element that
// is missing, not always the array's own length. A CameraTake of five elements reports 6: place 5
// is the voice flag, which may be left out, and place 6 is the pieces list, which may not. An
// array of six also reports 6. Mask of three reports 4 and VoiceoverTake of seven reports 8 for
// the same reason.
TEST(EditorReaders, PositionalForms) {
  // An element that may be left out does not thereby accept null. CameraPiece reads [0, 0, 100]
  // without a speed, yet refuses null in that place, while null for the slide after it is fine.
  // Too many elements is a separate refusal: nine for the eight of CameraTake gives "expected
  // fewer elements in array".
  const Case cases[] = {
      // Shortest arrays read; one element fewer names the first missing
      // required element, which may lie past the array's end.
      {"CameraTake shortest", &read_value<CameraTake>, R"([1, "take-1", 640, 480, 1000, true, []])", "ok"},
      {"CameraTake of six", &read_value<CameraTake>, R"([1, "take-1", 640, 480, 1000, true])",
       "invalid length 6, expected struct CameraTake with 8 elements"},
      {"CameraTake of five", &read_value<CameraTake>, R"([1, "take-1", 640, 480, 1000])",
       "invalid length 6, expected struct CameraTake with 8 elements"},
      {"CameraTake of nine", &read_value<CameraTake>, R"([1, "take-1", 640, 480, 1000, true, [], [], 1])",
       "invalid length 9, expected fewer elements in array"},
      {"CameraPiece shortest", &read_value<CameraPiece>, "[0, 0, 100]", "ok"},
      {"CameraPiece null slide", &read_value<CameraPiece>, "[0, 0, 100, 1.5, null]", "ok"},
      {"CameraPiece null speed", &read_value<CameraPiece>, "[0, 0, 100, null]", "invalid type: null, expected f64"},
      {"CameraPiece of two", &read_value<CameraPiece>, "[0, 0]", "invalid length 2, expected struct CameraPiece with 5 elements"},
      {"ZoomItem shortest", &read_value<ZoomItem>, R"([1, 0, 1000, 2, {"type": "auto"}])", "ok"},
      {"ZoomItem of four", &read_value<ZoomItem>, "[1, 0, 1000, 2]", "invalid length 4, expected struct ZoomItem with 8 elements"},
      {"MaskRect of three", &read_value<MaskRect>, "[0, 0, 1]", "invalid length 3, expected struct MaskRect with 4 elements"},
      {"Mask shortest", &read_value<Mask>, R"([1, 0, 100, "blur", [0, 0, 1, 1]])", "ok"},
      {"Mask of three", &read_value<Mask>, "[1, 0, 100]", "invalid length 4, expected struct Mask with 9 elements"},
      {"LayoutItem shortest", &read_value<LayoutItem>, R"([1, 0, 100, "bubble"])", "ok"},
      {"LayoutItem of three", &read_value<LayoutItem>, "[1, 0, 100]", "invalid length 3, expected struct LayoutItem with 5 elements"},
      {"Marker shortest", &read_value<Marker>, "[3, 1200]", "ok"},
      {"Marker of one", &read_value<Marker>, "[3]", "invalid length 1, expected struct Marker with 5 elements"},
      {"Callout shortest", &read_value<Callout>, "[1, 100, 2100]", "ok"},
      {"Callout of two", &read_value<Callout>, "[1, 100]", "invalid length 2, expected struct Callout with 24 elements"},
      {"Slice shortest", &read_value<Slice>, "[0, 5000, 1]", "ok"},
      {"Slice of two", &read_value<Slice>, "[0, 5000]", "invalid length 2, expected struct Slice with 11 elements"},
      {"SlideRef of one", &read_value<SlideRef>, "[4]", "invalid length 1, expected struct SlideRef with 3 elements"},
      {"MagnifierItem shortest", &read_value<MagnifierItem>, "[1, 0, 100]", "ok"},
      {"NarrationAudio of one", &read_value<NarrationAudio>, R"(["k"])",
       "invalid length 1, expected struct NarrationAudio with 3 elements"},
      {"NarrationClip shortest", &read_value<NarrationClip>, R"([1, "hi", 0, null, "voice", "model"])", "ok"},
      {"NarrationClip of five", &read_value<NarrationClip>, R"([1, "hi", 0, null, "voice"])",
       "invalid length 5, expected struct NarrationClip with 7 elements"},
      {"SpokenWord of two", &read_value<SpokenWord>, R"(["a", 0])", "invalid length 2, expected struct SpokenWord with 3 elements"},
      {"VoiceoverTake shortest", &read_value<VoiceoverTake>, R"([1, 0, null, [], [], "a.wav", 900, 0, 900])", "ok"},
      {"VoiceoverTake of seven", &read_value<VoiceoverTake>, R"([1, 0, null, [], [], "a.wav", 900])",
       "invalid length 8, expected struct VoiceoverTake with 12 elements"},
      {"TakeLabel shortest", &read_value<TakeLabel>, "[1]", "ok"},
      {"TakeLabel empty", &read_value<TakeLabel>, "[]", "invalid length 0, expected struct TakeLabel with 3 elements"},
      {"VolumeLine of one", &read_value<VolumeLine>, R"(["music"])", "invalid length 1, expected struct VolumeLine with 2 elements"},
      {"VolumePoint", &read_value<VolumePoint>, "[0, 1]", "ok"},
      {"AudioTrackSettings shortest", &read_value<AudioTrackSettings>, R"(["microphone", 0.8, false])", "ok"},
      {"AudioTrackSettings of two", &read_value<AudioTrackSettings>, R"(["microphone", 0.8])",
       "invalid length 2, expected struct AudioTrackSettings with 4 elements"},
      {"SlideItem shortest", &read_value<SlideItem>, "[5]", "ok"},
      {"SlideItem empty", &read_value<SlideItem>, "[]", "invalid length 0, expected struct SlideItem with 25 elements"},
      {"SlideStep empty", &read_value<SlideStep>, "[]", "invalid length 0, expected struct SlideStep with 1 element"},
      {"DeckPage of two", &read_value<DeckPage>, R"([1, "deck"])", "invalid length 2, expected struct DeckPage with 3 elements"},
      {"SlideElement shortest", &read_value<SlideElement>, R"([7, {"type": "text", "text": "hi"}, [0.1, 0.1, 0.3, 0.15]])", "ok"},
      {"SlideElement of two", &read_value<SlideElement>, R"([7, {"type": "text", "text": "hi"}])",
       "invalid length 2, expected struct SlideElement with 11 elements"},
      {"ElementLook empty", &read_value<ElementLook>, "[]", "ok"},
      {"ComesIn empty", &read_value<ComesIn>, "[]", "ok"},
      {"LogoOverrides empty", &read_value<LogoOverrides>, "[]", "ok"},
      {"SlideLogo off", &read_value<SlideLogo>, R"(["off", null])", "ok"},
      {"SlideLogo off alone", &read_value<SlideLogo>, R"(["off"])", "invalid length 1, expected adjacently tagged enum SlideLogo"},
      {"Transition move alone", &read_value<Transition>, R"(["fade"])", "invalid length 1, expected struct Transition with 2 elements"},
      // Any other JSON value is refused with the record's name.
      {"CameraTake string", &read_value<CameraTake>, R"("x")", R"(invalid type: string "x", expected struct CameraTake)"},
      {"Slice number", &read_value<Slice>, "3", "invalid type: integer `3`, expected struct Slice"},
      {"SlideLogo bool", &read_value<SlideLogo>, "true", "invalid type: boolean `true`, expected adjacently tagged enum SlideLogo"},
  };
  // The JSON text is added to a failed comparison because messages such as "invalid length 2" look
  // alike across records.
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.read(c.text), c.expected) << c.text; });
}

// In the object form, keys the record does not know are skipped, as "other" is in the first row,
// and the first missing required field is the one named: with both folder and width absent the
// message says folder. A bad value is reported ahead of missing fields, which is why {"id": 1.0}
// is enough to test the id of a ZoomItem that lacks everything else.
TEST(EditorReaders, ObjectFormsAndFieldRules) {
  // Numbers are refused in two ways. A negative one for an unsigned field is an invalid value,
  // while one written with a point is an invalid type, even 1.0, which is whole. Names of variants
  // are case-sensitive, so "Label" fails where "label" is listed. Strings are quoted with escapes
  // in messages: the single backslash that the JSON a\\b.wav stands for is shown doubled again.
  const Case cases[] = {
      {"CameraTake without voice", &read_value<CameraTake>,
       R"({"id": 1, "folder": "t", "width": 2, "height": 2, "fileMs": 5, "pieces": [], "other": [1]})", "ok"},
      {"CameraTake id twice", &read_text<CameraTake>, R"({"id": 1, "id": 2})", "duplicate field `id` at line 1 column 14"},
      {"CameraTake no folder or width", &read_value<CameraTake>, R"({"id": 1, "height": 2, "fileMs": 5, "pieces": []})",
       "missing field `folder`"},
      {"CameraTake negative width", &read_value<CameraTake>,
       R"({"id": 1, "folder": "t", "width": -2, "height": 2, "fileMs": 5, "pieces": []})",
       "invalid value: integer `-2`, expected u32"},
      {"TakeLabel id fraction", &read_value<TakeLabel>, R"({"id": 1.5})", "invalid type: floating point `1.5`, expected usize"},
      {"DeckPage page negative", &read_value<DeckPage>, R"([1, "deck", -2])", "invalid value: integer `-2`, expected usize"},
      {"Callout colour null", &read_value<Callout>, R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "color": null})",
       "invalid type: null, expected a string"},
      {"Callout colour #12", &read_value<Callout>, R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "color": "#12"})",
       R"(no callout colour "#12")"},
      {"Callout look Label", &read_value<Callout>, R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "look": "Label"})",
       "unknown variant `Label`, expected one of `label`, `pill`, `steps`, `spotlight`, `ring`, `tooltip`, `tag`, "
       "`bubble`, `glass`, `sticky`, `leader`, `banner`, `frame`, `beacon`, `circle`, `arrow`, `underline`, `marker`"},
      {"Callout number 1", &read_value<Callout>, R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "number": 1})",
       "invalid type: integer `1`, expected a boolean"},
      {"Callout point of three", &read_value<Callout>, R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "point": [1, 2, 3]})",
       "invalid length 3, expected fewer elements in array"},
      {"Callout target of three", &read_value<Callout>,
       R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "target": [0.1, 0.2, 0.3]})",
       "invalid length 3, expected an array of length 4"},
      {"Move wipe", &read_value<Transition>, R"({"move": "wipe", "ms": 600})",
       "unknown variant `wipe`, expected one of `cut`, `dissolve`, `fade`, `float`, `push`, `slideOver`, `zoom`, `zoomThrough`"},
      {"ZoomItem id 1.0", &read_value<ZoomItem>, R"({"id": 1.0})", "invalid type: floating point `1.0`, expected u64"},
      {"ZoomItem mode a string", &read_value<ZoomItem>,
       R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "level": 2, "mode": "auto"})",
       R"(invalid type: string "auto", expected internally tagged enum ZoomMode)"},
      {"ZoomItem manual target of three", &read_value<ZoomItem>,
       R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "level": 2, "mode": {"type": "manual", "target": [1, 2, 3]}})",
       "invalid length 3, expected 2 elements in sequence"},
      {"Mask moreRects null", &read_value<Mask>,
       R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "rect": [0, 0, 1, 1], "moreRects": null})",
       "invalid type: null, expected a sequence"},
      {"Marker label null", &read_value<Marker>, R"({"id": 3, "sourceMs": 1, "label": null})", "invalid type: null, expected a string"},
      {"Slice slide without id", &read_value<Slice>, R"({"sourceStartMs": 0, "sourceEndMs": 1, "timeScale": 1, "slide": {"lenMs": 3000}})",
       "missing field `id`"},
      {"AudioTrackSettings without muted", &read_value<AudioTrackSettings>, R"({"kind": "microphone", "volume": 0.8})",
       "missing field `muted`"},
      {"VoiceoverTake pieces null", &read_value<VoiceoverTake>,
       R"({"id": 1, "anchorSourceMs": 0, "file": "a.wav", "fileMs": 1, "durationMs": 1, "pieces": null})",
       "invalid type: null, expected a sequence"},
      {"VoiceoverTake id -1", &read_value<VoiceoverTake>, R"({"id": -1})", "invalid value: integer `-1`, expected u64"},
      // The take's file must stay inside the project's voiceover folder.
      {"VoiceoverTake file with a folder", &read_value<VoiceoverTake>,
       R"({"id": 1, "anchorSourceMs": 0, "file": "../../secret.wav", "fileMs": 1, "durationMs": 1})",
       R"(invalid value: string "../../secret.wav", expected a plain file name)"},
      {"VoiceoverTake absolute file", &read_value<VoiceoverTake>,
       R"({"id": 1, "anchorSourceMs": 0, "file": "/etc/passwd", "fileMs": 1, "durationMs": 1})",
       R"(invalid value: string "/etc/passwd", expected a plain file name)"},
      {"VoiceoverTake backslash", &read_value<VoiceoverTake>, R"([1, 0, null, [], [], "a\\b.wav", 900, 0, 900])",
       R"(invalid value: string "a\\b.wav", expected a plain file name)"},
      {"VoiceoverTake dot dot", &read_value<VoiceoverTake>, R"([1, 0, null, [], [], "..", 900, 0, 900])",
       R"(invalid value: string "..", expected a plain file name)"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.read(c.text), c.expected) << c.text; });

  // The tables only tell whether a record reads. From here on the values themselves are checked,
  // above all those filled in for fields that were left out.
  auto mag = json::from_value<MagnifierItem>(*json::parse(R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1})"));
  // ASSERT rather than EXPECT, because the lines after it look inside the result and the test has
  // to end here if there is no record.
  ASSERT_TRUE(mag);
  EXPECT_EQ(mag->magnification, 2.0);
  // Exact comparison of doubles works because the default is never computed with, so it has to be
  // the very double that the literal 0.16 gives.
  EXPECT_EQ(mag->radius, 0.16);
  // Seven of the eight elements are given. The explicit false must survive as false, and leaving
  // out the last element must give an empty list.
  auto take = json::from_value<CameraTake>(*json::parse(R"([1, "t", 2, 2, 5, false, []])"));
  ASSERT_TRUE(take);
  EXPECT_FALSE(take->voice);
  EXPECT_TRUE(take->untrimmed_pieces.empty());
  // One element out of 25 is enough for a slide, so everything but the id is a default here.
  auto slide = json::from_value<SlideItem>(*json::parse("[5]"));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->id, 5u);
  // This default is true, so a slide read from a short array is not the same as one with all its
  // fields zeroed.
  EXPECT_TRUE(slide->build);
  EXPECT_EQ(slide->words_in, WordsIn::ByLine);
  EXPECT_TRUE(slide->elements.empty());
  // Nine extra rectangles: the first seven are kept.
  auto mask = json::from_value<Mask>(*json::parse(
      R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "rect": [0, 0, 1, 1], "moreRects": [[0.1, 0, 1, 1], [0.2, 0, 1, 1],
          [0.3, 0, 1, 1], [0.4, 0, 1, 1], [0.5, 0, 1, 1], [0.6, 0, 1, 1], [0.7, 0, 1, 1], [0.8, 0, 1, 1], [0.9, 0, 1, 1]]})"));
  // Surplus rectangles are dropped without an error, so the mask still has to read.
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->more_rects.count, 7u);
  // The seventh rectangle has x 0.7 and sits in the last filled slot. Had the last seven been kept
  // instead, 0.9 would stand here.
  EXPECT_EQ(mask->more_rects.slots[6].x, 0.7);
}

// An error inside a list, tuple or table comes out as the inner reader's own message, without the
// index or key where it happened: the null third slice is reported just as a lone null would be.
// The anchor is a pair of fixed length, so one name is refused, unlike a record with trailing
// elements that may be left out.
TEST(EditorReaders, ListsTuplesAndTables) {
  // Table keys are checked as strictly as values. Those of "moved" must be one of six part names,
  // and those of "elementCues" must be numbers written as strings, since JSON has no other kind of
  // key, so "1a" is refused.
  const Case cases[] = {
      {"items as an object", &read_value<std::vector<Slice>>, R"({"sourceStartMs": 0})", "invalid type: map, expected a sequence"},
      {"empty list", &read_value<std::vector<Slice>>, "[]", "ok"},
      {"third element null", &read_value<std::vector<Slice>>, "[[0, 1, 1], [1, 2, 1], null]",
       "invalid type: null, expected struct Slice"},
      {"negative element id", &read_value<SlideItem>, R"({"id": 1, "hiddenSharedElements": [3, -1]})",
       "invalid value: integer `-1`, expected u64"},
      {"element id with a point", &read_value<SlideItem>, R"({"id": 1, "hiddenSharedElements": [3.0]})",
       "invalid type: floating point `3.0`, expected u64"},
      {"anchor of one", &read_value<SlideElement>, R"([7, {"type": "logo"}, [0, 0, 1, 1], null, null, ["start"]])",
       "invalid length 1, expected an array of length 2"},
      {"anchor unknown", &read_value<SlideElement>, R"([7, {"type": "logo"}, [0, 0, 1, 1], null, null, ["start", "middle"]])",
       "unknown variant `middle`, expected one of `start`, `center`, `end`"},
      {"moved part unknown", &read_value<SlideItem>, R"({"id": 1, "moved": {"footer": [0, 0]}})",
       "unknown variant `footer`, expected one of `logo`, `title`, `body`, `bar`, `picture`, `points`"},
      {"cue key with a letter", &read_value<SlideItem>, R"({"id": 1, "elementCues": {"1a": 2}})",
       "invalid value: expected key to be a number in quotes"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(c.read(c.text), c.expected) << c.text; });

  auto slide = json::from_value<SlideItem>(*json::parse(R"({"id": 1, "elementCues": {"12": 1, "7": 2.5}})"));
  ASSERT_TRUE(slide);
  // Stops the test unless both cues are there, since the next line dereferences begin().
  ASSERT_EQ(slide->element_cues.cues.size(), 2u);
  // The keys end up ordered as numbers. Ordered as text, or kept as written, "12" would come
  // before "7".
  EXPECT_EQ(slide->element_cues.cues.begin()->first, 7u);
  auto element = json::from_value<SlideElement>(
      *json::parse(R"({"id": 7, "kind": {"type": "logo"}, "rect": [0, 0, 1, 1], "anchor": ["center", "end"]})"));
  ASSERT_TRUE(element);
  // The two names differ on purpose, so a reader that swapped the pair would fail here.
  EXPECT_EQ(element->anchor[0], Anchor::Center);
  EXPECT_EQ(element->anchor[1], Anchor::End);
}

// JSON has no way to write NaN or infinity, so the writer has to replace them before the text is
// made. NaN becomes 0.0 and positive infinity becomes the largest double.
TEST(EditorWriters, NeverWriteANumberThatIsNotFinite) {
  // An element look, a finding and a camera piece holding numbers that are
  // not finite are written as the nearest finite value and read back.
  ElementLook look;
  look.size = std::nan("");
  // Only the first number is infinite; the pair is still written as a pair and has to read back as
  // one.
  look.line_start = {std::numeric_limits<double>::infinity(), 0.5};
  json::Value v = json::to_value(look);
  // The replacement is already present in the JSON value, not made later when the value is turned
  // into text.
  EXPECT_EQ(v["size"], 0.0);
  // Reading the value back shows that the replaced numbers are ones the reader accepts for these
  // fields.
  auto back = json::from_value<ElementLook>(v);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->line_start[0], std::numeric_limits<double>::max());

  FindingKind over = OverLimit{Output::Vertical, std::nan("")};
  // The tag "type" lies in the same object as the finding's own fields, and the keys come out in
  // alphabetical order, so the text can be compared whole.
  EXPECT_EQ(json::dump_compact(json::to_value(over)), R"({"limitMs":0.0,"output":"vertical","type":"overLimit"})");
  over = OverLimit{Output::Vertical, 60000};
  // An ordinary limit passes through unchanged. It is written as 60000.0 because the field is a
  // floating-point number, even when its value is whole.
  EXPECT_EQ(json::dump_compact(json::to_value(over)), R"({"limitMs":60000.0,"output":"vertical","type":"overLimit"})");
  FindingKind dead = DeadAir{false};
  EXPECT_EQ(json::dump_compact(json::to_value(dead)), R"({"active":false,"type":"deadAir"})");
  // A finding without fields is written as its tag alone. It is wrapped in FindingKind so that the
  // writer for the whole set of kinds is used, as it is for the variables above.
  EXPECT_EQ(json::dump_compact(json::to_value(FindingKind{SlowOpening{}})), R"({"type":"slowOpening"})");
}

}  // namespace
}  // namespace palvoro
