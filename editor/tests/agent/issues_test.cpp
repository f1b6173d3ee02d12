// The issue finder and the check tool on the small cut session: clips play
// source 0–5 s at 0–5 s and source 7–10 s at 5–8 s, then a one-second hold.

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "editor/src/agent/issues.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/state/editor_state.h"
#include "project/src/callouts.h"
#include "project/src/narration.h"

namespace palvoro::agents {
namespace {

// Builds the nine-second edit the tests start from; each test then plants known problems in the
// state and compares what find_issues returns, narrowed by of_kinds so that issues of other kinds
// don't disturb the match. The check tests go one step further and compare the summary text and
// the problems list made from the same state. Anchors, callouts and words are set in source
// milliseconds, while issues report edit seconds: source 8000 plays at 6.0 s, and source 5000–7000
// never plays. Slides pushed after the hold start at 9 s.
EditorState held_session() {
  EditorState s;
  s.project.source_duration_ms = 10000;
  s.project.slices = {Slice::source(0, 5000), Slice::source(7000, 10000)};
  Slice hold;
  hold.source_start_ms = 9900;
  hold.source_end_ms = 9900;
  hold.slide = SlideRef{77, 1000, true};
  s.project.slices.push_back(hold);
  return s;
}

// The id ties the slice to the SlideItem with the same id in project.slides. A slide that no slice
// refers to is still checked, but its issues carry no start or end, as slide 43 shows below.
Slice slide_slice(std::uint64_t id, double len_ms) {
  Slice s;
  s.slide = SlideRef{id, len_ms, false};
  return s;
}

// The issues of the given kinds, in the finder's order.
json::Value of_kinds(const json::Value& issues, std::set<std::string> kinds) {
  // Starts as an array because a default JSON value is null, which would not equal an expected
  // empty list.
  json::Value out = json::Value::array();
  for (const json::Value& i : issues) {
    // at() throws when an issue has no kind, so such an issue fails the test instead of dropping
    // out of the list unseen.
    if (kinds.contains(i.at("kind").get<std::string>())) out.push_back(i);
  }
  return out;
}

// Passing nullopt for spoken_ms leaves the line without audio, which the finder reports as not
// spoken.
NarrationClip narration_line(std::uint64_t id, double anchor_ms, std::optional<double> spoken_ms) {
  NarrationClip n;
  n.id = id;
  n.text = "Line " + std::to_string(id);
  n.voice_id = "v";
  n.anchor_source_ms = anchor_ms;
  // The key is taken from the line itself once its text and voice are set, so the audio counts as
  // current. Changing the text afterwards, or storing another key, makes the audio stale.
  if (spoken_ms) n.audio = NarrationAudio{n.audio_key(), *spoken_ms, {}};
  return n;
}

TEST(IssueFinder, NarrationRunsOnCutAndUnspoken) {
  EditorState s = held_session();
  s.project.narration = {
      narration_line(1, 1000, 3121),  // 1.0–4.121 s: 121 ms into line 2
      narration_line(3, 4880, 1000),  // 4.88–5.88 s: line 2 runs exactly 120 ms into it
      narration_line(2, 4000, 1000),  // 4.0–5.0 s, stored after the line it runs into
      narration_line(4, 9000, 4500),  // 7.0–11.5 s: 2.5 s past the 9 s edit
      narration_line(5, 6000, 1000),  // in the cut part
      narration_line(6, 8000, std::nullopt),
  };
  s.project.narration[5].audio = NarrationAudio{"another text", 500, {}};  // stale audio is not speech
  const json::Value got =
      of_kinds(find_issues(&s), {"narration_overrun", "narration_cut", "narration_not_spoken"});
  // An unspoken line still has a duration, so its issue has an end. The test asks duration_ms for
  // it instead of fixing a number, and passes it through output_seconds so that it is rounded the
  // same way as the finder's times.
  const double unspoken_end = 6000 + s.project.narration[5].duration_ms();
  // Whole arrays are compared, so the order of the issues counts too. Braces are doubled because
  // the text goes through fmt::format, and the single {} takes the unspoken end.
  EXPECT_EQ(got, json::Value::parse(fmt::format(
                     R"([
    {{"severity":"warning","kind":"narration_overrun","start":1.0,"end":4.121,
     "message":"Narration line 1 runs 0.1 s into the next line: edit {{\"op\":\"make_room_for_narration\"}} holds the video for it."}},
    {{"severity":"warning","kind":"narration_overrun","start":7.0,"end":11.5,
     "message":"Narration line 4 runs 2.5 s past the end: edit {{\"op\":\"make_room_for_narration\"}} holds the video for it."}},
    {{"severity":"warning","kind":"narration_cut","message":"Narration line 5 starts in a part that was cut, so it never plays."}},
    {{"severity":"warning","kind":"narration_not_spoken","start":6.0,"end":{},
     "message":"Narration line 6 isn't spoken yet: call speak."}}])",
                     output_seconds(unspoken_end).dump())));
}

