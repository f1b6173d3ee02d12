// The edit tool on small sessions held in memory: a batch lands as one undo
// step or changes nothing, times mean what the agent read, and the undo and
// redo tools step back and forth through agent edits.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <future>
#include <random>
#include <span>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/callout_dress.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/refs.h"
#include "editor/tests/agent/answered.h"
#include "editor/src/agent/slide_content.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/common/icon_catalogue.h"
#include "base/src/unicode.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/looks/looks.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/saving.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"
#include "project/src/timeline.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "compositor/src/cards/motion.h"

namespace palvoro::agents {
namespace {

// Drives the editor's agent tools through JSON text and then compares the reply, the project
// document and the undo journal. Most cases build a fresh Fixture, send a batch through call(),
// which dispatches the tool and waits for an answer that is still pending, and read the session
// back through state(). Tables of rows hold operations with their expected text or state, and
// refusal rows also compare document() before and after. A few tests go below the tools and call
// the readers, placers and limiters directly. Tests about saving work in a temporary folder, and
// tests about saved callout styles point APPDATA at one first.
constexpr std::uint64_t kSlide = 5;
// What an answer adds while the session has no project file to save into.
constexpr const char* kNoFile =
    " It isn't saved yet: this recording has no project file (save_project with a path keeps it).";

// Clips as read: 0 plays source 0–8 s at 0–8 s, 1 is a 3 s slide at 8–11 s,
// 2 plays source 10–20 s at 11–21 s. Two words, one recorded click, one
// labelled marker.
struct Fixture {
  Editor editor;
  // Goes up by 1000 at each reading through clock_source, so two readings differ and the tests
  // don't depend on how fast the machine runs.
  double clock = 0;

  // Builds the whole state in a local first and moves it into the editor's optional project at the
  // end. The clock lambda captures this, so it can be set only once the project exists, and a
  // Fixture has to stay where it was constructed. Row expectations all over the file rest on these
  // numbers: changing a length, an id or a word here moves many of them.
  Fixture() {
    EditorState s;
    s.project.source_duration_ms = 20000;
    Slice slide;
    slide.slide = SlideRef{kSlide, 3000, false};
    // Order in this list is order in the video: 8 s of source, the 3 s slide, then 10 s of source
    // make 21 s. Source 8–10 s is in no clip, so whatever lies there exists in the recording but
    // doesn't play.
    s.project.slices = {Slice::source(0, 8000), slide, Slice::source(10000, 20000)};
    SlideItem item;
    item.id = kSlide;
    s.project.slides = {item};
    // Source 12 s is 2 s into the last clip, which starts at 11 s in the video, so this marker
    // shows at 13 s. Tests that resolve the marker or put a second one on it use that output time.
    s.project.markers.push_back(Marker{40, 12000, "intro", MarkerOrigin::User, {}});
    // One past the marker's id. Despite its name this counter also numbers masks, lenses, markers,
    // narration lines and camera layouts, which is why so many rows expect 41 as the first new id.
    s.project.next_zoom_id = 41;
    Transcript t;
    Word a;
    a.text = "hello";
    a.start_ms = 1000;
    a.end_ms = 1500;
    Word b = a;
    b.text = "gone";
    // Placed at source 8.5–9 s, inside the gap between the two source clips. The transcript has
    // the word but the video doesn't play it, which gives the time tests a word that was cut out.
    b.start_ms = 8500;
    b.end_ms = 9000;
    t.words = {a, b};
    s.transcript = std::move(t);
    // The last value is in seconds, unlike the millisecond times around it: a callout tied to this
    // click reports click_ms 4000. The first two are its place, the middle of the screen.
    s.recording.clicks.push_back({0.5, 0.5, 4.0});
    // One microphone and nothing else, so operations on system or iphone sound have a track to be
    // refused for.
    s.audio_sources = {AudioKind::Microphone};
    // Derived from the slices, so it is made after they are set. A test that swaps the slice list
    // by hand has to make it again, as the read test with many slides does.
    s.clips = ClipCache::make(s.project.slices);
    editor.project.emplace(std::move(s));
    // Set through state(), which dereferences the optional project, so it has to come after the
    // emplace above.
    state().clock_source = [this] { return clock += 1000; };
  }

  EditorState& state() { return *editor.project; }

  // Gives back the raw outcome, which is either a Reply or a Pending. Tests use this in place of
  // call() when they need to look at the session while the answer is still outstanding. The
  // agent's name, "terminal", shows up in replies as the default step label "Terminal edit".
  // Arguments must be well-formed JSON, because parse throws on anything else and the tool
  // wouldn't be reached.
  ToolOutcome dispatch(std::string_view tool, std::string_view args) {
    return dispatch_editor_tool(&editor, nullptr, AgentInfo{"terminal", "1", ""}, tool, json::Value::parse(args));
  }
  Reply call(std::string_view tool, std::string_view args) { return answer(dispatch(tool, args), tool); }
  // Takes the outcome by value, so one kept from dispatch() is moved in and used up. The tool name
  // defaults to "edit" and has to be given for outcomes of other tools.
  Reply answer(ToolOutcome out, std::string_view tool = "edit") {
    return wait_for_answer(editor, std::move(out), tool);
  }

  // The whole document as the project file writes it, but for the item id
  // counter: ids are never handed out twice, so undo leaves it where it is.
  std::string document() {
    // One string for the whole project makes before and after comparable with a single check.
    // Style, transcript and journal are other members of the state and aren't in it, so a test
    // that cares about them has to look at them itself.
    json::Value v = json::to_value(state().project);
    v.erase("nextZoomId");
    return v.dump();
  }
};

// Start and end of each clip in output milliseconds, in playing order. An untouched Fixture gives
// {0, 8000}, {8000, 11000}, {11000, 21000}. Source times are left out, so two different clips of
// equal length look the same here.
std::vector<std::pair<double, double>> output_spans(const EditorState& s) {
  std::vector<std::pair<double, double>> out;
  for (const auto& p : timeline::placed_slices(s.project.slices)) out.emplace_back(p.start_ms, p.end_ms());
  return out;
}

// One operation per row, each on a fresh fixture: refused with its text,
// the project left as it was.
struct Refusal {
  const char* op;
  const char* error;
};
// The fixture type is a parameter because some rows name things that only a richer fixture has,
// such as slide elements. The error is searched for anywhere in the reply, since the tool wraps it
// in a sentence of its own: "Operation 1 (cut) failed: … Nothing was changed."
template <class F = Fixture>
void expect_refusals(std::span<const Refusal> rows) {
  for (const Refusal& row : rows) {
    F f;
    const std::string before = f.document();
    // Doubled braces are fmt's way to write one brace, so the row's operation lands inside {"ops":
    // [ … ]}. The same pattern is used for other batches built in this file.
    const Reply r = f.call("edit", fmt::format(R"({{"ops": [{}]}})", row.op));
    EXPECT_FALSE(r.ok) << row.op;
    EXPECT_NE(r.text.find(row.error), std::string::npos) << r.text;
    EXPECT_EQ(f.document(), before);
  }
}

// A read answers on its own thread from the session as it was asked: an
// edit made while it answers is kept whole, and the read shows none of it
// (its slide and the slide's clip together, or neither).
TEST(AgentReads, AnEditWhileAReadAnswersIsKeptAndTheReadSeesTheProjectAsAsked) {
  Fixture f;
  EditorState& s = f.state();
  // Enough slides that the read is still answering when the edit lands.
  constexpr std::size_t kMore = 1500;
  std::vector<Slice> slices(s.project.slices.begin(), s.project.slices.end());
  std::vector<SlideItem> slides(s.project.slides.begin(), s.project.slides.end());
  // Each round adds a clip and a slide item under the same id, since a clip shows its slide
  // through that id. Ids run from 100 to 1599, clear of kSlide. Together with the fixture's own
  // that makes 1503 clips and 1501 slides.
  for (std::size_t i = 0; i < kMore; ++i) {
    Slice card;
    card.slide = SlideRef{100 + i, 2000, false};
    slices.push_back(card);
    SlideItem item;
    item.id = 100 + i;
    item.title = "Step " + std::to_string(i);
    slides.push_back(item);
  }
  s.project.slices = std::move(slices);
  s.project.slides = std::move(slides);
  // The slices were replaced behind the editor's back, so what is derived from them has to be made
  // again before a tool reads the state.
  s.clips = ClipCache::make(s.project.slices);
  // Taken once, before the loop, and so it describes the project as the first tool reads it. By
  // the second pass the first pass's edit has already raised it.
  const std::uint64_t revision = s.edit_revision;
  const std::size_t slide_count = s.project.slides.size();
  const std::size_t clip_count = s.project.slices.size();

  for (const char* tool : {"get_timeline", "check"}) {
    SCOPED_TRACE(tool);
    ToolOutcome reading = f.dispatch(tool, "{}");
    ASSERT_TRUE(std::holds_alternative<Pending>(reading)) << "the read answers from its own thread";
    // Counted anew on each pass, because the pass before has left its own added slide in the
    // project.
    const std::size_t before = f.state().project.slides.size();
    // Lands while the read above is still pending. call() waits for this edit's answer alone; the
    // read is collected afterwards.
    const Reply edited = f.call("edit", R"({"ops": [{"op": "add_slide", "at": 1, "title": "Added meanwhile"}]})");
    ASSERT_TRUE(edited.ok) << edited.text;
    const Reply read = f.answer(std::move(reading), tool);
    ASSERT_TRUE(read.ok) << read.text;
    // The exact counts fit the first pass only, so get_timeline has to stay first in the list of
    // tools. With the two swapped, the project would already hold a slide from the other pass and
    // these sizes would be one too small.
    if (std::string_view(tool) == "get_timeline") {
      EXPECT_EQ(read.data.at("revision"), revision);
      EXPECT_EQ(read.data.at("slides").size(), slide_count);
      EXPECT_EQ(read.data.at("clips").size(), clip_count);
      EXPECT_EQ(read.data.dump().find("Added meanwhile"), std::string::npos);
    }
    // The edit is kept, whole: its slide and the clip showing it.
    EXPECT_EQ(f.state().project.slides.size(), before + 1);
    // A read asked for after the edit must show it, with a higher revision. This tells a correct
    // snapshot apart from a reader that is stuck on old data.
    const Reply after = f.call("get_timeline", "{}");
    EXPECT_EQ(after.data.at("slides").size(), before + 1);
    EXPECT_EQ(after.data.at("clips").size(), f.state().project.slices.size());
    EXPECT_NE(after.data.dump().find("Added meanwhile"), std::string::npos);
    EXPECT_GT(after.data.at("revision").get<std::uint64_t>(), revision);
  }
}

// The copy a read answers from keeps the session as it was taken, whatever
// is edited after: no list of it is written through the session's edits.
TEST(AgentReads, TheReadersCopyKeepsTheSessionAsItWasTaken) {
  Fixture f;
  const std::uint64_t revision = f.state().edit_revision;
  const EditorState copy = f.state().copy_for_reading();
  ASSERT_EQ(copy.edit_revision, revision);
  const Reply edited = f.call("edit", R"({"ops": [{"op": "add_slide", "at": 1, "title": "Later"},
                                                  {"op": "add_marker", "at": 2, "label": "later"}]})");
  ASSERT_TRUE(edited.ok) << edited.text;
  // Calls the reader directly on the copy, past the tool dispatch, so that it can't look at the
  // live session. The next line asks the same question of the live session for comparison.
  const Reply asked = get_timeline(&copy, json::Value::object());
  const Reply now = f.call("get_timeline", "{}");
  EXPECT_EQ(asked.data.at("revision"), copy.edit_revision);
  EXPECT_LT(asked.data.at("revision").get<std::uint64_t>(), now.data.at("revision").get<std::uint64_t>());
  EXPECT_EQ(asked.data.at("slides").size(), 1u);
  EXPECT_EQ(asked.data.at("clips").size(), 3u);
  EXPECT_EQ(asked.data.at("markers").size(), 1u);
  // The copy was taken before there was a step to undo, and the edit since then has given the live
  // session one. A journal shared between the two would show up here.
  EXPECT_TRUE(asked.data.at("undo").is_null());
  EXPECT_EQ(now.data.at("slides").size(), 2u);
  EXPECT_EQ(now.data.at("clips").size(), f.state().project.slices.size());
  EXPECT_EQ(now.data.at("markers").size(), 2u);
  EXPECT_FALSE(now.data.at("undo").is_null());
}

