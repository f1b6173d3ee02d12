// The panel of one selected callout: which parts show for each look, the
// line it is drawn with, its texts, and its controls drawn in the editor
// window, each change one undo step under its label.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "editor/src/sidebar/callout_colors.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/sidebar/callout_panel.h"
#include "editor/src/sidebar/callout_pickers.h"
#include "editor/src/stage/callout_drag.h"
#include "editor/src/stage/preview.h"
#include "editor/src/stage/stage.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

Callout on_click(CalloutLook look) {
  Callout c = Callout::new_note(1, 1000, 3000, {0.5, 0.5});
  c.click_ms = 1000;
  c.pinned.reset();
  c.look = look;
  return c;
}
Callout note(CalloutLook look) {
  Callout c = Callout::new_note(1, 1000, 3000, {0.5, 0.5});
  c.click_ms.reset();
  c.tail = false;
  c.look = look;
  return c;
}

TEST(CalloutPanelSections, WhatEachLookShows) {
  const CardStyle cards;
  struct Case {
    const char* what;
    Callout c;
    bool words, optional_words, detail, mark, points, line_control, side, drag_note;
  };
  const Case cases[] = {
      {"ring on a click", on_click(CalloutLook::Ring), false, false, false, true, true, false, true, false},
      {"ring note", note(CalloutLook::Ring), true, true, false, false, false, false, false, true},
      {"tag on a click", on_click(CalloutLook::Tag), true, false, false, false, true, false, true, false},
      {"bubble on a click", on_click(CalloutLook::Bubble), true, false, true, false, true, false, true, false},
      {"banner on a click", on_click(CalloutLook::Banner), true, false, true, false, false, false, false, false},
      {"banner note", note(CalloutLook::Banner), true, false, true, false, false, false, false, false},
      {"pill note", note(CalloutLook::Label), true, false, true, false, true, true, false, true},
      {"spotlight on a click", on_click(CalloutLook::Spotlight), true, true, false, true, true, false, true, false},
  };
  for (const Case& k : cases) {
    const auto s = callout_panel::sections(k.c, cards);
    EXPECT_EQ(s.words, k.words) << k.what;
    EXPECT_EQ(s.optional_words, k.optional_words) << k.what;
    EXPECT_EQ(s.detail, k.detail) << k.what;
    EXPECT_EQ(s.mark, k.mark) << k.what;
    EXPECT_EQ(s.points, k.points) << k.what;
    EXPECT_EQ(s.line_control, k.line_control) << k.what;
    EXPECT_EQ(s.side, k.side) << k.what;
    EXPECT_EQ(s.drag_note, k.drag_note) << k.what;
  }
  Callout tailed = note(CalloutLook::Label);
  tailed.tail = true;
  EXPECT_FALSE(callout_panel::sections(tailed, cards).drag_note) << "a note with its dot already points";
  Callout ring_tail = note(CalloutLook::Ring);
  ring_tail.tail = true;
  EXPECT_TRUE(callout_panel::sections(ring_tail, cards).mark);
}

TEST(CalloutPanelSections, TheLineAnUnsetLineResolvesTo) {
  CardStyle pointer_on, pointer_off;
  pointer_on.pointer = true;
  pointer_off.pointer = false;
  pointer_on.line = pointer_off.line = std::nullopt;
  Callout pill = on_click(CalloutLook::Label);
  Callout pinned = pill;
  pinned.pinned = Point2{0.2, 0.2};
  Callout sticky = on_click(CalloutLook::Sticky);
  Callout sticky_pinned = sticky;
  sticky_pinned.pinned = Point2{0.2, 0.2};
  Callout own_nub_pinned = pinned;
  own_nub_pinned.line = CalloutLine::Nub;
  Callout own_elbow = pinned;
  own_elbow.line = CalloutLine::Elbow;
  struct Case {
    const char* what;
    const Callout& c;
    const CardStyle& cards;
    CalloutLine line;
  };
  const Case cases[] = {
      {"pill, pointer on", pill, pointer_on, CalloutLine::Nub},
      {"pill, pointer off", pill, pointer_off, CalloutLine::None},
      {"pinned pill", pinned, pointer_on, CalloutLine::None},
      {"sticky", sticky, pointer_off, CalloutLine::Curved},
      {"pinned sticky", sticky_pinned, pointer_on, CalloutLine::Curved},
      {"own nub while pinned", own_nub_pinned, pointer_on, CalloutLine::None},
      {"own elbow while pinned", own_elbow, pointer_on, CalloutLine::Elbow},
      {"ring", on_click(CalloutLook::Ring), pointer_on, CalloutLine::None},
  };
  for (const Case& k : cases) EXPECT_EQ(callout_panel::effective_line(k.c, k.cards), k.line) << k.what;
  CardStyle shared_straight = pointer_on;
  shared_straight.line = CalloutLine::Straight;
  EXPECT_EQ(callout_panel::effective_line(pill, shared_straight), CalloutLine::Straight) << "the shared line";
  EXPECT_TRUE(callout_panel::sections(pill, shared_straight).line_end);
  EXPECT_FALSE(callout_panel::sections(pill, pointer_on).line_end) << "no end for a nub";
}