// The last failed attempt to speak a line is named in its issue.
TEST(IssueFinder, AFailedSpeechAttemptIsNamed) {
  EditorState s = held_session();
  s.project.narration = {narration_line(6, 1000, std::nullopt), narration_line(7, 2000, std::nullopt)};
  s.narration_speech[6] = "the voice service refused the key";
  s.narration_speech[7] = std::nullopt;  // still being spoken
  const json::Value got = of_kinds(find_issues(&s), {"narration_not_spoken"});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].at("message"),
            "Narration line 6 isn't spoken yet (speaking it failed: the voice service refused the key): call speak.");
  EXPECT_EQ(got[1].at("message"), "Narration line 7 isn't spoken yet: call speak.");
}

// Two elements of a slide that cover each other are named, with where the
// slide plays.
TEST(IssueFinder, SlideElementsThatOverlap) {
  EditorState s = held_session();
  SlideItem slide;
  slide.id = 51;
  SlideElement a;
  a.id = 1;
  a.kind = ElementShape{};
  a.rect = {0.1, 0.1, 0.3, 0.3};
  // Copied from a before the id and rect change, so both are shapes and differ only in those two.
  // Read as left, top, width and height, a covers 0.1–0.4 and b 0.2–0.5 on both axes, so they
  // share 0.2–0.4.
  SlideElement b = a;
  b.id = 2;
  b.rect = {0.2, 0.2, 0.3, 0.3};
  SlideElement apart = a;
  apart.id = 3;
  apart.rect = {0.7, 0.7, 0.1, 0.1};
  slide.elements = {a, b, apart};
  s.project.slides = {slide};
  s.project.slices.push_back(slide_slice(51, 2000));
  // The clips are made from the slices as they stand at this moment, so this comes after the last
  // push_back.
  s.clips = ClipCache::make(s.project.slices);
  const json::Value got = of_kinds(find_issues(&s), {"slide_element_overlap"});
  ASSERT_EQ(got.size(), 1u) << got.dump(1);
  EXPECT_EQ(got[0].at("message"), "Shape 1 overlaps Shape 2");
  EXPECT_EQ(got[0].at("severity"), "warning");
  // The slide starts after 5 s and 3 s of source and the 1 s hold.
  EXPECT_EQ(got[0].at("start"), 9.0);
}

// One read lays out every slide from one scene: each slide's overlaps are
// its own, at its own place, and a read after an edit sees the edit.
TEST(IssueFinder, OverlapsOfManySlidesInOneRead) {
  EditorState s = held_session();
  auto shape = [](std::uint64_t id, ElementRect rect) {
    SlideElement e;
    e.id = id;
    e.kind = ElementShape{};
    e.rect = rect;
    return e;
  };
  // The rects are chosen so that each slide can show two separate overlaps. a and b share a small
  // corner area, while apart has the same height range at the other side. middle spans the full
  // width from 0.2 to 0.8, so it covers the words but stays clear of the corner shapes, which
  // start at 0.85.
  const SlideElement a = shape(1, {0.0, 0.85, 0.1, 0.1});
  const SlideElement b = shape(2, {0.05, 0.87, 0.1, 0.1});
  // Has the same id as b, since it takes b's place in the element list and a slide holds only one
  // of them.
  const SlideElement apart = shape(2, {0.85, 0.85, 0.1, 0.1});
  const SlideElement middle = shape(3, {0.0, 0.2, 1.0, 0.6});
  for (std::uint64_t id = 1; id <= 4; ++id) {
    SlideItem slide;
    slide.id = id;
    slide.template_ = SlideTemplate::Title;
    // The third has no words to cover.
    slide.title = id == 3 ? "" : "Step " + std::to_string(id);
    // The odd ones' corner shapes overlap.
    slide.elements = {a, id % 2 == 1 ? b : apart, middle};
    s.project.slides.push_back(slide);
    s.project.slices.push_back(slide_slice(id, 2000));
  }
  s.clips = ClipCache::make(s.project.slices);
  using Found = std::vector<std::pair<double, std::string>>;
  // Runs the finder anew on each call and captures s by reference, so the second call sees the
  // edits made in between.
  auto found = [&] {
    Found out;
    for (const json::Value& i : of_kinds(find_issues(&s), {"slide_element_overlap"}))
      out.emplace_back(i.at("start").get<double>(), i.at("message").get<std::string>());
    return out;
  };
  // The slides follow the one-second hold at 8 s, two seconds each.
  const std::string covers = "Shape 3 overlaps the slide's words", corner = "Shape 1 overlaps Shape 2";
  EXPECT_EQ(found(), (Found{{9, covers}, {9, corner}, {11, covers}, {13, corner}, {15, covers}}));
  // Each slide's outcome changes: the first loses its corner overlap, the second gains one, the
  // third gains words for middle to cover, and the fourth loses its words and so its only issue.
  // The slices stay as they are, so the clips still fit.
  s.project.slides[0].elements[1] = apart;
  s.project.slides[1].elements[1] = b;
  s.project.slides[2].title = "Now with words";
  s.project.slides[3].title.clear();
  EXPECT_EQ(found(), (Found{{9, covers}, {11, covers}, {11, corner}, {13, covers}, {13, corner}}));
}