// Runs each row on a fresh Fixture and lets it inspect the state afterwards. New ids come from
// three counters: zooms, masks, lenses, markers, narration and camera layouts start at 41, slides
// and holds share one that starts at 6 (after kSlide), and callouts start at 1. Many rows give
// values out of range on purpose to show that they are clamped and the edit still succeeds.
TEST(AgentEdit, OperationsChangeTheirListsAndReply) {
  struct Row {
    const char* name;
    const char* ops;
    const char* text;         // the reply's text starts with it
    // Compared as dumped text, so a row has to write the keys in the order the dump gives them:
    // id, kind, op.
    const char* created;      // the created list as JSON
    std::function<void(const EditorState&)> check;
    const char* note = "";  // one of the reply's notes, when given
  };
  const Row rows[] = {
      {"cut inside a clip", R"([{"op": "cut", "from": 2, "to": 4}])", "Done: 1 operation as one step", "[]",
       [](const EditorState& s) {
         // Cutting 2–4 s takes 2 s out of 21 s. The first clip is split around the hole, into
         // source 0–2 s and 4–8 s.
         EXPECT_DOUBLE_EQ(timeline::total_ms(s.project.slices), 19000);
         EXPECT_EQ(s.project.slices[0].source_end_ms, 2000);
         EXPECT_EQ(s.project.slices[1].source_start_ms, 4000);
       }},
      {"keep trims both ends", R"([{"op": "keep", "from": 1, "to": 6}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_DOUBLE_EQ(timeline::total_ms(s.project.slices), 5000); }},
      {"split then speed", R"([{"op": "split", "at": 4}, {"op": "speed", "from": 11, "to": 21, "speed": 2}])",
       "Done: 2 operations", "[]",
       [](const EditorState& s) {
         // The split makes two clips out of the first, so three become four. The range 11–21 s is
         // exactly the last clip, so the speed change needs no split of its own.
         ASSERT_EQ(s.project.slices.size(), 4u);
         // time_scale is the inverse of speed: playing at 2× stores 0.5.
         EXPECT_DOUBLE_EQ(s.project.slices[3].time_scale, 0.5);
         EXPECT_DOUBLE_EQ(s.project.slices[0].time_scale, 1);
       }},
      {"zoom with level out of range and target", R"([{"op": "add_zoom", "from": 1, "to": 3, "level": 9,
        "target": [1.5, -2]}])",
       "Done", R"([{"id":41,"kind":"zooms","op":"add_zoom"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.zooms.size(), 1u);
         // Level 9 is brought down to the top of the range, 8. The target [1.5, -2] is brought
         // into the screen coordinate by coordinate and becomes {1, 0}.
         EXPECT_EQ(s.project.zooms[0].level, 8);
         EXPECT_EQ(s.project.zooms[0].mode, ZoomMode(ZoomManual{{1, 0}}));
       }},
      {"mask by word, short span grows", R"([{"op": "add_mask", "from": 1, "to": 1.2, "kind": "Spotlight"}])", "Done",
       R"([{"id":41,"kind":"masks","op":"add_mask"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.masks.size(), 1u);
         // "Spotlight" is an accepted word for the highlight kind. The span asked for is 1 to 1.2
         // s, and the 200 ms grow to the 500 ms checked below.
         EXPECT_EQ(s.project.masks[0].kind, MaskKind::Highlight);
         EXPECT_NEAR(s.project.masks[0].source_end_ms - s.project.masks[0].source_start_ms, 500, 1e-6);
       }},
      {"lens clamps", R"([{"op": "add_lens", "from": 1, "to": 3, "magnification": 10, "radius": 0.01}])", "Done",
       R"([{"id":41,"kind":"lenses","op":"add_lens"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.magnifiers.size(), 1u);
         // Magnification 10 comes down to 6 and radius 0.01 goes up to 0.05; the lens is made with
         // both clamped values.
         EXPECT_EQ(s.project.magnifiers[0].magnification, 6);
         EXPECT_EQ(s.project.magnifiers[0].radius, 0.05);
       }},
      {"marker on a slide marks the recording before it", R"([{"op": "add_marker", "at": {"slide": 5, "offset": 1}}])",
       "Done", R"([{"id":41,"kind":"markers","op":"add_marker"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.markers.size(), 2u);
         // Picks the new marker by its id, so the check doesn't depend on whether the list is kept
         // by time or by order of adding.
         const auto& m = s.project.markers[0].id == 41 ? s.project.markers[0] : s.project.markers[1];
         // One second into the slide is 9 s in the video, where no recording plays. Markers are
         // stored in source time, so this one goes to the end of the clip before the slide, source
         // 8 s.
         EXPECT_NEAR(m.source_ms, 8000, 1);
         // No label was given, so it is numbered: one marker was there already, and this is the
         // second.
         EXPECT_EQ(m.label, "Marker 2");
       }},
      {"delete a clip", R"([{"op": "delete_clip", "clip": 0}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_DOUBLE_EQ(timeline::total_ms(s.project.slices), 13000); }},
      {"move a clip past the end", R"([{"op": "move_clip", "clip": 0, "to": 99}])", "Done", "[]",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.slices.size(), 3u);
         // Position 99 is past the last clip and means the end. The clip that began at source 0 is
         // now the third.
         EXPECT_EQ(s.project.slices[2].source_start_ms, 0);
       }},
      {"hold clamps its length", R"([{"op": "hold", "at": 4, "seconds": 0.1}])", "Done",
       R"([{"id":6,"kind":"holds","op":"hold"}])",
       [](const EditorState& s) {
         // A hold is a clip of its own in the slice list. The 0.1 s asked for is raised to the
         // shortest hold, 250 ms.
         const auto holds = timeline::hold_spans(s.project.slices);
         ASSERT_EQ(holds.size(), 1u);
         EXPECT_DOUBLE_EQ(holds[0].end - holds[0].start, 250);
       }},
      {"cut words", R"([{"op": "cut_words", "from_word": 0, "to_word": 0}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_LT(timeline::total_ms(s.project.slices), 21000); }},
      {"correct words", R"([{"op": "correct_words", "from_word": 0, "to_word": 0, "text": "  Hi there "}])", "Done",
       "[]",
       [](const EditorState& s) {
         // One word is replaced by the two in the text, so the list grows from two to three.
         // Spaces around the text make no empty words.
         ASSERT_EQ(s.transcript->words.size(), 3u);
         EXPECT_EQ(s.transcript->words[0].text, "Hi");
         EXPECT_EQ(s.transcript->words[1].text, "there");
       }},
      {"hide words from captions", R"([{"op": "caption_words", "from_word": 0, "to_word": 1}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_TRUE(s.transcript->words[0].hidden && s.transcript->words[1].hidden); }},
      {"join paragraphs after a long pause", R"([{"op": "paragraph", "word": 1, "start": false}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_EQ(s.transcript->words[1].paragraph, false); }},
      {"a break joined then started again keeps the pause rule's own value",
       R"([{"op": "paragraph", "word": 1, "start": false}, {"op": "paragraph", "word": 1, "start": true}])", "Done",
       "[]", [](const EditorState& s) { EXPECT_FALSE(s.transcript->words[1].paragraph.has_value()); }},
      {"transition object", R"([{"op": "transition", "clip": 2, "transition": {"move": "push", "seconds": 0.05}}])",
       "Done", "[]",
       [](const EditorState& s) {
         ASSERT_TRUE(s.project.slices[2].transition);
         // "push" is the agent's word for SlideOver. The 0.05 s given would be 50 ms and is raised
         // to 200.
         EXPECT_EQ(s.project.slices[2].transition->move, Move::SlideOver);
         EXPECT_EQ(s.project.slices[2].transition->ms, 200);
       }},
      {"update a zoom through its fields", R"([{"op": "add_zoom", "from": 1, "to": 3},
        {"op": "update", "kind": "zoom", "id": 41, "set": {"id": 99, "level": 3, "disabled": true}}])", "Done",
       R"([{"id":41,"kind":"zooms","op":"add_zoom"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.zooms.size(), 1u);
         // The set names id 99, and the zoom keeps its own id all the same. Otherwise an update
         // could break references to the item or take an id that is in use.
         EXPECT_EQ(s.project.zooms[0].id, 41u);
         EXPECT_EQ(s.project.zooms[0].level, 3);
         EXPECT_TRUE(s.project.zooms[0].disabled);
       }},
      {"update_zoom sets what it names and keeps the rest", R"([{"op": "add_zoom", "from": 1, "to": 3, "level": 2},
        {"op": "update_zoom", "id": 41, "level": 3, "instant": true}])", "Done",
       R"([{"id":41,"kind":"zooms","op":"add_zoom"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.zooms.size(), 1u);
         EXPECT_EQ(s.project.zooms[0].level, 3);
         EXPECT_TRUE(s.project.zooms[0].instant);
         // Neither disabled nor the start is named in the update, so both must still have the
         // values that add_zoom gave them.
         EXPECT_FALSE(s.project.zooms[0].disabled);
         EXPECT_NEAR(s.project.zooms[0].source_start_ms, 1000, 1);
       }},
      {"delete a marker and a slide", R"([{"op": "delete", "kind": "markers", "id": 40},
        {"op": "delete", "kind": "slides", "id": 5}])", "Done", "[]",
       [](const EditorState& s) {
         EXPECT_TRUE(s.project.markers.empty());
         // Deleting the slide item takes its clip out of the video too, leaving the two source
         // clips. A clip left behind would point at a slide that no longer exists.
         EXPECT_EQ(s.project.slices.size(), 2u);
       }},
      {"duplicate a slide", R"([{"op": "duplicate_slide", "id": 5}])", "Done", R"([{"id":6,"kind":"slides","op":"duplicate_slide"}])",
       [](const EditorState& s) { EXPECT_EQ(s.project.slices.size(), 4u); }},
      {"update a clip", R"([{"op": "update", "kind": "clips", "id": 3, "set": {"volume": 0.5}}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_EQ(s.project.slices[2].volume, 0.5); }},
      {"narration line with trimmed words", R"([{"op": "add_narration", "at": 2, "text": "  Hello there "}])", "Done",
       R"([{"id":41,"kind":"narration","op":"add_narration"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.narration.size(), 1u);
         EXPECT_EQ(s.project.narration[0].text, "Hello there");
         // The line is anchored in source time. Output 2 s lies in the first clip, which starts at
         // source 0, so both times are the same here.
         EXPECT_NEAR(s.project.narration[0].anchor_source_ms, 2000, 1);
       }},
      {"narration reworded and moved onto the slide",
       R"([{"op": "add_narration", "at": 2, "text": "Hi", "voice_id": "v1"},
           {"op": "update_narration", "id": 41, "text": " Welcome ", "at": {"slide": 5, "offset": 1}}])",
       "Done", R"([{"id":41,"kind":"narration","op":"add_narration"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.narration.size(), 1u);
         EXPECT_EQ(s.project.narration[0].text, "Welcome");
         // The update doesn't name a voice, so the one given when the line was added stays.
         EXPECT_EQ(s.project.narration[0].voice_id, "v1");
         // Output 9 s lies on the slide, so the line is now tied to the slide's id.
         EXPECT_EQ(s.project.narration[0].slide, std::optional<std::uint64_t>(kSlide));
       }},
      {"narration line deleted", R"([{"op": "add_narration", "at": 2, "text": "Hi"},
        {"op": "delete", "kind": "narration", "id": 41}])", "Done",
       R"([{"id":41,"kind":"narration","op":"add_narration"}])",
       [](const EditorState& s) { EXPECT_TRUE(s.project.narration.empty()); }},
      {"no narration needs no hold (the slide only takes its reading length)",
       R"([{"op": "make_room_for_narration"}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_TRUE(timeline::hold_spans(s.project.slices).empty()); },
       "No spoken line runs into the next one: no hold needed."},
      {"camera layout of the whole video", R"([{"op": "camera_layout", "layout": "side by side"}])", "Done", "[]",
       [](const EditorState& s) {
         // Without from and to the layout is the style's default for the whole video, and no
         // ranged item is made. That is why this row expects an empty created list.
         EXPECT_EQ(s.style.camera.default_layout, CameraLayout::SideBySide);
         EXPECT_TRUE(s.project.camera_layouts.empty());
       },
       "The project has no camera yet"},
      {"camera layout over a range", R"([{"op": "camera_layout", "layout": "PIP", "from": 1, "to": 3}])", "Done",
       R"([{"id":41,"kind":"camera_layouts","op":"camera_layout"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.camera_layouts.size(), 1u);
         // "PIP" in capitals reads as the corner bubble.
         EXPECT_EQ(s.project.camera_layouts[0].layout, CameraLayout::Bubble);
       }},
      {"camera layout inside a slide sets the slide's", R"([{"op": "camera_layout", "layout": "full", "from": 8.5,
        "to": 10.5}])", "Done", "[]",
       [](const EditorState& s) {
         // 8.5–10.5 s lies wholly inside the slide at 8–11 s. The layout is stored on the slide
         // itself, so nothing is added to the list of ranges and nothing is reported as created.
         EXPECT_TRUE(s.project.camera_layouts.empty());
         EXPECT_EQ(s.project.slides[0].camera, std::optional(CameraLayout::Fullscreen));
       }},
      {"sound preset by a loose word", R"([{"op": "track_preset", "track": "mic", "preset": "Noise Reduction"}])",
       "Done", "[]",
       [](const EditorState& s) { EXPECT_EQ(edits::track_preset(s, 0), TrackPreset::NoiseReduction); }},
      {"music off and its volume clamped", R"([{"op": "music", "track": " None ", "volume": 3, "ducking": false}])",
       "Done", "[]",
       [](const EditorState& s) {
         // " None " is trimmed and matched in any case, and removes the track. Volume 3 is clamped
         // to 2, and ducking is set even though no music plays.
         EXPECT_FALSE(s.style.audio.music.path);
         EXPECT_FALSE(s.style.audio.music.ducking);
         EXPECT_EQ(s.style.audio.music.volume, 2);
       }},
      {"camera look by a loose word", R"([{"op": "camera_look", "look": " Black and White "}])", "Done", "[]",
       [](const EditorState& s) { EXPECT_EQ(camera_looks::matching_look(s.style.camera), camera_looks::CameraLook::Mono); },
       "The camera's look: Mono."},
      // "round" is the circle, "rounded" the rounded square.
      {"camera bubble words", R"([{"op": "camera_look", "shape": " Round "}, {"op": "camera_look", "shape": "16:9"}])",
       "Done", "[]",
       [](const EditorState& s) {
         // Both operations run in order on the same bubble, so the second one, 16:9, decides the
         // result. The circle asked for first must not linger in shape or aspect.
         EXPECT_EQ(s.style.camera.bubble_shape, BubbleShape::RoundedRect);
         EXPECT_NEAR(s.style.camera.aspect, 16.0 / 9.0, 1e-9);
       }},
      {"camera bubble rounded square", R"([{"op": "camera_look", "shape": "ROUNDED"}])", "Done", "[]",
       [](const EditorState& s) {
         EXPECT_EQ(s.style.camera.bubble_shape, BubbleShape::RoundedRect);
         // The rounded square and the wide bubble share one shape value; the aspect is what tells
         // them apart.
         EXPECT_EQ(s.style.camera.aspect, 1.0);
       }},
      {"camera background blurred", R"([{"op": "camera_look", "background": "Blur"}])", "Done", "[]",
       [](const EditorState& s) {
         EXPECT_TRUE(std::holds_alternative<CameraBackground::Blur>(s.style.camera.background.choice));
       },
       "around the person\u2019s outline"},
      {"callout shows for at least 600 ms", R"([{"op": "add_callout", "from": 1, "to": 1.1, "text": "Click here"}])",
       "Done", R"([{"id":1,"kind":"callouts","op":"add_callout"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.callouts.size(), 1u);
         EXPECT_EQ(s.project.callouts[0].text, "Click here");
         // The 100 ms asked for are too short to read and are stretched to 600.
         EXPECT_NEAR(s.project.callouts[0].source_end_ms - s.project.callouts[0].source_start_ms, 600, 1);
         // Adding a callout for an agent must not change what the person has selected.
         EXPECT_EQ(s.selected.kind, SelectionKind::None);
       }},
      {"click callout lasts its reading time and gets numbered",
       R"([{"op": "add_callout", "from": 3.5, "text": "Open the menu now", "click": 0, "pinned": [2, 0.25]},
           {"op": "number_steps"}])",
       "Done", R"([{"id":1,"kind":"callouts","op":"add_callout"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.callouts.size(), 1u);
         const Callout& c = s.project.callouts[0];
         EXPECT_NEAR(c.source_end_ms - c.source_start_ms, 2020, 1);  // four words
         // Click 0 was recorded at 4.0 s, and the callout keeps that moment in milliseconds
         // although it starts earlier, at 3.5 s. Of the pin [2, 0.25] only the first value is off
         // the screen and becomes 1.
         EXPECT_EQ(c.click_ms, std::optional<double>(4000));
         EXPECT_EQ(c.pinned, std::optional(Point2{1, 0.25}));
         EXPECT_EQ(c.number, std::optional<bool>(true));
       }},
      {"click callout without a pin sits beside its click",
       R"([{"op": "add_callout", "from": 3.5, "text": "Open the menu", "click": 0}])", "Done",
       R"([{"id":1,"kind":"callouts","op":"add_callout"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.callouts.size(), 1u);
         const Callout& c = s.project.callouts[0];
         EXPECT_EQ(c.click_ms, std::optional<double>(4000));
         EXPECT_FALSE(c.pinned) << c.pinned.value_or(Point2{})[0] << ", " << c.pinned.value_or(Point2{})[1];
         // Checked before the next line indexes the list, so a changed fixture fails here and
         // doesn't read past the end.
         ASSERT_FALSE(s.recording.clicks.empty());
         // With no pin the callout's point is the click's own position, copied exactly, so plain
         // equality is enough.
         EXPECT_EQ(c.point, (Point2{s.recording.clicks[0].x, s.recording.clicks[0].y}));
       }},
      {"a click no element names gets a numbered ring", R"([{"op": "add_click_callouts"}])", "", "[]",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.callouts.size(), 1u);
         EXPECT_EQ(s.project.callouts[0].look, std::optional(CalloutLook::Ring));
         EXPECT_TRUE(s.project.callouts[0].text.empty());
       },
       "Added 1 callout from the clicks."},
      {"callout moved by its start keeps its length and drops its pin",
       R"([{"op": "add_callout", "from": 1, "to": 3, "text": "a", "pinned": [0.2, 0.2]},
           {"op": "update_callout", "id": 1, "from": 4, "text": "Now here", "pinned": null}])",
       "Done", R"([{"id":1,"kind":"callouts","op":"add_callout"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.callouts.size(), 1u);
         const Callout& c = s.project.callouts[0];
         // Only from is given, so the 2 s length of the old span 1–3 s is carried along and the
         // end lands on 6 s.
         EXPECT_NEAR(c.source_start_ms, 4000, 1);
         EXPECT_NEAR(c.source_end_ms, 6000, 1);
         EXPECT_EQ(c.text, "Now here");
         EXPECT_FALSE(c.pinned);
       }},
      {"tidy up takes a short zoom", R"([{"op": "add_zoom", "from": 1, "to": 4}, {"op": "add_zoom", "from": 5, "to": 5.2},
        {"op": "tidy_up"}])", "Done",
       R"([{"id":41,"kind":"zooms","op":"add_zoom"},{"id":42,"kind":"zooms","op":"add_zoom"}])",
       [](const EditorState& s) {
         // The 0.2 s zoom is taken out and the 3 s one stays. The created list still names both,
         // because it records what the operations made and not what was left at the end.
         ASSERT_EQ(s.project.zooms.size(), 1u);
         EXPECT_EQ(s.project.zooms[0].id, 41u);
       },
       "Tidy up: 0 camera flips and 1 short zoom went."},
      {"slide by a loose template word at a time", R"([{"op": "add_slide", "at": 4, "template": "Big Number"}])",
       "Done", R"([{"id":6,"kind":"slides","op":"add_slide"}])",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.slides.size(), 2u);
         EXPECT_EQ(s.project.slides[1].template_, SlideTemplate::BigNumber);
         // The slide goes in at 4 s, in the middle of the first clip. That clip is split in two
         // around it, so three clips become five: two halves, the new slide, the old slide and the
         // last clip.
         EXPECT_EQ(s.project.slices.size(), 5u);
       }},
      {"slide in front of a clip", R"([{"op": "add_slide", "before_clip": 0}])", "Done",
       R"([{"id":6,"kind":"slides","op":"add_slide"}])",
       [](const EditorState& s) {
         // before_clip places the slide at a clip's front edge without splitting anything, so it
         // is simply the new first clip.
         ASSERT_TRUE(s.project.slices[0].is_slide());
         EXPECT_EQ(s.project.slices[0].slide->id, 6u);
       }},
      {"automatic zooms counted", R"([{"op": "restore_auto_zooms"}])", "", "[]", [](const EditorState&) {},
       "automatic zoom"},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    // The rows of this table write their own square brackets, so none are added here, unlike in
    // the refusal tables.
    const Reply reply = f.call("edit", fmt::format(R"({{"ops": {}}})", r.ops));
    ASSERT_TRUE(reply.ok) << reply.text;
    // rfind with position 0 asks whether the reply starts with the text. A row whose text is ""
    // accepts any start; it leaves open how the reply words the result and relies on its note and
    // check.
    EXPECT_EQ(reply.text.rfind(r.text, 0), 0u) << reply.text << reply.data.dump();
    // The created list and the step label are compared only for replies that begin with "Done".
    // Other successful replies are judged by their note and the state alone.
    if (reply.text.rfind("Done", 0) == 0) {
      EXPECT_EQ(reply.data.at("created").dump(), r.created);
      EXPECT_EQ(reply.data.at("step"), "Terminal edit");
    }
    // An empty note means that the row doesn't look at the notes, not that there must be none.
    if (*r.note) {
      EXPECT_NE(reply.data.at("notes").dump().find(r.note), std::string::npos) << reply.data.at("notes").dump();
    }
    r.check(f.state());
  });
}

