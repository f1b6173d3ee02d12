// Edit operations as agents write them: every form that reads and every
// refusal with its exact message, as one table of JSON in, text out; then
// what a few of them hold once read.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "editor/src/agent/op.h"

namespace palvoro::agents {
namespace {

// Parses the text first, then hands the value to Op::from_json. The Result holds either the
// operation or the error whose text the tables below compare.
Result<Op> read_op(std::string_view text) { return Op::from_json(json::Value::parse(text)); }

// An operation that reads writes back into a value that reads again to the
// same operation (absent settings stay absent, cleared ones cleared).
std::string read_and_write_back(std::string_view text) {
  auto op = read_op(text);
  // A refused input ends here with the reader's own message, which is what a row's `want` is
  // compared with.
  if (!op) return test::ok_or_error(op);
  const json::Value written = json::to_value(*op);
  // The written form goes through the same reader again, so a writer that emits a key the reader
  // refuses, or leaves out a required one, is caught.
  auto again = Op::from_json(written);
  // The prefix keeps this failure apart from a refusal of the input: a row that expects a refusal
  // can't pass because the written form was refused with the same message.
  if (!again) return "written form refused: " + again.error().to_string();
  // Compares the two written forms, not the operation with the input text. A member dropped on the
  // first read is missing from both, so {"op": "tidy_up", "label": 1} still gives "ok".
  if (json::to_value(*again) != written) return "written form differs: " + written.dump();
  return "ok";
}

struct Case {
  const char* name;
  const char* json;
  // A null pointer is a third choice, used in the first table: it stands for the unknown-tag
  // message, which is put together at run time.
  const char* want;  // "ok" or the whole message
};

// The tags in the order the refusal lists them. The message is compared whole, so adding, renaming
// or moving an operation means changing this string as well. It is joined to the message only in
// the check, because a row holds a plain pointer and can't own the joined text.
const std::string kAllTags =
    "`cut`, `keep`, `cut_words`, `restore_words`, `correct_words`, `caption_words`, `paragraph`, `clean_up_speech`, "
    "`split`, `speed`, `delete_clip`, `move_clip`, `move_part`, `remove_part`, `add_take`, `add_video`, `transition`, "
    "`transitions`, `hold`, `hold_length`, `make_room_for_narration`, `add_zoom`, `update_zoom`, "
    "`restore_auto_zooms`, `remove_all_zooms`, `tidy_up`, `add_element`, `update_element`, `remove_element`, "
    "`arrange_elements`, `add_slide`, `update_slide`, `duplicate_slide`, `add_next_step`, `add_saved_slide`, "
    "`slide_picture_frame`, `slide_defaults`, `add_deck`, `add_callout`, `update_callout`, `style_callouts`, "
    "`save_callout_style`, `add_click_callouts`, `number_steps`, `remove_all_callouts`, `add_narration`, "
    "`update_narration`, `camera_layout`, `add_mask`, `add_lens`, `add_marker`, `volume`, `track_preset`, `music`, "
    "`look`, `pointer`, `camera_look`, `preset`, `update`, `delete`";

// An operation is an object with its tag under "op", or an array with the tag first and the fields
// after it in order. Lengths in the messages leave the tag out: ["tidy_up", 1, 2] is "length 2".
// tidy_up, which has no fields, ignores extra members in an object but refuses extra elements in
// an array. Trailing optional fields may be left off, so ["update_narration", 3] reads, while
// ["update_narration"] lacks its id and is refused. add_slide, which also carries slide content,
// doesn't read as an array.
TEST(EditOp, EnvelopeFormsAndMessages) {
  // Only one fault is reported, so rows with two faults fix which one wins. An unknown member
  // beats a missing one: update_narration with only "line" names `line`, not the missing `id`. For
  // add_slide the operation's own fields are read before the content, and unknown names come last:
  // "body": 5 with "template": 7 reports 7, and "body": 5 with "aaa": 1 reports 5. An integer out
  // of range is an invalid value (-1 for u64), while 3.0 is an invalid type although it is whole.
  const Case cases[] = {
      {"unit", R"({"op": "tidy_up"})", "ok"},
      {"unit ignores members", R"({"op": "tidy_up", "label": 1})", "ok"},
      {"unit array", R"(["tidy_up"])", "ok"},
      {"unit array too long", R"(["tidy_up", 1, 2])", "invalid length 2, expected 0 elements in sequence"},
      {"tag case", R"({"op": "Cut", "from": 1, "to": 2})", nullptr},
      {"no tag", R"({"from": 1, "to": 2})", "missing field `op`"},
      {"empty array", R"([])", "missing field `op`"},
      {"tag not text", R"({"op": 7})", "invalid type: integer `7`, expected variant identifier"},
      {"null op", "null", "invalid type: null, expected internally tagged enum Op"},
      {"string op", R"("cut")", "invalid type: string \"cut\", expected internally tagged enum Op"},
      {"unknown member", R"({"op": "update_narration", "id": 3, "line": 2})",
       "unknown field `line`, expected one of `id`, `text`, `at`"},
      {"one name", R"({"op": "look", "changes": {}})", "unknown field `changes`, expected `patch`"},
      {"two names", R"({"op": "keep", "from": 1, "to": 2, "level": 3})", "unknown field `level`, expected `from` or `to`"},
      {"unknown before missing", R"({"op": "update_narration", "line": 4})",
       "unknown field `line`, expected one of `id`, `text`, `at`"},
      {"first key reported", R"({"op": "add_take", "take": 5, "zz": 1})", "invalid type: integer `5`, expected a string"},
      {"missing id", R"({"op": "update_narration", "text": "Intro"})", "missing field `id`"},
      {"negative id", R"({"op": "update_narration", "id": -1})", "invalid value: integer `-1`, expected u64"},
      {"float id", R"({"op": "update_narration", "id": 3.0})", "invalid type: floating point `3.0`, expected u64"},
      {"string id", R"({"op": "update_narration", "id": "4"})", "invalid type: string \"4\", expected u64"},
      {"nulls are absent", R"({"op": "update_narration", "id": 4, "text": null, "at": null})", "ok"},
      {"missing first in order", R"({"op": "keep"})", "missing field `from`"},
      {"array short", R"(["update_narration"])",
       "invalid length 0, expected struct variant Op::UpdateNarration with 3 elements"},
      {"array optional left off", R"(["update_narration", 3])", "ok"},
      {"array nulls", R"(["update_narration", 3, null, null])", "ok"},
      {"array long", R"(["update_narration", 3, "Intro", 2, 9])", "invalid length 4, expected 3 elements in sequence"},
      {"one field long", R"(["preset", "Clean", "x"])", "invalid length 2, expected 1 element in sequence"},
      {"one field short", R"(["split"])", "invalid length 0, expected struct variant Op::Split with 1 element"},
      {"content op as array", R"(["add_slide"])", "invalid type: sequence, expected struct variant Op::AddSlide"},
      {"content op unknown", R"({"op": "add_slide", "title": "Intro", "colour": 1})", "unknown field `colour`"},
      {"own field first", R"({"op": "add_slide", "template": 5, "zzz": 1})",
       "invalid type: integer `5`, expected a string"},
      {"own field before content", R"({"op": "add_slide", "body": 5, "template": 7})",
       "invalid type: integer `7`, expected a string"},
      {"content before unknown", R"({"op": "add_slide", "body": 5, "aaa": 1})",
       "invalid type: integer `5`, expected a string"},
      {"missing own despite content", R"({"op": "update_slide", "title": "New"})", "missing field `id`"},
      {"required text null", R"({"op": "add_take", "take": null})", "invalid type: null, expected a string"},
      {"layout null", R"({"op": "camera_layout", "layout": null})", "invalid type: null, expected a string"},
      {"layout any word", R"({"op": "camera_layout", "layout": "Corner"})", "ok"},
      {"layout missing", R"({"op": "camera_layout", "from": 2, "to": 5})", "missing field `layout`"},
      {"patch null", R"({"op": "look", "patch": null})", "ok"},
      {"patch missing", R"({"op": "look"})", "missing field `patch`"},
      {"preset not text", R"({"op": "preset", "name": 3})", "invalid type: integer `3`, expected a string"},
  };
  test::for_each_case(cases, [](const Case& c) {
    const std::string got = read_and_write_back(c.json);
    if (c.want) {
      EXPECT_EQ(got, c.want);
    } else {
      // Tags match by exact letters, so "Cut" is unknown although `cut` is the first tag in the
      // list.
      EXPECT_EQ(got, "unknown variant `Cut`, expected one of " + kAllTags);
    }
  });
}

// Null is handled field by field. A flag with a fixed default may be left out but not set to null:
// "pauses": null in clean_up_speech is refused, while "follow_pointer": null in update_zoom reads,
// since there the flag may stay unset. The side of slide_picture_frame behaves like pauses. The
// free-form `set` of update is the other way round: null is a value it takes, but leaving it out,
// as in ["update", "zooms", 3], is refused.
TEST(EditOp, FieldsOfEveryOperation) {
  // Arrays are checked at both ends. With too few elements the message names the operation and its
  // full field count, as for ["move_part", 2]: length 1 against 2 elements. With too many it gives
  // just the count. camera_look shows that names and places can differ: its message lists 25 names
  // but its array has 24 places, because `color` and `colour` are two spellings of one field, and
  // giving both is a duplicate. add_callout takes only `color` and refuses `colour`.
  const Case cases[] = {
      // Cuts and words.
      {"cut to a click", R"({"op": "cut", "from": 3, "to": {"click": 2, "offset": -0.5}})", "ok"},
      {"cut words missing", R"({"op": "cut_words", "from_word": 12})", "missing field `to_word`"},
      {"word index float", R"({"op": "cut_words", "from_word": 12, "to_word": 19.0})",
       "invalid type: floating point `19.0`, expected usize"},
      {"cut words text", R"({"op": "cut_words", "from_word": 12, "to_word": 19, "text": "x"})",
       "unknown field `text`, expected `from_word` or `to_word`"},
      {"flag not bool", R"({"op": "caption_words", "from_word": 1, "to_word": 2, "hidden": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"cut words array", R"(["cut_words", 12])",
       "invalid length 1, expected struct variant Op::CutWords with 2 elements"},
      {"caption array default", R"(["caption_words", 4, 9])", "ok"},
      {"correct words missing", R"({"op": "correct_words", "from_word": 1, "to_word": 2})", "missing field `text`"},
      {"clean up nothing", R"({"op": "clean_up_speech"})", "ok"},
      {"clean up null flag", R"({"op": "clean_up_speech", "pauses": null})", "invalid type: null, expected a boolean"},
      // Clips, parts and takes.
      {"split playhead", R"({"op": "split", "at": "playhead"})", "ok"},
      {"speed missing", R"({"op": "speed", "from": {"click": 2, "offset": 0.3}, "to": {"click": 3}})",
       "missing field `speed`"},
      {"speed text", R"({"op": "speed", "from": 1, "to": 2, "speed": "3"})", "invalid type: string \"3\", expected f64"},
      {"clip negative", R"({"op": "delete_clip", "clip": -1})", "invalid value: integer `-1`, expected usize"},
      {"clip float", R"({"op": "delete_clip", "clip": 1.0})", "invalid type: floating point `1.0`, expected usize"},
      {"clip past 2^64", R"({"op": "delete_clip", "clip": 18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected usize"},
      {"move part array", R"(["move_part", 2])", "invalid length 1, expected struct variant Op::MovePart with 2 elements"},
      {"move part key", R"({"op": "move_part", "part_id": 1})", "unknown field `part_id`, expected `part` or `to`"},
      {"part fraction", R"({"op": "remove_part", "part": 2.5})", "invalid type: floating point `2.5`, expected usize"},
      {"add video at", R"({"op": "add_video", "path": "/v.mp4", "at": 1})", "unknown field `at`, expected `path` or `part`"},
      {"add video array", R"(["add_video", "/v.mp4"])", "ok"},
      {"keep from true", R"({"op": "keep", "from": true, "to": "end"})",
       "data did not match any variant of untagged enum Moment"},
      {"narration missing at", R"({"op": "add_narration", "text": "Hello"})", "missing field `at`"},
      {"narration missing text", R"({"op": "add_narration", "at": 2})", "missing field `text`"},
      {"narration voice key", R"({"op": "add_narration", "at": 2, "text": "Hi", "voice": "x"})",
       "unknown field `voice`, expected one of `at`, `text`, `voice_id`, `model`"},
      {"narration array", R"(["add_narration", 2, "Hi"])", "ok"},
      // Transitions and holds.
      {"transition any value", R"({"op": "transition", "clip": 3, "transition": {"move": "x"}})", "ok"},
      {"transitions reset null", R"({"op": "transitions", "reset": null})", "invalid type: null, expected a boolean"},
      {"transitions too long", R"(["transitions", "smart", 1, true, 4])",
       "invalid length 4, expected 3 elements in sequence"},
      {"transitions clips", R"({"op": "transitions", "clips": 1})",
       "unknown field `clips`, expected one of `look`, `seconds`, `reset`"},
      {"hold short", R"(["hold", 2.5])", "invalid length 1, expected struct variant Op::Hold with 2 elements"},
      {"hold id", R"({"op": "hold", "id": 1})", "unknown field `id`, expected `at` or `seconds`"},
      {"hold length float id", R"({"op": "hold_length", "id": 2.0, "seconds": 1})",
       "invalid type: floating point `2.0`, expected u64"},
      // Zooms.
      {"zoom follow null", R"({"op": "add_zoom", "from": 2, "to": 4, "follow_pointer": null})",
       "invalid type: null, expected a boolean"},
      {"zoom disabled", R"({"op": "add_zoom", "from": 2, "to": 4, "disabled": true})",
       "unknown field `disabled`, expected one of `from`, `to`, `level`, `target`, `follow_pointer`, `instant`"},
      {"target long", R"({"op": "add_zoom", "from": 2, "to": 4, "target": [0.5, 0.5, 0.5]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"target short", R"({"op": "add_zoom", "from": 2, "to": 4, "target": [0.5]})",
       "invalid length 1, expected an array of length 2"},
      {"target map", R"({"op": "add_zoom", "from": 2, "to": 4, "target": {"x": 1}})",
       "invalid type: map, expected an array of length 2"},
      {"zoom array short", R"(["add_zoom", 1])", "invalid length 1, expected struct variant Op::AddZoom with 6 elements"},
      {"update zoom short", R"(["update_zoom"])",
       "invalid length 0, expected struct variant Op::UpdateZoom with 8 elements"},
      {"update zoom null flag", R"({"op": "update_zoom", "id": 7, "follow_pointer": null})", "ok"},
      {"level text", R"({"op": "update_zoom", "id": 7, "level": "2"})", "invalid type: string \"2\", expected f64"},
      // Slide elements.
      {"element minimal", R"({"op": "add_element", "slide": 3, "kind": "text"})", "ok"},
      {"element camel case", R"({"op": "add_element", "slide": 3, "kind": "text", "comesIn": {}})",
       "unknown field `comesIn`, expected one of `slide`, `kind`, `text`, `path`, `at`, `place`, `rect`, `look`, "
       "`comes_in`"},
      {"element rect short", R"({"op": "add_element", "slide": 3, "kind": "shape", "rect": [0, 0, 1]})",
       "invalid length 3, expected an array of length 4"},
      {"element slide text", R"({"op": "add_element", "slide": "3", "kind": "text"})",
       "invalid type: string \"3\", expected u64"},
      {"update element any", R"({"op": "update_element", "slide": 3, "id": "e2", "set": {}})", "ok"},
      {"update element set", R"({"op": "update_element", "slide": 3, "id": 1})", "missing field `set`"},
      {"remove element ids", R"({"op": "remove_element", "slide": 3, "ids": 4})",
       "invalid type: integer `4`, expected a sequence"},
      {"remove element short", R"(["remove_element", 4])",
       "invalid length 1, expected struct variant Op::RemoveElement with 2 elements"},
      {"arrange no action", R"({"op": "arrange_elements", "slide": 1, "ids": []})", "missing field `action`"},
      {"arrange array", R"(["arrange_elements", 1, [], "front"])", "ok"},
      // Slides.
      {"add slide bare", R"({"op": "add_slide"})", "ok"},
      {"before clip negative", R"({"op": "add_slide", "before_clip": -2})", "invalid value: integer `-2`, expected usize"},
      {"duplicate array", R"(["duplicate_slide", 4])", "ok"},
      {"duplicate short", R"(["duplicate_slide"])",
       "invalid length 0, expected struct variant Op::DuplicateSlide with 1 element"},
      {"next step array", R"(["add_next_step", 4])", "invalid type: sequence, expected struct variant Op::AddNextStep"},
      {"overrides key", R"({"op": "update_slide", "id": 1, "logo_overrides": {"corner": 1}})",
       "unknown field `corner`, expected one of `position`, `size`, `motion`"},
      {"overrides word", R"({"op": "update_slide", "id": 1, "logo_overrides": {"position": "top-left"}})",
       "unknown variant `top-left`, expected one of `auto`, `topLeft`, `topRight`, `bottomLeft`, `bottomRight`"},
      {"overrides number", R"({"op": "update_slide", "id": 1, "logo_overrides": {"position": 3}})",
       "invalid type: integer `3`, expected string or map"},
      {"overrides long", R"({"op": "update_slide", "id": 1, "logo_overrides": ["auto", 1, "fade", 2]})",
       "invalid length 4, expected 3 elements in sequence"},
      {"overrides shape", R"({"op": "update_slide", "id": 1, "logo_overrides": 2})",
       "invalid type: integer `2`, expected struct LogoOverridePatch"},
      {"seconds text", R"({"op": "update_slide", "id": 1, "seconds": "4"})", "invalid type: string \"4\", expected f64"},
      {"moved not map", R"({"op": "update_slide", "id": 1, "moved": [1]})", "invalid type: sequence, expected a map"},
      {"saved slide no at", R"({"op": "add_saved_slide", "template_id": "t1"})", "missing field `at`"},
      {"saved slide no id", R"({"op": "add_saved_slide", "at": 2})", "missing field `template_id`"},
      {"saved slide colour", R"({"op": "add_saved_slide", "template_id": "t1", "at": 2, "title": "Q3", "colour": 1})",
       "unknown field `colour`"},
      {"picture frame array", R"(["slide_picture_frame", 7, 12.5])", "ok"},
      {"picture frame short", R"(["slide_picture_frame", 7])",
       "invalid length 1, expected struct variant Op::SlidePictureFrame with 3 elements"},
      {"picture frame long", R"(["slide_picture_frame", 7, 1, "after", 2])",
       "invalid length 4, expected 3 elements in sequence"},
      {"picture side case", R"({"op": "slide_picture_frame", "id": 7, "at": "playhead", "side": "After"})",
       "unknown variant `After`, expected `before` or `after`"},
      {"picture side null", R"({"op": "slide_picture_frame", "id": 7, "at": 1, "side": null})",
       "invalid type: null, expected string or map"},
      {"picture side object", R"({"op": "slide_picture_frame", "id": 7, "at": 1, "side": {"after": null}})", "ok"},
      {"defaults replace null", R"({"op": "slide_defaults", "replace_overrides": null})",
       "invalid type: null, expected a boolean"},
      {"defaults key", R"({"op": "slide_defaults", "pages": true})",
       "unknown field `pages`, expected one of `on_every_slide`, `theme`, `logo`, `include_pages`, `replace_overrides`"},
      {"defaults elements", R"({"op": "slide_defaults", "on_every_slide": {}})", "invalid type: map, expected a sequence"},
      {"defaults long", R"(["slide_defaults", null, null, null, null, false, 1])",
       "invalid length 6, expected 5 elements in sequence"},
      {"deck pictures", R"({"op": "add_deck", "pictures": 5})", "invalid type: integer `5`, expected a sequence"},
      {"deck array", R"(["add_deck", "deck.pdf", null, 10])", "ok"},
      {"deck long", R"(["add_deck", "a", null, 1, 2, 3])", "invalid length 5, expected 4 elements in sequence"},
      // Callouts.
      {"callout no from", R"({"op": "add_callout", "text": "Hi"})", "missing field `from`"},
      {"callout text null", R"({"op": "add_callout", "from": 3, "text": null})", "invalid type: null, expected a string"},
      {"callout colour", R"({"op": "add_callout", "from": 3, "look": "ring", "colour": "red"})", "unknown field `colour`"},
      {"callout color", R"({"op": "add_callout", "from": 3, "look": "ring", "color": "red"})", "ok"},
      {"callout click float", R"({"op": "add_callout", "from": 3, "click": 2.0})",
       "invalid type: floating point `2.0`, expected usize"},
      {"callout size bool", R"({"op": "add_callout", "from": 3, "size": true})",
       "data did not match any variant of untagged enum CalloutSize"},
      {"callout target short", R"({"op": "add_callout", "from": 3, "target": [0, 0, 1]})",
       "invalid length 3, expected an array of length 4"},
      {"callout array", R"(["add_callout", 3])", "invalid type: sequence, expected struct variant Op::AddCallout"},
      {"update callout no id", R"({"op": "update_callout", "pinned": null})", "missing field `id`"},
      {"style ids negative", R"({"op": "style_callouts", "ids": [1, -2]})", "invalid value: integer `-2`, expected u64"},
      {"style ids text", R"({"op": "style_callouts", "ids": "1"})", "invalid type: string \"1\", expected a sequence"},
      {"save style array", R"(["save_callout_style", 4, "Bold"])", "ok"},
      {"save style short", R"(["save_callout_style", 4])",
       "invalid length 1, expected struct variant Op::SaveCalloutStyle with 2 elements"},
      {"save style key", R"({"op": "save_callout_style", "id": 4, "title": "x"})",
       "unknown field `title`, expected `id` or `name`"},
      // Masks, lenses, markers, sound, pointer.
      {"mask no to", R"({"op": "add_mask", "from": 1})", "missing field `to`"},
      {"mask shape", R"({"op": "add_mask", "from": 1, "to": 2, "shape": "x"})",
       "unknown field `shape`, expected one of `from`, `to`, `kind`, `rect`"},
      {"mask kind null", R"({"op": "add_mask", "from": "start", "to": 5, "kind": null})", "ok"},
      {"lens text", R"({"op": "add_lens", "from": 1, "to": 2, "magnification": "2"})",
       "invalid type: string \"2\", expected f64"},
      {"marker no at", R"({"op": "add_marker", "label": "x"})", "missing field `at`"},
      {"volume no track", R"({"op": "volume", "volume": 1})", "missing field `track`"},
      {"volume muted int", R"({"op": "volume", "track": "system", "muted": 1})",
       "invalid type: integer `1`, expected a boolean"},
      {"preset missing", R"({"op": "track_preset", "track": "microphone"})", "missing field `preset`"},
      {"music bare", R"({"op": "music"})", "ok"},
      {"songs number", R"({"op": "music", "songs": ["/a.mp3", 3]})", "invalid type: integer `3`, expected a string"},
      {"music key", R"({"op": "music", "fade": 2})",
       "unknown field `fade`, expected one of `track`, `songs`, `volume`, `ducking`, `repeat`, `muted`"},
      {"pointer clip negative", R"({"op": "pointer", "clip": -1})", "invalid value: integer `-1`, expected usize"},
      {"pointer visible text", R"({"op": "pointer", "visible": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"pointer colour", R"({"op": "pointer", "colour": "red"})",
       "unknown field `colour`, expected one of `style`, `click`, `size`, `visible`, `clip`"},
      {"pointer long", R"(["pointer", null, null, null, null, null, 1])",
       "invalid length 6, expected 5 elements in sequence"},
      // Camera look.
      {"camera color", R"({"op": "camera_look", "color": "film", "strength": 40})", "ok"},
      {"camera both colours", R"({"op": "camera_look", "color": "film", "colour": "noir"})", "duplicate field `colour`"},
      {"camera flag", R"({"op": "camera_look", "fix_lighting": 1})", "invalid type: integer `1`, expected a boolean"},
      {"camera noise", R"({"op": "camera_look", "clean_up_noise": true})",
       "invalid type: boolean `true`, expected f64"},
      {"camera key", R"({"op": "camera_look", "brightness": 1})",
       "unknown field `brightness`, expected one of `look`, `touch_up`, `even_tone`, `reduce_shine`, `fix_lighting`, "
       "`key_light`, `key_side`, `background`, `dim`, `color`, `colour`, `strength`, `exposure`, `shadows`, "
       "`highlights`, `contrast`, `warmth`, `tint`, `saturation`, `sharpen`, `clean_up_noise`, `glow`, `vignette`, "
       "`grain`, `shape`"},
      {"camera long", R"(["camera_look", null, null, null, null, null, null, null, null, null, null, null, null,
                          null, null, null, null, null, null, null, null, null, null, null, null, 1])",
       "invalid length 25, expected 24 elements in sequence"},
      // Generic items.
      {"update set null", R"({"op": "update", "kind": "zooms", "id": 3, "set": null})", "ok"},
      {"update patch", R"({"op": "update", "kind": "zooms", "id": 3, "patch": {}})",
       "unknown field `patch`, expected one of `kind`, `id`, `set`"},
      {"delete set", R"({"op": "delete", "kind": "zooms", "id": 3, "set": {}})",
       "unknown field `set`, expected `kind` or `id`"},
      {"delete float", R"({"op": "delete", "kind": "zooms", "id": 4.5})", "invalid type: floating point `4.5`, expected u64"},
      {"delete short", R"(["delete", "zooms"])", "invalid length 1, expected struct variant Op::Delete with 2 elements"},
      {"update short", R"(["update", "zooms", 3])", "invalid length 2, expected struct variant Op::Update with 3 elements"},
  };
  // Some messages follow from how JSON numbers are held. 18446744073709551616 is 2^64, one more
  // than an unsigned 64-bit integer can hold, so it is parsed as floating point and refused as
  // such for a clip. A field that wants f64 takes whole numbers, as in "strength": 40, but a
  // number in quotes is not converted. Enum words need their exact letters, so the side "After" is
  // refused, while the object form {"after": null} reads.
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(read_and_write_back(c.json), c.want); });
}

