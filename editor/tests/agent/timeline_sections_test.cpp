// The timeline read's sections beyond clips and words: callouts, lenses,
// camera, sound, slides, the slide defaults, the look summary, parts and
// unused takes, and the snake_case names agents read for stored values.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "compositor/src/looks/looks.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/agent/entries_read.h"
#include "editor/src/agent/look_read.h"
#include "editor/src/agent/slides_read.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/state/editor_state.h"
#include "project/src/callouts.h"
#include "project/src/camera_layouts.h"
#include "project/src/magnifiers.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"

namespace palvoro::agents {
namespace {

// Builds editor states in memory, reads them through `get_timeline` and the look and slide
// summaries, and compares the JSON that comes back, often as dumped text. `sections_session` gives
// the base state, a recording with a cut in it; `slide_session` adds slides, a logo and a project
// folder on top. Both return by value, so a test changes its own copy and reads again, and an
// earlier reading does not follow the change. Expected times are output times, after the cut has
// been taken out, while the states are set up in source times.
TEST(AgentNames, SnakeCase) {
  struct Row {
    const char* name;
    const char* in;
    const char* out;
  };
  // A capital gets an underscore before it unless it comes first, one capital at a time, so
  // "PDFPage" falls into single letters. An underscore already there does not stand in for the
  // added one: "a_B" gets a second. Bytes outside ASCII pass through as they are, the UTF-8
  // capital in the sixth row included, since lowering them singly would break the character.
  const Row rows[] = {{"words", "sideBySide", "side_by_side"}, {"unchanged", "fullscreen", "fullscreen"},
                      {"leading capital", "BeforeAfter", "before_after"}, {"capital runs", "PDFPage", "p_d_f_page"},
                      {"underscore kept", "a_B", "a__b"}, {"non-ASCII kept", "\xC3\x84rger", "\xC3\x84rger"},
                      {"empty", "", ""}};
  test::for_each_case(rows, [](const Row& r) { EXPECT_EQ(snake_case(r.in), r.out); });
  EXPECT_EQ(agent_enum_value(CameraLayout::SideBySide), "side_by_side");
  EXPECT_EQ(agent_enum_value(SlideTemplate::BigNumber), "big_number");
}

// Two clips (source 0–5 s at 0–5 s, 7–10 s at 5–8 s) from two recorded
// takes, the second of them named.
EditorState sections_session() {
  EditorState s;
  // Source 5–7 s and 10–12 s are in no clip. Up to 5 s output time equals source time; from 7 s on
  // it is 2 s less, so source 7.8 s plays at 5.8 s.
  s.project.source_duration_ms = 12000;
  s.project.slices = {Slice::source(0, 5000), Slice::source(7000, 10000)};
  // Each range is a take's index, then its start and end in source ms. Take 1 holds the whole
  // second clip, and take 2 lies wholly in the cut end of the recording.
  s.recording.session_ranges = {{0, 0, 6000}, {1, 6000, 10000}, {2, 10000, 12000}};
  s.project.takes = {TakeLabel{1, "Checkout", false}};
  // Click times are in seconds, unlike the milliseconds around them. The click at 6.0 s falls in
  // the cut, so two of the three play.
  s.recording.clicks = {{0.5, 0.5, 1.0}, {0.5, 0.5, 6.0}, {0.5, 0.5, 8.0}};
  return s;
}

TEST(TimelineRead, CalloutEntriesLeaveDefaultsOut) {
  EditorState s = sections_session();
  Callout bound;  // tied to the third click, numbered by its look
  bound.id = 1;
  bound.source_start_ms = 7800;
  bound.source_end_ms = 9000;
  // 0.4 ms away from the recorded click at 8.0 s, which is near enough to match. The entry gives
  // that click's index counted from zero, hence 2 for the third click.
  bound.click_ms = 8000.4;
  bound.text = "Pay";
  // This look reads as two things: the look "pill" and a step number, here 1 as the only numbered
  // callout.
  bound.look = CalloutLook::Steps;
  bound.size = 1.3;
  bound.target = Rect4{0.1, 0.2, 0.3, 0.4};  // never shown for a click callout
  Callout note = Callout::new_note(2, 1000, 2000, {0.5, 0.5});
  note.text = "Look here";
  // Positions and sizes are rounded to three decimals: 0.12345 gives 0.123 and the size 1.23456
  // gives 1.235. A size with a name is given by it instead, as 1.3 is by "L" above.
  note.pinned = Point2{0.12345, 0.5};
  note.size = 1.23456;
  note.color = CalloutColor{CalloutColorKind::Custom, 0x12ab34};
  note.line = CalloutLine::Curved;
  note.line_end = LineEnd::Plain;
  note.motion = CalloutMotion::Rise;
  note.placement = Placement::Below;
  // A target without width or height is a plain point, so it reads as `points_at` with two
  // numbers.
  note.target = Rect4{0.25, 0.75, 0, 0};
  note.hold = true;
  note.drafted = true;
  Callout lost;  // its click lies in the cut and matches no recorded click
  lost.id = 3;
  lost.source_start_ms = 5500;
  lost.source_end_ms = 6500;
  // Exactly 1 ms from the click at 6.0 s, which is already too far, so the entry has no `click`.
  lost.click_ms = 5999;
  // So close to 1 that it counts as the default size and is left out; an exact comparison would
  // put a size of 1.0 in the entry.
  lost.size = 1.0000005;
  lost.disabled = true;
  s.project.callouts = {bound, note, lost};

  const json::Value callouts = get_timeline(&s, json::Value::object()).data.at("callouts");
  ASSERT_EQ(callouts.size(), 3u);
  // Comparing the whole dump also proves which keys are absent: a default that slipped into an
  // entry would fail here. The keys stand in alphabetical order because the JSON object sorts
  // them, so a new key belongs in its sorted place in these strings.
  EXPECT_EQ(callouts[0].dump(),
            R"({"click":2,"end":7.0,"id":1,"look":"pill","size":"L","start":5.8,"step":1,"text":"Pay"})");
  EXPECT_EQ(callouts[1].dump(),
            R"({"color":"#12AB34","end":2.0,"hold":true,"id":2,"line":"curved","line_end":"none","motion":"rise",)"
            R"("note":true,"pinned":[0.123,0.5],"points_at":[0.25,0.75],"side":"below","size":1.235,"start":1.0,)"
            R"("suggested":true,"text":"Look here"})");
  // Source 5.5–6.5 s lies inside the cut, so there is no output time to give: `start` and `end`
  // stay in the entry as null and `cut` says why.
  EXPECT_EQ(callouts[2].dump(), R"({"cut":true,"end":null,"hidden":true,"id":3,"start":null,"text":""})");
}

// The binary search finds what the walk from the first click finds.
TEST(TimelineRead, TheClickOfACalloutIsTheFirstWithinAMillisecond) {
  // The second and third clicks are only 0.5 ms apart, so some times are within reach of both,
  // such as 2000.6. Others reach one click, as 2001.2 does the third, or none, as 0 and 5000.
  const std::vector<NormalizedClick> clicks = {{0, 0, 1.0}, {0, 0, 2.0}, {0, 0, 2.0005}, {0, 0, 3.0}};
  for (double ms : {999.0, 1000.9, 999.1, 2000.0, 2000.6, 2001.2, 2999.0, 3000.999, 0.0, 5000.0}) {
    EXPECT_EQ(click_within_ms(clicks, ms, true), click_within_ms(clicks, ms, false)) << ms;
  }
  // The third click is nearer (0.1 ms against 0.6 ms), yet the answer is the second: the earliest
  // match wins, not the closest. A search that stops at whichever match it meets first would fail
  // here.
  EXPECT_EQ(click_within_ms(clicks, 2000.6, true), 1u);
  // The limit is strict: 2999.0 is exactly 1 ms before the click at 3.0 s and finds nothing.
  EXPECT_FALSE(click_within_ms(clicks, 2999.0, true));
  EXPECT_TRUE(clicks_in_time_order(clicks));
  EXPECT_FALSE(clicks_in_time_order(std::vector<NormalizedClick>{{0, 0, 2.0}, {0, 0, 1.0}}));
  // NaN has no place in any order, and a list of one has no neighbour to compare it with, so the
  // check must look at the value itself.
  EXPECT_FALSE(clicks_in_time_order(std::vector<NormalizedClick>{{0, 0, std::nan("")}}));
}

TEST(TimelineRead, LensesCameraAndSound) {
  EditorState s = sections_session();
  // The second lens lies inside the cut and loses its times as a callout does. Unlike a callout's
  // `hidden`, a lens's `disabled` is written even when false.
  s.project.magnifiers = {MagnifierItem{4, 1000, 2000, 2.5, 0.2, false}, MagnifierItem{5, 5200, 6800, 2, 0.1, true}};
  s.project.camera_layouts = {LayoutItem{6, 0, 3000, CameraLayout::SideBySide, true}};
  // Only the first track is read back, with its stored name in snake case. The second has a name
  // the reader does not know and is left out rather than passed on.
  s.project.audio_tracks = {AudioTrackSettings{"externalDevice", 0.5, true, TrackPreset::NoiseReduction},
                            AudioTrackSettings{"nothing we know", 1, false, TrackPreset::None}};
  VoiceoverTake vo;
  vo.id = 9;
  vo.anchor_source_ms = 1000;
  vo.pieces = {CameraPiece{}};
  vo.pieces[0].source_ms = 1000;
  vo.pieces[0].duration_ms = 500;
  vo.volume = 0.8;
  vo.muted = true;
  s.project.voiceovers = {vo};
  s.style.audio.music.path = "song.mp3";
  s.style.audio.music.volume = 0;

  const json::Value d = get_timeline(&s, json::Value::object()).data;
  EXPECT_EQ(d.at("lenses").dump(),
            R"([{"disabled":false,"end":2.0,"id":4,"magnification":2.5,"radius":0.2,"start":1.0},)"
            R"({"cut":true,"disabled":true,"end":null,"id":5,"magnification":2.0,"radius":0.1,"start":null}])");
  EXPECT_EQ(d.at("camera").dump(),
            R"({"default_layout":"bubble","has_camera":false,"layouts":[{"disabled":true,"end":3.0,"id":6,)"
            R"("layout":"side_by_side","start":0.0}],"presenter":null,"takes":[]})");
  const json::Value audio = d.at("audio");
  EXPECT_EQ(audio.at("tracks").dump(),
            R"([{"mute":true,"preset":"noise_reduction","track":"external_device","volume":0.5}])");
  ASSERT_EQ(audio.at("voiceovers").size(), 1u);
  EXPECT_EQ(audio.at("voiceovers")[0].at("mute"), true);
  EXPECT_EQ(audio.at("voiceovers")[0].at("volume"), 0.8);
  // A music file at volume 0 is silent.
  EXPECT_EQ(audio.at("music"), false);
  // `d` and `audio` hold the earlier reading, so the new volume shows only in a fresh call.
  s.style.audio.music.volume = 0.35;
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("audio").at("music"), true);
}

TEST(TimelineRead, ClipsPartsAndUnusedTakes) {
  EditorState s = sections_session();
  s.project.slices[1].cursor_style = SliceCursorStyle::Light;
  s.project.slices[1].hide_cursor = true;
  // The move is read under another name, "push", and 455 ms becomes 0.46 s because transition
  // lengths are rounded to two decimals.
  s.project.slices[1].transition = Transition{Move::SlideOver, 455};
  const json::Value d = get_timeline(&s, json::Value::object()).data;
  const json::Value& second = d.at("clips")[1];
  EXPECT_EQ(second.at("take"), "Checkout");
  EXPECT_EQ(second.at("pointer"), "white");
  EXPECT_EQ(second.at("pointer_hidden"), true);
  EXPECT_EQ(second.at("transition").dump(), R"({"move":"push","seconds":0.46})");
  // A join between two takes: the clip comes in with its own transition.
  EXPECT_EQ(second.at("comes_in").dump(), R"({"move":"push","seconds":0.46})");
  // A take without a label is called by its index plus one, so take 0 is "Part 1" and take 2 below
  // is "Part 3".
  EXPECT_EQ(d.at("clips")[0].at("take"), "Part 1");
  // Nothing plays before the first clip, so it has no join to describe.
  EXPECT_FALSE(d.at("clips")[0].contains("comes_in"));
  // `clips` holds the first and last clip index of the part, both included, so a part of one clip
  // repeats its index.
  EXPECT_EQ(d.at("parts").dump(),
            R"([{"clips":[0,0],"end":5.0,"index":0,"name":"Part 1","start":0.0},)"
            R"({"clips":[1,1],"end":8.0,"index":1,"name":"Checkout","start":5.0}])");
  // The third take is in no clip.
  EXPECT_EQ(d.at("unused_takes").dump(), R"([{"length":2.0,"take":"Part 3"}])");
  // With the third take gone, each remaining take is in a clip. The key then disappears instead of
  // holding an empty list.
  s.recording.session_ranges.pop_back();
  EXPECT_FALSE(get_timeline(&s, json::Value::object()).data.contains("unused_takes"));
}

TEST(TimelineRead, RecordingFrameAndPreview) {
  EditorState s = sections_session();
  s.recording.sessions = {SessionSpan{"s0", 0, 12, 1}};
  s.playhead_ms = 2500;
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("recording_frame").dump(),
            R"({"at":2.5,"available":true})");
  Slice slide;
  // This 2 s clip plays at 8–10 s, after the 8 s of recording, so the playhead at 8500 is on it.
  // The project has no slide 40 here; the clip's reference is enough for this answer.
  slide.slide = SlideRef{40, 2000, false};
  s.project.slices.push_back(slide);
  s.playhead_ms = 8500;
  const json::Value frame = get_timeline(&s, json::Value::object()).data.at("recording_frame");
  EXPECT_EQ(frame.at("available"), false);
  EXPECT_EQ(frame.at("reason"), "The playhead is on a slide, not on the recording.");
  // Without a preview the key is present and null, unlike sections that are left out when they
  // have nothing to say.
  EXPECT_TRUE(get_timeline(&s, json::Value::object()).data.at("ui_preview").is_null());
  s.defaults_preview = DefaultsPreview{};
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("ui_preview").dump(),
            R"({"committed":false,"included_in_export":false,"kind":"slide_defaults"})");
  // The add-a-slide draft wins over the slide defaults.
  s.slide_preview = SlidePreview{};
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("ui_preview").dump(),
            R"({"committed":false,"included_in_export":false,"kind":"slide_insertion"})");
  s.defaults_preview.reset();
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("ui_preview").at("kind"), "slide_insertion");
}