// One operation per row, each refused with a reason that tells the agent what would be accepted.
// The project must be unchanged after each refusal. The exception is the last row, which is
// expected to work and stands as the counterpart to the batch at the end of the test.
TEST(AgentEdit, OperationRefusals) {
  struct Row {
    const char* name;
    const char* op;
    // Searched for anywhere in the reply. An empty string turns the row around: the operation has
    // to succeed.
    const char* error;
  };
  // Many rows lean on the fixture's layout. 9 s is on the slide, which can't be frozen; 11.03 s is
  // 30 ms after the clip edge at 11 s, inside the 50 ms margin; id 5 belongs to a slide, so it
  // isn't a hold; and 8.2–10.8 s is slide from end to end, so there is no recording to speed up.
  const Row rows[] = {
      {"backwards word range", R"({"op": "cut_words", "from_word": 1, "to_word": 0})",
       "words 1–0 aren't a range of the transcript's 2 words"},
      {"blank correction", R"({"op": "correct_words", "from_word": 0, "to_word": 0, "text": "   "})",
       "text is empty (cut_words removes words)"},
      {"first word", R"({"op": "paragraph", "word": 0, "start": false})", "the first word always starts a paragraph"},
      {"hold on a slide", R"({"op": "hold", "at": 9, "seconds": 2})",
       "can't hold at 0:09.0: a slide plays there (a hold freezes the recording)"},
      {"no such hold", R"({"op": "hold_length", "id": 5, "seconds": 2})", "there is no hold 5"},
      {"unknown move", R"({"op": "transition", "clip": 2, "transition": {"type": "wipe"}})",
       R"(transition "wipe" isn't one of: cut, dissolve, float, push, zoom (or null for the look's))"},
      {"move without a name", R"({"op": "transition", "clip": 2, "transition": {"ms": 400}})",
       R"(a transition names its move: {"move": …} with one of cut, dissolve, float, push, zoom (or null for the look's))"},
      {"transition of another kind", R"({"op": "transition", "clip": 2, "transition": true})",
       "transition must be one of cut, dissolve, float, push, zoom (or null for the look's)"},
      {"mask kind", R"({"op": "add_mask", "from": 1, "to": 2, "kind": "Big  Blur"})",
       R"(mask kind "Big  Blur" isn't one of: blur, pixelate, redact, highlight)"},
      {"speed below the range", R"({"op": "speed", "from": 1, "to": 2, "speed": 0.09})",
       "speed must be 0.1–24× (0.09 was given)"},
      {"speed over a slide", R"({"op": "speed", "from": 8.2, "to": 10.8, "speed": 2})",
       "no recording plays between 0:08.2 and 0:10.8"},
      {"split near an edge", R"({"op": "split", "at": 11.03})",
       "can't split at 0:11.0: it's at (or within 50 ms of) a clip's edge, or on a slide"},
      {"update with a list", R"({"op": "update", "kind": "zooms", "id": 1, "set": []})",
       "set must be a JSON object of the fields to change"},
      {"update a missing zoom", R"({"op": "update", "kind": "zooms", "id": 7, "set": {}})",
       "there is no zooms item with id 7"},
      {"update a clip out of range", R"({"op": "update", "kind": "clips", "id": 1, "set": {"timeScale": 12}})",
       "a clip has invalid source bounds, speed or volume"},
      {"hold update needs seconds", R"({"op": "update", "kind": "holds", "id": 1, "set": {"seconds": "2"}})",
       "a hold has one setting: seconds"},
      {"unknown kind", R"({"op": "delete", "kind": "gizmos", "id": 1})", R"(kind "gizmos" isn't one of: clips, zooms)"},
      {"a hold is not a slide", R"({"op": "delete", "kind": "holds", "id": 5})", "there is no hold 5 in the video"},
      {"blank narration", R"({"op": "add_narration", "at": 1, "text": "  "})", "a narration line needs words"},
      {"no such narration line", R"({"op": "update_narration", "id": 9, "text": "x"})", "there is no narration line 9"},
      {"unknown camera layout", R"({"op": "camera_layout", "layout": "Tiny"})",
       R"(camera layout "Tiny" isn't one of: hidden, corner, side_by_side, cutout, fullscreen)"},
      {"camera layout over nothing", R"({"op": "camera_layout", "layout": "hidden", "from": 4, "to": 4})",
       "`to` must come after `from`"},
      {"unknown track", R"({"op": "track_preset", "track": "headphones", "preset": "voice"})",
       R"(track "headphones" isn't one of: microphone, system, device)"},
      {"unknown sound preset", R"({"op": "track_preset", "track": "mic", "preset": "noise reduction!"})",
       R"(sound preset "noise reduction!" isn't one of: none, voice, noise_reduction, podcast, denoise)"},
      {"a track the recording lacks", R"({"op": "volume", "track": "iphone", "volume": 1})",
       "the recording has no iphone sound (it has: microphone)"},
      {"a preset for a track the recording lacks", R"({"op": "track_preset", "track": "system", "preset": "voice"})",
       "the recording has no system sound (it has: microphone)"},
      {"music both ways", R"({"op": "music", "track": "x", "songs": ["y"]})", "give track or songs, not both"},
      {"music neither library nor path", R"({"op": "music", "songs": ["tune.mp3"]})",
       R"("tune.mp3" isn't one of Palvoro's tracks (list_library music) or an absolute path to a music file)"},
      {"music file missing", R"({"op": "music", "track": "/nonexistent/song.m4a"})",
       "there is no file at /nonexistent/song.m4a"},
      {"empty camera look", R"({"op": "camera_look"})",
       "give a look (list_library camera_looks) or the parts to change"},
      {"camera look words", R"({"op": "camera_look", "colour": "teal"})", R"(colour "teal" isn't one of: none, warm)"},
      {"bubble shape", R"({"op": "camera_look", "shape": "oval"})", R"(shape "oval" isn't one of: rounded, circle, wide)"},
      {"camera background", R"({"op": "camera_look", "background": "green"})",
       R"(background "green" isn't one of: original, blur, dim)"},
      {"click out of range", R"({"op": "add_callout", "from": 1, "text": "x", "click": 1})",
       "there is no click 1 (the recording has 1)"},
      {"slide at two places", R"({"op": "add_slide", "at": 1, "before_clip": 0})",
       "add_slide takes at OR before_clip, not both"},
      {"unknown template", R"({"op": "add_slide", "template": "poster"})",
       R"(template "poster" isn't one of: title, points, big_number, image, text_image, end_card, before_after, page)"},
      {"no such callout", R"({"op": "update_callout", "id": 4, "text": "x"})", "there is no callout 4"},
      {"no such zoom", R"({"op": "update_zoom", "id": 99, "level": 2})", "there is no zoom 99"},
      {"no such voiceover", R"({"op": "delete", "kind": "voiceovers", "id": 3})", "there is no voiceover take 3"},
      {"no such camera take", R"({"op": "delete", "kind": "camera_takes", "id": 3})", "there is no camera take 3"},
      {"the only clip", R"({"op": "delete", "kind": "clips", "id": 1})", ""},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    const std::string before = f.document();
    const Reply reply = f.call("edit", fmt::format(R"({{"ops": [{}]}})", r.op));
    // Leaves before the comparison below, because an operation that succeeds does change the
    // document.
    if (!*r.error) {
      EXPECT_TRUE(reply.ok) << reply.text;
      return;
    }
    ASSERT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find(r.error), std::string::npos) << reply.text;
    EXPECT_EQ(f.document(), before);
  });
  Fixture f;
  // Clips are named in two ways: "clip" counts from 0, while delete and update with kind "clips"
  // take an id that counts from 1, so id 3 is the third clip. All three clips go in this one
  // batch, and the third deletion finds nothing else left and is refused.
  const Reply only = f.call("edit", R"({"ops": [{"op": "delete_clip", "clip": 0}, {"op": "delete_clip", "clip": 1},
                                                {"op": "delete", "kind": "clips", "id": 3}]})");
  EXPECT_NE(only.text.find("that's the only clip; the video can't be empty"), std::string::npos) << only.text;
}

// Reads transition values without running an edit. Where no length is given the moves get 600 ms,
// and 5000 ms is cut to 2000. A missing value is a proper result here and means that the clip has
// no transition of its own; "none", "default" and null lead to it, and a length given beside
// "none" is ignored.
TEST(AgentEdit, TransitionWords) {
  struct Row {
    const char* name;
    const char* value;
    std::optional<Transition> want;
  };
  const Row rows[] = {
      {"word", R"("Dissolve")", Transition{Move::Fade, 600}},
      {"type and long ms", R"({"type": "zoom", "ms": 5000})", Transition{Move::ZoomThrough, 2000}},
      {"kind when move is not a word", R"({"move": 3, "kind": "float"})", Transition{Move::Float, 600}},
      {"none", R"({"move": "none", "ms": 900})", std::nullopt},
      {"default", R"("default")", std::nullopt},
      {"null", "null", std::nullopt},
  };
  test::for_each_case(rows, [](const Row& r) {
    auto got = transitions::read_transition(json::Value::parse(r.value));
    // The outcome is either an error text or an optional transition. The streamed std::get is
    // evaluated only when the check fails, which is when the variant does hold the text.
    ASSERT_TRUE(std::holds_alternative<std::optional<Transition>>(got)) << std::get<std::string>(got);
    EXPECT_EQ(std::get<std::optional<Transition>>(got), r.want);
  });
}

// A look patch is merged over the current look. Each block starts from a fresh Fixture, since the
// style isn't part of document() and leftovers from one block would mislead the next.
TEST(AgentEdit, LookPatch) {
  {
    Fixture f;
    const Reply same = f.call("edit", R"({"ops": [{"op": "look", "patch": {}}]})");
    // An empty patch is a valid operation that changes nothing, so it gets a success reply and not
    // a refusal.
    EXPECT_EQ(same.text, "Nothing changed: every one of the 1 operation was already so.");
  }
  {
    Fixture f;
    // Both settings start away from what the new theme brings, so the checks below can't pass on
    // values that were there before.
    f.state().style.cursor.theme = CursorTheme::Classic;
    f.state().style.cursor.vector_cursors = VectorCursors::Never;
    const Reply r = f.call("edit", R"({"ops": [{"op": "look", "patch": {"cursor": {"theme": "halo"}, "zoomz": 1}}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(f.state().style.cursor.click_style, ClickStyle::Burst);
    EXPECT_EQ(f.state().style.cursor.vector_cursors, VectorCursors::Always);
    // An unknown key is left out with a note, while the known part of the same patch is applied. A
    // misspelt name therefore doesn't cost the agent the whole operation.
    EXPECT_EQ(r.data.at("notes"), json::Value::parse(R"(["The look has no zoomz (see get_look); left out."])"));
  }
  {
    Fixture f;
    // The effect is switched off first to show that choosing a click style switches it on again; a
    // style that can't be seen would look like a failed edit.
    f.state().style.cursor.click_effect = false;
    ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "look", "patch": {"cursor": {"clickStyle": "ripple"}}}]})").ok);
    EXPECT_TRUE(f.state().style.cursor.click_effect);
    EXPECT_EQ(f.state().style.cursor.click_style, ClickStyle::Ripple);
  }
  Fixture f;
  const Reply bad = f.call("edit", R"({"ops": [{"op": "look", "patch": {"padding": "wide"}}]})");
  EXPECT_NE(bad.text.find("the look patch doesn't fit the look: "), std::string::npos) << bad.text;
  const Reply list = f.call("edit", R"({"ops": [{"op": "look", "patch": [1]}]})");
  EXPECT_NE(list.text.find("look's patch must be a JSON object (a merge patch over get_look)"), std::string::npos);
  // Compares a patch with a look and lists what the look lacks, with nested names joined by a dot.
  // camera.mirror isn't listed although its value is null: null in a merge patch means reset, and
  // the key itself is known.
  EXPECT_EQ(look_patch::unknown_keys(json::Value::parse(R"({"camera": {"bogus": 1, "mirror": null}, "zoomz": 2})"),
                                     json::Value::parse(R"({"camera": {"mirror": true}})")),
            (std::vector<std::string>{"camera.bogus", "zoomz"}));
}

// The first half checks how words are read, the second half what the operation does to the style.
// The second half uses one Fixture throughout, so its steps build on each other and their order
// matters.
TEST(AgentEdit, PointerWordsAndOperation) {
  struct Row {
    const char* name;
    const char* word;
    std::optional<CursorTheme> want;
  };
  const Row rows[] = {
      {"older name", "Classic White", CursorTheme::Light}, {"older name underscored", "classic_white", CursorTheme::Light},
      {"black", "BLACK", CursorTheme::Classic},            {"spaced", "Spot light", CursorTheme::Spotlight},
      {"further list", "Glass", CursorTheme::Glass},      {"panel name", "halo", CursorTheme::Dot},
      {"unknown", "arrow", std::nullopt},
  };
  test::for_each_case(rows, [](const Row& r) {
    auto got = pointer_words::read_pointer_style(r.word);
    if (r.want) {
      ASSERT_TRUE(std::holds_alternative<CursorTheme>(got));
      EXPECT_EQ(std::get<CursorTheme>(got), *r.want);
    } else {
      // Names "arrow" outright, because that is the one row without a wanted theme. Another
      // unknown word added to the table would need its own expected text.
      EXPECT_EQ(std::get<std::string>(got), R"(pointer style "arrow" isn't one of: signature, classic, line, print, )"
                                            "halo, spotlight, loupe, laser, play, comet, sketch, pixel");
    }
  });
  // "Off" reads as an empty optional, meaning no click effect. An unknown word gives the other
  // alternative, the error text, as the next check shows.
  EXPECT_FALSE(std::get<std::optional<ClickStyle>>(pointer_words::read_click_effect("Off")).has_value());
  EXPECT_EQ(std::get<std::string>(pointer_words::read_click_effect("sparkle")),
            R"(click effect "sparkle" isn't one of: none, ring, circle, ripple, burst, focus, label, mark)");

  Fixture f;
  // Size 500 is clamped to 160, and "none" switches the click effect off. That switch stays off
  // for the next steps.
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "pointer", "size": 500, "click": "none", "style": "laser"}]})").ok);
  EXPECT_EQ(f.state().style.cursor.size, 160);
  EXPECT_FALSE(f.state().style.cursor.click_effect);
  EXPECT_EQ(f.state().style.cursor.theme, CursorTheme::Laser);
  // A look brings its own colours, vector pointers and click style; a click
  // given beside it wins.
  f.state().style.cursor.colors = CursorColors{};
  // Together with the colours set just above, this puts the cursor in a state that the "print"
  // look has to replace. Without it the checks couldn't tell a look that brings its own settings
  // from one that leaves them alone.
  f.state().style.cursor.vector_cursors = VectorCursors::WhenLowRes;
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "pointer", "style": "print"}]})").ok);
  EXPECT_FALSE(f.state().style.cursor.colors);
  EXPECT_EQ(f.state().style.cursor.vector_cursors, VectorCursors::Always);
  EXPECT_EQ(f.state().style.cursor.click_style, ClickStyle::Burst);
  EXPECT_FALSE(f.state().style.cursor.click_effect) << "a look leaves the click effect off";
  // The same operation gives a look and a click style. The look's own click style must not
  // overwrite the one asked for, and naming a style also switches the effect back on.
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "pointer", "style": "classic", "click": "ripple"}]})").ok);
  EXPECT_EQ(f.state().style.cursor.click_style, ClickStyle::Ripple);
  EXPECT_TRUE(f.state().style.cursor.click_effect);
  // With a clip given, the style and visibility are stored on that clip and not in the project's
  // style.
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "pointer", "clip": 2, "style": "pixel", "visible": false}]})").ok);
  EXPECT_TRUE(f.state().project.slices[2].cursor_style.has_value());
  EXPECT_TRUE(f.state().project.slices[2].hide_cursor);
  // "Project" takes the clip's own style away, so the clip follows the video's pointer again.
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "pointer", "clip": 2, "style": "Project"}]})").ok);
  EXPECT_FALSE(f.state().project.slices[2].cursor_style.has_value());
  // Size belongs to the whole video, so it is refused together with a clip and the message says to
  // leave clip out.
  const Reply clip_size = f.call("edit", R"({"ops": [{"op": "pointer", "clip": 2, "size": 40}]})");
  EXPECT_NE(clip_size.text.find("(leave clip out)"), std::string::npos);
}

TEST(AgentEdit, NotesOfClampsAndPlaceholders) {
  Fixture f;
  const Reply r = f.call("edit", R"({"ops": [{"op": "add_zoom", "from": 1, "to": 3, "level": 0},
                                             {"op": "add_mask", "from": 1, "to": 3}]})");
  ASSERT_TRUE(r.ok) << r.text;
  // Notes come in the order of the operations. The mask is number 42 because the zoom before it
  // took 41. It had no rect, so it is made in a default place and the note says how to move it.
  EXPECT_EQ(r.data.at("notes"),
            json::Value::parse(R"(["Zoom level 0 is out of range; used 1 (1–8).",
              "Mask 42 covers the middle of the screen; give it a rect [x, y, w, h] (0..1 of the recorded screen) to place it."])"));
  // In seconds, as agents give and read times, while the project counts in milliseconds. Zooms and
  // masks don't change the length.
  EXPECT_EQ(r.data.at("length"), 21.0);
  EXPECT_NE(r.text.find("The video is 0:21.0 long."), std::string::npos);
}

TEST(AgentEdit, ABatchIsOneUndoStepAndUndoGivesItBack) {
  Fixture f;
  const std::string before = f.document();
  // Counted before the batch, so that three operations can be shown to add exactly one entry.
  const std::size_t steps = f.state().journal.entries.size();
  const Reply r = f.call("edit", R"({"ops": [{"op": "cut", "from": 2, "to": 4}, {"op": "add_zoom", "from": 5, "to": 7},
                                             {"op": "add_marker", "at": 1}], "label": "  Tighten intro  "})");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.data.at("step"), "Tighten intro");
  // The cut at 2–4 s moves everything after it by 2 s, so times that the agent read earlier no
  // longer fit. The reply has to warn about that.
  EXPECT_NE(r.text.find("Times after the change moved"), std::string::npos);
  ASSERT_EQ(f.state().journal.entries.size(), steps + 1);
  EXPECT_EQ(f.state().journal.entries.back().label, "Tighten intro");
  const std::string after = f.document();

  const Reply undo = f.call("undo", "{}");
  ASSERT_TRUE(undo.ok) << undo.text;
  // The full text is compared, including the sentence about saving, which is there because this
  // session has no project file.
  EXPECT_EQ(undo.text, std::string("Undid \u201cTighten intro\u201d. The video is 0:21.0 long.") + kNoFile);
  EXPECT_EQ(undo.data.at("redo"), "Tighten intro");
  EXPECT_TRUE(undo.data.at("undo").is_null());
  EXPECT_EQ(f.document(), before);

  // The number of steps is accepted as text, and 3 is more than there is to redo. The one
  // available step is taken and reported.
  const Reply redo = f.call("redo", R"({"steps": "3"})");
  ASSERT_TRUE(redo.ok) << redo.text;
  EXPECT_EQ(redo.data.at("steps"), json::Value::parse(R"(["Tighten intro"])"));
  // Redo has to give back the document exactly as the batch left it, cut, zoom and marker
  // together.
  EXPECT_EQ(f.document(), after);
}