TEST(CalloutPanelSections, TextsSizesAndColours) {
  EXPECT_EQ(callout_panel::subtitle(1500, 4000, false, false), "0:01.50 – 0:04.00");
  EXPECT_EQ(callout_panel::subtitle(-20, 83456.7, true, true), "0:00.00 – 1:23.45 · written for you · hidden");
  EXPECT_EQ(callout_panel::mark_size_label(CalloutLook::Spotlight), "Spotlight size");
  EXPECT_EQ(callout_panel::mark_size_label(CalloutLook::Ring), "Ring size");
  EXPECT_EQ(callout_panel::mark_size_label(CalloutLook::Marker), "Mark size");
  EXPECT_EQ(callout_looks::size_chip(1.31), 2u);
  EXPECT_EQ(callout_looks::size_chip(1.15), std::nullopt);
  EXPECT_EQ(callout_looks::size_chip(std::nan("")), std::nullopt);
  EXPECT_EQ(callout_colors::button_rgb({CalloutColorKind::Custom, 0x123456}), 0x123456u);
  EXPECT_EQ(callout_colors::button_rgb({CalloutColorKind::Auto, 0}), 0x2E7D32u) << "green until a colour is chosen";
  EXPECT_EQ(callout_colors::hover_text(CalloutColorKind::Auto), "Auto: by its look and the video's theme");
}

// A letter comes as its key's press, then its character, as the window
// hands them; a space as the Space press and its character.
std::vector<ui_kit::FrameInput> typed_strokes(std::string_view keys) {
  std::vector<ui_kit::FrameInput> out;
  for (char c : keys) {
    ui_kit::FrameInput in;
    const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    ui_kit::KeyPress k{c == ' ' ? ui_kit::Key::Space : ui_kit::Key(int(ui_kit::Key::A) + (lower - 'a'))};
    k.shift = c != lower;
    k.text_at = 0;
    in.keys.push_back(k);
    in.text = std::string(1, c);
    out.push_back(in);
  }
  return out;
}