TEST(IssueFinder, CalloutsSlidesFilesAndTranscript) {
  EditorState s = held_session();
  // No such folder exists, so the picture files named below can't be found.
  s.folder = "/nonexistent/Demo.palvoro";
  Callout empty_note = Callout::new_note(1, 1000, 2000, {0.5, 0.5});
  empty_note.text = "";
  // Source 5500–6500 and the click at 6000 lie wholly inside the cut from 5000 to 7000.
  Callout cut_click = Callout::new_note(2, 5500, 6500, {0.5, 0.5});
  cut_click.click_ms = 6000;
  cut_click.text = "Press here";
  Callout disabled = Callout::new_note(3, 5500, 6500, {0.5, 0.5});
  // It sits in the same cut as callout 2 but is expected to raise nothing, because a disabled
  // callout isn't reported.
  disabled.disabled = true;
  Callout cut_note = Callout::new_note(4, 5500, 6500, {0.5, 0.5});
  // Blank text counts as empty, so this callout gets two issues. Neither has a start or end,
  // because it never plays.
  cut_note.text = "  ";
  s.project.callouts = {empty_note, cut_click, disabled, cut_note};

  SlideItem blank;  // hides the element every slide shares
  blank.id = 41;
  blank.hidden_shared_elements = {1};
  SlideItem compare;
  compare.id = 42;
  compare.template_ = SlideTemplate::BeforeAfter;
  compare.title = "Before and after";
  compare.after_image = "assets/after.png";
  SlideItem offstage;
  offstage.id = 43;
  SlideElement picture;
  picture.id = 8;
  picture.kind = ElementPicture{"gone.png"};
  offstage.elements = {picture};
  SlideItem shared_only;  // shows the element every slide shares
  shared_only.id = 44;
  SlideElement shared;
  shared.id = 1;
  s.style.slide_branding.on_every_slide = {shared};
  s.project.slides = {blank, compare, offstage, shared_only};
  // Slide 43 is left out on purpose, so its missing picture is reported without a time. The others
  // play at 9, 11 and 13 s.
  for (std::uint64_t id : {41, 42, 44}) s.project.slices.push_back(slide_slice(id, 2000));
  s.project.audio_tracks.emplace_back();

  const json::Value got = of_kinds(find_issues(&s), {"missing_file", "callout_hidden", "callout_empty",
                                                     "slide_element_picture_missing", "comparison_picture",
                                                     "slide_empty", "not_transcribed"});
  // Slide 42 shows up three times: its After picture is both a missing file and an unusable
  // comparison picture, and its Before picture was never set. Slide 44 is absent because the
  // shared element keeps it from being empty.
  EXPECT_EQ(got, json::Value::parse(R"([
    {"severity":"warning","kind":"missing_file","message":"The After picture file is missing, so the export leaves it out."},
    {"severity":"info","kind":"callout_empty","start":1.0,"end":2.0,"message":"Callout 1 is an empty note."},
    {"severity":"info","kind":"callout_hidden","message":"Callout 2 doesn't show: its click or moment was cut."},
    {"severity":"info","kind":"callout_hidden","message":"Callout 4 doesn't show: its click or moment was cut."},
    {"severity":"info","kind":"callout_empty","message":"Callout 4 is an empty note."},
    {"severity":"warning","kind":"slide_empty","start":9.0,"end":11.0,
     "message":"Slide 41 has no words or picture yet (its placeholder text never shows in a video)."},
    {"severity":"warning","kind":"comparison_picture","start":11.0,"end":13.0,
     "message":"Slide 42: Before picture is empty, missing or unreadable. Set image on update_slide or capture side before with slide_picture_frame."},
    {"severity":"warning","kind":"comparison_picture","start":11.0,"end":13.0,
     "message":"Slide 42: After picture is empty, missing or unreadable. Set after_image on update_slide or capture side after with slide_picture_frame."},
    {"severity":"warning","kind":"slide_element_picture_missing","message":"Slide 43 picture 8 is missing or unreadable"},
    {"severity":"info","kind":"not_transcribed","message":"The project isn't transcribed: transcribe it for captions and cutting by words."}])"))
      << got.dump(1);

  // Hidden, the shared element leaves its slide empty too.
  s.project.slides[3].hidden_shared_elements = {1};
  EXPECT_EQ(of_kinds(find_issues(&s), {"slide_empty"}).size(), 2u);
}

