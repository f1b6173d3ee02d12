// Callout edits: the shared per-callout edit and its drafted rule, the
// gestures that do more than set a field, saved looks, "Use on every
// callout", and a new note at the playhead.

#include "editor/src/state/edits/callout_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Checks callout edits in two layers: first the rules on plain Callout values and lists, then the
// commands that apply them to a session and record undo steps. This helper builds the usual input,
// a callout tied to a click 100 ms after its start, with words and a point in the middle of the
// picture; tests that need a free note reset click_ms. The session tests open a project, run a
// command, and read the result from s.project together with steps() and head_label(), since how
// edits group into undo steps is part of what they promise.
Callout click_callout(std::uint64_t id, double start, double end) {
  Callout c;
  c.id = id;
  c.source_start_ms = start;
  c.source_end_ms = end;
  c.click_ms = start + 100;
  c.point = {0.5, 0.5};
  c.text = "Open the menu";
  return c;
}

// The flag depends on whether the callout still compares equal after the change, not on whether
// the change ran. Writing the words it already has keeps it a suggestion, while a NaN size clears
// the flag because NaN is unequal even to itself.
TEST(CalloutEdits, ChangingASuggestionMakesItOrdinary) {
  Callout drafted = click_callout(1, 0, 2000);
  drafted.drafted = true;
  struct Case {
    const char* name;
    void (*change)(Callout&);
    bool drafted_after;
  } cases[] = {
      {"new colour", [](Callout& c) { c.color = CalloutColor{CalloutColorKind::Ink, 0}; }, false},
      {"same colour", [](Callout& c) { c.color = CalloutColor{}; }, true},
      {"same words", [](Callout& c) { c.text = "Open the menu"; }, true},
      {"a NaN size never equals", [](Callout& c) { c.size = std::nan(""); }, false},
      {"nothing", [](Callout&) {}, true},
  };
  for (const auto& c : cases) {
    auto list = edit_callout_in({drafted}, 1, c.change);
    EXPECT_EQ(list[0].drafted, c.drafted_after) << c.name;
  }
  // An unknown id gives the list back unchanged.
  EXPECT_EQ(edit_callout_in({drafted}, 9, [](Callout& c) { c.text = "x"; }), std::vector<Callout>{drafted});
}

TEST(CalloutEdits, StageGestures) {
  Callout note = click_callout(1, 0, 2000);
  note.click_ms.reset();
  // The drawn frame is drawn in by 0.006 on each side before it is stored: the left edge goes from
  // 0.1 to 0.106 and the width from 0.2 to 0.2 - 0.012 = 0.188. The point lands in the middle of
  // the frame, at 0.1 + 0.2 / 2 = 0.2 across and 0.1 + 0.1 / 2 = 0.15 down.
  set_callout_spotlight_to(note, {0.1, 0.1, 0.2, 0.1});
  ASSERT_TRUE(note.target);
  EXPECT_NEAR((*note.target)[0], 0.106, 1e-12);
  EXPECT_NEAR((*note.target)[1], 0.106, 1e-12);
  EXPECT_NEAR((*note.target)[2], 0.188, 1e-12);
  EXPECT_NEAR((*note.target)[3], 0.088, 1e-12);
  EXPECT_EQ(note.spot_scale, 1);
  EXPECT_NEAR(note.point[0], 0.2, 1e-12);
  EXPECT_NEAR(note.point[1], 0.15, 1e-12);

  // Taking 0.012 from a width of 0.01 would make it negative, so the size stops at 0.002.
  set_callout_spotlight_to(note, {0.1, 0.1, 0.01, 0.01});
  EXPECT_NEAR((*note.target)[2], 0.002, 1e-12);

  Callout pointer = click_callout(2, 0, 2000);
  pointer.target = Rect4{0, 0, 0.2, 0.1};
  // The target keeps its size and is centred on the new point: 0.5 - 0.2 / 2 = 0.4 and 0.5 - 0.1 /
  // 2 = 0.45. Moving the point also switches the tail on.
  move_callout_point_to(pointer, {0.5, 0.5});
  EXPECT_NEAR((*pointer.target)[0], 0.4, 1e-12);
  EXPECT_NEAR((*pointer.target)[1], 0.45, 1e-12);
  EXPECT_TRUE(pointer.tail);

  // A nub line drops the pin of a click callout, not of a note.
  Callout click = click_callout(3, 0, 2000);
  click.pinned = Point2{0.3, 0.3};
  set_callout_line_to(click, CalloutLine::Nub);
  EXPECT_FALSE(click.pinned);
  Callout free_note = click_callout(4, 0, 2000);
  free_note.click_ms.reset();
  free_note.pinned = Point2{0.3, 0.3};
  set_callout_line_to(free_note, CalloutLine::Nub);
  EXPECT_TRUE(free_note.pinned);

  Callout span = click_callout(5, 5000, 7000);
  // An end only 100 ms after the start is pushed out to the shortest length of 600 ms: 5000 + 600
  // = 5600. A NaN end leaves that number standing.
  set_callout_end_to(span, 5100);
  EXPECT_EQ(span.source_end_ms, 5600);
  set_callout_end_to(span, std::nan(""));
  EXPECT_EQ(span.source_end_ms, 5600);
}