class CalloutPanelDrawn : public PanelFixture {
 protected:
  void open_with_callout(Callout c) {
    ScopedEnv* keep = new ScopedEnv{"APPDATA", (dir / "appdata").string()};
    appdata.reset(keep);
    std::filesystem::create_directories(dir / "appdata");
    Project p = Project::create("/nonexistent/recording", 10000, {});
    p.callouts = {std::move(c)};
    open_project_with(p);
    frame();
    editor.project->select_item(SelectionKind::Callout, p.callouts.front().id);
    frame();
    frame();
  }
  const Callout* callout() {
    return editor.project->project.callouts.empty() ? nullptr : &editor.project->project.callouts.front();
  }
  // The box of the callout's words ("What it says"), none while it is not drawn.
  const ui_kit::AccessNode* words_field() {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::TextField && n.label == "What it says") return &n;
    return nullptr;
  }
  // A press and release in the middle of `box`, a frame each (and one before).
  ui_kit::Vec2 click_into(const ui_kit::AccessNode& box) {
    const ui_kit::Vec2 at = box.rect.center();
    for (bool down : {false, true, false}) {
      ui_kit::FrameInput in;
      in.pointer = at;
      in.primary_down = down;
      frame(in);
    }
    return at;
  }
  // A project with a note, nothing selected and the playhead at 4 s: where
  // T adds another.
  EditorState& ready_for_t() {
    open_with_callout(on_click(CalloutLook::Label));
    EditorState& s = *editor.project;
    s.select_item(SelectionKind::None, 0);
    s.set_playhead_clamped(4000);
    frame();
    return s;
  }
  // T and the words as the window hands them, `per_frame` strokes a frame
  // with no wait, each frame `gap` seconds after the one before.
  void type_after_t(const std::string& words, std::size_t per_frame, double gap = 0) {
    const auto all = typed_strokes("t" + words);
    for (std::size_t i = 0; i < all.size(); i += per_frame) {
      ui_kit::FrameInput in;
      for (std::size_t j = i; j < std::min(all.size(), i + per_frame); ++j) {
        ui_kit::KeyPress k = all[j].keys.front();
        k.text_at = in.text.size();
        in.keys.push_back(k);
        in.text += all[j].text;
      }
      input_time += gap;
      frame(in);
    }
  }
  // Frames at a window's pace while `busy` holds, for at most 10 s, each
  // `gap` seconds of input after the one before: a new note's box comes with
  // the preview's next scene, which its worker draws in its own time (late on
  // a busy machine).
  void frames_while(const std::function<bool()>& busy, double gap = 0) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (busy() && std::chrono::steady_clock::now() < limit) {
      input_time += gap;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  std::unique_ptr<ScopedEnv> appdata;
};

TEST_F(CalloutPanelDrawn, EachControlIsOneStepUnderItsLabel) {
  Callout c = on_click(CalloutLook::Label);
  c.id = 9;
  open_with_callout(c);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callout-panel.png").string()));
  struct Step {
    std::string_view control, label;
  };
  for (const Step& s : {Step{"Ink", "Callout colour"}, Step{"Tooltip", "Callout style"},
                        Step{"Stay until the next", "Callout hold"}, Step{"Number it", "Number callout"}}) {
    const std::size_t before = editor.project->journal.entries.size();
    click_control(s.control);
    EXPECT_EQ(editor.project->journal.entries.size(), before + 1) << s.control;
    EXPECT_EQ(head(), s.label) << s.control;
  }
  ASSERT_TRUE(callout());
  EXPECT_EQ(callout()->color.kind, CalloutColorKind::Ink);
  EXPECT_EQ(callout()->look, CalloutLook::Tooltip);
  EXPECT_TRUE(callout()->hold);
  EXPECT_EQ(callout()->number, true);
  // The picture shows the panel once the last toggle has finished moving.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callout-panel-edited.png").string()));

  const std::size_t before = editor.project->journal.entries.size();
  click_control("Use on every callout");
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(head(), "Use on every callout");
  EXPECT_EQ(editor.project->style.cards.look, CalloutLook::Tooltip);
  click_control("Delete");
  EXPECT_EQ(head(), "Delete callout");
  EXPECT_EQ(callout(), nullptr);
  frame();
  ASSERT_TRUE(editor.project->undo());
  EXPECT_NE(callout(), nullptr);
}

// The words of a callout take several lines: Enter breaks the line (a note's
// box starts two rows high), and each change is stored under "Callout words".
TEST_F(CalloutPanelDrawn, TheWordsTakeSeveralLines) {
  for (const bool is_note : {false, true}) {
    SCOPED_TRACE(is_note);
    Callout c = is_note ? note(CalloutLook::Label) : on_click(CalloutLook::Label);
    c.id = 12;
    c.text = "Open";
    open_with_callout(c);
    ASSERT_TRUE(in_view("What it says"));
    const ui_kit::AccessNode* box = words_field();
    ASSERT_TRUE(box);
    const float one_row = box->rect.height();
    const ui_kit::Vec2 at = click_into(*box);
    ui_kit::FrameInput enter;
    enter.pointer = at;
    enter.keys.push_back({ui_kit::Key::End});
    enter.keys.push_back({ui_kit::Key::Enter});
    frame(enter);
    ui_kit::FrameInput typed;
    typed.pointer = at;
    typed.text = "Settings";
    frame(typed);
    frame();
    ASSERT_TRUE(callout());
    EXPECT_EQ(callout()->text, "Open\nSettings");
    EXPECT_EQ(head(), "Callout words");
    for (int i = 0; i < 3; ++i) frame();
    const ui_kit::AccessNode* grown = words_field();
    ASSERT_TRUE(grown);
    if (!is_note) {
      EXPECT_GT(grown->rect.height(), one_row) << "the box grows with its second line";
    }
  }
}

