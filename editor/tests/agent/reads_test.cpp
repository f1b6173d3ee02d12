// The replies every editor tool answers with, the shared readers and the
// transcript read tool, on a small session held in memory: a recording cut
// into two clips with five words across and around the cut.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "editor/src/agent/items_read.h"
#include "editor/src/agent/look_read.h"
#include "editor/src/agent/replies.h"
#include "editor/src/agent/transcript_read.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/agent/timeline_read.h"
#include "project/src/masks.h"
#include "project/src/timeline.h"
#include "project/src/zooms.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {
namespace {

// Clips: source 0–5 s plays at 0–5 s, source 7–10 s at 5–8 s.
EditorState cut_session() {
  // Playback time is source time up to 5000 ms, then source time less 2000 ms from 7000 ms on,
  // giving 8000 ms in total. The expected times in the tests below rest on this mapping, so moving
  // either clip changes them.
  EditorState s;
  s.project.source_duration_ms = 10000;
  s.project.slices = {Slice::source(0, 5000), Slice::source(7000, 10000)};
  Transcript t;
  t.language = "en";
  t.key_terms = "Palvoro";
  auto word = [](std::string text, double a, double b) {
    Word w;
    w.text = std::move(text);
    w.start_ms = a;
    w.end_ms = b;
    return w;
  };
  // Placed against the cut: word 0 plays at 100–400 ms, word 1 lies wholly between the clips, word
  // 2 begins in the cut but ends 200 ms into the second clip (5200 ms), word 3 plays at 6000–6400
  // ms and word 4 at 7000–7200 ms. The spaces around Hello are there to show that replies trim the
  // text.
  t.words = {word(" Hello ", 100, 400), word("gone", 5500, 6000), word("straddles", 6900, 7200),
             word("[cough]", 8000, 8400), word("sure", 9000, 9200)};
  t.words[3].hidden = true;
  t.words[3].kind = WordKind::SoundLabel;
  // These two values sit on either side of the "unsure" limit: 0.49 is flagged in the transcript
  // reply and 0.5 is not.
  t.words[3].confidence = 0.49f;
  t.words[4].confidence = 0.5f;
  s.transcript = std::move(t);
  return s;
}

// Keeps the reply's own order, so comparing against a list checks the order of the words as well
// as which ones are there.
std::vector<std::uint64_t> indexes(const Reply& r) {
  std::vector<std::uint64_t> out;
  for (const auto& w : r.data.at("words")) out.push_back(w.at("index").get<std::uint64_t>());
  return out;
}

TEST(AgentReplies, ClockTextsAndOutputSeconds) {
  struct Row {
    const char* name;
    double ms;
    const char* clock;
  };
  // Rounding to tenths has to come before the split into minutes: 59960 ms is 599.6 tenths, which
  // rounds to 600 and gives 1:00.0, where splitting first would show 0:60.0. In the same way 7050
  // ms is 70.5 tenths and rounds up to 71. Negative times read as zero.
  const Row rows[] = {{"minutes", 65300, "1:05.3"}, {"rounds before minutes", 59960, "1:00.0"}, {"zero", 0, "0:00.0"},
                      {"no hours", 3599990, "60:00.0"}, {"negative", -5000, "0:00.0"}, {"whole", 720000, "12:00.0"},
                      {"half away from zero", 7050, "0:07.1"}};
  test::for_each_case(rows, [](const Row& r) { EXPECT_EQ(format_clock_tenths(r.ms), r.clock); });

  // Compared as dumped text because 12 and 12.0 are equal as JSON numbers, and the reply has to
  // keep the decimal. Values are rounded to whole milliseconds, so 1234.5 becomes 1235 and then
  // 1.235. NaN has no JSON form and comes out as 0.0.
  EXPECT_EQ(output_seconds(12000).dump(), "12.0");
  EXPECT_EQ(output_seconds(1234.5).dump(), "1.235");
  EXPECT_EQ(output_seconds(std::nan("")).dump(), "0.0");
}

TEST(AgentReplies, ErrorsCarryOnlyTheirCode) {
  const Reply r = no_project();
  EXPECT_FALSE(r.ok);
  // Compares the whole object, so an extra field in an error's data would fail here; the
  // explanation belongs in the text.
  EXPECT_EQ(r.data, json::Value::object({{"code", "no_project"}}));
  EXPECT_EQ(r.text,
            "No project is open in Palvoro. Open one with open_project (\"latest\" opens the newest; list_projects "
            "lists them).");
  EXPECT_EQ(bad_arguments("x").data.dump(), R"({"code":"bad_arguments"})");
  EXPECT_TRUE(tool_reply("fine", nullptr).ok);
}

TEST(AgentReplies, PlainArgumentsReadOnlyTheirKind) {
  // Each key holds a value that is right for one reader and wrong for another. The text "4" is not
  // turned into a number and the number 1 is not taken as true, while text is trimmed and blank
  // text counts as absent.
  const json::Value args = json::Value::parse(
      R"({"name": "  Demo ", "blank": "   ", "n": 3, "f": -1.5, "s": "4", "flag": true, "one": 1})");
  EXPECT_EQ(arg_text(args, "name"), "Demo");
  EXPECT_FALSE(arg_text(args, "blank"));
  EXPECT_FALSE(arg_text(args, "n"));
  EXPECT_EQ(arg_number(args, "n"), 3.0);
  EXPECT_EQ(arg_number(args, "f"), -1.5);
  EXPECT_FALSE(arg_number(args, "s"));
  EXPECT_EQ(arg_bool(args, "flag"), true);
  EXPECT_FALSE(arg_bool(args, "one"));
  // Arguments that are not an object give no value, the same as a missing key.
  EXPECT_FALSE(arg_bool(json::Value::array(), "flag"));
}

TEST(AgentReplies, EditGateWhileRecordingOrDragging) {
  Editor editor;
  // An empty result means the edit may go ahead; a refusal comes back as the Reply to send.
  EXPECT_FALSE(edit_gate(editor));
  editor.project.emplace();
  editor.timeline_dragging = true;
  // Stops the test here if there is no refusal, since the next line dereferences the optional.
  ASSERT_TRUE(edit_gate(editor));
  EXPECT_EQ(edit_gate(editor)->text, "The person is dragging something in the editor; try again in a moment.");
  editor.voiceover_recording = true;  // recording comes first
  EXPECT_EQ(edit_gate(editor)->text, "The person is recording; edit once they stop.");
  EXPECT_EQ(edit_gate(editor)->data.at("code"), "busy");
}

TEST(AgentReplies, TimeArguments) {
  // The marker added below sits at source 8000 ms, which plays at 6000 ms.
  EditorState s = cut_session();
  s.playhead_ms = 2500;
  s.project.markers.push_back(Marker{4, 8000, "Intro", {}, {}});
  struct Row {
    const char* name;
    const char* json;
    // A number is the expected playback time in milliseconds, although the argument itself is in
    // seconds; text is the expected error message.
    std::variant<double, const char*> want;
  };
  // Word 4 starts at source 9000 ms and so resolves to 7000. Word 0 starts at 100 ms, and an
  // offset of -1 s would give -900, which is held at 0. A plain number gets no such clamping: 9 s
  // is past the 8 s end and is refused. A marker label matches without regard to case or outer
  // spaces.
  const Row rows[] = {
      {"seconds", "2", 2000.0},
      {"end", R"("end")", 8000.0},
      {"playhead", R"("playhead")", 2500.0},
      {"word start", R"({"word": 4})", 7000.0},
      {"word offset", R"({"word": 0, "offset": -1})", 0.0},
      {"cut word", R"({"word": 1})", "at: word 1 is cut"},
      {"past the words", R"({"word": 9})", "at: there is no word 9 (the transcript has 5)"},
      {"marker by label", R"({"marker": " intro"})", 6000.0},
      {"missing marker", R"({"marker": 2})", "at: there is no marker 2"},
      {"outside", "9", "at: 9 s is outside the video (0 to 8.0 s)"},
      {"a word", R"("beginning")",
       "at must be playback seconds, \"start\", \"end\", \"playhead\", or {\"click\": n}, {\"word\": n}, "
       "{\"marker\": id}, {\"slide\": id}."},
  };
  test::for_each_case(rows, [&](const Row& r) {
    auto got = read_time_arg(s, json::Value::parse(r.json), "at");
    if (const double* ms = std::get_if<double>(&r.want)) {
      // A failed ASSERT leaves the lambda, so the std::get on the next line can't throw on the
      // wrong alternative. The message reads the Reply, which is what the variant holds in that
      // case.
      ASSERT_TRUE(std::holds_alternative<double>(got)) << std::get<Reply>(got).text;
      EXPECT_EQ(std::get<double>(got), *ms);
    } else {
      ASSERT_TRUE(std::holds_alternative<Reply>(got));
      EXPECT_EQ(std::get<Reply>(got).text, std::get<const char*>(r.want));
      EXPECT_EQ(std::get<Reply>(got).data.at("code"), "bad_arguments");
    }
  });
  s.transcript.reset();
  // Having no transcript gets its own message, apart from the one for an index past the last word.
  // The message opens with the argument name passed in, here "from" instead of "at".
  auto untranscribed = read_time_arg(s, json::Value::parse(R"({"word": 0})"), "from");
  EXPECT_EQ(std::get<Reply>(untranscribed).text, "from: the project isn't transcribed yet (call transcribe)");
}

TEST(AgentReplies, SectionValues) {
  EditorState s = cut_session();
  // Three default volume lines, so the ids checked below are their positions in the list: 0, 1 and
  // 2.
  s.project.volume_lines.resize(3);
  const json::Value lines = section_value(s, "volume_lines");
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].at("id"), i);
  // Section names are case-sensitive. An unknown name gives null while a known but empty section
  // gives an empty array, as zooms does below, so a caller can tell the two apart.
  EXPECT_TRUE(section_value(s, "Clips").is_null());
  const json::Value clips = section_value(s, "clips");
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_TRUE(clips[0].at("id").is_null());  // no clip ids cached yet
  EXPECT_EQ(section_value(s, "zooms"), json::Value::array());
}