// The rows fail, or stop as a dry run, after work has already been done: in the first one a cut
// and a zoom went through before the third operation. Everything must then be put back.
TEST(AgentEdit, AFailingOperationOrADryRunChangesNothing) {
  struct Row {
    const char* name;
    const char* args;
    bool ok;
    const char* text;
  };
  const Row rows[] = {
      {"third fails", R"({"ops": [{"op": "cut", "from": 2, "to": 4}, {"op": "add_zoom", "from": 5, "to": 7},
         {"op": "speed", "from": 1, "to": 2, "speed": 30}]})",
       false, "Operation 3 (speed) failed: speed must be 0.1–24× (30 was given). Nothing was changed."},
      {"cut everything", R"({"ops": [{"op": "cut", "from": "start", "to": "end"}]})", false,
       "Operation 1 (cut) failed: that would cut the whole video. Nothing was changed."},
      {"time far outside", R"({"ops": [{"op": "cut", "from": 1e300, "to": 2}]})", false,
       " s is outside the video (it runs from 0 to 21.000 s). Nothing was changed."},
      {"dry run", R"({"ops": [{"op": "cut", "from": 2, "to": 4}, {"op": "add_marker", "at": 1}], "dry_run": true})",
       true, "Checked 2 operations: they work. Nothing was changed (dry run); the video would be 0:19.0 long."},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    const std::string before = f.document();
    const auto revision = f.state().edit_revision;
    const auto steps = f.state().journal.entries.size();
    const Reply reply = f.call("edit", r.args);
    EXPECT_EQ(reply.ok, r.ok);
    EXPECT_NE(reply.text.find(r.text), std::string::npos) << reply.text;
    EXPECT_EQ(f.document(), before);
    // An equal document isn't enough. The revision must not move either, or the agent's
    // expected_revision would go stale for nothing, and the journal must have no new entry and no
    // group left open.
    EXPECT_EQ(f.state().edit_revision, revision);
    EXPECT_EQ(f.state().journal.entries.size(), steps);
    EXPECT_FALSE(f.state().journal.group_open());
  });
  Fixture f;
  const Reply failed = f.call("edit", R"({"ops": [{"op": "add_zoom", "from": 1, "to": 2, "level": 20},
                                                  {"op": "delete_clip", "clip": 9}]})");
  // Counts from 0, while the text of the reply counts operations from 1. The second operation
  // failed, so this is 1.
  EXPECT_EQ(failed.data.at("failed"), 1);
  EXPECT_EQ(failed.data.at("code"), "edit_failed");
  EXPECT_EQ(failed.data.at("notes").size(), 1u);  // the notes gathered before the failure stay
  const Reply dry = f.call("edit", R"({"ops": [{"op": "add_marker", "at": 1}], "dry_run": true})");
  // Shows which id a real run would give out. It is 41 again although the failed batch above had
  // already made a zoom, so a batch that is rolled back doesn't use up ids.
  EXPECT_EQ(dry.data.at("would_create"), json::Value::parse(R"([{"id":41,"kind":"markers","op":"add_marker"}])"));
}

// An operation written as a list is named as the one it read as: in the
// failure that names it and in the note that times moved.
TEST(AgentEdit, AnOperationWrittenAsAListIsNamedAsItRead) {
  Fixture f;
  // The short form puts the operation's name first and its arguments after it by position. The
  // reply has to name the operation from that first entry, since there is no "op" key to read.
  const Reply failed = f.call("edit", R"({"ops": [["add_marker", 1], ["cut", "start", "end"]]})");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.text.find("Operation 2 (cut) failed: that would cut the whole video."), std::string::npos)
      << failed.text;
  const Reply cut = f.call("edit", R"({"ops": [["cut", 2, 4]]})");
  ASSERT_TRUE(cut.ok) << cut.text;
  EXPECT_NE(cut.text.find("Times after the change moved"), std::string::npos) << cut.text;
}

// Times and clip numbers in a batch refer to the video as it was before the batch. The agent can
// plan all operations from one reading without working out how the earlier ones shift the later
// ones. Something that an earlier operation removed is refused by name and not matched to whatever
// now stands in its place.
TEST(AgentEdit, TimesMeanWhatTheAgentRead) {
  struct Row {
    const char* name;
    const char* ops;
    const char* error;  // empty: succeeds
    // Output spans after the batch. For the two cuts, 1–2 s and 3–4 s, the first clip keeps 1 + 1
    // + 4 s, so the spans are 0–1, 1–2 and 2–6 s, then the slide at 6–9 s and the last clip at
    // 9–19 s. Had the second cut been read in shifted times, the second and third spans would
    // differ.
    std::vector<std::pair<double, double>> spans;
  };
  // After clip 0 is deleted, "clip 2" still means the last clip as read, which leaves just the
  // slide at 0–3 s. Times a little over a millisecond outside the video are refused, and so is a
  // range of half a millisecond.
  const Row rows[] = {
      {"two cuts in times as read", R"([{"op": "cut", "from": 1, "to": 2}, {"op": "cut", "from": 3, "to": 4}])", "",
       {{0, 1000}, {1000, 2000}, {2000, 6000}, {6000, 9000}, {9000, 19000}}},
      {"clip removed earlier", R"([{"op": "delete_clip", "clip": 0}, {"op": "move_clip", "clip": 0, "to": 1}])",
       "clip 0 was removed by an earlier operation in this edit", {}},
      {"later clip numbers still hold", R"([{"op": "delete_clip", "clip": 0}, {"op": "delete_clip", "clip": 2}])", "",
       {{0, 3000}}},
      {"a slide removed earlier", R"([{"op": "delete_clip", "clip": 1}, {"op": "add_marker", "at": {"slide": 5}}])",
       "slide or hold 5 is gone (an earlier operation in this edit removed it)", {}},
      {"end is the end now", R"([{"op": "cut", "from": 0, "to": 1}, {"op": "cut", "from": 19, "to": "end"}])", "",
       {{0, 7000}, {7000, 10000}, {10000, 18000}}},
      {"past the end", R"([{"op": "add_marker", "at": 21.0011}])",
       "21.001 s is outside the video (it runs from 0 to 21.000 s)", {}},
      {"before the start", R"([{"op": "add_marker", "at": -0.0015}])",
       "-0.002 s is outside the video (it runs from 0 to 21.000 s)", {}},
      {"less than a millisecond", R"([{"op": "cut", "from": 3, "to": 3.0005}])",
       "`to` (0:03.0) must come after `from` (0:03.0)", {}},
      {"word cut out", R"([{"op": "add_marker", "at": {"word": 1}}])", "word 1 was cut out of the video", {}},
      {"no such click", R"([{"op": "add_marker", "at": {"click": 3}}])",
       "there is no click 3 (the recording has 1; get_timeline lists them)", {}},
      {"marker labels", R"([{"op": "add_marker", "at": {"marker": "outro"}}])",
       "there is no marker outro (labels: intro)", {}},
      {"no such part", R"([{"op": "move_part", "part": 7, "to": 0}])",
       "there is no part 7 (the video has 3 parts, numbered from 0)", {}},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    const Reply reply = f.call("edit", fmt::format(R"({{"ops": {}}})", r.ops));
    if (*r.error) {
      ASSERT_FALSE(reply.ok);
      EXPECT_NE(reply.text.find(r.error), std::string::npos) << reply.text;
    } else {
      ASSERT_TRUE(reply.ok) << reply.text;
      // Doubles compared exactly. This works because the rows use whole milliseconds and normal
      // speed.
      EXPECT_EQ(output_spans(f.state()), r.spans);
    }
  });
}

TEST(AgentEdit, ProbesAtSlideEdges) {
  Fixture f;
  // Moments are resolved against this capture, as in a batch, and not against the live timeline.
  const auto read = TimelineAsRead::capture(f.state());
  // A `to` on the slide's start belongs to the clip before; an `at` there is the slide.
  const auto as_end = std::get<ResolvedMoment>(moment_at_output_ms(read, 8000, true));
  // 8 s is both the end of the first clip and the start of the slide. Read as the end of a range
  // it stays with the recording, so a cut up to 8 s doesn't reach into the slide.
  EXPECT_EQ(as_end.kind, ResolvedMoment::Kind::Recording);
  EXPECT_DOUBLE_EQ(as_end.value, 8000);
  const auto as_start = std::get<ResolvedMoment>(moment_at_output_ms(read, 8000, false));
  EXPECT_EQ(as_start.kind, ResolvedMoment::Kind::Piece);
  // Offsets on a slide stay inside it.
  const auto far = std::get<double>(moment_to_ms(read, f.state(), Moment{Moment::Slide{kSlide, 100}}, false));
  // The slide fills 8–11 s. An offset of 100 s stops at its end, 11 s, and an offset of -2 s,
  // below, at its start, 8 s.
  EXPECT_DOUBLE_EQ(far, 11000);
  const auto before = std::get<double>(moment_to_ms(read, f.state(), Moment{Moment::Slide{kSlide, -2}}, false));
  EXPECT_DOUBLE_EQ(before, 8000);
  // Marker labels match trimmed and in any case.
  const auto marker = moment_to_ms(read, f.state(), Moment{Moment::Marker{MarkerRef{std::string("  INTRO ")}, 0}}, false);
  // The marker is at source 12 s, 2 s into the clip that starts at 11 s in the video, so the
  // answer is in output time: 13 s.
  EXPECT_DOUBLE_EQ(std::get<double>(marker), 13000);
}

// These calls are turned down while their arguments are being read, before the first operation
// runs. A valid cut stands in front of the unreadable operation to show that it isn't applied
// either. An expected_revision of 1.0 is refused because JSON reads it as a fraction type and not
// as an integer.
TEST(AgentEdit, RefusalsBeforeAnythingRuns) {
  struct Row {
    const char* name;
    const char* args;
    const char* code;
    const char* text;
  };
  const Row rows[] = {
      {"empty ops", R"({"ops": [], "steps": 1})", "bad_arguments",
       R"(edit takes "ops": a list of operations, e.g. [{"op": "cut", "from": 3, "to": 5.5}].)"},
      {"unknown key", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "steps": 1})", "bad_arguments",
       R"(edit has no argument "steps" (it takes ops, label, dry_run, expected_revision).)"},
      {"unreadable op", R"({"ops": [{"op": "cut", "from": 1, "to": 2}, {"op": "fly"}]})", "bad_arguments",
       "Operation 2 (fly) doesn't read: "},
      {"revision null", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": null})", "bad_arguments",
       "expected_revision must be the nonnegative integer returned by get_timeline"},
      {"revision fraction", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": 1.0})",
       "bad_arguments", "expected_revision must be"},
      {"revision negative", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": -1})",
       "bad_arguments", "expected_revision must be"},
      {"stale", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": 7})", "stale_revision",
       "The project changed after it was read. Nothing was changed."},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    const std::string before = f.document();
    const Reply reply = f.call("edit", r.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.data.at("code"), r.code);
    EXPECT_EQ(reply.text.rfind(r.text, 0), 0u) << reply.text;
    EXPECT_EQ(f.document(), before);
  });

  Fixture f;
  const Reply stale = f.call("edit", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": 7})");
  // The whole data object is compared, so another field or a missing one fails. A session that was
  // just built is at revision 0, and the reply names the tool to call next.
  EXPECT_EQ(stale.data, json::Value::parse(R"({"code": "stale_revision", "current_revision": 0,
                                               "expected_revision": 7, "next_tool": "get_timeline"})"));
  // Revision 0 is current, so this goes through. The dry_run value is text and not the boolean
  // true.
  const Reply current = f.call("edit", R"({"ops": [{"op": "cut", "from": 1, "to": 2}], "expected_revision": 0,
                                           "dry_run": "yes", "label": "x"})");
  ASSERT_TRUE(current.ok) << current.text;
  EXPECT_TRUE(current.data.contains("step"));  // a dry_run that is not true applies for real
  // While the person drags on the timeline an agent's edit has to stay out, or it would change the
  // clips under the drag.
  f.editor.timeline_dragging = true;
  EXPECT_EQ(f.call("edit", R"({"ops": [{"op": "cut", "from": 1, "to": 2}]})").data.at("code"), "busy");
  f.editor.timeline_dragging = false;
  // An open edit group means that a change is half made. Undo is refused as busy until the group
  // is closed.
  f.state().begin_edit_group();
  EXPECT_EQ(f.call("undo", "{}").data.at("code"), "busy");
  f.state().end_edit_group();

  Editor none;
  // The revision given is invalid too, yet the code is no_project: whether there is a project is
  // checked first. The answer comes directly as a Reply, so std::get needs no waiting.
  const Reply no_project = std::get<Reply>(dispatch_editor_tool(&none, nullptr, "edit",
                                                                json::Value::parse(R"({"expected_revision": -1})")));
  EXPECT_EQ(no_project.data.at("code"), "no_project");
}

TEST(AgentEdit, LabelsAndNothingChanged) {
  Fixture f;
  // Far longer than a step label may be. The label is cut to 60 characters and the edit isn't
  // refused.
  const std::string long_label(10000, 'a');
  const Reply r = f.call("edit", fmt::format(R"({{"ops": [{{"op": "add_marker", "at": 1}}], "label": "{}"}})", long_label));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data.at("step"), std::string(60, 'a'));
  const Reply spaces = f.call("edit", R"({"ops": [{"op": "add_marker", "at": 2}], "label": "   "})");
  const AgentInfo terminal{"terminal", "", ""};
  // A label of spaces counts as none, so the step gets the agent's display name followed by
  // "edit".
  EXPECT_EQ(spaces.data.at("step"), terminal.display_name() + " edit");

  const auto steps = f.state().journal.entries.size();
  // The fixture has no zooms, and keeping from start to end drops nothing, so none of the three
  // has an effect. An undo entry that does nothing when taken back must not be added.
  const Reply same = f.call("edit", R"({"ops": [{"op": "remove_all_zooms"}, {"op": "remove_all_zooms"},
                                                {"op": "keep", "from": "start", "to": "end"}]})");
  ASSERT_TRUE(same.ok) << same.text;
  EXPECT_EQ(same.text, "Nothing changed: every one of the 3 operations was already so.");
  EXPECT_EQ(f.state().journal.entries.size(), steps);
}

TEST(AgentEdit, UndoAndRedoSteps) {
  Fixture f;
  EXPECT_EQ(f.call("undo", "{}").text, "Nothing to undo.");
  EXPECT_EQ(f.call("redo", "{}").text, "Nothing to redo.");
  // An empty redo shares its code with an empty undo; only the text tells them apart.
  EXPECT_EQ(f.call("redo", "{}").data.at("code"), "nothing_to_undo");
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_marker", "at": 1}], "label": "one"})").ok);
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_marker", "at": 2}], "label": "two"})").ok);
  // Three steps are asked for and two exist. Both are taken, and the reply lists them newest
  // first, in the order they were undone.
  const Reply three = f.call("undo", R"({"steps": 3})");
  ASSERT_TRUE(three.ok);
  EXPECT_EQ(three.text, std::string("Undid \u201ctwo\u201d, \u201cone\u201d. The video is 0:21.0 long.") + kNoFile);
  EXPECT_EQ(three.data.at("steps"), json::Value::parse(R"(["two", "one"])"));
  EXPECT_TRUE(three.data.at("undo").is_null());
  // Names the step that redo would bring back first, which is the one undone last.
  EXPECT_EQ(three.data.at("redo"), "one");
  // Zero steps are refused with the reason, and nothing is taken.
  for (const char* tool : {"undo", "redo"}) {
    // Refused, and not read as the default of one step. The redo after the loop shows that neither
    // call moved the journal.
    const Reply zero = f.call(tool, R"({"steps": 0})");
    EXPECT_FALSE(zero.ok) << tool;
    EXPECT_EQ(zero.data.at("code"), "bad_arguments") << tool;
    EXPECT_NE(zero.text.find("steps is 0"), std::string::npos) << zero.text;
  }
  // Without a number one step is taken. "one" comes back, so the journal holds one entry when the
  // loop below begins.
  const Reply after_zero = f.call("redo", "{}");
  ASSERT_TRUE(after_zero.ok) << after_zero.text;
  EXPECT_EQ(after_zero.data.at("steps"), json::Value::parse(R"(["one"])"));
  // More than 50 asked: 50 are taken, not refused.
  for (int i = 0; i < 52; ++i)
  {
    // Times run from 2.5 to 7.6 s in steps of 0.1 s. They stay in the first clip, and no two are
    // equal, which matters because a time that already has a marker refuses another one.
    const Reply added = f.call("edit", fmt::format(R"({{"ops": [{{"op": "add_marker", "at": {}}}]}})", 2.5 + i * 0.1));
    ASSERT_TRUE(added.ok) << i << ": " << added.text;
  }
  const Reply many = f.call("undo", R"({"steps": 80})");
  ASSERT_TRUE(many.ok) << many.text;
  // There are 53 steps to undo, the 52 from the loop and "one", so the limit of 50 is what stops
  // it and not the end of the journal.
  EXPECT_EQ(many.data.at("steps").size(), 50u);
}