// Each form of a time anchor, and the single message of every refusal.
TEST(EditOp, MomentForms) {
  using M = Moment;
  struct Row {
    const char* name;
    const char* json;
    std::optional<Moment> want;  // none: refused
  };
  // A bare number, whole or not and even negative, is held as a double, so 3 and 3.0 are the same
  // moment; in quotes it is refused. Words match by exact letters, and as an object key a word
  // takes only null. An anchor object ignores unrelated keys, so {"slide": 7, "note": "intro"}
  // reads, and click wins over word when both are given. A left-out offset is 0, but a null one is
  // refused. A marker is an id when a number and a label when text, so 3 and "3" differ.
  const Row rows[] = {
      {"integer", "3", M{3.0}},
      {"float", "3.0", M{3.0}},
      {"negative", "-2", M{-2.0}},
      {"start", R"("start")", M{Named::Start}},
      {"playhead", R"("playhead")", M{Named::Playhead}},
      {"named object", R"({"start": null})", M{Named::Start}},
      {"named object value", R"({"start": 5})", std::nullopt},
      {"seconds as text", R"("12.5")", std::nullopt},
      {"case", R"("Start")", std::nullopt},
      {"upper", R"("END")", std::nullopt},
      {"click", R"({"click": 2})", M{M::Click{2, 0}}},
      {"click wins", R"({"click": 1, "word": 5})", M{M::Click{1, 0}}},
      {"click float", R"({"click": 2.0})", std::nullopt},
      {"click negative", R"({"click": -1})", std::nullopt},
      {"click text", R"({"click": "2"})", std::nullopt},
      {"word offset", R"({"word": 12, "offset": -0.25})", M{M::Word{12, -0.25}}},
      {"offset text", R"({"word": 12, "offset": "x"})", std::nullopt},
      {"offset null", R"({"word": 12, "offset": null})", std::nullopt},
      {"marker id", R"({"marker": 3})", M{M::Marker{MarkerRef{std::uint64_t{3}}, 0}}},
      {"marker label", R"({"marker": "3"})", M{M::Marker{MarkerRef{std::string("3")}, 0}}},
      {"marker float", R"({"marker": 1.5})", std::nullopt},
      {"slide extra key", R"({"slide": 7, "note": "intro"})", M{M::Slide{7, 0}}},
      {"empty object", "{}", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"positional", "[3]", std::nullopt},
      {"null", "null", std::nullopt},
      {"bool", "true", std::nullopt},
  };
  test::for_each_case(rows, [](const Row& r) {
    auto got = json::from_value<Moment>(json::Value::parse(r.json));
    if (r.want) {
      // A failed ASSERT returns from this lambda, so the line after it can't dereference a result
      // that holds an error.
      ASSERT_TRUE(got) << got.error().to_string();
      EXPECT_TRUE(*got == *r.want);
    } else {
      // The message covers the whole choice and doesn't say which form came closest: a float click
      // and a bare null give the same text.
      EXPECT_EQ(test::error_text(got), "data did not match any variant of untagged enum Moment");
    }
  });
  // A callout size is a scale or a word.
  EXPECT_TRUE(*json::from_value<CalloutSize>(json::Value::parse(R"("L")")) == CalloutSize{std::string("L")});
  // A JSON number gives the scale and a JSON string gives the word, kept as written. A boolean is
  // neither, which is why "size": true is refused in the field table above.
  EXPECT_TRUE(*json::from_value<CalloutSize>(json::Value::parse("1.2")) == CalloutSize{1.2});
}