// A 3 s title slide played after the two clips, and a page slide the
// timeline does not show.
EditorState slide_session() {
  EditorState s = sections_session();
  s.style.width = 1000;
  s.style.height = 1000;
  SlideItem title;
  title.id = 40;
  title.title = "Hello";
  title.body = "World";
  title.words_in = WordsIn::ByWord;
  title.align = SlideAlign::Centre;
  // Outside the accepted range on purpose: the read gives 2.0, the upper limit.
  title.logo_overrides.size = 5;
  SlideElement box;
  box.id = 3;
  box.rect = {0.1, 0.1, 0.1, 0.1};
  title.elements = {box};
  // The cue names its element by id, 3, which must match the box above. In JSON the id becomes a
  // text key.
  title.element_cues.cues = {{3, 1.5}};
  SlideItem page;
  page.id = 41;
  page.template_ = SlideTemplate::Page;
  s.project.slides = {title, page};
  Slice slice;
  slice.slide = SlideRef{40, 3000, false};
  s.project.slices.push_back(slice);
  s.style.slide_branding.logo = Logo{"brand.png", LogoPosition::Auto, 1.0, LogoMotion::Still, false};
  // The folder's name without its extension gives the "Demo" in the reply's text, and relative
  // picture paths are resolved against the folder.
  s.folder = "/projects/Demo.palvoro";
  return s;
}