// Where the window runs on while an agent's edit is applied, a batch that
// outlasts its slice waits in the editor and is applied a slice at a time:
// between slices no journal group is open and other edits are held back; the
// whole batch is still one undo step, and a stop puts everything back.
TEST(AgentEdit, ALargeBatchIsAppliedASliceAtATimeAsOneStep) {
  Fixture f;
  f.editor.agent_edit_slice = std::chrono::microseconds(1);  // one operation a slice
  std::string ops;
  // Five markers a second apart, at 1 to 5 s, joined by commas after the first one.
  for (int i = 0; i < 5; ++i) ops += fmt::format(R"({}{{"op": "add_marker", "at": {}, "label": "m{}"}})", i ? "," : "", 1 + i, i);
  const std::string args = fmt::format(R"({{"ops": [{}], "label": "five markers"}})", ops);
  const std::size_t markers = f.state().project.markers.size();
  const std::size_t steps = f.state().journal.entries.size();

  // dispatch and not call, because waiting for the answer would run the batch to its end and there
  // would be nothing in between to look at.
  ToolOutcome out = f.dispatch("edit", args);
  ASSERT_TRUE(std::holds_alternative<Pending>(out));
  auto progress = agent_batch_progress(f.editor);
  ASSERT_TRUE(progress);
  // The call itself has already used one slice, and a slice is one operation long here.
  EXPECT_EQ(progress->done, 1u);
  EXPECT_EQ(progress->total, 5u);
  EXPECT_FALSE(f.state().journal.group_open());
  // An edit between slices would build on a half-applied batch and could not be told apart from it
  // on undo, so it is refused as busy.
  EXPECT_EQ(f.call("edit", R"({"ops": [{"op": "add_marker", "at": 9}]})").data.at("code"), "busy");
  std::size_t slices = 1;  // the call's own
  for (bool left = true; left;) {
    // Returns whether work is left. Four more slices finish the five operations, and the count
    // starts at 1 for the call's own, which gives the 5 checked below.
    left = advance_agent_batch(f.editor, Clock::now());
    ++slices;
  }
  EXPECT_EQ(slices, 5u);
  const Reply done = f.answer(std::move(out));
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text.rfind("Done: 5 operations as one step", 0), 0u) << done.text;
  EXPECT_EQ(f.state().project.markers.size(), markers + 5);
  EXPECT_EQ(f.state().journal.entries.size(), steps + 1);
  // One undo takes out all five markers. It also clears their times, so the same batch can be sent
  // again below without meeting its own markers.
  ASSERT_TRUE(f.call("undo", "{}").ok);
  EXPECT_EQ(f.state().project.markers.size(), markers);

  // Stopped after two slices: nothing stays.
  ToolOutcome stopped = f.dispatch("edit", args);
  ASSERT_TRUE(std::holds_alternative<Pending>(stopped));
  // The second slice, so two of the five operations are in when the stop comes. The reply quotes
  // that number.
  EXPECT_TRUE(advance_agent_batch(f.editor, Clock::now()));
  stop_agent_batch(f.editor);
  // Nothing is left to advance once the batch has been stopped. The pending answer still has to
  // arrive, and it tells the agent why.
  EXPECT_FALSE(advance_agent_batch(f.editor, Clock::now()));
  const Reply why = f.answer(std::move(stopped));
  EXPECT_EQ(why.data.at("code"), "stopped");
  EXPECT_EQ(why.text, "The person stopped this edit after 2 of the 5 operations. Nothing was changed.");
  EXPECT_EQ(f.state().project.markers.size(), markers);
  EXPECT_FALSE(f.editor.agent_batch);

  // A batch that fits its slice answers at once.
  f.editor.agent_edit_slice = std::chrono::seconds(30);
  // The same five operations fit easily into 30 s, so there is no Pending to wait for. The stopped
  // run must have removed its markers, or these would collide with them.
  EXPECT_TRUE(std::holds_alternative<Reply>(f.dispatch("edit", args)));
}

// What an agent is told is done is in the project file when it hears so,
// whatever the autosave's timing; where it cannot be written the answer
// says so, and nothing is written behind the person's back.
std::vector<std::string> markers_on_disk(const std::filesystem::path& folder) {
  std::ifstream in(folder / "project.json");
  // A missing file gives an empty list and not an error, so a test sees it as no markers.
  if (!in) return std::vector<std::string>{};
  const json::Value doc = json::Value::parse(in);
  std::vector<std::string> labels;
  // A document without a markers list, or a marker without a label, falls back to an empty value
  // and doesn't throw.
  for (const auto& m : doc.value("markers", json::Value::array())) labels.push_back(m.value("label", ""));
  // Sorted by bytes, so capitals come before small letters: "Kept" stands before "intro" in the
  // expected lists.
  std::sort(labels.begin(), labels.end());
  return labels;
}

TEST(AgentEdit, ACommittedChangeIsOnDiskBeforeTheAnswer) {
  test::TempDir dir("agent-saves");
  {
    Fixture f;
    const std::filesystem::path folder = dir / "Demo.palvoro";
    std::filesystem::create_directories(folder);
    // Giving the session a folder is what gives it a project file to save into. From here on
    // replies have no sentence about saving.
    f.state().folder = folder;
    const Reply done = f.call("edit", R"({"ops": [{"op": "add_marker", "at": 1, "label": "Kept"}]})");
    ASSERT_TRUE(done.ok) << done.text;
    EXPECT_EQ(done.text.find("isn't saved"), std::string::npos) << done.text;
    EXPECT_EQ(markers_on_disk(folder), (std::vector<std::string>{"Kept", "intro"}));
    // The session must agree with the disk; a flag left set would have the same content saved
    // again.
    EXPECT_FALSE(f.state().dirty);
    // Undo, redo and set_items reach the file the same way.
    ASSERT_TRUE(f.call("undo", "{}").ok);
    EXPECT_EQ(markers_on_disk(folder), (std::vector<std::string>{"intro"}));
    ASSERT_TRUE(f.call("redo", "{}").ok);
    EXPECT_EQ(markers_on_disk(folder), (std::vector<std::string>{"Kept", "intro"}));
    // A dry run and a refused batch write nothing.
    const auto before = test::read_text(folder / "project.json");
    // The file is compared as text before and after, so even a rewrite with other formatting would
    // show.
    ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_marker", "at": 2}], "dry_run": true})").ok);
    EXPECT_FALSE(f.call("edit", R"({"ops": [{"op": "add_marker", "at": 2}, {"op": "nope"}]})").ok);
    EXPECT_EQ(test::read_text(folder / "project.json"), before);
  }
  struct Row {
    const char* name;
    bool folder;
    bool autosave;
    bool unwritable;
    // Part of the sentence that the reply adds to a successful edit. The edit stands in the
    // session in each of these cases; only the saving is reported as not done.
    const char* says;
  };
  const Row rows[] = {
      {"no project file", false, true, false, "It isn't saved yet: this recording has no project file"},
      {"autosave off", true, false, false, "It isn't saved yet: autosave is off"},
      {"project.json can't be written", true, true, true,
       "It isn't saved yet: \u201cproject.json can't be written\u201d couldn\u2019t be saved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // The row's name becomes the project's name. That is why the third message quotes
    // “project.json can't be written”: it is the name of the project and not a reason.
    const std::filesystem::path folder = dir / (std::string(row.name) + ".palvoro");
    if (row.folder) {
      std::filesystem::create_directories(folder);
      f.state().folder = folder;
    }
    f.editor.prefs.autosave = row.autosave;
    // Puts a folder with something in it where the file belongs. A file can't be written or
    // renamed over it, so the save fails without touching permissions.
    if (row.unwritable) std::filesystem::create_directories(folder / "project.json" / "in the way");
    const Reply r = f.call("edit", R"({"ops": [{"op": "add_marker", "at": 1}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_NE(r.text.find(row.says), std::string::npos) << r.text;
    // Told in the person's words: the project by its name, no system path.
    EXPECT_EQ(r.text.find(dir.path().string()), std::string::npos) << r.text;
    EXPECT_EQ(r.data.at("saved"), false);
    // Asks for a regular file and not just for the path, since in the last row a folder stands
    // there.
    EXPECT_FALSE(std::filesystem::is_regular_file(folder / "project.json"));
    // The change is still waiting to be saved, so the flag has to stay set for a later save to
    // pick it up.
    EXPECT_TRUE(f.state().dirty);
  }
}

// The save an agent's change asks for is written on the project writer's
// thread: while the disk is held the call comes back at once with its answer
// pending, the answer arrives once the change is on disk, and a save of the
// person's meanwhile waits for what is queued, so that the newest copy is
// the one left on disk.
TEST(AgentEdit, AChangeIsAnsweredOnceOnDiskWithoutHoldingTheWindow) {
  test::TempDir dir("agent-background-saves");
  Fixture f;
  const std::filesystem::path folder = dir / "Demo.palvoro";
  std::filesystem::create_directories(folder);
  f.state().folder = folder;
  // A slow disk: a save whose end waits for the test, once it is written.
  std::promise<void> release, reached;
  // A shared_future can be copied into the callback, which a plain future can't. The callback
  // blocks on it until the test releases the disk.
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(f.state().save_in_background(
      [released, &reached](const Status&) {
        // Tells the test that this save has been written and the writer's thread is now held.
        // reached is captured by reference, and a promise can be set only once, so the callback
        // must run a single time.
        reached.set_value();
        released.wait();
      },
      {}));
  // Without this wait the edits below might be queued before the writer is held, and the checks on
  // pending answers would depend on timing.
  reached.get_future().wait();

  const auto asked = std::chrono::steady_clock::now();
  ToolOutcome first = f.dispatch("edit", R"({"ops": [{"op": "add_marker", "at": 1, "label": "A"}]})");
  ToolOutcome second = f.dispatch("edit", R"({"ops": [{"op": "add_marker", "at": 2, "label": "B"}]})");
  // A wide limit, meant for slow machines. If the calls waited for the disk they wouldn't come
  // back at all, because the release comes further down on this same thread.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  ASSERT_TRUE(std::holds_alternative<Pending>(first));
  ASSERT_TRUE(std::holds_alternative<Pending>(second));
  // take() gives nothing while the save is outstanding. The agent isn't told that the change is
  // done before it is on disk.
  EXPECT_FALSE(std::get<Pending>(first).take());
  // The disk still has the first, held save, made before either edit, while the session already
  // has both changes.
  EXPECT_EQ(markers_on_disk(folder), (std::vector<std::string>{"intro"}));
  EXPECT_TRUE(f.state().dirty);
  EXPECT_EQ(f.state().journal.entries.size(), 2u);  // each edit one undo step

  // The person saves while the agents' saves still wait: theirs land first.
  f.state().playhead_ms = 6000;
  // Adds at the playhead, set to 6 s just above so that it meets neither agent marker, the way a
  // person's own edit would.
  const auto id = edits::add_marker(f.state());
  ASSERT_TRUE(id && edits::rename_marker(f.state(), *id, "Mine"));
  // save_now blocks this thread until the queued saves are through, so the release has to come
  // from another one. The short sleep lets save_now begin its wait first.
  std::thread disk([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.set_value();
  });
  const auto mine = session::save_now(f.editor);
  // Joined before the assertion, because an ASSERT that returns with the thread still joinable
  // would end the program.
  disk.join();
  ASSERT_TRUE(mine && *mine);
  for (ToolOutcome* out : {&first, &second}) {
    const Reply r = f.answer(std::move(*out));
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text.find("isn't saved"), std::string::npos) << r.text;
  }
  // The three added markers and "intro" are all there. Had an older queued copy landed after the
  // person's save, "Mine" would be missing.
  EXPECT_EQ(markers_on_disk(folder), (std::vector<std::string>{"A", "B", "Mine", "intro"}));
  EXPECT_FALSE(f.state().dirty);
}

// Random valid batches on random cuts of the fixture: a commit then an undo,
// and a dry run, leave the document as it was.
TEST(AgentEdit, CommitThenUndoAndDryRunAreTheIdentity) {
  // A fixed seed, so a failing round comes back on the next run and can be looked into.
  std::mt19937 rng(61);
  std::uniform_real_distribution<double> at(0, 20);
  const char* kinds[] = {"cut", "add_zoom", "add_mask", "add_lens", "add_marker", "split", "speed"};
  for (int round = 0; round < 40; ++round) {
    Fixture f;
    // Odd rounds start from a cut timeline with a step already in the journal, so undo also has to
    // stop at the right place. The cut leaves 20 s, and the times drawn below still fit.
    if (round % 2) {
      ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "cut", "from": 5, "to": 6}]})").ok);
    }
    json::Value ops = json::Value::array();
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      const double a = at(rng);
      // Between 0.2 and 5.2 s after the start, but no later than 19 s.
      const double b = std::min(a + 0.2 + at(rng) / 4, 19.0);
      const std::string kind = kinds[rng() % std::size(kinds)];
      json::Value op = {{"op", kind}};
      if (kind == "add_marker" || kind == "split") {
        op["at"] = a;
      } else {
        // Keeps the range at least 0.1 s long when the end was pulled back. With a start of 19.8 s
        // the end becomes 19.0 and the start 18.9.
        op["from"] = std::min(a, b - 0.1);
        op["to"] = b;
      }
      if (kind == "speed") op["speed"] = 1.5;
      ops.push_back(op);
    }
    const std::string before = f.document();
    const auto steps = f.state().journal.entries.size();
    json::Value dry = {{"ops", ops}, {"dry_run", true}};
    // The reply is left unread: whether the dry run reports success or refusal, the document must
    // not change.
    f.call("edit", dry.dump());
    EXPECT_EQ(f.document(), before) << ops.dump();
    const Reply real = f.call("edit", json::Value({{"ops", ops}}).dump());
    // Random operations can clash, for example a split on a clip's edge, and then the batch is
    // refused; or nothing changes and there is no step. In both cases the document must be as
    // before, and an undo would wrongly take back the cut from an odd round.
    if (!real.ok || !real.data.contains("step")) {
      EXPECT_EQ(f.document(), before) << ops.dump();
      continue;
    }
    EXPECT_EQ(f.state().journal.entries.size(), steps + 1) << ops.dump();
    ASSERT_TRUE(f.call("undo", "{}").ok);
    EXPECT_EQ(f.document(), before) << ops.dump();
  }
}

TEST(AgentEdit, AThousandOperationsAreOneStep) {
  Fixture f;
  json::Value ops = json::Value::array();
  // A thousand spots 7 ms apart in the first clip (one spot holds one marker).
  for (int i = 0; i < 1000; ++i) ops.push_back({{"op", "add_marker"}, {"at", i * 0.007}});
  const Reply r = f.call("edit", json::Value({{"ops", ops}}).dump());
  ASSERT_TRUE(r.ok) << r.text;
  // One entry for the whole batch, however many operations it has.
  EXPECT_EQ(f.state().journal.entries.size(), 1u);
  // The thousand new ones and the fixture's "intro". The last time is 6.993 s, still inside the
  // first clip and well away from the marker at 13 s.
  EXPECT_EQ(f.state().project.markers.size(), 1001u);
  EXPECT_EQ(r.data.at("created").size(), 1000u);
}

TEST(AgentSetItems, ReplacesASectionAsOneStep) {
  Fixture f;
  // Writing back what get_items gave changes nothing.
  for (const char* kind : {"markers", "clips", "zooms", "slides", "audio_tracks"}) {
    // What is read here is sent straight back below. If reading lost or rounded a field, the write
    // would count as a change.
    const Reply read = f.call("get_items", fmt::format(R"({{"kind": "{}"}})", kind));
    ASSERT_TRUE(read.ok) << read.text;
    json::Value args = {{"kind", kind}, {"items", read.data.at("items")}};
    const Reply same = f.call("set_items", args.dump());
    ASSERT_TRUE(same.ok) << kind << ": " << same.text;
    EXPECT_EQ(same.text.rfind("Nothing changed: the ", 0), 0u) << same.text;
  }
  EXPECT_TRUE(f.state().journal.entries.empty());

  // The singular "marker" is accepted as the kind. The items have no ids, so new ones are given
  // out.
  const Reply two = f.call("set_items", R"({"kind": "marker", "items": [{"label": "a", "sourceMs": 100},
                                                                        {"label": "b", "sourceMs": 200}]})");
  ASSERT_TRUE(two.ok) << two.text;
  EXPECT_EQ(two.text, std::string("Replaced the markers as one step (Ctrl+Z takes it back). The video is 0:21.0 long.") + kNoFile);
  EXPECT_EQ(two.data.at("step"), "Terminal: markers");
  ASSERT_EQ(f.state().project.markers.size(), 2u);
  EXPECT_NE(f.state().project.markers[0].id, f.state().project.markers[1].id);
  // Ids start at the counter, 41, and the replaced marker's 40 isn't handed out again. Undo can
  // then bring "intro" back without a clash.
  EXPECT_GE(std::min(f.state().project.markers[0].id, f.state().project.markers[1].id), 41u);
  EXPECT_EQ(f.state().journal.entries.size(), 1u);
  ASSERT_TRUE(f.call("undo", "{}").ok);
  EXPECT_EQ(f.state().project.markers.size(), 1u);

  // An empty list is a valid section for zooms, unlike for clips, where the video would be left
  // empty.
  const Reply cleared = f.call("set_items", R"({"kind": "zoom", "items": []})");
  EXPECT_TRUE(cleared.ok);
}

TEST(AgentSetItems, Refusals) {
  struct Row {
    const char* name;
    const char* args;
    const char* code;
    const char* text;
  };
  // Two codes tell the agent where it went wrong. bad_arguments covers items that are malformed or
  // use ids wrongly; edit_failed covers items that could be taken in but can't make up that
  // section. Ids are unique across sections, so a zoom can't take 40, the marker's.
  const Row rows[] = {
      {"no kind", R"({"items": []})", "bad_arguments", "kind must be one of: clips, zooms, slides, holds,"},
      {"no items", R"({"kind": "zooms"})", "bad_arguments", "items must be a list of items (as get_items gives them)."},
      {"id of another section", R"({"kind": "zooms", "items": [{"id": 40, "sourceStartMs": 0, "sourceEndMs": 900}]})",
       "bad_arguments", "an imported id is already used by markers"},
      {"id zero", R"({"kind": "markers", "items": [{"id": 0, "sourceMs": 1}]})", "bad_arguments",
       "id must be a positive safe integer below the allocation limit"},
      {"id fraction", R"({"kind": "markers", "items": [{"id": 1.5, "sourceMs": 1}]})", "bad_arguments",
       "id must be a positive safe integer below the allocation limit"},
      {"id text", R"({"kind": "markers", "items": [{"id": "7", "sourceMs": 1}]})", "bad_arguments",
       "id must be a positive safe integer below the allocation limit"},
      {"id twice", R"({"kind": "markers", "items": [{"id": 7, "sourceMs": 1}, {"id": 7, "sourceMs": 2}]})",
       "bad_arguments", "id 7 is used twice"},
      {"not an object", R"({"kind": "markers", "items": [3]})", "bad_arguments", "every item must be a JSON object"},
      {"holds", R"({"kind": "holds", "items": []})", "edit_failed",
       "Couldn't replace the holds: holds are clips: change them with edit's hold, hold_length and delete operations. "
       "Nothing was changed."},
      {"clips that do not read", R"({"kind": "clips", "items": [{"sourceStartMs": "x"}]})", "edit_failed",
       "Couldn't replace the clips: the clips don't read: "},
      {"empty video", R"({"kind": "clips", "items": []})", "edit_failed",
       "Couldn't replace the clips: the video can't be empty."},
  };
  test::for_each_case(rows, [](const Row& r) {
    Fixture f;
    const std::string before = f.document();
    // Kept separately because document() leaves the counter out. A refused call must not use up
    // ids either.
    const auto counter = f.state().project.next_zoom_id;
    const Reply reply = f.call("set_items", r.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.data.at("code"), r.code);
    EXPECT_EQ(reply.text.rfind(r.text, 0), 0u) << reply.text;
    EXPECT_EQ(f.document(), before);
    EXPECT_EQ(f.state().project.next_zoom_id, counter);
    EXPECT_TRUE(f.state().journal.entries.empty());
  });
}