// Return ends a line while typing; one left at the end when the words are
// left is not stored (the card would show an empty row).
TEST_F(CalloutPanelDrawn, ALineBreakLeftAtTheEndIsNotKept) {
  Callout c = on_click(CalloutLook::Label);
  c.id = 12;
  c.text = "";
  open_with_callout(c);
  ASSERT_TRUE(in_view("What it says"));
  const ui_kit::AccessNode* box = words_field();
  ASSERT_TRUE(box);
  const ui_kit::Vec2 at = click_into(*box);
  // Typed at once, as a person types fast: the words and Return together.
  ui_kit::FrameInput typed;
  typed.pointer = at;
  typed.text = "Open Settings";
  typed.keys.push_back({ui_kit::Key::Enter});
  typed.keys.back().text_at = typed.text.size();
  frame(typed);
  frame();
  ASSERT_TRUE(callout());
  EXPECT_EQ(callout()->text, "Open Settings\n") << "while typing, the new line is there to go on with";
  // A click on the stage leaves the words.
  click({200, 200});
  frame();
  ASSERT_TRUE(callout());
  EXPECT_EQ(callout()->text, "Open Settings");
}

// A card scrolled down (the wheel, or Tab onto its lower controls), then
// another item chosen: that item's card opens at its top, its first field
// where the first card showed its own.
TEST_F(CalloutPanelDrawn, AnotherItemsCardOpensAtItsTop) {
  Callout second = note(CalloutLook::Label);
  second.id = 2;
  second.source_start_ms = 5000;
  second.source_end_ms = 7000;
  open_with_callout(note(CalloutLook::Label));
  editor.project->project.callouts.push_back(second);
  frame();
  ASSERT_TRUE(words_field());
  const float top = words_field()->rect.min.y;
  for (int i = 0; i < 20; ++i) {
    ui_kit::FrameInput in;
    in.pointer = {1100, 300};
    in.scroll = {0, -60.0f};
    frame(in);
  }
  frame();
  ASSERT_TRUE(words_field());
  ASSERT_LT(words_field()->rect.min.y, top - 100) << "the card did not scroll";

  editor.project->select_item(SelectionKind::Callout, 2);
  frame();
  frame();
  ASSERT_TRUE(words_field());
  EXPECT_EQ(words_field()->rect.min.y, top);
}

// T adds a note and opens it for typing on the video: the T itself is not
// typed into it. Escape before any word takes the empty note away again.
TEST_F(CalloutPanelDrawn, TAddsAnEmptyNoteThatEscapeTakesAway) {
  open_with_callout(on_click(CalloutLook::Label));
  EditorState& s = *editor.project;
  editor.project->select_item(SelectionKind::None, 0);
  s.set_playhead_clamped(4000);
  frame();
  const std::size_t before = s.project.callouts.size();
  // The key and the letter it types come in one frame, as from the window.
  const auto press_t = [&] {
    ui_kit::FrameInput in;
    in.keys.push_back({ui_kit::Key::T});
    in.keys.back().text_at = 0;
    in.text = "t";
    frame(in);
    frames_while([&] { return !host.text_field_active(); });
  };
  press_t();
  ASSERT_EQ(s.project.callouts.size(), before + 1);
  const Callout added = s.project.callouts.back();
  EXPECT_EQ(added.text, "");
  ASSERT_TRUE(host.text_field_active()) << "the note opens for typing";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callout-added-by-t.png").string()));

  ui_kit::FrameInput typed;
  typed.text = "Hi";
  frame(typed);
  ui_kit::FrameInput enter;
  enter.keys.push_back({ui_kit::Key::Enter});
  frame(enter);
  frame();
  ASSERT_EQ(s.project.callouts.size(), before + 1);
  EXPECT_EQ(s.project.callouts.back().text, "Hi");

  // Another T, then Escape at once: nothing is left behind.
  s.select_item(SelectionKind::None, 0);
  frame();
  press_t();
  ASSERT_EQ(s.project.callouts.size(), before + 2);
  ui_kit::FrameInput escape;
  escape.keys.push_back({ui_kit::Key::Escape});
  frame(escape);
  frame();
  EXPECT_EQ(s.project.callouts.size(), before + 1) << "the empty note went with Escape";
  EXPECT_EQ(s.project.callouts.back().text, "Hi");
  EXPECT_EQ(s.selected.kind, SelectionKind::None);
}