TEST(TimelineRead, SlideEntries) {
  EditorState s = slide_session();
  const Reply r = get_timeline(&s, json::Value::object());
  // 5 s and 3 s of recording plus the 3 s slide make 0:11.0. The slide counts among the clips too,
  // while the click in the cut and the page without a clip are not counted.
  EXPECT_EQ(r.text, "Demo: 0:11.0 long, 3 clips, 2 clicks, 1 slide, 0 narration lines, not transcribed.");
  const json::Value slides = r.data.at("slides");
  ASSERT_EQ(slides.size(), 1u);  // the page does not play
  const json::Value& e = slides[0];
  EXPECT_EQ(e.at("id"), 40);
  EXPECT_EQ(e.at("template"), "title");
  // Compared as text because JSON numbers compare by value: 8 and 8.0 would be equal, but only one
  // dumps as "8.0".
  EXPECT_EQ(e.at("start").dump(), "8.0");
  EXPECT_EQ(e.at("seconds").dump(), "3.0");
  EXPECT_EQ(e.at("length_follows"), "reading");
  EXPECT_EQ(e.at("words_in"), "by_word");
  EXPECT_EQ(e.at("align"), "centre");
  EXPECT_EQ(e.at("body"), "World");
  EXPECT_EQ(e.at("element_cues").dump(), R"({"3":1.5})");
  EXPECT_EQ(e.at("elements")[0].at("place"), "top left");
  EXPECT_EQ(e.at("effective_theme"), json::to_value(s.style.slide_theme ? *s.style.slide_theme : SlideTheme::Paper));
  // The inherited logo, its size override clamped, its path made absolute; the file is not there.
  EXPECT_EQ(e.at("effective_logo").at("path"), "/projects/Demo.palvoro/brand.png");
  EXPECT_EQ(e.at("effective_logo").at("size"), 2.0);
  EXPECT_EQ(e.at("logo_available"), false);
  EXPECT_EQ(e.at("logo_linked_to_project"), true);
  // The slide sets no theme of its own, so only `effective_theme` tells which one it is drawn
  // with.
  EXPECT_FALSE(e.contains("theme"));
  EXPECT_FALSE(e.contains("step"));
  EXPECT_FALSE(e.contains("fit"));

  // What sets the slide's length: a hand-set length first, then narration
  // that outlasts the words (600 ms allowed, strictly more), then reading.
  SlideItem& slide = s.project.slides[0];
  NarrationClip line;
  line.id = 1;
  line.slide = 40;
  line.text = "Hello there";
  s.project.narration = {line};
  // Both lengths are taken from the code, so the rows below keep their distances whatever these
  // come to.
  const double reading = SlideItem::reading_ms(slide);
  const double spoken = s.project.narration[0].duration_ms();
  struct Row {
    const char* name;
    bool fixed;
    double anchor;  // ms from the slide's start the line starts at
    const char* want;
  };
  // The line ends at `anchor + spoken`. In the second row that is `reading - 200`, and 600 more
  // passes the reading time by 400, so narration decides. In the third row 600 more lands exactly
  // on the reading time, which is not longer, so reading decides. In the first row the line would
  // outlast the words, but the hand-set length wins.
  const Row rows[] = {{"hand set", true, reading, "hand_set"},
                      {"narration runs on", false, reading - spoken - 200, "narration"},
                      {"ends 600 ms before", false, reading - 600 - spoken, "reading"}};
  test::for_each_case(rows, [&](const Row& row) {
    slide.fixed_length = row.fixed;
    s.project.narration[0].anchor_source_ms = row.anchor;
    EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("slides")[0].at("length_follows"), row.want);
  });
}