// Three takes: the edit plays the first two (with the slide between them),
// the third is unused.
struct TakesFixture : Fixture {
  TakesFixture() {
    state().project.source_duration_ms = 26000;
    // Each range is an index with its start and end in source milliseconds. The fixture's clips
    // lie in the first range (0–8 s) and the second (10–20 s), which leaves 20–26 s unplayed.
    state().recording.session_ranges = {{0, 0, 10000}, {1, 10000, 20000}, {2, 20000, 26000}};
  }
  // Worked out from the current slices on each call and not stored, so it can be compared before
  // and after an edit.
  std::size_t parts() { return takes::slice_runs(state().project.slices, state().take_spans()).size(); }
};

TEST(AgentEdit, PartsComeAndGo) {
  TakesFixture f;
  const std::size_t parts = f.parts();
  ASSERT_GE(parts, 2u);
  // The take's name is matched trimmed and in any case.
  Reply r = f.call("edit", R"({"ops": [{"op": "add_take", "take": "  PART 3 "}]})");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(f.parts(), parts + 1);
  // The take comes in whole, 20–26 s, as the last clip of the video.
  EXPECT_EQ(f.state().project.slices.back(), Slice::source(20000, 26000));
  EXPECT_EQ(f.state().journal.entries.size(), 1u);

  // The take plays now, so it is no longer among the unused ones.
  r = f.call("edit", R"({"ops": [{"op": "add_take", "take": "Part 3"}]})");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find(R"(there is no take named "Part 3" (get_timeline lists unused_takes))"), std::string::npos)
      << r.text;

  r = f.call("edit", R"({"ops": [{"op": "remove_part", "part": 0}]})");
  ASSERT_TRUE(r.ok) << r.text;
  // One part was added and one removed, so the count is back where it began.
  EXPECT_EQ(f.parts(), parts);
  // Looks at the source times to make sure that it was the first take that went: no source clip
  // may end within its first 10 s.
  for (const Slice& s : f.state().project.slices) EXPECT_FALSE(s.is_source() && s.source_end_ms <= 10000);

  // Down to one part, which has to stay.
  while (f.parts() > 1) ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "remove_part", "part": 0}]})").ok);
  const std::string before = f.document();
  r = f.call("edit", R"({"ops": [{"op": "remove_part", "part": 0}]})");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find("that's the only part: something has to play"), std::string::npos) << r.text;
  EXPECT_EQ(f.document(), before);
}

TEST(AgentEdit, TransitionsOfTheWholeVideo) {
  {
    Fixture f;
    // Written straight into the state, so it adds no undo step and the count below sees only the
    // edit's own.
    f.state().project.slices[2].transition = Transition::make(Move::Fade, 400);
    const Reply r = f.call("edit", R"({"ops": [{"op": "transitions", "look": "Gentle", "seconds": 5, "reset": true}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(motion::transition_look_of(f.state().style.motion), TransitionLook::Gentle);
    // reset clears the transitions that single clips have of their own, so that the new look
    // applies to every join.
    EXPECT_FALSE(f.state().project.slices[2].transition);
    EXPECT_DOUBLE_EQ(f.state().style.motion.between_ms, 2000);  // clamped
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
    // The note about straight cuts belongs to the "cuts" look. With a look that does move, it must
    // not appear.
    EXPECT_EQ(r.data.at("notes").dump().find("straight cut"), std::string::npos);
  }
  {
    Fixture f;
    f.state().project.slices[2].transition = Transition::make(Move::Fade, 400);
    // reset is enough by itself: a look or a speed isn't needed beside it.
    const Reply r = f.call("edit", R"({"ops": [{"op": "transitions", "reset": true}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(f.state().project.slices[2].transition);
  }
  {
    Fixture f;
    const Reply r = f.call("edit", R"({"ops": [{"op": "transitions", "look": "cuts", "seconds": 0.05}]})");
    ASSERT_TRUE(r.ok) << r.text;
    // The speed is accepted, but nothing uses it while each join is a cut. The reply says so and
    // the operation isn't refused.
    EXPECT_NE(r.data.at("notes").dump().find("Every join is a straight cut, so no transition plays at that speed"),
              std::string::npos)
        << r.data.dump();
  }
  // "reset": false counts as giving nothing, so it gets the same refusal as an operation with no
  // settings.
  const Refusal refusals[] = {
      {R"({"op": "transitions"})", "transitions takes a look, seconds or reset"},
      {R"({"op": "transitions", "reset": false})", "transitions takes a look, seconds or reset"},
      {R"({"op": "transitions", "look": "fancy"})", R"(look "fancy" isn't one of: smart, gentle, lively, cuts)"},
      {R"({"op": "preset", "name": "../../etc"})", R"(there is no preset named "../../etc")"},
  };
  expect_refusals(refusals);
}

// One time holds one marker: adding another where "intro" stands (source
// 12 s, shown at 13 s) is refused and names the marker that is there.
TEST(AgentEdit, ASecondMarkerAtAMarkedTimeIsRefused) {
  const Refusal refusals[] = {
      {R"({"op": "add_marker", "at": 13})", "a marker (\u201cintro\u201d) already stands at that time"},
  };
  expect_refusals(refusals);
}

const SlideItem& slide_of(const EditorState& s, std::uint64_t id) {
  // Dereferences the search result directly, so the id has to exist. The reference points into the
  // state and holds only until the slides change.
  return *std::find_if(s.project.slides.begin(), s.project.slides.end(), [&](const SlideItem& x) { return x.id == id; });
}

TEST(AgentEdit, SlideContentFieldByField) {
  // 301 characters with the only space after the 200th. The limit is 280, so the cut goes back to
  // that space and drops all of the second word.
  const std::string long_title = std::string(200, 'a') + " " + std::string(100, 'b');
  struct Row {
    const char* name;
    // A string and not a literal, because the first row builds its title. It may hold two
    // operations separated by a comma, as the logo row does; the caller puts the brackets around
    // them.
    std::string op;
    std::function<void(const EditorState&)> check;
    const char* note = "";
  };
  const Row rows[] = {
      {"a long title is cut at its last space", R"({"op": "update_slide", "id": 5, "title": ")" + long_title + R"("})",
       [](const EditorState& s) { EXPECT_EQ(slide_of(s, kSlide).title, std::string(200, 'a')); },
       "The slide's title was cut to 280 characters."},
      {"six points keep five, a blank one dropped",
       R"({"op": "update_slide", "id": 5, "template": "points", "points": ["a", " ", "c", "d", "e", "f"]})",
       [](const EditorState& s) {
         EXPECT_EQ(slide_of(s, kSlide).template_, SlideTemplate::Points);
         // The first five are taken before blanks are dropped: "a", " ", "c", "d", "e" become four
         // points, and "f" doesn't move up into the free place.
         EXPECT_EQ(slide_of(s, kSlide).points, (std::vector<std::string>{"a", "c", "d", "e"}));
       },
       "A slide shows at most 5 points; the rest were left out."},
      {"a theme of its own", R"({"op": "update_slide", "id": 5, "theme": "Midnight", "align": "center"})",
       [](const EditorState& s) {
         EXPECT_EQ(slide_of(s, kSlide).theme, SlideTheme::Midnight);
         EXPECT_EQ(slide_of(s, kSlide).align, SlideAlign::Centre);
       }},
      {"the project's theme again", R"({"op": "update_slide", "id": 5, "theme": "Project", "body": "b"})",
       [](const EditorState& s) {
         // "Project" removes the slide's own theme, so the slide follows the project's again.
         EXPECT_FALSE(slide_of(s, kSlide).theme);
         EXPECT_EQ(slide_of(s, kSlide).body, "b");
       }},
      {"moved pieces by loose names, kept on the slide",
       R"({"op": "update_slide", "id": 5, "moved": {"Headline": [0.1, -0.05], "logo": [2, 0]}})",
       [](const EditorState& s) {
         const auto& offsets = slide_of(s, kSlide).moved.offsets;
         ASSERT_EQ(offsets.size(), 2u);
         // "Headline" is read as the title piece. Offsets are fractions of the slide and may be
         // negative; the logo's 2 is kept to 1 and noted.
         EXPECT_EQ(offsets.at(SlidePart::Title), (std::array<double, 2>{0.1, -0.05}));
         EXPECT_EQ(offsets.at(SlidePart::Logo), (std::array<double, 2>{1, 0}));
       },
       "moved.logo is more than the whole slide; kept to -1..1 (the piece stays on the slide)."},
      {"a short length is a second", R"({"op": "update_slide", "id": 5, "seconds": 0.2, "fixed_length": false})",
       [](const EditorState& s) {
         EXPECT_DOUBLE_EQ(timeline::slide_span(s.project.slices, kSlide)->end - timeline::slide_span(s.project.slices, kSlide)->start, 1000);
         // Giving a length fixes it, even though the same operation says fixed_length false.
         // Otherwise the slide could go back to its reading length and the seconds would be lost.
         EXPECT_TRUE(slide_of(s, kSlide).fixed_length);
       }},
      {"logo size inherits, the position stays",
       R"({"op": "update_slide", "id": 5, "logo_overrides": {"position": "topLeft"}},
          {"op": "update_slide", "id": 5, "logo_overrides": {"size": null}})",
       [](const EditorState& s) {
         EXPECT_EQ(slide_of(s, kSlide).logo_overrides.position, LogoPosition::TopLeft);
         // null means inherit for this one field. The position set by the operation before it
         // isn't named and stays.
         EXPECT_FALSE(slide_of(s, kSlide).logo_overrides.size);
       }},
      {"a new slide takes its template from its content",
       R"({"op": "add_slide", "at": 4, "title": "Three things", "points": ["one"], "camera": "corner"})",
       [](const EditorState& s) {
         ASSERT_EQ(s.project.slides.size(), 2u);
         // No template was given, and the points decide it.
         EXPECT_EQ(s.project.slides[1].template_, SlideTemplate::Points);
         EXPECT_EQ(s.project.slides[1].title, "Three things");
         EXPECT_EQ(s.project.slides[1].camera, CameraLayout::Bubble);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Fixture f;
    const Reply reply = f.call("edit", fmt::format(R"({{"ops": [{}]}})", r.op));
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
    if (*r.note) {
      EXPECT_NE(reply.data.at("notes").dump().find(r.note), std::string::npos) << reply.data.at("notes").dump();
    }
    r.check(f.state());
  }
}

TEST(AgentEdit, SlideContentRefusals) {
  const Refusal rows[] = {
      {R"({"op": "update_slide", "id": 9, "title": "x"})", "there is no slide 9"},
      {R"({"op": "update_slide", "id": 5, "template": "poster"})", R"(template "poster" isn't one of)"},
      {R"({"op": "update_slide", "id": 5, "step": true})", "step: numbering requires template text_image (Split)"},
      {R"({"op": "update_slide", "id": 5, "align": "middle"})", R"(align "middle" isn't one of: left, centre)"},
      {R"({"op": "update_slide", "id": 5, "words_in": "slowly"})",
       R"(words_in "slowly" isn't one of: together, by_line, by_word)"},
      {R"({"op": "update_slide", "id": 5, "theme": "neon"})",
       R"(slide theme "neon" isn't one of: paper, stage, apricot, minimal, midnight, bold)"},
      {R"({"op": "update_slide", "id": 5, "logo_overrides": {"size": 3}})",
       "logo size must be from 0.5 to 2; use logo_overrides.size: null to inherit"},
      {R"({"op": "update_slide", "id": 5, "after_fit": "fit"})",
       "after_image/after_fit: choose the before_after template first"},
      {R"({"op": "update_slide", "id": 5, "moved": {"shadow": [0, 0]}})",
       "moved: shadow isn't a piece of a slide (logo, title, body, bar, picture, points)"},
      {R"({"op": "update_slide", "id": 5, "template": "page", "moved": {"title": [0, 0]}})",
       "moved: a deck's page fills its frame; only its logo moves"},
      {R"({"op": "update_slide", "id": 5, "image": "relative.png"})",
       "image: there is no file at relative.png (give an absolute path)"},
      {R"({"op": "update_slide", "id": 5, "image": "/etc/hostname"})",
       "image: /etc/hostname can't be read as a picture (use PNG, JPEG, HEIC, WebP or TIFF)"},
  };
  // Each text is matched as a part of the reply, so a row may give only its beginning, as the one
  // for the "poster" template does.
  expect_refusals(rows);
}

// A picture comes into the project's folder on a commit; a dry run or a
// call that fails later leaves the folder as it was.
TEST(AgentEdit, SlidePicturesAndTheProjectFolder) {
  test::TempDir dir("slide-pictures");
  const std::filesystem::path picture = dir / "shot.png";
  {
    // 8 × 8 pixels of 4 bytes, all with the same value. The file has to be a real PNG, since a
    // file that can't be read as a picture is refused.
    const std::vector<std::uint8_t> rgba(8 * 8 * 4, 200);
    auto png = exporting::encode_png(rgba, 8, 8);
    ASSERT_TRUE(png);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a tool opens it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  const std::filesystem::path project = dir / "project";
  std::filesystem::create_directories(project);
  // Lists everything under the project folder at any depth, so a leftover staging folder would be
  // seen as well as a stray picture.
  const auto listing = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(project)) out.push_back(e.path().string());
    return out;
  };
  const std::string op = fmt::format(R"({{"op": "update_slide", "id": 5, "template": "image", "image": "{}"}})",
                                     picture.string());
  Fixture f;
  f.state().folder = project;
  const auto empty = listing();
  EXPECT_TRUE(f.call("edit", fmt::format(R"({{"ops": [{}], "dry_run": true}})", op)).ok);
  EXPECT_EQ(listing(), empty);
  // The second operation names a slide that doesn't exist, so the batch fails after the picture
  // was already taken in. Nothing of it may stay in the folder.
  EXPECT_FALSE(f.call("edit", fmt::format(R"({{"ops": [{}, {{"op": "update_slide", "id": 9}}]}})", op)).ok);
  EXPECT_EQ(listing(), empty);
  const Reply done = f.call("edit", fmt::format(R"({{"ops": [{}]}})", op));
  ASSERT_TRUE(done.ok) << done.text;
  // The picture waited in the call's stage, published as one folder under
  // assets with the commit.
  const std::filesystem::path image = slide_of(f.state(), kSlide).image.value_or("");
  const std::string staged = image.string();
  // The slide stores a path relative to the project folder. It therefore still holds when the
  // project is moved.
  EXPECT_EQ(staged.rfind("assets/agent-", 0), 0u) << staged;
  EXPECT_EQ(image.filename(), "shot.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(project / image)) << staged;
  // The commit has to move the stage away completely; a ".stage" left beside the result would mean
  // the publishing was only half done.
  for (const auto& e : listing()) EXPECT_EQ(e.find(".stage"), std::string::npos) << e;
}

TEST(AgentEdit, TextLimit) {
  struct Row {
    const char* name;
    std::string text;
    std::string kept;
    bool noted;
  };
  // With a limit of 120, a space at 100 is late enough to cut at, and the 49 letters after it go.
  // A space at 50 would lose too much, so the text is cut at 120 exactly: 50 + 1 + 69. Spaces at
  // the ends are trimmed before counting, so 120 letters inside them aren't cut and give no note.
  const Row rows[] = {
      {"cut at a late space", std::string(100, 'a') + " " + std::string(49, 'b'), std::string(100, 'a'), true},
      {"no space: a hard cut", std::string(150, 'a'), std::string(120, 'a'), true},
      {"a space too early is passed over", std::string(50, 'a') + " " + std::string(99, 'b'),
       std::string(50, 'a') + " " + std::string(69, 'b'), true},
      {"trimmed, not cut", "  " + std::string(120, 'a') + "  ", std::string(120, 'a'), false},
      {"characters, not bytes", std::string(60, 'a') + std::string(30, 'x') + "\u00e9\u00e9\u00e9",
       std::string(60, 'a') + std::string(30, 'x') + "\u00e9\u00e9\u00e9", false},
  };
  for (const Row& r : rows) {
    // A new batch for each row, because the note about the cut is collected in it.
    EditBatch b;
    EXPECT_EQ(text_limit::limit_chars(r.text, 120, "callout's text", &b), r.kept) << r.name;
    EXPECT_EQ(b.notes, r.noted ? std::vector<std::string>{"The callout's text was cut to 120 characters."}
                               : std::vector<std::string>{})
        << r.name;
  }
}

TEST(AgentEdit, NewNarrationSpeaksWithTheChosenNarratorElseLikeTheLatestLine) {
  Fixture f;
  EditorState& s = f.state();
  // Applies operations one by one without the tool around them, so the narrator can be supplied by
  // the test. No undo step or reply is involved. The rows must be readable, since the parsed
  // operation is dereferenced unchecked.
  const auto run = [&](std::function<std::pair<std::string, std::string>()> narrator, const char* ops) {
    EditBatch b;
    // Has to be filled before the first operation, because "at" is resolved against the timeline
    // as read.
    b.read = TimelineAsRead::capture(s);
    b.narrator = std::move(narrator);
    std::vector<Op> list;
    for (const json::Value& v : json::Value::parse(ops)) list.push_back(*Op::from_json(v));
    for (const Op& op : list) ASSERT_EQ(apply_op(b, s, op), std::nullopt);
  };
  // Counts how often the narrator is looked up, which the results alone wouldn't show.
  int asked = 0;
  const auto chosen = [&] {
    ++asked;
    return std::pair<std::string, std::string>{"narrator-voice", "narrator-model"};
  };
  run(chosen, R"([{"op": "add_narration", "at": 1, "text": "One"},
                  {"op": "add_narration", "at": 2, "text": "Two", "voice_id": "v2"},
                  {"op": "add_narration", "at": 3, "text": "Three", "voice_id": "v3", "model": "m3"}])");
  ASSERT_EQ(s.project.narration.size(), 3u);
  EXPECT_EQ(s.project.narration[0].voice_id, "narrator-voice");
  EXPECT_EQ(s.project.narration[0].model_id, "narrator-model");
  EXPECT_EQ(s.project.narration[1].voice_id, "v2");
  // Voice and model are filled in separately: this line brought its own voice and takes only the
  // model from the narrator.
  EXPECT_EQ(s.project.narration[1].model_id, "narrator-model");
  EXPECT_EQ(s.project.narration[2].model_id, "m3");
  EXPECT_EQ(asked, 2) << "a line with its own voice and model asks nothing";

  // No narrator chosen: the new line speaks like the latest one.
  run([] { return std::pair<std::string, std::string>{}; }, R"([{"op": "add_narration", "at": 4, "text": "Four"}])");
  // An empty pair stands for no narrator. The latest line is "Three", with v3 and m3, and the new
  // line takes over both.
  EXPECT_EQ(s.project.narration.back().voice_id, "v3");
  EXPECT_EQ(s.project.narration.back().model_id, "m3");
}

// The fixture's slide with a text box (1), two shapes (2, 3; 3 hidden) and
// one shared element (12) on every slide.
struct ElementsFixture : Fixture {
  ElementsFixture() {
    auto& slide = state().project.slides[0];
    // Rects are x, y, width and height as fractions of the slide.
    const auto element = [](std::uint64_t id, ElementKind kind, ElementRect rect) {
      SlideElement e;
      e.id = id;
      e.kind = std::move(kind);
      e.rect = rect;
      return e;
    };
    slide.elements = {element(1, ElementText{"hello"}, {0.1, 0.1, 0.3, 0.1}),
                      element(2, ElementShape{}, {0.5, 0.5, 0.2, 0.2}), element(3, ElementShape{}, {0.6, 0.1, 0.1, 0.1})};
    // Index 2 is the element with id 3. It is there to show that nothing can be placed next to
    // something hidden.
    slide.elements[2].hidden = true;
    // Kept in the style and not on the slide, so slides can only refer to it, and its id is
    // counted apart from theirs.
    state().style.slide_branding.on_every_slide = {element(12, ElementText{"brand"}, {0.8, 0.9, 0.1, 0.05})};
  }
  const SlideElement& element(std::uint64_t id) {
    const auto& all = slide_of(state(), kSlide).elements;
    // Looks among the slide's own elements only; the shared 12 isn't found this way. The id has to
    // exist, as the result is dereferenced at once.
    return *std::find_if(all.begin(), all.end(), [&](const SlideElement& e) { return e.id == id; });
  }
};

TEST(AgentEdit, ElementReferences) {
  ElementsFixture f;
  struct Row {
    const char* ref;
    std::variant<std::uint64_t, std::string> want;
  };
  const std::string choose = "Choose an element ID or an unambiguous name from get_timeline";
  // An element answers to its id, to its kind, or to its kind followed by its id. "text" is enough
  // because there is one text box; "shape" fits both 2 and 3 and is refused, while "shape 3" is
  // clear. A shared element comes back with the top bit set, 12 | 2^63, so that it can't be
  // mistaken for one of the slide's own.
  const Row rows[] = {
      {"2", std::uint64_t(2)},
      {"\"Text\"", std::uint64_t(1)},
      {"\"text box 1\"", std::uint64_t(1)},
      {"\"text 1\"", std::uint64_t(1)},
      {"\"shape\"", choose},
      {"\"shape 3\"", std::uint64_t(3)},
      {"\"shared:+12\"", std::uint64_t(12) | (std::uint64_t(1) << 63)},
      {"\"shared:\"", std::string("Invalid shared element ID")},
      {"\"shared:-3\"", std::string("Invalid shared element ID")},
      {"\"shared:7\"", std::string("Shared element does not exist")},
      {"9", choose},
      {"true", choose},
  };
  for (const Row& r : rows) {
    const auto got = element_id_on_slide(f.state(), kSlide, json::Value::parse(r.ref));
    if (const auto* id = std::get_if<std::uint64_t>(&r.want)) {
      ASSERT_TRUE(std::holds_alternative<std::uint64_t>(got)) << r.ref << ": " << std::get<std::string>(got);
      EXPECT_EQ(std::get<std::uint64_t>(got), *id) << r.ref;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << r.ref;
      EXPECT_EQ(std::get<std::string>(got), std::get<std::string>(r.want)) << r.ref;
    }
  }
  // The slide is checked before the reference, so an unknown slide gets its own message.
  EXPECT_EQ(std::get<std::string>(element_id_on_slide(f.state(), 77, json::Value(1))), "Slide does not exist");
}

TEST(AgentEdit, ElementPlaces) {
  ElementsFixture f;
  struct Row {
    const char* place;
    // The expected places follow from two distances: 0.08 from the slide's edges and 0.025 between
    // elements. Top right is 1 − 0.3 − 0.08 = 0.62 across; the centre is (1 − 0.3) / 2 = 0.35;
    // below the text box is 0.1 + 0.1 + 0.025 = 0.225; and beside it is 0.1 + 0.3 + 0.025 = 0.425.
    std::optional<std::array<double, 2>> at;  // none: refused
    const char* error = "";
  };
  // The element is 0.3 × 0.1; the text box it is placed by sits at (0.1, 0.1), 0.3 × 0.1.
  const Row rows[] = {
      {R"("top-right")", std::array<double, 2>{0.62, 0.08}},
      {R"("center")", std::array<double, 2>{0.35, 0.45}},
      {R"("left")", std::array<double, 2>{0.08, 0.45}},
      {R"({"below": "text 1"})", std::array<double, 2>{0.1, 0.225}},
      {R"({"beside": 1})", std::nullopt, "Placement target must be a name"},
      {R"({"beside": "text"})", std::array<double, 2>{0.425, 0.1}},
      {R"("Top Left")", std::nullopt, "Unknown place; use top right, bottom left, center, or {below: title}"},
      {R"("middle")", std::nullopt, "Unknown place"},
      {R"({"above": "text"})", std::nullopt, "Use below or beside"},
      {R"({"below": "shape 3"})", std::nullopt, "Target element is hidden"},
      {R"({"below": "title", "beside": "picture"})", std::nullopt, "Choose one relative placement"},
      {R"({})", std::nullopt, "Choose one relative placement"},
      {"3", std::nullopt, "place must be a named position or {below/beside: target}"},
  };
  for (const Row& r : rows) {
    // Made anew for each row, because a successful placement writes into the element's rect.
    SlideElement e;
    e.rect = {0.5, 0.5, 0.3, 0.1};
    // Returns nothing on success and the reason on refusal.
    const auto why = apply_place(f.state(), kSlide, e, json::Value::parse(r.place));
    if (r.at) {
      ASSERT_FALSE(why) << r.place << ": " << *why;
      EXPECT_NEAR(e.rect[0], (*r.at)[0], 1e-9) << r.place;
      EXPECT_NEAR(e.rect[1], (*r.at)[1], 1e-9) << r.place;
    } else {
      ASSERT_TRUE(why) << r.place;
      EXPECT_NE(why->find(r.error), std::string::npos) << *why;
      // A refused placement must leave the rect as it came in, so that the caller can report the
      // error without having to restore it.
      EXPECT_EQ(e.rect, (ElementRect{0.5, 0.5, 0.3, 0.1})) << r.place;
    }
  }
  // The slide's own title, as its card lays it out.
  SlideElement e;
  e.rect = {0.5, 0.5, 0.3, 0.1};
  const auto below_title = apply_place(f.state(), kSlide, e, json::Value::parse(R"({"below": "title"})"));
  EXPECT_FALSE(below_title) << *below_title;
  // Where the title ends depends on how the card lays it out, so only a lower bound is checked:
  // the element must be further down than the bare gap of 0.025.
  EXPECT_GT(e.rect[1], 0.025);
}

TEST(AgentEdit, ElementOperations) {
  {
    ElementsFixture f;
    // Four operations of different kinds in one batch. They use the three ways to name an element:
    // kind with id, shared id, and a list of ids.
    const Reply r = f.call("edit", R"({"ops": [
        {"op": "add_element", "slide": 5, "kind": "text", "text": "Fast", "rect": [0, 0, 0.2, 0.1], "place": "bottom left"},
        {"op": "update_element", "slide": 5, "id": "text 1", "set": {"look": {"bold": true}, "text": "Hi"}},
        {"op": "update_element", "slide": 5, "id": "shared:12", "set": {"hidden": true}},
        {"op": "remove_element", "slide": 5, "ids": ["shape 2"]}]})");
    ASSERT_TRUE(r.ok) << r.text;
    // Elements are reported under effects, with their slide, and not under created. The slide's
    // own ids go up to 3, so the new one is 4.
    EXPECT_EQ(r.data.at("effects").dump(), R"([{"id":4,"op":"add_element","slide":5}])");
    const SlideElement& added = f.element(4);
    EXPECT_EQ(std::get<ElementText>(added.kind).text, "Fast");
    // The place overrides the x and y of the rect and keeps its size. Bottom left is 0.08 across
    // and 1 − 0.1 − 0.08 = 0.82 down.
    EXPECT_NEAR(added.rect[0], 0.08, 1e-9);
    EXPECT_NEAR(added.rect[1], 0.82, 1e-9);
    const SlideElement& text = f.element(1);
    EXPECT_EQ(std::get<ElementText>(text.kind).text, "Hi");
    EXPECT_TRUE(text.look.bold);
    EXPECT_EQ(text.look.size, ElementLook{}.size);  // the members not named stay
    // Hiding a shared element on one slide is noted on that slide by the element's own id. The
    // element itself isn't changed, so it still shows on other slides.
    EXPECT_EQ(slide_of(f.state(), kSlide).hidden_shared_elements, (std::vector<std::uint64_t>{12}));
    // Three, plus the one added, minus shape 2.
    EXPECT_EQ(slide_of(f.state(), kSlide).elements.size(), 3u);
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
  }
  // An icon by its catalogue name, in either case; the element draws its glyph.
  if (!pieces::icon_catalogue().empty()) {
    ElementsFixture f;
    const pieces::IconName first = pieces::icon_catalogue()[0];
    std::string lower = first.name;
    // tolower is undefined for negative values, and a plain char can be negative, so each one goes
    // through unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Reply r = f.call("edit", fmt::format(R"({{"ops": [{{"op": "add_element", "slide": 5, "kind": "icon", "text": "{}"}}]}})", lower));
    ASSERT_TRUE(r.ok) << r.text;
    const auto& icon = std::get<ElementIcon>(f.element(r.data.at("effects")[0].at("id").get<std::uint64_t>()).kind);
    std::string glyph;
    // The catalogue has the glyph as a code point and the element stores text, so it is encoded to
    // UTF-8 before the two are compared.
    unicode::append_utf8(glyph, first.glyph);
    EXPECT_EQ(icon.glyph, glyph);
  }
  const Refusal refusals[] = {
      {R"({"op": "add_element", "slide": 5, "kind": "icon", "text": "NO_SUCH_ICON"})",
       "Unknown icon; search list_library slide_elements"},
      {R"({"op": "add_element", "slide": 5, "kind": "gizmo"})",
       "kind must be text, picture, logo, shape, line, arrow, note or icon"},
      {R"({"op": "add_element", "slide": 5, "kind": "picture"})", "A picture needs an absolute path"},
      {R"({"op": "add_element", "slide": 5, "kind": "picture", "path": "a.png"})", "Picture path must be absolute"},
      {R"({"op": "add_element", "slide": 9, "kind": "text"})", "Slide does not exist"},
      {R"({"op": "update_element", "slide": 5, "id": 1, "set": []})", "set must be an object"},
      {R"({"op": "update_element", "slide": 5, "id": 1, "set": {"comesIn": 3}})", "look and comesIn must be objects"},
      {R"({"op": "update_element", "slide": 5, "id": 1, "set": {"look": {"bold": true}, "group": 2}})",
       "Element identity is fixed; use arrange_elements to group"},
      {R"({"op": "update_element", "slide": 5, "id": 1, "set": {"rect": "wide"}})", "element: "},
      {R"({"op": "update_element", "slide": 5, "id": "shared:12", "set": {"hidden": "yes"}})",
       "hidden must be true or false"},
      {R"({"op": "update_element", "slide": 5, "id": "shared:12", "set": {"text": "x"}})",
       "On a slide, shared elements can be hidden."},
      {R"({"op": "remove_element", "slide": 5, "ids": [-1]})", "Hide a shared element with update_element.hidden"},
      {R"({"op": "arrange_elements", "slide": 5, "ids": [1, 2], "action": "before"})",
       "before requires a destination element"},
  };
  // Needs the fixture with elements, because several rows refer to element 1 or 2 or to the shared
  // 12 and would otherwise be refused for a different reason.
  expect_refusals<ElementsFixture>(refusals);
}