TEST(TranscriptRead, WordsInTheCutWithTheirFlags) {
  EditorState s = cut_session();
  const Reply all = get_transcript(&s, json::Value::object());
  ASSERT_TRUE(all.ok);
  // The first count is the words listed and the second is the whole transcript, cut words
  // included.
  EXPECT_EQ(all.text, "4 words (of 5 in the transcript).");
  EXPECT_EQ(indexes(all), (std::vector<std::uint64_t>{0, 2, 3, 4}));
  // The dump has its keys in alphabetical order. A time that falls in the cut is null, as for the
  // start of word 2, and the flags hidden_from_captions, sound and unsure are present just on the
  // word they apply to.
  EXPECT_EQ(all.data.dump(),
            R"({"key_terms":"Palvoro","language":"en","words":[)"
            R"({"end":0.4,"index":0,"start":0.1,"text":"Hello"},)"
            R"({"end":5.2,"index":2,"start":null,"text":"straddles"},)"
            R"({"end":6.4,"hidden_from_captions":true,"index":3,"sound":true,"start":6.0,"text":"[cough]","unsure":true},)"
            R"({"end":7.2,"index":4,"start":7.0,"text":"sure"}]})");

  // Asking for cut words puts word 1 back in its place with both times null. The indexes are
  // positions in the full transcript, so they are the same in both replies.
  const Reply with_cut = get_transcript(&s, json::Value::parse(R"({"include_cut": true})"));
  EXPECT_EQ(indexes(with_cut), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(with_cut.data["words"][1].dump(), R"({"cut":true,"end":null,"index":1,"start":null,"text":"gone"})");
}

TEST(TranscriptRead, BoundsAndArgumentKinds) {
  EditorState s = cut_session();
  struct Row {
    const char* name;
    const char* args;
    std::vector<std::uint64_t> want;
  };
  // Bounds are playback seconds tested against a word's start: words 3 and 4 start at exactly 6.0
  // and 7.0 and both are kept. With any bound set, word 2 drops out because its start is null, and
  // cut words stay out even with include_cut. An argument of the wrong kind is ignored, so that
  // row gives the same list as no arguments.
  const Row rows[] = {
      {"inclusive bounds", R"({"from": 6, "to": 7})", {3, 4}},
      {"from alone drops unplaced starts", R"({"from": 0})", {0, 3, 4}},
      {"include_cut ignored with a bound", R"({"include_cut": true, "to": 100})", {0, 3, 4}},
      {"a bound given as text", R"({"from": "10"})", {0, 2, 3, 4}},
      {"include_cut not a flag", R"({"include_cut": 1})", {0, 2, 3, 4}},
  };
  test::for_each_case(rows, [&](const Row& r) { EXPECT_EQ(indexes(get_transcript(&s, json::Value::parse(r.args))), r.want); });

  // With just the second clip in the preview, word 0 is no longer shown, while word 2 still is
  // because its end falls 200 ms into that clip.
  s.slice_preview = SlicePreview{{Slice::source(7000, 10000)}, {}, {}, 0, 0, {}, {}};  // the previewed list counts
  EXPECT_EQ(indexes(get_transcript(&s, json::Value::object())), (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST(TranscriptRead, UntranscribedAndNoProject) {
  EditorState s = cut_session();
  // The transcript object stays, with its language, but an empty word list is answered as not
  // transcribed. That is still an ok reply, with an empty "words" array and no language.
  s.transcript->words.clear();
  const Reply r = get_transcript(&s, json::Value::object());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, ui_kit::words::in_desktop_words("The project isn't transcribed yet. Call transcribe (it runs on this Mac)."));
  EXPECT_EQ(r.data.dump(), R"({"words":[]})");
  EXPECT_EQ(get_transcript(nullptr, json::Value::object()).data.at("code"), "no_project");
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

// The cut session with three clicks (one in the cut part), a zoom over the
// cut, a marker and a one-second hold at the end.
EditorState timeline_session() {
  EditorState s = cut_session();
  s.folder = "/projects/Demo.palvoro";
  // Click points are stored as fractions of this size and reported in pixels: 0.81234567 × 1000
  // gives 812.346 and 0.5 × 500 gives 250.
  s.recording.input_width = 1000;
  s.recording.input_height = 500;
  // The third number is source time in seconds, unlike the millisecond fields around it. The click
  // at 6.0 falls in the cut and the one at 8.5 plays at 6.5.
  s.recording.clicks = {{0.81234567, 0.5, 1.0}, {0.1, 0.1, 6.0}, {0.2, 0.4, 8.5}};
  Slice hold;
  // The slice takes no source time, as start and end are equal; its length comes from the 1000 ms
  // in the SlideRef. It plays at 8–9 s and makes the project 9 s long. The replies list it as a
  // hold and count 0 slides.
  hold.source_start_ms = 9900;
  hold.source_end_ms = 9900;
  hold.slide = SlideRef{77, 1000, true};
  s.project.slices.push_back(hold);
  ZoomItem zoom;
  zoom.id = 5;
  // Covers both sides of the cut: source 4000–5000 plays at 4–5 s and 7000–8000 at 5–6 s, which is
  // reported as one span from 4 to 6 s.
  zoom.source_start_ms = 4000;
  zoom.source_end_ms = 8000;
  zoom.mode = ZoomManual{{0.25, 0.3333333}};
  s.project.zooms = {zoom};
  Mask redact;
  redact.id = 4;
  redact.kind = MaskKind::Redact;
  redact.source_start_ms = 4500;
  redact.source_end_ms = 7500;
  redact.rect = {0.12345, 0.5, 0.25, 0.1};
  Mask hidden;
  hidden.id = 6;
  // Wholly inside the cut, so this mask has no playback time. Its kind and rect are left at their
  // defaults, and the reply expected below relies on them.
  hidden.source_start_ms = 5200;
  hidden.source_end_ms = 6000;
  hidden.disabled = true;
  s.project.masks = {redact, hidden};
  NarrationClip spoken;
  spoken.id = 1;
  spoken.text = "Welcome";
  spoken.anchor_source_ms = 7500;
  // The text has to be set before this line, because the clip's key is taken here. The copy made
  // next keeps this audio and key under a different text, which is what makes it read as "changed
  // since spoken".
  spoken.audio = NarrationAudio{spoken.audio_key(), 1234.4, {}};
  NarrationClip edited = spoken;  // spoken before its text changed, and cut
  edited.id = 2;
  edited.anchor_source_ms = 6000;
  edited.text = "Welcome back";
  NarrationClip unspoken;
  unspoken.id = 3;
  unspoken.text = "On the slide";
  unspoken.slide = 77;
  s.project.narration = {spoken, edited, unspoken};
  s.project.markers.push_back(Marker{3, 9000, "Outro", {}, {}});
  // Source 5500 ms is in the cut, so the timeline reply leaves this marker out.
  s.project.markers.push_back(Marker{2, 5500, "Cut away", {}, {}});
  s.edit_revision = 7;
  s.playhead_ms = 1234.5;
  return s;
}

// Each click says what it hit, its role in plain words and the element's name; a right
// click and typing that followed show too.
TEST(TimelineRead, ClicksSayWhatTheyHit) {
  struct Case {
    const char* role;
    const char* name;
    const char* on;  // nullptr: no element recorded
  };
  // The AX prefix is removed, even when doubled, and the rest of the role becomes lowercase words.
  // An element with neither role nor name still gives "on" as empty text, whereas with no element
  // recorded the key is absent.
  const Case cases[] = {
      {"AXAXButton", "  Save  ", "button \u201cSave\u201d"},
      {"AXPopUpButton", "Size", "pop up button \u201cSize\u201d"},
      {"", "Sidebar", "\u201cSidebar\u201d"},
      {"AXGroup", "", "group"},
      {"", "", ""},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EditorState s = timeline_session();
    if (c.role) {
      ClickTarget target;
      // The same time in seconds as the first click, which ties the element to it.
      target.t = 1.0;
      target.role = c.role;
      target.label = c.name;
      s.recording.pointer.click_targets.push_back(target);
    }
    const json::Value first = get_timeline(&s, json::Value::object()).data.at("clicks").at(0);
    if (c.on) EXPECT_EQ(first.at("on"), c.on) << c.role << "/" << c.name;
    else EXPECT_FALSE(first.contains("on")) << first.dump();
    EXPECT_FALSE(first.contains("right_click"));
  }
  EditorState s = timeline_session();
  // Given in seconds and equal to the third click's time, while the key press below is in
  // milliseconds: 9000 is half a second after that click.
  s.recording.pointer.secondary_presses = {8.5};
  KeyPress typed;
  typed.characters = "q";
  typed.time_ms = 9000;
  s.recording.keys = {typed};
  // Position 1 in the reply is the recording's click 2, because the cut click before it has no
  // entry.
  const json::Value later = get_timeline(&s, json::Value::object()).data.at("clicks").at(1);
  EXPECT_EQ(later.at("index"), 2);
  EXPECT_EQ(later.at("right_click"), true);
  EXPECT_EQ(later.at("typed_after"), true);
}

TEST(TimelineRead, WholeReplyOfASmallProject) {
  EditorState s = timeline_session();
  const Reply r = get_timeline(&s, json::Value::object());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Demo: 0:09.0 long, 3 clips, 2 clicks, 0 slides, 3 narration lines.");
  const json::Value& d = r.data;
  // The jump within the recording is a join the look leaves as a cut.
  EXPECT_EQ(d.at("clips").dump(),
            R"([{"end":5.0,"id":null,"index":0,"kind":"recording","source":[0.0,5.0],"start":0.0},)"
            R"({"comes_in":"cut","end":8.0,"id":null,"index":1,"kind":"recording","source":[7.0,10.0],"start":5.0},)"
            R"({"end":9.0,"id":null,"index":2,"kind":"hold","slide":77,"start":8.0}])");
  // The click in the cut part has no entry; the next keeps its number.
  EXPECT_EQ(d.at("clicks").dump(), R"([{"at":1.0,"index":0,"point":[812.346,250.0]},{"at":6.5,"index":2,"point":[200.0,200.0]}])");
  EXPECT_EQ(d.at("zooms").dump(), R"([{"end":6.0,"id":5,"level":2.0,"start":4.0,"target":[0.25,0.333]}])");
  EXPECT_EQ(d.at("holds").dump(), R"([{"end":9.0,"id":77,"seconds":1.0,"start":8.0}])");
  EXPECT_EQ(d.at("markers").dump(), R"([{"at":7.0,"id":3,"label":"Outro"}])");
  const json::Value narration = d.at("narration");
  ASSERT_EQ(narration.size(), 3u);
  // The anchor at source 7500 ms plays at 5500 ms; adding the 1234.4 ms of audio gives 6734.4,
  // reported as 6.734.
  EXPECT_EQ(narration[0].dump(), R"({"end":6.734,"id":1,"seconds":1.234,"start":5.5,"status":"spoken","text":"Welcome"})");
  EXPECT_EQ(narration[1].at("status"), "changed since spoken");
  EXPECT_EQ(narration[1].at("cut"), true);
  EXPECT_EQ(narration[1].at("seconds_estimated"), true);
  // Once the text has changed, the old audio's 1234.4 ms no longer counts and the length is
  // estimated from the new text. The estimate is rounded to whole milliseconds before it becomes
  // seconds.
  EXPECT_EQ(narration[1].at("seconds").get<double>(), std::round(narration::estimate_ms("Welcome back")) / 1000);
  EXPECT_EQ(narration[2].at("status"), "not spoken");
  EXPECT_EQ(narration[2].at("on_slide"), 77);
  // Unlike clicks and markers, a mask that is wholly cut stays in the list, marked "cut" and with
  // null times. Rect values are rounded to three decimals.
  EXPECT_EQ(d.at("masks").dump(),
            R"([{"end":5.5,"id":4,"kind":"redact","rect":[0.123,0.5,0.25,0.1],"start":4.5},)"
            R"({"cut":true,"disabled":true,"end":null,"id":6,"kind":"blur","rect":[0.35,0.45,0.3,0.1],"start":null}])");
  // The long pause starts a paragraph; its first kept word starts where no
  // clip shows it, and the cut word is left out.
  EXPECT_EQ(d.at("transcript").dump(),
            R"({"language":"en","paragraphs":[{"end":0.4,"start":0.1,"text":"Hello","words":[0,0]},)"
            R"({"end":7.2,"start":null,"text":"straddles [cough] sure","words":[2,4]}],"words":5})");
  EXPECT_EQ(d.at("revision"), 7);
  EXPECT_EQ(d.at("playhead").dump(), "1.235");
  // The key has to be present even with nothing to undo, as at() throws on a missing one.
  EXPECT_TRUE(d.at("undo").is_null());
  EXPECT_FALSE(d.contains("words"));
}

TEST(TimelineRead, WordsPreviewAndUntranscribed) {
  EditorState s = timeline_session();
  // Just the JSON value true turns the word list on; the text "true" and the number 1 leave it
  // off.
  for (const char* no : {R"({"include_words": "true"})", R"({"include_words": 1})"}) {
    EXPECT_FALSE(get_timeline(&s, json::Value::parse(no)).data.contains("words_format")) << no;
  }
  const Reply words = get_timeline(&s, json::Value::parse(R"({"include_words": true})"));
  EXPECT_EQ(words.data.at("words_format").dump(), R"(["index","text","start","end"])");
  // Each word is a bare array in the order given by words_format, with null where the start is
  // cut.
  EXPECT_EQ(words.data.at("words").dump(),
            R"([[0,"Hello",0.1,0.4],[2,"straddles",null,5.2],[3,"[cough]",6.0,6.4],[4,"sure",7.0,7.2]])");

  // A previewed slice list is what the reply follows.
  s.slice_preview = SlicePreview{{Slice::source(0, 5000)}, {}, {}, 0, 0, {}, {}};
  const Reply preview = get_timeline(&s, json::Value::object());
  EXPECT_EQ(preview.data.at("length").dump(), "5.0");
  EXPECT_EQ(preview.text, "Demo: 0:05.0 long, 1 clip, 1 click, 0 slides, 3 narration lines.");
  // The zoom runs on to source 8000 ms, but the previewed slices stop at 5000, so its end is 5.0
  // instead of 6.0.
  EXPECT_EQ(preview.data.at("zooms")[0].dump(), R"({"end":5.0,"id":5,"level":2.0,"start":4.0,"target":[0.25,0.333]})");

  s.transcript.reset();
  s.slice_preview.reset();
  // Asking for words without a transcript still gives a "words" array, an empty one, while
  // "transcript" is null.
  const Reply bare = get_timeline(&s, json::Value::parse(R"({"include_words": true})"));
  EXPECT_TRUE(bare.data.at("transcript").is_null());
  EXPECT_EQ(bare.data.at("words"), json::Value::array());
  EXPECT_EQ(bare.text, "Demo: 0:09.0 long, 3 clips, 2 clicks, 0 slides, 3 narration lines, not transcribed.");
  EXPECT_EQ(get_timeline(nullptr, json::Value::object()).data.at("code"), "no_project");
}

}  // namespace
}  // namespace palvoro::agents

namespace palvoro::agents {
namespace {

TEST(ItemsRead, StoredItemsWithWhereTheyPlay) {
  EditorState s = timeline_session();
  ZoomItem gone;
  gone.id = 9;
  // Falls entirely between the two clips, so this zoom has no playback time.
  gone.source_start_ms = 5200;
  gone.source_end_ms = 6800;
  s.project.zooms.push_back(gone);

  // A singular word reads as its section; a zoom split by the cut spans from
  // its first shown piece to its last, and one wholly cut stays listed.
  const Reply zooms = get_items(&s, json::Value::parse(R"({"kind": "zoom"})"));
  ASSERT_TRUE(zooms.ok);
  EXPECT_EQ(zooms.data.at("kind"), "zooms");
  EXPECT_EQ(zooms.data.at("items").size(), 2u);
  // Items keep their stored source milliseconds; the playback seconds stand beside them in
  // "playback", matched by id.
  EXPECT_EQ(zooms.data.at("items")[0].at("sourceStartMs"), 4000);
  EXPECT_EQ(zooms.data.at("playback").dump(),
            R"([{"end":6.0,"id":5,"start":4.0},{"cut":true,"end":null,"id":9,"start":null}])");
  EXPECT_EQ(zooms.text,
            "2 zooms. Times are source milliseconds (the recording's own clock); \"playback\" says where each plays "
            "now. Change fields with edit {\"op\":\"update\",\"kind\":\"zooms\",\"id\":\u2026,\"set\":{\u2026}}.");

  // Clips play where the slice list in effect places them.
  EXPECT_EQ(get_items(&s, json::Value::parse(R"({"kind": "clips"})")).data.at("playback").dump(),
            R"([{"end":5.0,"id":null,"start":0.0},{"end":8.0,"id":null,"start":5.0},{"end":9.0,"id":null,"start":8.0}])");
  s.slice_preview = SlicePreview{{Slice::source(0, 5000)}, {}, {}, 0, 0, {}, {}};
  EXPECT_EQ(get_items(&s, json::Value::parse(R"({"kind": "zooms"})")).data.at("playback")[0].dump(),
            R"({"end":5.0,"id":5,"start":4.0})");
  s.slice_preview.reset();

  // Holds carry no source range, so nothing says where they play.
  const Reply holds = get_items(&s, json::Value::parse(R"({"kind": "holds"})"));
  EXPECT_EQ(holds.data.at("items").dump(), R"([{"id":77,"len_ms":1000.0}])");
  // An empty array here, whereas volume lines have no "playback" key at all.
  EXPECT_EQ(holds.data.at("playback"), json::Value::array());

  // A marker plays at its moment, or says it was cut; volume lines carry no
  // one place in time, so they have no "playback" at all.
  s.project.markers = {Marker{3, 4500, "Shown", MarkerOrigin::User, {}}, Marker{4, 6000, "Gone", MarkerOrigin::User, {}}};
  const Reply markers = get_items(&s, json::Value::parse(R"({"kind": "markers"})"));
  EXPECT_EQ(markers.data.at("playback").dump(), R"([{"at":4.5,"id":3},{"at":null,"cut":true,"id":4}])");
  const Reply lines = get_items(&s, json::Value::parse(R"({"kind": "volume_lines"})"));
  ASSERT_TRUE(lines.ok);
  EXPECT_FALSE(lines.data.contains("playback"));
  // The explanation of "playback" has to go from the text too when the data has no such key.
  EXPECT_EQ(lines.text.find("playback"), std::string::npos) << lines.text;
}

TEST(ItemsRead, PlaybackOfOddItemsAndBadKinds) {
  const EditorState s = timeline_session();
  // With no preview set, these are the session's own three slices.
  const timeline::Layout layout(s.live_slices());
  struct Row {
    const char* name;
    const char* item;
    const char* playback;  // empty: no entry
  };
  // Times are rounded to whole milliseconds, so 2000.5 ends at 2.001, and a start before the
  // recording plays from 0.0. An entry needs an id and numeric start and end times; anything else
  // gives no entry instead of an error.
  const Row rows[] = {
      {"text id, fractional end", R"({"id":"a","sourceStartMs":1000,"sourceEndMs":2000.5})", R"({"end":2.001,"id":"a","start":1.0})"},
      {"signed numbers", R"({"id":-1,"sourceStartMs":-5,"sourceEndMs":500})", R"({"end":0.5,"id":-1,"start":0.0})"},
      {"no id", R"({"sourceStartMs":1000,"sourceEndMs":2000})", ""},
      {"text time", R"({"id":1,"sourceStartMs":"1000","sourceEndMs":2000})", ""},
      {"no end", R"({"id":1,"sourceStartMs":1000})", ""},
      {"not an object", R"([1,2])", ""},
  };
  test::for_each_case(rows, [&](const Row& r) {
    const auto entry = item_playback(layout, json::Value::parse(r.item));
    EXPECT_EQ(entry ? entry->dump() : "", r.playback) << r.item;
  });

  const std::string names =
      "kind must be one of: clips, zooms, slides, holds, callouts, narration, camera_layouts, camera_takes, masks, "
      "lenses, markers, voiceovers, volume_lines, audio_tracks, takes.";
  // A wrong type, a missing kind, an unknown name and null arguments get the same answer. The full
  // text is compared, so adding or reordering a kind means changing the list above.
  for (const char* args : {R"({"kind": 3})", "{}", R"({"kind": "everything"})", "null"}) {
    const Reply r = get_items(&s, json::Value::parse(args));
    EXPECT_EQ(r.data.at("code"), "bad_arguments") << args;
    EXPECT_EQ(r.text, names) << args;
  }
  EXPECT_EQ(get_items(nullptr, json::Value::parse(R"({"kind": "zooms"})")).data.at("code"), "no_project");
}

TEST(LookRead, WholeLookAndPathValues) {
  EditorState s = timeline_session();
  const Reply r = get_look(&s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data.at("look"), s.style.to_value());
  EXPECT_EQ(r.text,
            "The whole look. Change any of it with edit {\"op\":\"look\",\"patch\":{\u2026}} (a JSON merge patch; file "
            "paths are relative to the project folder or absolute).");
  EXPECT_TRUE(r.images.empty());
  EXPECT_EQ(get_look(nullptr).data.at("code"), "no_project");

  const json::Value look = r.data.at("look");
  EXPECT_EQ(style_value_at(look, "/output/aspect"), look.at("output").at("aspect"));
  // A missing key, a step below a plain value and a path without a leading slash give null instead
  // of throwing, and so does a look that is itself null.
  for (const char* nowhere : {"/output/nothing", "/output/aspect/deeper", "no slash", "/cornerRadius/0"}) {
    EXPECT_TRUE(style_value_at(look, nowhere).is_null()) << nowhere;
  }
  EXPECT_TRUE(style_value_at(nullptr, "/output").is_null());
}

}  // namespace
}  // namespace palvoro::agents