// T, then words typed at once, however fast they come and however they fall
// into frames: the new note holds every word, no letter of them runs a
// one-key command (t, h, c, m, f, Space, Shift+T...), and one undo takes
// the words back.
TEST_F(CalloutPanelDrawn, WordsTypedRightAfterTGoIntoTheNewNote) {
  const std::string words = "List the files Then Check";
  for (std::size_t per_frame : {std::size_t(1000), std::size_t(1), std::size_t(3)}) {
    SCOPED_TRACE(per_frame);
    EditorState& s = ready_for_t();
    const std::size_t callouts = s.project.callouts.size();
    const std::size_t markers = s.project.markers.size();
    const auto slices = s.live_slices();
    const std::size_t steps = s.journal.entries.size();
    // The strokes go out with no wait: `per_frame` of them in each frame.
    type_after_t(words, per_frame);
    frames_while([&] { return host.typing_held(); });
    frame();
    ASSERT_EQ(s.project.callouts.size(), callouts + 1);
    EXPECT_EQ(s.project.callouts.back().text, words);
    EXPECT_EQ(s.project.markers.size(), markers) << "no marker (m)";
    EXPECT_EQ(s.live_slices().size(), slices.size()) << "no split (c) and no hold (h)";
    EXPECT_FALSE(editor.playing) << "Space typed a space";
    EXPECT_FALSE(s.slide_preview) << "Shift+T typed a capital";
    EXPECT_FALSE(editor.fullscreen) << "f typed a letter";
    ASSERT_TRUE(host.text_field_active()) << "the note is still open for typing";
    ui_kit::FrameInput enter;
    enter.keys.push_back({ui_kit::Key::Enter});
    frame(enter);
    frame();
    EXPECT_EQ(s.journal.entries.size(), steps + 2) << "the note and its words";
    ASSERT_TRUE(s.undo());
    frame();
    EXPECT_EQ(s.project.callouts.back().text, "") << "one undo takes the words back";
  }
}

// The same on a busy machine: frames come 300 ms apart, and for the first
// ten after T the preview's scene is the one from before the note (its
// worker is still drawing), so the note's box is late by three seconds.
// Every key typed meanwhile still belongs to the words: they wait for the
// box and none runs as a command, at any pace.
TEST_F(CalloutPanelDrawn, WordsTypedAfterTWaitForABoxThatComesLate) {
  const std::string words = "List the files Then Check";
  for (std::size_t per_frame : {std::size_t(1), std::size_t(4), std::size_t(1000)}) {
    SCOPED_TRACE(per_frame);
    EditorState& s = ready_for_t();
    const Scene stale = preview::build_scene(s, 1280, 720);
    int lagging = 10;
    std::vector<EditorEffect> ignored;
    editor.panels.stage = [&](Editor& e, ui_kit::Ui& ui) {
      if (lagging > 0) {
        --lagging;
        callout_drag::show(ui, *e.project, stale, ui.max_rect(), std::nullopt, false, ignored);
      } else {
        stage::show(e, ui, ui.max_rect());
      }
    };
    const std::size_t callouts = s.project.callouts.size();
    const std::size_t markers = s.project.markers.size();
    const std::size_t slices = s.live_slices().size();
    type_after_t(words, per_frame, 0.3);
    frames_while([&] { return host.typing_held() || lagging > 0; }, 0.3);
    frame();
    editor.panels.stage = nullptr;
    ASSERT_EQ(s.project.callouts.size(), callouts + 1);
    EXPECT_EQ(s.project.callouts.back().text, words);
    EXPECT_EQ(s.project.markers.size(), markers) << "no marker (m)";
    EXPECT_EQ(s.live_slices().size(), slices) << "no split (c) and no hold (h)";
    EXPECT_FALSE(s.in_mark) << "no in point (i)";
    EXPECT_FALSE(editor.playing) << "Space typed a space";
    EXPECT_FALSE(editor.fullscreen) << "f typed a letter";
    ui_kit::FrameInput escape;
    escape.keys.push_back({ui_kit::Key::Escape});
    frame(escape);
    frame();
  }
}

