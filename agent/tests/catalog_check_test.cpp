// The argument check: every message it gives, and the schemas of the tools
// as the checker applies them, as tables of calls.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/schema_check.h"
#include "base/src/json/json.h"
#include "base/src/json/numbers.h"

namespace palvoro::catalog {
namespace {

using V = json::Value;

struct Call {
  const char* tool;
  std::string args;      // JSON text
  const char* expected;  // nullptr: the call may go ahead
};

void expect_calls(const std::vector<Call>& calls) {
  for (const auto& c : calls) {
    // Read as palvoro-mcp reads a call's text.
    auto args = json::parse(c.args, json::Numbers::WholeNumbersAsIntegers);
    ASSERT_TRUE(args) << c.args;
    auto got = check_arguments(c.tool, *args);
    if (c.expected) {
      EXPECT_EQ(got.value_or("(passed)"), c.expected) << c.tool << " " << c.args;
    } else {
      EXPECT_EQ(got.value_or("(passed)"), "(passed)") << c.tool << " " << c.args;
    }
  }
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CheckArguments, UnknownToolsAndTheTopLevel) {
  expect_calls({
      {"Status", "{}", "unknown tool Status"},
      {"  status", "{}", "unknown tool   status"},
      {"status", "[]", R"(arguments must have type "object")"},
      {"status", "null", R"(arguments must have type "object")"},
      {"status", "{}", nullptr},
      {"status", R"({"foo": 1})", "arguments has no property foo"},
      // Several unknown members: the first in key order is named.
      {"get_look", R"({"zeta": 1, "beta": 2})", "arguments has no property beta"},
      {"check", R"({"x": null})", "arguments has no property x"},
      // A missing required member comes before any unknown one.
      {"delete_project", R"({"foo": 1})", "arguments.path is required"},
      {"open_project", R"({"path": "latest"})", nullptr},
      {"save_project", "{}", nullptr},
  });
}

TEST(CheckArguments, ProjectsSettingsAndRecording) {
  expect_calls({
      {"list_projects", R"({"limit": 1})", nullptr},
      {"list_projects", R"({"limit": 200})", nullptr},
      {"list_projects", R"({"limit": 0})", "arguments.limit is outside the supported range"},
      {"list_projects", R"({"limit": 201})", "arguments.limit is outside the supported range"},
      // A whole number is an integer however it is written; a fraction is not.
      {"list_projects", R"({"limit": 5.0})", nullptr},
      {"list_projects", R"({"limit": 1e1})", nullptr},
      {"list_projects", R"({"limit": 2.5e1})", nullptr},
      {"list_projects", R"({"limit": 1e3})", "arguments.limit is outside the supported range"},
      {"list_projects", R"({"limit": 1.5e0})", R"(arguments.limit must have type "integer")"},
      {"undo", R"({"steps": 1e9})", nullptr},
      {"undo", R"({"steps": 5e1})", nullptr},
      {"undo", R"({"steps": 1.0})", nullptr},
      {"undo", R"({"steps": 0.5})", R"(arguments.steps must have type "integer")"},
      {"redo", R"({"steps": 51})", nullptr},
      {"undo", R"({"steps": 0})", "arguments.steps is outside the supported range"},
      {"redo", R"({"steps": 0e5})", "arguments.steps is outside the supported range"},
      {"list_projects", R"({"limit": "5"})", R"(arguments.limit must have type "integer")"},
      {"set_settings", R"({"settings": 5})", R"(arguments.settings must have type "object")"},
      {"set_settings", R"({"settings": {"anything": [1]}})", nullptr},
      {"set_settings", "{}", "arguments.settings is required"},
      {"record_stop", R"({"discard": "yes"})", R"(arguments.discard must have type "boolean")"},
      {"record_marker", R"({"label": ")" + repeat("a", 80) + R"("})", nullptr},
      // Counted in characters, not bytes.
      {"record_marker", R"({"label": ")" + repeat("é", 80) + R"("})", nullptr},
      {"record_marker", R"({"label": ")" + repeat("a", 81) + R"("})", "arguments.label has an unsupported length"},
      {"wait", R"({"seconds": 0})", nullptr},
      {"wait", R"({"seconds": 60})", nullptr},
      {"wait", R"({"seconds": 60.5})", "arguments.seconds is outside the supported range"},
      {"wait", R"({"seconds": -1})", "arguments.seconds is outside the supported range"},
      {"send_feedback", "{}", "arguments.message is required"},
      {"send_feedback", R"({"message": ")" + repeat("x", 5001) + R"("})", "arguments.message has an unsupported length"},
  });
}

TEST(CheckArguments, RecordStart) {
  expect_calls({
      {"record_start", "{}", nullptr},
      {"record_start", R"({"window": {"title": "Reports", "app": "Google Chrome"}})", nullptr},
      {"record_start", R"({"window": {"app": "x", "pid": 3}})", "arguments.window does not match any supported form"},
      {"record_start", R"({"window": {}})", "arguments.window does not match any supported form"},
      {"record_start", R"({"window": 12.0})", nullptr},
      {"record_start", R"({"window": 12.5})", "arguments.window does not match any supported form"},
      {"record_start", R"({"window": 4294967295})", nullptr},
      {"record_start", R"({"window": 0})", "window id is outside the supported range"},
      {"record_start", R"({"window": -5})", "window id is outside the supported range"},
      {"record_start", R"({"window": 4294967296})", "window id is outside the supported range"},
      {"record_start", R"({"window": {"id": 4294967296}})", "arguments.window does not match any supported form"},
      {"record_start", R"({"window": "  "})", "window must not be blank"},
      {"record_start", R"({"window": "Chrome"})", nullptr},
      {"record_start", R"({"window": {"app": " "}})", "window.app must not be blank"},
      {"record_start", R"({"window": {"app": "Safari", "title": "\u3000"}})", "window.title must not be blank"},
      {"record_start", R"({"display": 2})", nullptr},
      {"record_start", R"({"display": "main"})", nullptr},
      {"record_start", R"({"display": true})", "arguments.display does not match any supported form"},
      {"record_start", R"({"display": "\t"})", "display must not be blank"},
      // Phones and tablets are no target here.
      {"record_start", R"({"device": ""})", "arguments has no property device"},
      {"record_start", R"({"microphone": true})", nullptr},
      {"record_start", R"({"microphone": "USB Mic"})", nullptr},
      {"record_start", R"({"microphone": "   "})", "microphone must not be blank"},
      {"record_start", R"({"microphone": 1})", "arguments.microphone does not match any supported form"},
      {"record_start", R"({"camera": " "})", "camera must not be blank"},
      // Blank checks run in the order window, display, microphone, camera.
      {"record_start", R"({"camera": " ", "microphone": " "})", "microphone must not be blank"},
      {"record_start", R"({"area": {"x": 0, "y": 0, "width": 10}})", "arguments.area.height is required"},
      {"record_start", R"({"area": {"x": 0, "y": 0, "width": 10, "height": 5, "extra": 1}})", nullptr},
      {"record_start", R"({"size": {"width": 1440, "height": 900, "dpi": 2}})", nullptr},
      {"record_start", R"({"countdown": 0})", "arguments.countdown is outside the supported range"},
      {"record_start", R"({"countdown": 11})", "arguments.countdown is outside the supported range"},
      {"record_start", R"({"countdown": 3.0})", nullptr},
      {"record_start", R"({"countdown": 3.5})", R"(arguments.countdown must have type "integer")"},
      {"record_start", R"({"part": "end"})", nullptr},
      {"record_start", R"({"part": "later"})", "arguments.part does not match any supported form"},
      {"record_start", R"({"part": {"after_part": 0}})", nullptr},
      {"record_start", R"({"part": {"after_part": -1}})", "arguments.part does not match any supported form"},
      {"record_start", R"({"part": {"anything": 1}})", nullptr},
  });
}

TEST(CheckArguments, LookingAndDriving) {
  const std::vector<std::pair<std::string, const char*>> points = {
      {"[240, 96]", nullptr},
      {R"("Export")", nullptr},
      {R"({"element": "Export", "role": "button", "nth": 1})", nullptr},
      {R"({"element": "Export", "near": "top"})", nullptr},
      {R"({"text": "Reply"})", nullptr},
      {R"({"mark": 12})", nullptr},
      {R"({"page": [10.5, 20]})", nullptr},
      {"[240]", "arguments.target does not match any supported form"},
      {"[1, 2, 3]", "arguments.target does not match any supported form"},
      {R"({"mark": 0})", "arguments.target does not match any supported form"},
      {R"({"element": "Export", "nth": 0})", "arguments.target does not match any supported form"},
      {R"({"role": "button"})", "arguments.target does not match any supported form"},
  };
  std::vector<Call> calls;
  for (const auto& [point, expected] : points) calls.push_back({"click", R"({"target": )" + point + "}", expected});
  expect_calls(calls);

  expect_calls({
      {"click", "{}", "arguments.target is required"},
      {"click", R"({"target": "OK", "speed": 2})", "arguments has no property speed"},
      {"click", R"({"target": "OK", "count": 3})", nullptr},
      {"click", R"({"target": "OK", "count": 4})", "arguments.count is outside the supported range"},
      {"click", R"({"target": "OK", "button": "middle"})",
       R"(arguments.button must be one of "left", "right")"},
      {"type", R"({"text": "hi", "cps": 4})", nullptr},
      {"type", R"({"text": "hi", "cps": 40})", nullptr},
      {"type", R"({"text": "hi", "cps": 3.9})", "arguments.cps is outside the supported range"},
      {"type", R"({"text": "hi", "cps": 40.5})", "arguments.cps is outside the supported range"},
      {"type", R"({"into": [1, 2]})", "arguments.text is required"},
      {"type", R"({"text": "hi", "into": [1, "2"]})", "arguments.into does not match any supported form"},
      {"wait_until", "{}", nullptr},
      {"wait_until", R"({"still": 0})", "arguments.still is outside the supported range"},
      {"wait_until", R"({"still": 0.25})", nullptr},
      {"wait_until", R"({"timeout": 180})", nullptr},
      {"wait_until", R"({"timeout": 180.5})", "arguments.timeout is outside the supported range"},
      {"key", R"({"keys": "return"})", nullptr},
      {"key", R"({"keys": []})", nullptr},
      {"key", R"({"keys": [)" + repeat(R"("a",)", 39) + R"("a"]})", nullptr},
      {"key", R"({"keys": [)" + repeat(R"("a",)", 40) + R"("a"]})", "arguments.keys does not match any supported form"},
      {"key", R"({"keys": "tab", "repeat": 31})", "arguments.repeat is outside the supported range"},
      {"look", R"({"width": 319})", "arguments.width is outside the supported range"},
      {"look", R"({"width": 2560})", nullptr},
      {"find", R"({"limit": 0})", "arguments.limit is outside the supported range"},
      {"find", R"({"limit": 301})", "arguments.limit is outside the supported range"},
      {"move_pointer", R"({"to": "x", "hold": 0})", nullptr},
      {"move_pointer", R"({"to": "x", "hold": 5})", nullptr},
      {"move_pointer", R"({"to": "x", "hold": 5.5})", "arguments.hold is outside the supported range"},
      {"cue", R"({"target": "x", "kind": "hover"})",
       R"(arguments.kind must be one of "click", "double_click", "right_click", "move")"},
      {"drag", R"({"from": [0, 0]})", "arguments.to is required"},
      {"scroll", "{}", nullptr},
      {"ask_for_camera", "{}", nullptr},
      {"ask_for_voiceover", "{}", nullptr},
  });
}

TEST(CheckArguments, TimeAnchors) {
  const std::vector<std::pair<std::string, const char*>> anchors = {
      {"12.5", nullptr},
      {R"("playhead")", nullptr},
      {R"({"click": 0})", nullptr},
      {R"({"word": 3, "offset": -0.5})", nullptr},
      {R"({"marker": "Intro"})", nullptr},
      {R"({"marker": 2})", nullptr},
      {R"({"slide": 7, "offset": 2})", nullptr},
      {R"("middle")", "arguments.at does not match any supported form"},
      {R"({"click": -1})", "arguments.at does not match any supported form"},
      {R"({"offset": 2})", "arguments.at does not match any supported form"},
      {R"({"slide": "7"})", "arguments.at does not match any supported form"},
      {R"({"marker": 1.5})", "arguments.at does not match any supported form"},
  };
  std::vector<Call> calls;
  for (const auto& [anchor, expected] : anchors) calls.push_back({"seek", R"({"at": )" + anchor + "}", expected});
  expect_calls(calls);
}

TEST(CheckArguments, EditingLibraryAndJobs) {
  expect_calls({
      {"get_look", R"({"a": 1})", "arguments has no property a"},
      {"rename_project", "{}", "arguments.name is required"},
      {"rename_project", R"({"name": ""})", nullptr},
      {"get_items", R"({"kind": "clip"})",
       R"(arguments.kind must be one of "clips", "zooms", "slides", "holds", "callouts", )"
       R"("narration", "camera_layouts", "camera_takes", "masks", "lenses", )"
       R"("markers", "voiceovers", "volume_lines", "audio_tracks", "takes")"},
      {"get_items", R"({"kind": "takes"})", nullptr},
      {"get_items", R"({"kind": "audio_tracks"})", nullptr},
      {"set_items", R"({"kind": "zooms"})", "arguments.items is required"},
      {"set_items", R"({"kind": "zooms", "items": []})", nullptr},
      {"set_items", R"({"kind": "zooms", "items": [1]})", R"(arguments.items[0] must have type "object")"},
      {"set_items", R"({"kind": "zooms", "items": [{"id": 1, "anything": true}]})", nullptr},
      {"undo", R"({"steps": 1})", nullptr},
      {"redo", R"({"steps": 50})", nullptr},
      {"redo", R"({"steps": 80})", nullptr},
      {"undo", R"({"steps": -1})", "arguments.steps is outside the supported range"},
      {"undo", R"({"steps": 2.5})", R"(arguments.steps must have type "integer")"},
      {"select", R"({"words": [4]})", "arguments.words has an unsupported number of items"},
      {"select", R"({"words": [1, 2, 3]})", "arguments.words has an unsupported number of items"},
      {"select", R"({"words": [4, -1]})", "arguments.words[1] is outside the supported range"},
      {"select", R"({"clips": [-1]})", "arguments.clips[0] is outside the supported range"},
      {"select", R"({"ids": [-1]})", nullptr},
      {"select", R"({"range": {"from": 1}})", "arguments.range.to is required"},
      {"select", R"({"range": {"from": 1, "to": "end", "why": 1}})", nullptr},
      {"select", R"({"range": {"from": 1, "to": "later"}})", "arguments.range.to does not match any supported form"},
      {"select", R"({"kind": "anything"})", nullptr},
      {"run_action", "{}", "arguments.id is required"},
      {"list_library", "{}", "arguments.kind is required"},
      {"list_library", R"({"kind": "slide_elements"})", nullptr},
      {"list_library", R"({"kind": "fonts"})",
       R"(arguments.kind must be one of "presets", "voices", "avatars", "slide_templates", )"
       R"("slide_elements", "slide_themes", "camera_layouts", "camera_looks", )"
       R"("zoom_levels", "callout_looks", "transitions", "sound_presets", "music", )"
       R"("backgrounds", "export_presets")"},
      {"manage_presets", "{}", "arguments.action is required"},
      {"manage_presets", R"({"action": "copy"})",
       R"(arguments.action must be one of "save", "rename", "delete", "import", "export", "default")"},
      {"manage_presets", R"({"action": "delete", "name": "", "to": "", "path": ""})", nullptr},
      {"set_narrator", R"({"mode": "avatar"})", R"(arguments.mode must be one of "voice", "presenter")"},
      {"speak", R"({"ids": [1.5]})", R"(arguments.ids[0] must have type "integer")"},
      {"seek", "{}", "arguments.at is required"},
      {"job_status", "{}", "arguments.job_id is required"},
      {"cancel_job", "{}", "arguments.job_id is required"},
      {"preview_frames", R"({"at": []})", "arguments.at has an unsupported number of items"},
      {"preview_frames", R"({"at": [1,2,3,4,5,6,7,8,9]})", "arguments.at has an unsupported number of items"},
      {"preview_frames", R"({"at": [1,2,3,4,5,6,7,8]})", nullptr},
      {"preview_frames", R"({"at": [1, "soon"]})", "arguments.at[1] does not match any supported form"},
      {"preview_frames", R"({"at": 3})", R"(arguments.at must have type "array")"},
      {"preview_frames", R"({"height": 239})", "arguments.height is outside the supported range"},
      {"preview_frames", R"({"height": 1081})", "arguments.height is outside the supported range"},
      {"export", R"({"height": 240})", nullptr},
      {"export", R"({"height": 2160})", nullptr},
      {"export", R"({"height": 2161})", "arguments.height is outside the supported range"},
      {"export", R"({"fps": 9})", "arguments.fps is outside the supported range"},
      {"export", R"({"fps": 61})", "arguments.fps is outside the supported range"},
      {"export", R"({"fps": 29.97})", R"(arguments.fps must have type "integer")"},
      {"export", R"({"format": "m4a"})", nullptr},
      {"export", R"({"format": "mov"})",
       R"(arguments.format must be one of "mp4", "gif", "m4a", "png", "srt", "launch_pack")"},
      {"export", R"({"codec": "av1"})", R"(arguments.codec must be one of "h264", "hevc", "both")"},
      {"export", R"({"outputs": ["full", "gif"]})", nullptr},
      {"export", R"({"outputs": []})", nullptr},
      {"export", R"({"outputs": ["mp4"]})",
       R"(arguments.outputs[0] must be one of "full", "short", "vertical", "gif", )"
       R"("thumbnail", "chapters", "captions")"},
      {"export", R"({"wait": 0})", nullptr},
      {"export", R"({"wait": 480})", nullptr},
      {"job_status", R"({"job_id": "j1", "wait": 2.5})", nullptr},
      {"speak", R"({"wait": 480.5})", "arguments.wait is outside the supported range"},
      {"transcribe", R"({"wait": -1})", "arguments.wait is outside the supported range"},
  });
}

TEST(CheckArguments, EditOperations) {
  expect_calls({
      {"edit", "{}", "arguments.ops is required"},
      {"edit", R"({"ops": []})", "arguments.ops has an unsupported number of items"},
      {"edit", R"({"ops": [{}]})", "arguments.ops[0] does not match any supported form"},
      {"edit", R"({"ops": [{"op": 3}]})", "arguments.ops[0] does not match any supported form"},
      {"edit", R"({"ops": [{"title": "Intro"}]})", "arguments.ops[0] does not match any supported form"},
      {"edit", R"({"ops": [{"op": "cut", "from": 1, "to": 2, "whatever": [1]}]})", nullptr},
      {"edit", R"({"ops": [{"op": "add_zoom", "level": 2}]})", nullptr},
      {"edit", R"({"ops": [{"op": "cut"}], "expected_revision": -1})", "arguments.expected_revision is outside the supported range"},
      {"edit", R"({"ops": [{"op": "cut"}], "expected_revision": 0})", nullptr},
      {"edit", R"({"ops": [{"op": "cut"}], "expected_revision": 2.0})", nullptr},
      {"edit", R"({"ops": [{"op": "cut"}], "expected_revision": 2.25})",
       R"(arguments.expected_revision must have type "integer")"},
      // A slide operation is checked against its own schema, so the failure
      // inside it is the one reported.
      {"edit", R"({"ops": [{"op": "cut"}, {"op": "add_slide", "colour": "red"}]})", "arguments.ops[1] has no property colour"},
      {"edit", R"({"ops": [{"op": "update_slide"}]})", "arguments.ops[0].id is required"},
      {"edit", R"({"ops": [{"op": "add_slide", "at": 1, "before_clip": 0}]})",
       "arguments.ops[0] uses an unsupported combination of fields"},
      {"edit", R"({"ops": [{"op": "add_slide", "seconds": 0.5}]})", "arguments.ops[0].seconds is outside the supported range"},
      {"edit", R"({"ops": [{"op": "add_slide", "moved": {"title": [2, 0]}}]})",
       "arguments.ops[0].moved does not match any supported form"},
      {"edit", R"({"ops": [{"op": "add_slide", "logo": {"mode": "custom"}}]})",
       "arguments.ops[0].logo does not match any supported form"},
  });
}

TEST(CheckArguments, ManageSlideTemplates) {
  expect_calls({
      {"manage_slide_templates", R"({"action": "save", "slide": 4, "name": "Intro"})", nullptr},
      {"manage_slide_templates", R"({"action": "save", "slide": 0, "name": "Intro"})",
       "arguments.slide is outside the supported range"},
      {"manage_slide_templates", R"({"action": "save", "slide": 4, "name": ""})", "arguments.name has an unsupported length"},
      {"manage_slide_templates", R"({"action": "save", "slide": 4, "name": ")" + repeat("n", 80) + R"("})", nullptr},
      {"manage_slide_templates", R"({"action": "save", "slide": 4, "name": ")" + repeat("n", 81) + R"("})",
       "arguments.name has an unsupported length"},
      {"manage_slide_templates", R"({"action": "save", "slide": 4, "name": "x", "keep_pictures": "yes"})",
       R"(arguments.keep_pictures must have type "boolean")"},
      {"manage_slide_templates", R"({"action": "rename", "id": "t1", "name": "Intro"})", nullptr},
      {"manage_slide_templates", R"({"action": "rename", "id": "t1", "name": "Intro", "keep_text": true})",
       "arguments has no property keep_text"},
      {"manage_slide_templates", R"({"action": "delete", "id": "t1"})", nullptr},
      {"manage_slide_templates", R"({"action": "delete", "id": "t1", "name": "x"})", "arguments has no property name"},
      {"manage_slide_templates", R"({"action": "archive", "id": "t1"})", "arguments does not match any supported form"},
      {"manage_slide_templates", R"({"id": "t1"})", "arguments does not match any supported form"},
      {"manage_slide_templates", "[]", R"(arguments must have type "object")"},
  });
}

// The checker's rules on schemas the catalog does not use, each shown on a
// small schema of its own.
TEST(Validate, KeywordRules) {
  struct Case {
    const char* schema;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      // "type" as a list: text entries only, and never empty.
      {R"({"type": ["integer", 5, "string"]})", R"("x")", nullptr},
      {R"({"type": ["integer", "null"]})", "1.5", R"(v must have type ["integer","null"])"},
      {R"({"type": []})", "1", "v must have type []"},
      {R"({"type": 5})", "1", "v must have type 5"},
      {R"({"type": "float"})", "1", R"(v must have type "float")"},
      // Enumerations compare kinds exactly: 1 and 1.0 differ.
      {R"({"enum": [1, true, null, 2.5]})", "1", nullptr},
      {R"({"enum": [1, true, null, 2.5]})", "1.0", "v must be one of 1, true, null, 2.5"},
      {R"({"enum": [false, "a\"b"]})", "0", R"(v must be one of false, "a\"b")"},
      {R"({"enum": [[1], {"a": 1}]})", "[1]", nullptr},
      {R"({"enum": [-1]})", "18446744073709551615", "v must be one of -1"},
      // Exclusive bounds, bounds of any number kind.
      {R"({"exclusiveMaximum": 5})", "5", "v is outside the supported range"},
      {R"({"exclusiveMaximum": 5.5})", "5", nullptr},
      {R"({"minimum": 0.5})", "0", "v is outside the supported range"},
      // Length bounds count only as non-negative integers.
      {R"({"maxLength": 1.5})", R"("abc")", nullptr},
      {R"({"maxLength": -1})", R"("abc")", nullptr},
      {R"({"minItems": "2"})", "[]", nullptr},
      // "not", and an empty "anyOf".
      {R"({"not": {"required": ["a"]}})", R"({"a": 1})", "v uses an unsupported combination of fields"},
      {R"({"not": {"required": ["a"]}})", R"({"b": 1})", nullptr},
      {R"({"anyOf": []})", "1", "v does not match any supported form"},
      // Unknown members pass unless "additionalProperties" is false.
      {R"({"properties": {}, "additionalProperties": {"type": "string"}})", R"({"a": 1})", nullptr},
      {R"({"properties": {}, "additionalProperties": true})", R"({"a": 1})", nullptr},
      {R"({"required": ["a", 3]})", "{}", "v.a is required"},
      // Only "op" and "action" pick an alternative; with neither claimed, all are tried.
      {R"({"anyOf": [{"properties": {"action": {"enum": ["x"]}}, "required": ["n"]}, {"type": "object"}]})",
       R"({"action": "x"})", "v.n is required"},
      {R"({"anyOf": [{"properties": {"op": {"enum": [1]}}, "required": ["n"]}, {"type": "object"}]})", R"({"op": 1.0})",
       nullptr},
      // A value that is not an object is never claimed by its "op".
      {R"({"anyOf": [{"properties": {"op": {"enum": ["a"]}}, "type": "array"}]})", R"(["op"])", nullptr},
      // Unknown keywords are ignored.
      {R"({"pattern": "^a$", "format": "email", "description": "d"})", R"("zzz")", nullptr},
  };
  for (const auto& c : cases) {
    auto schema = json::parse(c.schema);
    auto value = json::parse(c.value);
    ASSERT_TRUE(schema && value) << c.schema << " " << c.value;
    auto got = validate(*value, *schema, "v");
    EXPECT_EQ(got.value_or("(passed)"), c.expected ? c.expected : "(passed)") << c.schema << " with " << c.value;
  }
}

TEST(Validate, TypeNames) {
  struct Case {
    const char* value;
    const char* matching;  // every type name that matches
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean"},
      {"3", "number integer"},
      {"-3", "number integer"},
      {"18446744073709551615", "number integer"},
      {"3.0", "number"},
      {"1e2", "number"},
      {"18446744073709551616", "number"},
      {R"("3")", "string"},
      {"[]", "array"},
      {"{}", "object"},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.value);
    ASSERT_TRUE(v);
    std::string matching;
    for (const char* t : {"null", "boolean", "number", "integer", "string", "array", "object", "any"}) {
      if (type_matches(*v, t)) matching += (matching.empty() ? "" : " ") + std::string(t);
    }
    EXPECT_EQ(matching, c.matching) << c.value;
  }
}

}  // namespace
}  // namespace palvoro::catalog