TEST(CalloutEdits, SavedLooks) {
  CalloutStyle steps;
  steps.look = CalloutLook::Steps;
  steps.size = 1.5;
  Callout c = click_callout(1, 0, 2000);
  c.look = CalloutLook::Steps;
  // The look that is put on comes from the last argument, not from the style, which supplies the
  // other fields such as the size. Steps shows a number by itself and Label does not, so the
  // number has to be switched on explicitly to stay visible.
  put_callout_look(c, steps, CalloutLook::Label);
  EXPECT_EQ(c.look, CalloutLook::Label);
  EXPECT_EQ(c.number, true) << "a callout that showed a step number keeps it";
  EXPECT_EQ(c.size, 1.5);

  struct SizeCase {
    double saved, current, expected;
  } sizes[] = {{2.0, 1.2, 1.8}, {0.5, 1.0, 0.6}, {1.0, 1.0, 1.0}};
  // The saved size replaces the current one and is held between 0.6 and 1.8: a saved 2.0 gives 1.8
  // whatever the cards had before. A single callout has a wider limit, 2.5, as the session test
  // below shows.
  for (const auto& sc : sizes) {
    CardStyle cards;
    cards.size = sc.current;
    CalloutStyle style;
    style.size = sc.saved;
    EXPECT_DOUBLE_EQ(cards_with_look(cards, style).size, sc.expected) << sc.saved << " on " << sc.current;
  }
  // A motion equal to the look's own is stored as "pop", which stands for it.
  CalloutStyle leader;
  leader.look = CalloutLook::Leader;
  // Draw is the motion Leader has by itself, so it is stored as Pop; Fade differs from it and is
  // stored as it is.
  leader.motion = CalloutMotion::Draw;
  EXPECT_EQ(cards_with_look(CardStyle{}, leader).motion, CalloutMotion::Pop);
  leader.motion = CalloutMotion::Fade;
  EXPECT_EQ(cards_with_look(CardStyle{}, leader).motion, CalloutMotion::Fade);

  // Wordless callouts keep a look that shows without words.
  Callout ring = click_callout(2, 0, 2000);
  ring.text.clear();
  ring.look = CalloutLook::Ring;
  ring.color = CalloutColor{CalloutColorKind::Glow, 0};
  CalloutStyle label;
  label.look = CalloutLook::Label;
  // Label has nothing to draw without words, so the ring keeps its look, but its colour still
  // gives way to that of the style.
  auto followed = callouts_following({ring}, label, CalloutLook::Label);
  EXPECT_EQ(followed[0].look, CalloutLook::Ring);
  EXPECT_EQ(followed[0].color, CalloutColor{});
  CalloutStyle spotlight;
  spotlight.look = CalloutLook::Spotlight;
  // Spotlight does show without words, so the callout's own look is dropped altogether instead of
  // being kept.
  EXPECT_FALSE(callouts_following({ring}, spotlight, CalloutLook::Label)[0].look);
}

TEST(CalloutEdits, NumberedOnlyCountsClickCallouts) {
  Callout note = click_callout(1, 0, 1000);
  note.click_ms.reset();
  // With no click callout in the list the answer is false, even under Steps; an empty set does not
  // count as fully numbered.
  EXPECT_FALSE(every_click_callout_numbered(std::vector<Callout>{note}, CalloutLook::Steps));
  Callout numbered = click_callout(2, 0, 1000);
  numbered.number = true;
  // The unnumbered note is passed over, so one numbered click callout is enough.
  EXPECT_TRUE(every_click_callout_numbered(std::vector<Callout>{note, numbered}, CalloutLook::Label));
  EXPECT_FALSE(every_click_callout_numbered(std::vector<Callout>{numbered, click_callout(3, 0, 1)}, CalloutLook::Label));
}