TEST(TimelineRead, BeforeAfterSlideAndDefaults) {
  EditorState s = slide_session();
  SlideItem& slide = s.project.slides[0];
  slide.template_ = SlideTemplate::BeforeAfter;
  slide.image = "before.png";
  slide.fit = PictureFit::Fit;
  s.project.slides[1].logo.mode = SlideLogoMode::Off;
  const json::Value e = get_timeline(&s, json::Value::object()).data.at("slides")[0];
  // On this template the missing second picture is reported as null, and its fit falls back to
  // "fill" without following the first picture's.
  EXPECT_TRUE(e.at("after_image").is_null());
  EXPECT_EQ(e.at("fit"), "fit");
  EXPECT_EQ(e.at("after_fit"), "fill");
  EXPECT_EQ(e.at("pictures").dump(),
            R"({"after":{"available":false,"fit":"fill","path":null},)"
            R"("before":{"available":false,"fit":"fit","path":"/projects/Demo.palvoro/before.png"}})");

  // The page's logo is off; the title slide inherits the project's.
  EXPECT_EQ(get_timeline(&s, json::Value::object()).data.at("slide_defaults").dump(),
            R"({"custom_or_off_logos":1,"effective_theme":")" +
                json::to_value(style_tone::card_theme(s.style)).get<std::string>() +
                R"(","generated_slides":1,"include_pages":false,"linked_logo_slides":1,"linked_theme_slides":1,)"
                R"("logo":{"motion":"still","path":"/projects/Demo.palvoro/brand.png",)"
                R"("position":"auto","size":1.0},"on_every_slide":[],"theme":null})");
  // An inherited page counts only while pages show the logo too.
  s.project.slides[1].logo.mode = SlideLogoMode::Inherit;
  EXPECT_EQ(slide_defaults_summary(s).at("linked_logo_slides"), 1);
  // The page has no clip on the timeline and still counts, since this summary goes over the
  // project's slides: the title and the page make 2.
  s.style.slide_branding.include_pages = true;
  EXPECT_EQ(slide_defaults_summary(s).at("linked_logo_slides"), 2);
}