// On one busy processor the window's frames come fast while the preview's
// worker, which brings the note's box, waits its turn: the box comes more
// frames late than a box that never comes is waited for, yet within seconds.
// The words still wait for it and go into the note, and Escape then leaves
// the note with its words.
TEST_F(CalloutPanelDrawn, WordsTypedAfterTWaitForABoxManyFramesLate) {
  const std::string words = "List the files";
  EditorState& s = ready_for_t();
  const Scene stale = preview::build_scene(s, 1280, 720);
  int lagging = 650;
  std::vector<EditorEffect> ignored;
  editor.panels.stage = [&](Editor& e, ui_kit::Ui& ui) {
    if (lagging > 0) {
      --lagging;
      callout_drag::show(ui, *e.project, stale, ui.max_rect(), std::nullopt, false, ignored);
    } else {
      stage::show(e, ui, ui.max_rect());
    }
  };
  const std::size_t callouts = s.project.callouts.size();
  type_after_t(words, 1000, 0.004);
  // Frames as fast as the window turns them out, 4 ms of input time apart.
  while (lagging > 0) {
    input_time += 0.004;
    frame();
  }
  frames_while([&] { return host.typing_held(); }, 0.004);
  frame();
  editor.panels.stage = nullptr;
  ASSERT_EQ(s.project.callouts.size(), callouts + 1);
  EXPECT_EQ(s.project.callouts.back().text, words) << "the words were let go before the box came";
  ui_kit::FrameInput escape;
  escape.keys.push_back({ui_kit::Key::Escape});
  frame(escape);
  frame();
  EXPECT_EQ(s.project.callouts.size(), callouts + 1) << "the note went with Escape";
}

// On a busy machine the stage's scene can leave the new note out for a frame
// or a few after its box has shown (the preview's worker still on an older
// scene): the keys typed meanwhile were typed into the box, so they wait for
// it, it takes the keyboard again when it is back, and none of them is lost
// or runs a command. Escape after the words leaves the note with them.
TEST_F(CalloutPanelDrawn, WordsTypedAfterTWaitForABoxTheStageLeftOutForAMoment) {
  const std::string words = "List the files Then Check";
  // Frames that draw the stage from the scene of before the note: the first
  // three, then now and again after the box has shown.
  const std::vector<bool> left_out = {true, true, true, false, true, true, false, true, false, false, true, true, true};
  for (std::size_t per_frame : {std::size_t(1), std::size_t(4), std::size_t(1000)}) {
    SCOPED_TRACE(per_frame);
    EditorState& s = ready_for_t();
    const Scene stale = preview::build_scene(s, 1280, 720);
    std::size_t stage_frame = 0;
    std::vector<EditorEffect> ignored;
    editor.panels.stage = [&](Editor& e, ui_kit::Ui& ui) {
      if (stage_frame < left_out.size() && left_out[stage_frame++]) {
        callout_drag::show(ui, *e.project, stale, ui.max_rect(), std::nullopt, false, ignored);
      } else {
        stage::show(e, ui, ui.max_rect());
      }
    };
    const std::size_t callouts = s.project.callouts.size();
    const std::size_t markers = s.project.markers.size();
    const std::size_t slices = s.live_slices().size();
    type_after_t(words, per_frame, 0.3);
    ui_kit::FrameInput escape;
    escape.keys.push_back({ui_kit::Key::Escape});
    escape.keys.back().text_at = 0;
    frame(escape);
    frames_while([&] { return host.typing_held() || stage_frame < left_out.size(); }, 0.3);
    frame();
    editor.panels.stage = nullptr;
    ASSERT_EQ(s.project.callouts.size(), callouts + 1) << "the note went with Escape";
    EXPECT_EQ(s.project.callouts.back().text, words);
    EXPECT_FALSE(host.text_field_active()) << "Escape ended the typing";
    EXPECT_EQ(s.project.markers.size(), markers) << "no marker (m)";
    EXPECT_EQ(s.live_slices().size(), slices) << "no split (c) and no hold (h)";
    EXPECT_FALSE(s.in_mark) << "no in point (i)";
    EXPECT_FALSE(editor.playing) << "Space typed a space";
    EXPECT_FALSE(editor.fullscreen) << "f typed a letter";
    EXPECT_FALSE(s.slide_preview) << "Shift+T typed a capital";
  }
}