TEST(CalloutEdits, NoteSpanAtThePlayhead) {
  const std::vector<Slice> clip{Slice::source(0, 10000)};
  Slice slide;
  slide.slide = SlideRef{7, 4000, false};
  // The slide follows 20000 ms of recording and lasts 4000 ms, so it covers 20000 to 24000 on the
  // timeline. Spans on it count from its own start: 21000 becomes 1000, and 23700 becomes 3700.
  const std::vector<Slice> with_slide{Slice::source(0, 20000), slide};
  struct Case {
    const char* name;
    const std::vector<Slice>* slices;
    double t;
    std::optional<NoteSpan> expected;
  } cases[] = {
      {"3 s ahead", &clip, 500, NoteSpan{500, 3500, std::nullopt}},
      {"past the end: the shortest note", &clip, 8000, NoteSpan{8000, 8600, std::nullopt}},
      {"on a slide, cut at its end", &with_slide, 21000, NoteSpan{1000, 4000, 7}},
      {"on a slide, the shortest wins", &with_slide, 23700, NoteSpan{3700, 4300, 7}},
      {"beyond the timeline", &clip, 12000, std::nullopt},
      {"not a number", &clip, std::nan(""), std::nullopt},
  };
  // A note normally lasts 3000 ms. At 8000 that would reach 11000, past the recording's 10000, and
  // the note falls back to 600 ms, ending at 8600. On the slide 3700 + 600 = 4300 is kept although
  // the slide ends at 4000, because the shortest length outranks the end.
  for (const auto& c : cases) {
    EXPECT_EQ(note_span_at(*c.slices, c.t, 10000), c.expected) << c.name;
  }
}

class CalloutStateTest : public EditFixture {};

TEST_F(CalloutStateTest, CommitsNormaliseAndMergeUnderOneLabel) {
  Project p = test::project_with(30000);
  p.callouts = {click_callout(1, 1000, 3000), click_callout(2, 5000, 7000)};
  open(p);

  set_callout_size(s, 1, "Callout size", 3.0);
  wait(50);
  // The callback may write any numbers; the commit puts them right afterwards. The start of -200
  // becomes 0 and the end of 100 is then raised to 600, the shortest length.
  edit_callout(s, 2, "Move callout", [](Callout& c) {
    c.source_start_ms = -200;
    c.source_end_ms = 100;
  });
  wait(50);
  set_callout_words(s, 1, "Callout words", std::string(130, 'a'));
  const auto& list = s.project.callouts;
  // Stops the test before the indexing below could run past the list.
  ASSERT_EQ(list.size(), 2u);
  // Moved before the other, the list is kept in start order.
  EXPECT_EQ(list[0].id, 2u);
  EXPECT_EQ(list[0].source_start_ms, 0);
  EXPECT_EQ(list[0].source_end_ms, 600);
  // The 3.0 asked for is cut to the largest size of one callout, and the 130 letters below to 120.
  EXPECT_EQ(list[1].size, 2.5);
  EXPECT_EQ(list[1].text.size(), 120u);
  // Three edits under three different labels stay three steps.
  EXPECT_EQ(steps(), 3u);
  EXPECT_EQ(head_label(), "Callout words");

  // An unknown id records nothing and consumes the label.
  set_callout_colour(s, 99, "Callout colour", CalloutColor{CalloutColorKind::Ink, 0});
  EXPECT_EQ(steps(), 3u);
  EXPECT_FALSE(s.pending_label);
}

TEST_F(CalloutStateTest, PasteStyleAndUseEverywhereAreOneStep) {
  Project p = test::project_with(30000);
  p.callouts = {click_callout(1, 0, 1000), click_callout(2, 2000, 3000), click_callout(3, 4000, 5000)};
  open(p);
  CalloutStyle style;
  style.look = CalloutLook::Tag;
  style.color = CalloutColor{CalloutColorKind::Midnight, 0};
  const std::uint64_t ids[] = {1, 2, 3};
  paste_callout_style(s, ids, style);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Paste callout style");
  for (const auto& c : s.project.callouts) EXPECT_EQ(c.look, CalloutLook::Tag);
  // One undo has to bring back all three callouts, since the paste was a single step.
  ASSERT_TRUE(s.undo());
  for (const auto& c : s.project.callouts) EXPECT_FALSE(c.look);

  apply_callout_style_to_all(s, style);
  // Still one step: the undone paste no longer counts once a new edit is recorded.
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Use on every callout");
  // This command changes the shared card style as well as the callouts, and the undo below has to
  // take back both.
  EXPECT_EQ(s.style.cards.look, CalloutLook::Tag);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.style.cards.look, CalloutLook::Label);
}