TEST(IssueFinder, FixedLengthSlidesShorterThanTheirReading) {
  EditorState s = held_session();
  SlideItem slide;
  slide.id = 40;
  slide.title = "A title long enough to take a while to read through";
  slide.body = "and a body of words beside it, as many as a reader wants";
  slide.fixed_length = true;
  s.project.slides = {slide};
  // The row lengths are offsets from the computed reading time, so the test holds whatever reading
  // speed is used.
  const double reading = SlideItem::reading_ms(slide);
  struct Row {
    const char* name;
    double length_ms;
    bool fixed;
    bool raised;
  };
  // A fixed slide may fall 400 ms short of its reading time before it is raised. A slide that
  // isn't fixed is not raised even when 2000 ms short.
  const Row rows[] = {{"exactly the slack short", reading - 400, true, false},
                      {"one more millisecond short", reading - 401, true, true},
                      {"not fixed", reading - 2000, false, false}};
  for (const Row& r : rows) {
    s.project.slides[0].fixed_length = r.fixed;
    s.project.slices = {Slice::source(0, 5000), slide_slice(40, r.length_ms)};
    const json::Value got = of_kinds(find_issues(&s), {"slide_too_short"});
    ASSERT_EQ(got.size(), r.raised ? 1u : 0u) << r.name;
    if (!r.raised) continue;
    EXPECT_EQ(got[0].at("severity"), "info");
    EXPECT_EQ(got[0].at("message"),
              fmt::format("Slide 40 plays for {:.1f}s but its words take {:.1f}s to read: make it longer, or "
                          "update_slide with fixed_length false.",
                          r.length_ms / 1000, reading / 1000));
  }
}

TEST(CheckTool, SummaryCountsWarnings) {
  // A null state is accepted and gives an empty problems list, with the same text as an edit with
  // no issues.
  EXPECT_EQ(check(nullptr).text, "Nothing to fix: the edit looks ready to export.");
  EXPECT_EQ(check(nullptr).data.dump(), R"({"problems":[]})");

  // The bare session: nothing happens in it, which the launch plan warns of.
  EditorState s = held_session();
  ASSERT_EQ(of_kinds(find_issues(&s), {"slowOpening"}).size(), 1u);
  s.project.callouts = {Callout::new_note(1, 1000, 2000, {0.5, 0.5})};
  s.project.callouts[0].text = "";
  // The first number counts all issues and the second only the warnings: slowOpening is the
  // warning and the empty note is an info.
  const Reply one_info = check(&s);
  EXPECT_EQ(one_info.text, "2 things to look at, 1 worth fixing before export.");
  s.project.callouts.push_back(s.project.callouts[0]);
  s.project.callouts[1].id = 2;
  EXPECT_EQ(check(&s).text, "3 things to look at, 1 worth fixing before export.");

  // Speech through the whole edit leaves only the two infos.
  Transcript t;
  // Words start every 300 ms and last 250 ms, leaving gaps of 50 ms. The last runs from 9600 to
  // 9850, inside the 10000 ms source.
  for (double at = 0; at < 9900; at += 300) {
    Word w;
    w.text = "word";
    w.start_ms = at;
    w.end_ms = at + 250;
    t.words.push_back(w);
  }
  s.transcript = t;
  const Reply infos = check(&s);
  // Both kinds must be gone before the next line, since one remaining warning would switch the
  // summary back to the "worth fixing" form.
  ASSERT_EQ(of_kinds(infos.data.at("problems"), {"slowOpening", "deadAir"}).size(), 0u) << infos.data.dump();
  EXPECT_EQ(infos.text, "2 things worth knowing, nothing that must be fixed.");
  s.project.callouts.pop_back();
  EXPECT_EQ(check(&s).text, "1 thing worth knowing, nothing that must be fixed.");
  s.project.callouts.clear();
  EXPECT_EQ(check(&s).text, "Nothing to fix: the edit looks ready to export.");

  // Source 6000 is in the cut, so the line never plays and gives check a problem to report again.
  s.project.narration = {narration_line(5, 6000, 1000)};
  const Reply with_warning = check(&s);
  const std::size_t n = with_warning.data.at("problems").size();

  // The timeline read names the first problems by their messages.
  const json::Value shown = get_timeline(&s, json::Value::object()).data.at("problems");
  // The timeline holds plain message strings where check holds whole issue objects, so the sizes
  // are compared first and then the message of the first entry.
  ASSERT_EQ(shown.size(), n);
  EXPECT_EQ(shown[0], with_warning.data.at("problems")[0].at("message"));
}

}  // namespace
}  // namespace palvoro::agents