// Tab out of a callout's words moves the focus ring on through the panel to
// a control that is not a text (a tile); from there every editor shortcut
// still works.
// Typing on after Tab took the keyboard out of the words onto a control of
// the panel: the letters (capitals and spaces among them) run no one-key
// command and press nothing; Escape gives the editor its keys back.
TEST_F(CalloutPanelDrawn, TypingOnAfterTabOutOfTheWordsRunsNoCommand) {
  Callout c = on_click(CalloutLook::Label);
  c.id = 12;
  c.text = "Open";
  open_with_callout(c);
  editor.project->set_playhead_clamped(4000);
  ASSERT_TRUE(in_view("What it says"));
  const ui_kit::AccessNode* box = words_field();
  ASSERT_TRUE(box);
  click_into(*box);
  ASSERT_TRUE(host.text_field_active());
  auto press = [&](ui_kit::KeyPress k, std::string text = {}) {
    ui_kit::FrameInput in;
    in.keys = {k};
    in.text = std::move(text);
    frame(in);
    frame();
    frame();
  };
  press({ui_kit::Key::Tab});
  for (int i = 0; i < 8 && host.text_field_active(); ++i) press({ui_kit::Key::Tab});
  ASSERT_FALSE(host.text_field_active());
  const ui_kit::Id ring = host.focused();
  ASSERT_NE(ring, 0u);
  EditorState& s = *editor.project;
  const Project before = s.project;
  const std::string typed = "List files, open a dialog, done";
  for (char ch : typed) {
    ui_kit::KeyPress k{ui_kit::Key::Space};
    const char lower = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower >= 'a' && lower <= 'z') k.key = ui_kit::Key(int(ui_kit::Key::A) + (lower - 'a'));
    else if (ch == ',') k.key = ui_kit::Key::Comma;
    k.shift = ch != lower;
    press(k, std::string(1, ch));
  }
  EXPECT_EQ(s.project, before) << "a letter changed the project";
  EXPECT_FALSE(editor.playing);
  EXPECT_FALSE(editor.fullscreen);
  EXPECT_FALSE(s.slide_preview);
  EXPECT_EQ(s.selected.kind, SelectionKind::Callout);
  EXPECT_EQ(host.focused(), ring) << "the ring stays where Tab put it";

  press({ui_kit::Key::Escape});
  const std::size_t markers = s.project.markers.size();
  press({ui_kit::Key::M});
  EXPECT_EQ(s.project.markers.size(), markers + 1) << "after Escape M adds a marker";
}