TEST_F(CalloutStateTest, AddCalloutAtThePlayhead) {
  open(test::project_with(10000));
  s.playhead_ms = 500;
  auto [added, id] = add_callout_at_playhead(s);
  // The id is optional and is dereferenced below, so a failed add must end the test here.
  ASSERT_TRUE(added);
  ASSERT_EQ(s.project.callouts.size(), 1u);
  // This reference points into the list and must not be read after the second add below, which
  // changes the list.
  const Callout& c = s.project.callouts[0];
  EXPECT_EQ(c.id, *id);
  EXPECT_EQ(c.source_start_ms, 500);
  EXPECT_EQ(c.source_end_ms, 3500);
  EXPECT_TRUE(c.text.empty());
  EXPECT_EQ(head_label(), "Add callout");
  EXPECT_EQ(s.selected, (SelectedItem{SelectionKind::Callout, *id}));
  EXPECT_EQ(s.stage_text_target, (SelectedItem{SelectionKind::Callout, *id}));

  // A second note without words removes the first as its own step.
  wait(10);
  s.playhead_ms = 4000;
  auto second = add_callout_at_playhead(s);
  // Three steps are in the journal now: the first add, the removal of the wordless note and the
  // second add. Two undos take back the last two, which leaves the first "Add callout" on top.
  ASSERT_TRUE(second.first);
  ASSERT_EQ(s.project.callouts.size(), 1u);
  EXPECT_EQ(s.project.callouts[0].id, *second.second);
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(head_label(), "Add callout") << "the removal was a step of its own";

  // While a preview is running no note can be added.
  s.slice_preview = SlicePreview{};
  EXPECT_FALSE(add_callout_at_playhead(s).first);
}

// A new note goes where it covers least: below the middle unless the pointer
// rests there, then above it.
TEST_F(CalloutStateTest, ANewNoteKeepsClearOfThePointer) {
  open(test::project_with(10000));
  s.playhead_ms = 500;
  ASSERT_TRUE(add_callout_at_playhead(s).first);
  EXPECT_EQ(s.project.callouts[0].point, (Point2{0.5, 0.8}));

  open(test::project_with(10000));
  LoadedRecording& rec = s.recording;
  rec.video_width = rec.input_width = 1920;
  rec.video_height = rec.input_height = 1080;
  SessionSpan session;
  session.length = 10;
  rec.sessions = {session};
  // The pointer rests at pixel 960, 864 for the whole session, which is 960 / 1920 = 0.5 and 864 /
  // 1080 = 0.8, exactly where the note would otherwise go. So the note moves up to 0.17.
  for (int i = 0; i <= 100; ++i) rec.pointer.samples.push_back({i * 0.1, 960, 864});
  s.playhead_ms = 500;
  ASSERT_TRUE(add_callout_at_playhead(s).first);
  EXPECT_EQ(s.project.callouts[0].point, (Point2{0.5, 0.17}));
}