// What the readers keep: defaults, absent against cleared, words and anchors.
TEST(EditOp, ValuesAsRead) {
  auto clean = read_op(R"({"op": "clean_up_speech", "pauses": false})");
  ASSERT_TRUE(clean);
  // The reference points into `clean`, and std::get throws if the tag had chosen another struct.
  const auto& c = std::get<Op::CleanUpSpeech>(clean->v);
  // The four flags left out of the text read as true: this operation is opted out of flag by flag.
  EXPECT_TRUE(c.fillers && c.repeats && c.false_starts && c.noises);
  EXPECT_FALSE(c.pauses);
  EXPECT_EQ(clean->tag(), "clean_up_speech");

  auto caption = read_op(R"(["caption_words", 4, 9])");
  ASSERT_TRUE(caption);
  // hidden was left off the array and reads as true, so false has to be written out to get it.
  EXPECT_TRUE(std::get<Op::CaptionWords>(caption->v).hidden);

  // One text with the three states a patch member can have: given a value, given null, or not
  // mentioned. The reader keeps the last two apart, since null asks to clear a setting and silence
  // leaves it absent.
  auto slide = read_op(R"({"op": "update_slide", "id": 2, "image": null, "theme": "stage",
                           "logo_overrides": {"size": null}, "moved": {"logo": [0.05, 0], "body": null}})");
  ASSERT_TRUE(slide) << slide.error().to_string();
  const auto& s = std::get<Op::UpdateSlide>(slide->v);
  // null was written for image, so it is a request to clear it. after_image, checked next, was not
  // in the text at all and mustn't look the same.
  EXPECT_TRUE(s.content.image.is_clear());
  EXPECT_TRUE(s.content.after_image.absent());
  EXPECT_EQ(s.content.theme.value, "stage");
  ASSERT_TRUE(s.content.logo_overrides.is_set());
  // The patch inside keeps the same three states: size was null and is cleared, position wasn't
  // named and is absent.
  EXPECT_TRUE(s.content.logo_overrides.value.size.is_clear());
  EXPECT_TRUE(s.content.logo_overrides.value.position.absent());
  ASSERT_TRUE(s.content.moved.is_set());
  // A part set to null still has its entry in the map. Dropping "body" would make the size 1 and
  // lose the null.
  EXPECT_EQ(s.content.moved.value.size(), 2u);
  EXPECT_FALSE(s.content.moved.value.at("body").has_value());
  // title is a plain optional with two states, so it tells only whether there is a value.
  EXPECT_FALSE(s.content.title.has_value());

  // null in place of the whole object clears logo_overrides and moved themselves. That differs
  // from the text above, where both are set and have a null inside them.
  auto reset = read_op(R"({"op": "update_slide", "id": 2, "logo_overrides": null, "moved": null})");
  ASSERT_TRUE(reset);
  EXPECT_TRUE(std::get<Op::UpdateSlide>(reset->v).content.logo_overrides.is_clear());
  EXPECT_TRUE(std::get<Op::UpdateSlide>(reset->v).content.moved.is_clear());

  // The array form fills position, size and motion in that order, so two elements leave motion not
  // mentioned.
  auto patch = read_op(R"({"op": "update_slide", "id": 2, "logo_overrides": ["bottomRight", 0.75]})");
  ASSERT_TRUE(patch);
  const auto& lo = std::get<Op::UpdateSlide>(patch->v).content.logo_overrides.value;
  EXPECT_EQ(lo.position.value, LogoPosition::BottomRight);
  EXPECT_EQ(lo.size.value, 0.75);
  EXPECT_TRUE(lo.motion.absent());

  auto zoom = read_op(R"({"op": "add_zoom", "from": 2, "to": 4})");
  ASSERT_TRUE(zoom);
  const auto& z = std::get<Op::AddZoom>(zoom->v);
  // With only from and to given, level and target hold nothing and neither flag reads as on, in
  // contrast to clean_up_speech, whose missing flags read as true.
  EXPECT_FALSE(z.level || z.target || z.follow_pointer || z.instant);

  // The same null on two fields of different kinds: pinned can be cleared, so its null is kept as
  // a clear, while text holds only a value or nothing, so its null reads as if left out.
  auto pinned = read_op(R"({"op": "update_callout", "id": 4, "pinned": null, "text": null})");
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(std::get<Op::UpdateCallout>(pinned->v).pinned.is_clear());
  EXPECT_FALSE(std::get<Op::UpdateCallout>(pinned->v).text.has_value());

  // An empty list and no list at all must stay distinct inputs. has_value tells only whether a
  // list was given, so code that uses ids has to check for an empty list on its own.
  auto ids = read_op(R"({"op": "style_callouts", "ids": []})");
  auto none = read_op(R"({"op": "style_callouts"})");
  ASSERT_TRUE(ids && none);
  EXPECT_TRUE(std::get<Op::StyleCallouts>(ids->v).ids.has_value());
  EXPECT_FALSE(std::get<Op::StyleCallouts>(none->v).ids.has_value());

  // `color` is stored in the member named colour, so code behind the reader looks at one member
  // whichever spelling was sent.
  auto grade = read_op(R"({"op": "camera_look", "color": "film"})");
  ASSERT_TRUE(grade);
  EXPECT_EQ(std::get<Op::CameraLook>(grade->v).colour, "film");

  // The null holds the place of pictures. Without it 10 would be the second field and be read as
  // pictures, not as at.
  auto deck = read_op(R"(["add_deck", "deck.pdf", null, 10])");
  ASSERT_TRUE(deck);
  const auto& d = std::get<Op::AddDeck>(deck->v);
  EXPECT_EQ(d.path, "deck.pdf");
  EXPECT_FALSE(d.pictures.has_value());
  EXPECT_TRUE(d.at == Moment{10.0});

  auto side = read_op(R"(["slide_picture_frame", 7, 12.5])");
  ASSERT_TRUE(side);
  // side falls back to Before when it is left off. Writing null for it is no way to ask for that
  // default: the field table has it refused.
  EXPECT_EQ(std::get<Op::SlidePictureFrame>(side->v).side, PictureSide::Before);

  auto hold = read_op(R"({"op": "hold", "at": 2, "seconds": 1})");
  ASSERT_TRUE(hold);
  // The whole number 1 reads into a floating-point field. The reverse doesn't hold: 1.0 for an
  // index is refused.
  EXPECT_EQ(std::get<Op::Hold>(hold->v).seconds, 1.0);
}

// An operation written back reads as the same operation.
TEST(EditOp, WrittenOperationsReadBack) {
  // The texts are picked for their nested forms: a click with an offset beside a named moment, a
  // marker given by label, and a slide anchor with a word for its size and a four-number target.
  // Each nested value has to be written in a form its own reader takes.
  for (const char* text : {R"({"op": "cut", "from": {"click": 2, "offset": -0.5}, "to": "end"})",
                           R"({"op": "add_marker", "at": {"marker": "Intro"}, "label": "x"})",
                           R"({"op": "add_callout", "from": {"slide": 3}, "size": "L", "target": [0, 0, 1, 1]})"}) {
    auto op = read_op(text);
    ASSERT_TRUE(op) << text;
    auto again = Op::from_json(json::to_value(*op));
    // Keeps `again` from being dereferenced when it holds an error, and prints why the written
    // form was refused.
    ASSERT_TRUE(again) << again.error().to_string();
    // The operations are compared through their JSON, so this shows that the second reading kept
    // what the first writing held. The values themselves are checked in ValuesAsRead.
    EXPECT_EQ(json::to_value(*again), json::to_value(*op)) << text;
  }
}

}  // namespace
}  // namespace palvoro::agents