TEST(AgentEdit, SlideDefaults) {
  {
    ElementsFixture f;
    const Reply r = f.call("edit", R"({"ops": [{"op": "slide_defaults", "theme": "Midnight", "include_pages": true}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_TRUE(f.state().style.slide_branding.include_pages);
    const auto effect = r.data.at("effects").at(0);
    EXPECT_EQ(effect.at("op"), "slide_defaults");
    // Not asked for, so slides that have settings of their own keep them; the reply says so
    // outright.
    EXPECT_EQ(effect.at("replace_overrides"), false);
    // Lists the ids of the slides whose look changes with the new defaults, here the fixture's
    // only slide.
    EXPECT_EQ(effect.at("impact").at("changed").dump(), "[5]");
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
  }
  const Refusal refusals[] = {
      {R"({"op": "slide_defaults", "theme": "neon"})", R"(slide default theme "neon" isn't one of: paper, stage, apricot, minimal, midnight, bold; null restores automatic)"},
      {R"({"op": "slide_defaults", "on_every_slide": [{"id": 4, "kind": {"type": "shape"}, "rect": [0, 0, 0.1, 0.1]}, {"id": 4, "kind": {"type": "line"}, "rect": [0, 0, 0.1, 0.1]}]})",
       "Shared element IDs must be unique positive integers below 2^63"},
      {R"({"op": "slide_defaults", "on_every_slide": [{"id": 4, "kind": {"type": "picture", "path": "x.png"}, "rect": [0, 0, 0.1, 0.1]}]})",
       "Shared pictures need a readable absolute path"},
      {R"({"op": "slide_defaults", "logo": {"path": "logo.png"}})",
       "slide_defaults.logo.path must be an absolute file path"},
      {R"({"op": "slide_defaults", "logo": {"path": "/etc/hostname", "size": 3}})",
       "logo size must be from 0.5 to 2"},
      {R"({"op": "slide_defaults", "logo": {"path": "/etc/hostname"}})", "slide_defaults.logo: "},
  };
  expect_refusals<ElementsFixture>(refusals);
}

TEST(AgentEdit, CleanUpSpeech) {
  {
    Fixture f;
    Word um;
    um.text = "um";
    um.start_ms = 3000;
    um.end_ms = 3400;
    // Inserted between "hello" (1–1.5 s) and "gone" (8.5–9 s), which keeps the words in order of
    // time.
    f.state().transcript->words.insert(f.state().transcript->words.begin() + 1, um);
    const double before = timeline::total_ms(f.state().project.slices);
    // Pauses are left out because the fixture has seconds of silence between its words. They would
    // be cut as well, and the count of one thing found would no longer fit.
    const Reply r = f.call("edit", R"({"ops": [{"op": "clean_up_speech", "pauses": false}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_NE(r.data.at("notes").dump().find("Cleaned up 1 thing (fillers 1, lines said twice 0, false starts 0, coughs 0, long pauses 0)."),
              std::string::npos)
        << r.data.dump();
    // Only a shorter video is asked for, not an exact length, since the cut around a word needn't
    // match its times to the millisecond.
    EXPECT_LT(timeline::total_ms(f.state().project.slices), before);
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
  }
  {
    Fixture f;
    const std::string before = f.document();
    // With everything switched off there is nothing to look for. That is a success with a note,
    // and the document stays as it was.
    const Reply r = f.call("edit", R"({"ops": [{"op": "clean_up_speech", "fillers": false, "repeats": false,
        "false_starts": false, "noises": false, "pauses": false}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_NE(r.data.at("notes").dump().find("Clean up speech found nothing to cut."), std::string::npos);
    EXPECT_EQ(f.document(), before);
  }
  {
    Fixture f;
    // Without a transcript the operation can't find fillers or repeats. It is refused with the
    // tool to call first, and not reported as having found nothing.
    f.state().transcript.reset();
    const Reply r = f.call("edit", R"({"ops": [{"op": "clean_up_speech"}]})");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find("the project isn't transcribed yet (call transcribe)"), std::string::npos) << r.text;
  }
}

// A recording of 12 s whose microphone hears a quiet hiss and one cough at
// 5.00 to 5.25 s.
void record_a_cough(const std::filesystem::path& folder) {
  AudioTrackInfo track;
  track.kind = AudioKind::Microphone;
  track.dir = "session-0/audio-mic";
  track.sample_rate = 48000;
  track.channels = 1;
  // 12 s at 48000 samples a second, 576000 in all; the sound buffer below is sized from it.
  track.frames = 12 * 48000;
  std::filesystem::create_directories(folder / track.dir);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-1, 1);
  std::vector<float> sound(track.frames);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const double at = double(i) / 48000;
    // The cough is the same noise as the hiss, 300 times louder, for a quarter of a second. The
    // sharp step makes its start easy to check.
    sound[i] = (at >= 5.0 && at < 5.25 ? 0.3f : 0.001f) * noise(rng);
  }
  // The samples are written as raw floats with no header. The chunk's file name comes from the
  // recording format's own function, so the test follows the format if the name changes.
  std::ofstream(folder / track.dir / audio_chunk_file_name(0), std::ios::binary)
      .write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size() * sizeof(float)));
  Metadata m;
  Session session;
  session.index = 0;
  session.dir = "session-0";
  session.audio_tracks = {track};
  m.sessions.push_back(session);
  // An ASSERT returns from this function only. A failed write is reported, but the calling test
  // goes on.
  ASSERT_TRUE(m.write(folder));
}