TEST_F(CalloutStateTest, EveryClickGetsItsCalloutOnce) {
  open(test::project_with(10000));
  LoadedRecording& rec = s.recording;
  // Element frames are given in these input units and stored as fractions: x 100 of 1000 and y 50
  // of 500 both become 0.1, width 200 and height 100 both become 0.2.
  rec.input_width = 1000;
  rec.input_height = 500;
  struct Click {
    double t;
    const char* role;
    const char* name;
  };
  // A button, a field typed into, a right-clicked menu button, a click on
  // nothing named and one on a container.
  const Click clicks[] = {{1.0, "AXButton", "Save"},
                          {3.0, "AXTextField", "Search"},
                          {5.0, "AXButton", "File"},
                          {7.0, "", ""},
                          {8.0, "AXGroup", "Sidebar"}};
  for (const Click& c : clicks) {
    rec.clicks.push_back({0.5, 0.5, c.t});
    // A click without a name gets no target at all, which is why its element is empty further
    // down.
    if (*c.name == 0) continue;
    ClickTarget target;
    target.t = c.t;
    target.has_rect = true;
    target.x = 100;
    target.y = 50;
    target.width = 200;
    target.height = 100;
    target.label = c.name;
    target.role = c.role;
    rec.pointer.click_targets.push_back(target);
  }
  // A right click is recognised by its time, which matches the click at 5.0 s.
  rec.pointer.secondary_presses = {5.0};
  KeyPress typed;
  typed.characters = "q";
  // Clicks are timed in seconds and keys in milliseconds. 3500 falls after the click at 3.0 s and
  // before the one at 5.0 s, so the typing belongs to the text field.
  typed.time_ms = 3500;
  rec.keys = {typed};

  const auto labelled = labelled_clicks(s);
  ASSERT_EQ(labelled.size(), 5u);
  EXPECT_TRUE(labelled[1].typing_followed);
  EXPECT_FALSE(labelled[0].typing_followed);
  EXPECT_TRUE(labelled[2].right_button);
  EXPECT_FALSE(labelled[3].element);
  // The frame is dereferenced on the next line, so both optionals are checked first.
  ASSERT_TRUE(labelled[0].element && labelled[0].element->frame);
  EXPECT_EQ(*labelled[0].element->frame, (Rect4{0.1, 0.1, 0.2, 0.2}));

  EXPECT_EQ(add_click_callouts(s), 5u);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(head_label(), "Add 5 callouts");
  std::vector<std::string> texts;
  for (const Callout& c : s.project.callouts) {
    texts.push_back(c.text);
    EXPECT_TRUE(c.drafted);
    EXPECT_TRUE(c.click_ms);
  }
  // The verb follows from the role and from what happened at the click. The group has a name,
  // "Sidebar", yet gets no words, because a container does not say what was clicked.
  EXPECT_EQ(texts, (std::vector<std::string>{"Click Save", "Type in Search", "Right-click File", "", ""}));
  // What nothing names is marked where it was clicked, numbered.
  for (std::size_t i : {3u, 4u}) {
    const Callout& ring = s.project.callouts[i];
    EXPECT_EQ(ring.look, std::optional(CalloutLook::Ring)) << i;
    EXPECT_EQ(ring.number, std::optional<bool>(true)) << i;
    // The group's frame is not used either; the ring sits at the click itself.
    EXPECT_FALSE(ring.target) << i;
  }

  EXPECT_EQ(add_click_callouts(s), 0u) << "every click has its callout";
  EXPECT_EQ(steps(), 1u);
  // All five callouts were added as one step, so one undo empties the list.
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(s.project.callouts.empty());
}

// Drafts of clicks with words spoken around them are sent for labels once a
// session; a click with two words or fewer around it waits for more. With
// no label service on this platform the answer is empty and the drafts keep
// the element's words.
TEST_F(CalloutStateTest, DraftedClicksWithWordsAroundThemAreAskedForLabelsOnce) {
  open(test::project_with(10000));
  LoadedRecording& rec = s.recording;
  for (const double t : {1.0, 6.0}) {
    rec.clicks.push_back({0.5, 0.5, t});
    ClickTarget target;
    target.t = t;
    target.label = t < 2 ? "Save" : "Export";
    target.role = "AXButton";
    rec.pointer.click_targets.push_back(target);
  }
  Transcript tr;
  // Word times are in milliseconds. The first four lie between 200 and 1600, around the click at
  // 1000; the last two lie between 5500 and 6300, around the click at 6000.
  for (const auto& [text, at] : std::vector<std::pair<const char*, double>>{
           {"now", 200}, {"we", 600}, {"save", 900}, {"it", 1400}, {"then", 5500}, {"export", 6100}}) {
    Word w;
    w.text = text;
    w.start_ms = at;
    w.end_ms = at + 200;
    tr.words.push_back(w);
  }
  s.transcript = tr;

  const std::vector<Callout>& drafts = click_callout_drafts(s);
  // The reference is read only here. Later checks fetch the drafts again, since further calls may
  // change the list.
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_TRUE(s.callout_labels.asked(1000)) << "four words around the first click";
  EXPECT_FALSE(s.callout_labels.asked(6000)) << "two words around the second: asked later";
  // The request runs in the background, so the test polls: each round fetches the drafts again and
  // then looks whether a request is still out.
  ASSERT_TRUE(test::eventually([&] {
    (void)click_callout_drafts(s);
    return !s.callout_labels.busy();
  }));
  std::vector<std::string> texts;
  for (const Callout& c : click_callout_drafts(s)) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Click Save", "Click Export"}));
  EXPECT_TRUE(s.callout_labels.asked(1000)) << "a click is asked about once, whatever the answer";
}

}  // namespace
}  // namespace palvoro::edits