TEST_F(CalloutPanelDrawn, AfterTabOutOfTheWordsEveryShortcutStillWorks) {
  Callout c = on_click(CalloutLook::Label);
  c.id = 12;
  c.text = "Open";
  open_with_callout(c);
  editor.project->set_playhead_clamped(4000);
  ASSERT_TRUE(in_view("What it says"));
  const ui_kit::AccessNode* box = words_field();
  ASSERT_TRUE(box);
  click_into(*box);
  ASSERT_TRUE(host.text_field_active());
  auto press = [&](ui_kit::KeyPress k) {
    ui_kit::FrameInput in;
    in.keys = {k};
    frame(in);
    frame();
    frame();
  };
  // Tab walks on past the texts after it to the first control that is not one.
  press({ui_kit::Key::Tab});
  for (int i = 0; i < 8 && host.text_field_active(); ++i) press({ui_kit::Key::Tab});
  EXPECT_FALSE(host.text_field_active());
  ASSERT_NE(host.focused(), 0u) << "the ring moved on to a control";
  const ui_kit::Id ring = host.focused();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callout-tab-focus-ring.png").string()));

  EditorState& s = *editor.project;
  press({ui_kit::Key::Escape});
  EXPECT_EQ(s.selected.kind, SelectionKind::None) << "Escape deselects";
  const std::size_t markers = s.project.markers.size();
  press({ui_kit::Key::M});
  EXPECT_EQ(s.project.markers.size(), markers + 1) << "M adds a marker";
  press({ui_kit::Key::Z, false, true});
  EXPECT_EQ(s.project.markers.size(), markers) << "Ctrl+Z undoes it";
  press({ui_kit::Key::Home});
  EXPECT_EQ(s.playhead_ms, 0) << "Home goes to the start";
  press({ui_kit::Key::Space});
  EXPECT_TRUE(editor.playing) << "Space plays";
  press({ui_kit::Key::Space});
  EXPECT_FALSE(editor.playing);
  ui_kit::KeyPress shift_t{ui_kit::Key::T};
  shift_t.shift = true;
  press(shift_t);
  EXPECT_TRUE(s.slide_preview) << "Shift+T offers a slide";
  press({ui_kit::Key::Escape});
  EXPECT_FALSE(s.slide_preview);
  EXPECT_EQ(host.focused(), ring) << "the ring stays where Tab put it";
  press({ui_kit::Key::K, false, true});
  EXPECT_TRUE(editor.palette.open) << "Ctrl+K opens the palette";
  press({ui_kit::Key::Escape});
  EXPECT_FALSE(editor.palette.open);
  EXPECT_FALSE(host.text_field_active());
}

TEST_F(CalloutPanelDrawn, NamingAStyleOpensWithAFreeNameAndKeepsARefusedOne) {
  // Two saved names taken, the second in other letter case: the third is offered.
  open_with_callout(on_click(CalloutLook::Bubble));
  CalloutStyle a, b;
  a.name = "My style";
  b.name = "MY STYLE 2";
  ASSERT_TRUE(callout_looks::save_style(a));
  ASSERT_TRUE(callout_looks::save_style(b));
  click_control("Save as a style");
  frame();
  EXPECT_EQ(*callout_panel::naming_state(host, 1), "My style 3");
  EXPECT_FALSE(node("Save as a style")) << "hidden while a name is typed";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "callout-panel-naming.png").string()));

  // Escape closes without saving.
  ui_kit::FrameInput esc;
  esc.keys = {{ui_kit::Key::Escape}};
  frame(esc);
  frame();
  EXPECT_FALSE(callout_panel::naming_state(host, 1));
  EXPECT_EQ(callout_looks::saved_styles().size(), 2u);

  // An empty name is refused and the row stays open.
  click_control("Save as a style");
  frame();
  callout_panel::naming_state(host, 1) = std::string("   ");
  click_control("Save");
  auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Give the style a name"), titles.end());
  EXPECT_TRUE(callout_panel::naming_state(host, 1));

  // Enter saves what was typed, with the bubble look.
  callout_panel::naming_state(host, 1) = std::string("Soft bubble");
  frame();
  ui_kit::FrameInput enter;
  enter.keys = {{ui_kit::Key::Enter}};
  frame(enter);
  frame();
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Saved “Soft bubble”"), titles.end());
  EXPECT_FALSE(callout_panel::naming_state(host, 1));
  const auto kept = callout_looks::saved_styles();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().name, "Soft bubble");
  EXPECT_EQ(kept.front().look, CalloutLook::Bubble);
}

}  // namespace
}  // namespace palvoro::test