TEST(LookRead, SummaryNamesTheLook) {
  Style style;
  style.cursor.theme = CursorTheme::Light;
  style.cursor.click_effect = false;
  style.cards.look = CalloutLook::Steps;
  style.audio.music.path = "";
  // The preset is written into the camera's own settings, so it must come before the single
  // changes below, which it could overwrite.
  camera_looks::apply_look(camera_looks::CameraLook::Warm, style.camera);
  json::Value look = look_summary(style);
  EXPECT_EQ(look.at("pointer").at("style"), "white");
  EXPECT_EQ(look.at("pointer").at("click"), "none");
  EXPECT_EQ(look.at("callouts").at("look"), "pill");
  EXPECT_EQ(look.at("callouts").at("numbered"), true);
  EXPECT_EQ(look.at("music"), false);
  EXPECT_EQ(look.at("size").dump(), "[1920,1080]");
  EXPECT_EQ(look.at("camera").at("look"), "warm");
  // `near` is given only when the settings no longer match a look exactly.
  EXPECT_FALSE(look.at("camera").contains("near"));
  EXPECT_EQ(look.at("camera_layout"), "bubble");

  // One changed setting makes the look custom, near the look it left.
  style.camera.adjust.exposure = 0.04f;
  style.camera.adjust.grain = 0.125f;
  style.camera.bubble_shape = BubbleShape::RoundedRect;
  style.camera.aspect = 1.21;
  look = look_summary(style);
  EXPECT_EQ(look.at("camera").at("look"), "custom");
  EXPECT_EQ(look.at("camera").at("near"), "warm");
  // 0.04 is lost in rounding and shows as 0.0. Grain is given in hundredths as a whole number:
  // 0.125 is 12.5, which rounds up to 13.
  EXPECT_EQ(look.at("camera").at("exposure").dump(), "0.0");
  EXPECT_EQ(look.at("camera").at("grain").dump(), "13.0");
  EXPECT_EQ(look.at("camera").at("shape"), "wide");
  // For this shape, "wide" starts strictly above 1.2: 1.21 is wide and 1.2 itself is still
  // "rounded".
  style.camera.aspect = 1.2;
  EXPECT_EQ(look_summary(style).at("camera").at("shape"), "rounded");
  style.cards.look = CalloutLook::Label;
  // For a look without numbers the key is absent, not false.
  EXPECT_FALSE(callout_look_summary(style.cards).contains("numbered"));
}

}  // namespace
}  // namespace palvoro::agents