TEST(AgentEdit, CleanUpSpeechListensForCoughsOnAWorkerOncePerRecording) {
  test::TempDir dir("coughs");
  record_a_cough(dir.path());
  Fixture f;
  f.state().recording.folder = dir.path();
  // The directory is the one that record_a_cough wrote, and the span covers its 12 s.
  f.state().recording.sessions = {SessionSpan{"session-0", 0, 12, 1}};
  const std::string coughs_only =
      R"({"fillers": false, "repeats": false, "false_starts": false, "noises": true, "pauses": false})";
  // Builds the call with only the listening for noises switched on, so the length and the notes
  // can be put down to the cough alone.
  const auto edit = [&](bool dry_run) {
    json::Value op = json::Value::parse(coughs_only);
    op["op"] = "clean_up_speech";
    json::Value args = json::Value::object();
    args["ops"] = json::Value::array({op});
    if (dry_run) args["dry_run"] = true;
    return args.dump();
  };
  const std::string before = f.document();
  const double length = timeline::total_ms(f.state().project.slices);

  // The first clean-up waits for the listening, a dry run too; it changes nothing.
  ToolOutcome listening = f.dispatch("edit", edit(true));
  EXPECT_TRUE(std::holds_alternative<Pending>(listening)) << "the recording is listened to off the program's thread";
  const Reply dry = f.answer(std::move(listening));
  ASSERT_TRUE(dry.ok) << dry.text;
  EXPECT_NE(dry.data.dump().find("coughs 1"), std::string::npos) << dry.data.dump();
  // The listening took place, but a dry run must leave the project alone.
  EXPECT_EQ(f.document(), before);
  // What was heard is kept in the state even after a dry run, because it describes the recording
  // and not the edit.
  ASSERT_TRUE(f.state().heard_sounds);
  ASSERT_EQ(f.state().heard_sounds->second.size(), 1u);
  // The cough starts at 5.00 s. The 60 ms to either side leave room for how finely the listening
  // divides time.
  EXPECT_NEAR(f.state().heard_sounds->second[0].start, 5000, 60);

  // What was heard is kept: the clean-up answers at once and cuts the cough.
  auto out = f.dispatch("edit", edit(false));
  // An immediate Reply is the proof that the recording wasn't listened to again. The session has
  // no project folder, so there is no save to wait for that could make it pending.
  ASSERT_TRUE(std::holds_alternative<Reply>(out)) << "listened again";
  const Reply& cut = std::get<Reply>(out);
  ASSERT_TRUE(cut.ok) << cut.text;
  EXPECT_NE(cut.data.dump().find("coughs 1"), std::string::npos) << cut.data.dump();
  // The cough lasts 250 ms. At least 200 of them must be gone, which leaves the cut a little
  // freedom at its edges.
  EXPECT_LT(timeline::total_ms(f.state().project.slices), length - 200);
  EXPECT_EQ(f.state().journal.entries.size(), 1u);

  // A recording that can't be listened to says so once, and cuts no coughs.
  Fixture g;
  // A folder that doesn't exist, so the listening fails. The edit still succeeds and says in a
  // note why no coughs were cut.
  g.state().recording.folder = dir.path() / "missing";
  const Reply first = g.call("edit", edit(false));
  ASSERT_TRUE(first.ok) << first.text;
  EXPECT_NE(first.data.dump().find("Couldn't listen for coughs: "), std::string::npos) << first.data.dump();
  EXPECT_NE(first.data.dump().find("Clean up speech found nothing to cut."), std::string::npos);
  auto again = g.dispatch("edit", edit(false));
  ASSERT_TRUE(std::holds_alternative<Reply>(again));
  // The failure is remembered as well: the second try answers at once and doesn't repeat the note.
  EXPECT_EQ(std::get<Reply>(again).data.dump().find("Couldn't listen"), std::string::npos);
}


// ---- Callout looks

TEST(AgentEdit, CalloutDressWords) {
  struct Row {
    const char* dress;
    const char* expect;  // the patch's fields that matter, or the refusal
    const char* note;    // "" for none
  };
  // Each row has one or two fields, the way an agent might write them. Words are matched loosely,
  // and older or everyday names lead to the same value, such as "navy" to midnight. A target that
  // reaches past the edge is trimmed to fit: from 0.9, a width of 0.5 becomes 0.1.
  const Row rows[] = {
      {R"({"size": 3})", "size 2.5", "Callout sizes go from 0.5 to 2.5; 3 was kept in range."},
      {R"({"size": "3"})", "size 2.5", ""},
      {R"({"size": "xl"})", "size 1.7", ""},
      {R"({"size": "extra large"})", "size 1.7", ""},
      {R"({"size": "big"})", "size 1.3", ""},
      {R"({"size": "giant"})", "size \"giant\" isn't one of: S, M, L, XL (or a number from 0.5 to 2.5)", ""},
      {R"({"look": "steps"})", "look steps number 1", ""},
      {R"({"look": "steps", "number": false})", "look steps number 0", ""},
      {R"({"look": "default"})", "look follows", ""},
      {R"({"look": "label"})", "look \"label\" isn't one of: pill, tooltip", ""},
      {R"({"color": "navy"})", "color midnight", ""},
      {R"({"color": "#FF8800"})", "color #FF8800", ""},
      {R"({"color": "teal"})", "color \"teal\" isn't one of: auto, ink, paper, apricot, glow, midnight, or \"#RRGGBB\"", ""},
      {R"({"line": "right-angle"})", "line elbow", ""},
      {R"({"line": "zigzag"})", "line \"zigzag\" isn't one of: none, nub, straight, curved, elbow", ""},
      {R"({"line_end": "none"})", "line_end plain", ""},
      {R"({"motion": "typewriter"})", "motion type", ""},
      {R"({"motion": "inherit"})", "motion follows", ""},
      {R"({"side": "top"})", "side above", ""},
      {R"({"side": "auto"})", "side auto", ""},
      {R"({"target": [0.9, 0.9, 0.5, 0.5]})", "target 0.9 0.9 0.1 0.1", ""},
      {R"({"target": [0.2, 0.2, 0, 0.1]})", "target is [x, y, w, h], 0..1 of the recording, with a width and height", ""},
      {R"({"style": "  Bold  "})", "there is no saved callout style Bold (none are saved yet; save_callout_style saves one)", ""},
  };
  test::TempDir home;
  // Points the style library at an empty folder. Without this the last row would depend on what is
  // saved on the machine, and tests that save would write there.
  test::ScopedEnv appdata{"APPDATA", home.path().string()};
  for (const Row& r : rows) {
    const json::Value v = json::Value::parse(r.dress);
    std::string full = v.dump();
    // Puts the operation's name and start right after the opening brace, in front of the row's
    // fields. The text ends in a comma, so a row must have at least one field.
    full.insert(1, R"("op": "add_callout", "from": 1, )");
    auto op = Op::from_json(json::Value::parse(full));
    ASSERT_TRUE(op) << r.dress;
    EditBatch b;
    auto read = read_callout_dress(b, std::get<Op::AddCallout>(op->v).dress);
    // Writes the fields that are set as one line of text, so a row can give a patch and a refusal
    // in the same way.
    std::string got;
    if (auto* why = std::get_if<std::string>(&read)) {
      got = *why;
    } else {
      const CalloutPatch& p = std::get<CalloutPatch>(read);
      if (p.size) got += fmt::format("size {}", *p.size);
      // Two optionals, one inside the other. The outer one is empty when the field wasn't
      // mentioned; the inner one is empty when the callout should follow the video's look, written
      // here as "follows".
      if (p.look) got += *p.look ? "look " + json::to_value(**p.look).get<std::string>() : "look follows";
      // Starts with a space because it can come after a look: the steps look switches numbering on
      // unless the operation says otherwise.
      if (p.number) got += fmt::format(" number {}", *p.number ? 1 : 0);
      if (p.color) got += "color " + callouts::color_key(*p.color);
      if (p.line) got += "line " + json::to_value(**p.line).get<std::string>();
      if (p.line_end) got += "line_end " + json::to_value(**p.line_end).get<std::string>();
      if (p.motion) got += *p.motion ? "motion " + json::to_value(**p.motion).get<std::string>() : "motion follows";
      if (p.side) got += "side " + json::to_value(*p.side).get<std::string>();
      if (p.target) got += fmt::format("target {:.3} {:.3} {:.3} {:.3}", (*p.target)[0], (*p.target)[1], (*p.target)[2], (*p.target)[3]);
    }
    EXPECT_NE(got.find(r.expect), std::string::npos) << r.dress << " gave " << got;
    EXPECT_EQ(b.notes, *r.note ? std::vector<std::string>{r.note} : std::vector<std::string>{}) << r.dress;
  }
}

TEST(AgentEdit, CalloutLooksOnCallouts) {
  test::TempDir home;
  test::ScopedEnv appdata{"APPDATA", home.path().string()};
  {
    // Notes for what a look does not show; the fields stay for looks that do.
    Fixture f;
    const Reply r = f.call("edit", R"({"ops": [
        {"op": "add_callout", "from": 1, "text": "a", "look": "ring", "detail": "more", "size": "L"},
        {"op": "add_callout", "from": 5, "text": "b", "look": "bubble", "line": "curved", "color": "navy"}]})");
    ASSERT_TRUE(r.ok) << r.text;
    const auto& list = f.state().project.callouts;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].look, CalloutLook::Ring);
    // A ring shows no detail line, but the text is stored all the same and appears once the
    // callout gets a look that has one.
    EXPECT_EQ(list[0].detail, "more");
    EXPECT_DOUBLE_EQ(list[0].size, 1.3);
    EXPECT_EQ(list[1].line, CalloutLine::Curved);
    EXPECT_EQ(list[1].color.kind, CalloutColorKind::Midnight);
    // Both notes in full and in the order of the operations. The first callout's size "L" gives
    // none, because a ring does have a size.
    EXPECT_EQ(r.data.at("notes").dump(),
              R"(["A Ring callout shows no detail line; it is kept for looks that do.","A Bubble callout points its own way; its line shows on Pill, Tooltip, Glass and Sticky."])");
    EXPECT_EQ(f.state().journal.entries.size(), 1u);
  }
  {
    // A point frees a callout without a click from its pin; a side puts a
    // click's callout back beside its click.
    Fixture f;
    // Two pinned callouts, of which only the second belongs to a click. The update below frees
    // each from its pin in a different way.
    ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_callout", "from": 1, "text": "a", "pinned": [0.1, 0.1]},
        {"op": "add_callout", "from": 3.5, "text": "b", "click": 0, "pinned": [0.2, 0.2]}]})").ok);
    const Reply r = f.call("edit", R"({"ops": [{"op": "update_callout", "id": 1, "point": [0.7, 2]},
        {"op": "update_callout", "id": 2, "side": "under"}]})");
    ASSERT_TRUE(r.ok) << r.text;
    const auto& list = f.state().project.callouts;
    // A point gives the callout something to point at, so it gets a tail and loses its pin. The y
    // value 2 is brought down to the screen's edge, 1.0.
    EXPECT_TRUE(list[0].tail);
    EXPECT_FALSE(list[0].pinned);
    EXPECT_EQ(list[0].point, (Point2{0.7, 1.0}));
    EXPECT_EQ(list[1].placement, Placement::Below);
    EXPECT_FALSE(list[1].pinned);
    // A side only says where the callout sits by its click, so no tail is switched on.
    EXPECT_FALSE(list[1].tail);
  }
  {
    // Without ids the look becomes the video's and every callout follows it;
    // a wordless callout keeps a mark look.
    Fixture f;
    ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_callout", "from": 1, "text": "a", "look": "tag", "size": 2},
        {"op": "add_callout", "from": 5, "text": "", "look": "ring"}]})").ok);
    const Reply r = f.call("edit", R"({"ops": [{"op": "style_callouts", "look": "tooltip", "hold": true}]})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(f.state().style.cards.look, CalloutLook::Tooltip);
    const auto& list = f.state().project.callouts;
    // The callout's own look is removed and not overwritten with tooltip. It then follows the
    // video, including later changes to the video's look.
    EXPECT_FALSE(list[0].look);
    // The size goes back to 1 although the operation doesn't name it: making a look the video's
    // clears what the callouts had set for themselves.
    EXPECT_DOUBLE_EQ(list[0].size, 1.0);
    // The wordless callout would show nothing as a tooltip, so it keeps the ring, and a note
    // counts it.
    EXPECT_EQ(list[1].look, CalloutLook::Ring);
    // Hold isn't part of the look, so it applies to both, including the one that kept its ring.
    EXPECT_TRUE(list[0].hold && list[1].hold);
    EXPECT_NE(r.data.at("notes").dump().find("1 callout without words kept its look (a Tooltip callout is its words)."),
              std::string::npos)
        << r.data.dump();
    EXPECT_EQ(f.state().journal.entries.size(), 2u);
    // One undo has to bring back the video's look and the callout's own together, since they were
    // changed in one step.
    f.call("undo", "{}");
    EXPECT_EQ(f.state().style.cards.look, CalloutLook::Label);
    EXPECT_EQ(f.state().project.callouts[0].look, CalloutLook::Tag);
  }
}

TEST(AgentEdit, CalloutLookRefusals) {
  test::TempDir home;
  test::ScopedEnv appdata{"APPDATA", home.path().string()};
  const Refusal rows[] = {
      {R"({"op": "style_callouts"})",
       "give the style to use: style (a saved one's name), look, size, color, line, line_end, motion, number, hold or side"},
      {R"({"op": "style_callouts", "target": [0.5, 0.5, 0.1, 0.1]})",
       "style_callouts sets how callouts look; give detail, target and point to one callout (update_callout)"},
      {R"({"op": "style_callouts", "ids": [9], "look": "ring"})", "there is no callout 9"},
      {R"({"op": "add_callout", "from": 1, "text": "  ", "look": "tooltip"})",
       "a Tooltip callout is its words: give text, or pick a mark that needs none (ring, spotlight, frame, beacon, "
       "circle, arrow, underline, marker)"},
      {R"({"op": "add_callout", "from": 1, "text": "x", "look": "blob"})", "look \"blob\" isn't one of: pill, tooltip"},
      {R"({"op": "save_callout_style", "id": 3, "name": "x"})", "there is no callout 3"},
  };
  // All rows run against a fixture without callouts, which is why ids 9 and 3 don't exist.
  expect_refusals(rows);
  Fixture f;
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_callout", "from": 1, "text": "", "look": "ring"}]})").ok);
  // Changing the look later is checked like adding: a callout without words can't become a pill.
  // This message adds which callout it is, as an update may concern several.
  const Reply r = f.call("edit", R"({"ops": [{"op": "update_callout", "id": 1, "look": "pill"}]})");
  EXPECT_NE(r.text.find("a Pill callout is its words: give text, or pick a mark that needs none (ring, spotlight, "
                        "frame, beacon, circle, arrow, underline, marker) (callout 1)"),
            std::string::npos)
      << r.text;
  // A name of spaces counts as no name.
  const Reply unnamed = f.call("edit", R"({"ops": [{"op": "save_callout_style", "id": 1, "name": "   "}]})");
  EXPECT_NE(unnamed.text.find("give the style a name (up to 40 characters)"), std::string::npos) << unnamed.text;
}

TEST(AgentEdit, SavedCalloutStylesWaitForTheCommit) {
  test::TempDir home;
  test::ScopedEnv appdata{"APPDATA", home.path().string()};
  Fixture f;
  // The first callout has the look and size to be saved; the second is plain and gets them through
  // the saved style.
  ASSERT_TRUE(f.call("edit", R"({"ops": [{"op": "add_callout", "from": 1, "text": "a", "look": "glass", "size": 2},
      {"op": "add_callout", "from": 5, "text": "b"}]})").ok);
  // The %s is a plain marker that with() replaces. The text doesn't go through fmt, so its braces
  // can stand as they are.
  const char* kSave = R"({"ops": [{"op": "save_callout_style", "id": 1, "name": "Frosted"},
      {"op": "style_callouts", "ids": [2], "style": "frosted"}]%s})";
  const auto with = [&](std::string_view tail) {
    std::string call = kSave;
    // Swaps the two characters of the marker for the tail. An empty tail gives the call that is
    // carried out for real.
    return call.replace(call.find("%s"), 2, tail);
  };
  const std::string dry = with(R"(, "dry_run": true)");
  const Reply checked = f.call("edit", dry);
  // The second operation uses the style that the first one saves, under a name in other capitals.
  // Even a dry run must find it, although it isn't in the library yet.
  ASSERT_TRUE(checked.ok) << checked.text;
  EXPECT_NE(checked.data.at("notes").dump().find("Saved the callout style \u201cFrosted\u201d for every project"),
            std::string::npos);
  // The note above says that the style was saved, but the library on disk must still be empty
  // after a dry run.
  EXPECT_TRUE(callout_looks::saved_styles().empty());
  // A style of the same name in the library loses to the one saved in the call.
  CalloutStyle older;
  // The same name in capitals with another look, so the result shows which of the two styles was
  // used.
  older.name = "FROSTED";
  older.look = CalloutLook::Beacon;
  ASSERT_TRUE(callout_looks::save_style(older));
  const Reply r = f.call("edit", with(""));
  ASSERT_TRUE(r.ok) << r.text;
  // Glass comes from the call's own style; Beacon would mean that the library had won.
  EXPECT_EQ(f.state().project.callouts[1].look, CalloutLook::Glass);
  EXPECT_DOUBLE_EQ(f.state().project.callouts[1].size, 2.0);
  const auto saved = callout_looks::saved_styles();
  // Still one entry: names that differ only in case are the same style, so the commit replaced the
  // older one and brought its own spelling.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Frosted");
  EXPECT_EQ(saved[0].look, CalloutLook::Glass);
}

}  // namespace
}  // namespace palvoro::agents
