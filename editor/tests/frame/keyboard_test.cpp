// The editor from the keyboard alone: Tab reaches each kind of control,
// and Return and Space on it do what a click does; Space plays only where
// no control that takes it has the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

class EditorKeyboard : public FrameFixture {
 protected:
  void key(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back({k});
    if (k == ui_kit::Key::Space) in.text = " ";
    if (k == ui_kit::Key::X) in.text = "x";
    frame(in);
    frame();
  }
  // A fresh project, the playhead inside the clip, nothing open or focused.
  void fresh() {
    open_project(10000);
    editor.project->set_playhead_clamped(4000);
    editor.loop = false;
    host.clear_focus();
    host.close_all_popups();
    frame();
    frame();
  }
  const ui_kit::AccessNode* focused() const {
    for (const auto& n : host.access_nodes())
      if (n.focused) return &n;
    return nullptr;
  }
  // Tabs until the control whose name starts with `name` has the focus.
  bool tab_to(const std::string& name) {
    for (int i = 0; i < 120; ++i) {
      if (const auto* n = focused(); n && n->label.rfind(name, 0) == 0) return true;
      key(ui_kit::Key::Tab);
    }
    return false;
  }
  // Tabs until an effect's block of `noun` from 1 s to 3 s has the focus.
  ::testing::AssertionResult tab_to_block(const std::string& noun) {
    std::string stops;
    for (int i = 0; i < 120; ++i) {
      const auto* n = focused();
      if (n && n->label.rfind(noun, 0) == 0 && n->label.find(" from 0:01.0 to 0:03.0") != std::string::npos)
        return ::testing::AssertionSuccess();
      stops += (n ? n->label : std::string("(none)")) + "\n";
      key(ui_kit::Key::Tab);
    }
    return ::testing::AssertionFailure() << "no block of " << noun << " among the stops:\n" << stops;
  }
  const ui_kit::AccessNode* record(const std::string& name) const {
    for (const auto& n : host.access_nodes())
      if (n.label.rfind(name, 0) == 0) return &n;
    return nullptr;
  }
};

struct Case {
  const char* kind;
  const char* control;
  // What a click on the control does, read from the editor after it.
  std::function<std::string(EditorKeyboard&, Editor&, ui_kit::Host&)> effect;
};

TEST_F(EditorKeyboard, ReturnAndSpaceOnEachKindOfControlDoWhatAClickDoes) {
  const std::vector<Case> cases = {
      {"plain", "Split at playhead",
       [](EditorKeyboard&, Editor& e, ui_kit::Host&) { return std::to_string(e.project->live_slices().size()) + " clips"; }},
      {"popup", "Add",
       [](EditorKeyboard&, Editor&, ui_kit::Host& h) { return h.any_popup_open() ? "menu open" : "no menu"; }},
      {"popup", "Output aspect ratio",
       [](EditorKeyboard&, Editor&, ui_kit::Host& h) { return h.any_popup_open() ? "menu open" : "no menu"; }},
      {"toggle", "Loop playback",
       [](EditorKeyboard&, Editor& e, ui_kit::Host&) { return e.loop ? "looping" : "not looping"; }},
      {"clip", "Clip 1 ",
       [](EditorKeyboard&, Editor& e, ui_kit::Host&) {
         const EditorState& s = *e.project;
         return s.selected.kind == SelectionKind::Clip && s.clips.index_of(s.selected.id) == 0 ? "clip 1 selected"
                                                                                                 : "not selected";
       }},
  };
  for (const Case& c : cases) {
    for (ui_kit::Key press : {ui_kit::Key::Space, ui_kit::Key::Enter, ui_kit::Key::Escape}) {
      SCOPED_TRACE(std::string(c.kind) + " " + c.control + (press == ui_kit::Key::Space ? " Space" : press == ui_kit::Key::Enter ? " Return" : " click"));
      fresh();
      const std::string before = c.effect(*this, editor, host);
      if (press == ui_kit::Key::Escape) {
        // The click, to compare with.
        const auto* n = record(c.control);
        ASSERT_TRUE(n);
        click(n->rect.center());
      } else {
        ASSERT_TRUE(tab_to(c.control));
        key(press);
      }
      frame();
      if (press == ui_kit::Key::Enter)
        ui_kit::testing::write_frame_png(host, int(screen.x), int(screen.y),
                                         (gallery() / (std::string("editor-keys-") + c.kind + "-" + c.control + ".png")).string());
      const std::string after = c.effect(*this, editor, host);
      EXPECT_NE(after, before) << "nothing happened";
      EXPECT_FALSE(editor.playing) << "the key started playback";
      if (press == ui_kit::Key::Escape) continue;
      // The same as a click on a fresh project.
      fresh();
      const auto* n = record(c.control);
      ASSERT_TRUE(n);
      click(n->rect.center());
      frame();
      EXPECT_EQ(after, c.effect(*this, editor, host)) << "the key and the click differ";
    }
  }
}

// What the focused control says: its role, name, value and whether it is
// checked, as a reader hears it.
std::string said(const ui_kit::AccessNode* n) {
  if (!n) return "nothing";
  const char* role = n->role == ui_kit::Role::Slider       ? "slider"
                     : n->role == ui_kit::Role::RadioButton ? "radio"
                     : n->role == ui_kit::Role::MenuItem    ? "menu item"
                     : n->role == ui_kit::Role::Button      ? "button"
                                                            : "other";
  return std::string(role) + " " + n->label + (n->value.empty() ? "" : " " + n->value) + (n->checked ? " checked" : "");
}

struct KeysCase {
  const char* kind;  // "… with Shift": the keys are pressed with Shift
  const char* control;  // Tab goes to the first control whose name starts so
  int more_tabs;        // and this many Tabs further
  std::vector<ui_kit::Key> keys;
  std::string after;    // what the focused control says after the keys
};

// Sliders, their number boxes, popups and segmented controls from the
// keyboard: the keys change the focused control, which says so, and never
// move the playhead behind it.
TEST_F(EditorKeyboard, SlidersBoxesPopupsAndSegmentsAnswerTheirKeys) {
  using K = ui_kit::Key;
  const std::vector<KeysCase> cases = {
      {"slider", "Corners", 0, {K::Right, K::Right}, "slider Corners 23px"},  // 22 + 2 × 0.64
      {"slider", "Corners", 0, {K::Left, K::PageUp}, "slider Corners 28px"},  // 22 + 9 × 0.64
      {"slider", "Corners", 0, {K::End}, "slider Corners 64px"},
      {"slider with Shift", "Corners", 0, {K::Left}, "slider Corners 16px"},  // 22 - 10 × 0.64
      {"slider", "Corners", 0, {K::Home}, "slider Corners 0px"},
      {"slider", "Shadow", 0, {K::Down}, "slider Shadow 59%"},
      {"number box", "Corners", 1, {K::Up}, "slider Corners 23px"},
      {"number box", "Corners", 1, {K::Num4, K::Num0, K::Enter}, "slider Corners 40px"},
      {"popup", "Add", 0, {K::Enter}, "menu item Zoom"},
      {"popup", "Add", 0, {K::Enter, K::Down}, "menu item Callout"},
      {"popup", "Add", 0, {K::Enter, K::Down, K::Escape}, "button Add"},
      {"popup", "Output aspect ratio", 0, {K::Enter, K::Down}, "other 1:1  Square"},
      {"segmented", "Simple", 0, {}, "radio Simple checked"},
      {"segmented", "Simple", 0, {K::Right}, "radio All tracks checked"},
  };
  for (const KeysCase& c : cases) {
    std::string keys;
    for (K k : c.keys) keys += " " + std::to_string(int(k));
    SCOPED_TRACE(std::string(c.kind) + " " + c.control + ", keys" + keys);
    fresh();
    ASSERT_TRUE(tab_to(c.control));
    for (int i = 0; i < c.more_tabs; ++i) key(K::Tab);
    if (c.more_tabs > 0) {
      ASSERT_EQ(said(focused()).rfind(std::string("slider ") + c.control, 0), 0u) << said(focused());
    }
    for (K k : c.keys) {
      ui_kit::FrameInput in;
      ui_kit::KeyPress p{k};
      p.shift = std::string(c.kind).find("with Shift") != std::string::npos;
      in.shift_held = p.shift;
      in.keys.push_back(p);
      if (k >= K::Num0 && k <= K::Num9) in.text = std::string(1, char('0' + int(k) - int(K::Num0)));
      frame(in);
      frame();
      frame();
    }
    EXPECT_EQ(said(focused()), c.after);
    EXPECT_EQ(editor.project->playhead_ms, 4000) << "the keys moved the playhead";
    EXPECT_FALSE(editor.playing);
  }
}

// Tab walks the editor round once, and every stop tells a reader what it
// is: no silent stop, and the buttons that stay pressed are toggles. So
// with nothing chosen, with a clip or a zoom chosen (their handles only
// drag) and on an inspector page of sliders.
TEST_F(EditorKeyboard, EveryTabStopSaysWhatItIs) {
  struct Walk {
    const char* state;
    std::function<void()> set_up;
  };
  const std::vector<Walk> walks = {
      {"nothing chosen", [] {}},
      {"the clip chosen",
       [this] { editor.project->select_item(SelectionKind::Clip, *editor.project->clips.id_at(0)); }},
      {"a zoom chosen",
       [this] {
         const std::uint64_t id = edits::add_zoom_at_playhead(*editor.project);
         editor.project->select_item(SelectionKind::Zoom, id);
       }},
      {"the Parts page",
       [this] {
         const auto* tab = record("Parts");
         ASSERT_TRUE(tab);
         click(tab->rect.center());
       }},
      {"the Sound page",
       [this] {
         const auto* tab = record("Sound");
         ASSERT_TRUE(tab);
         click(tab->rect.center());
       }},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.state);
    fresh();
    w.set_up();
    frame();
    frame();
    host.clear_focus();
    frame();
    key(ui_kit::Key::Tab);
    const auto* first = focused();
    ASSERT_TRUE(first);
    const ui_kit::Id start = first->id;
    std::vector<std::string> stops;
    for (int i = 0; i < 160; ++i) {
      const auto* n = focused();
      ASSERT_TRUE(n) << "a silent Tab stop after " << (stops.empty() ? "the start" : stops.back());
      EXPECT_FALSE(n->label.empty()) << "an unnamed Tab stop after " << (stops.empty() ? "the start" : stops.back());
      stops.push_back(n->label);
      if (n->label == "Loop playback" || n->label == "Fit timeline") {
        EXPECT_EQ(n->role, ui_kit::Role::Toggle) << n->label;
      }
      if (n->label.rfind("Part 1,", 0) == 0)
        ui_kit::testing::write_frame_png(host, int(screen.x), int(screen.y), (gallery() / "editor-keys-part-row.png").string());
      key(ui_kit::Key::Tab);
      if (focused() && focused()->id == start) break;
    }
    EXPECT_GT(stops.size(), 20u);
    EXPECT_NE(std::find(stops.begin(), stops.end(), "Start \u00B7 no move"), stops.end()) << "the opening's chip";
  }
}

// Tab onto a control below the inspector's end scrolls it into view.
TEST_F(EditorKeyboard, TabIntoTheInspectorBringsItsControlsIntoView) {
  screen = {1280, 560};
  fresh();
  ASSERT_TRUE(tab_to("More settings"));
  frame();
  const auto* n = focused();
  ASSERT_TRUE(n);
  EXPECT_LE(n->rect.max.y, screen.y) << "the focused row lies below the window's end";
  EXPECT_GE(n->rect.min.y, 0);
}

// With nothing focused Space plays; with a button focused it presses the
// button and plays nothing.
TEST_F(EditorKeyboard, SpacePlaysOnlyWhereNoControlTakesIt) {
  open_project(10000);
  frame();
  key(ui_kit::Key::Space);
  EXPECT_TRUE(editor.playing) << "Space with no focus plays";
  key(ui_kit::Key::Space);
  EXPECT_FALSE(editor.playing);
  ASSERT_TRUE(tab_to("Loop playback"));
  key(ui_kit::Key::Space);
  EXPECT_FALSE(editor.playing);
  EXPECT_TRUE(editor.loop);
}

// X with a clip focused and nothing selected deletes that clip, not the one
// under the playhead.
TEST_F(EditorKeyboard, XDeletesTheFocusedClip) {
  open_project(10000);
  EditorState& s = *editor.project;
  s.set_playhead_clamped(4000);
  frame();
  key(ui_kit::Key::C);  // split at the playhead: 0–4 s and 4–10 s
  ASSERT_EQ(s.live_slices().size(), 2u);
  s.select_item(SelectionKind::None, 0);
  const std::uint64_t second = *s.clips.id_at(1);
  frame();
  ASSERT_TRUE(tab_to("Clip 1 "));
  key(ui_kit::Key::X);
  ASSERT_EQ(s.live_slices().size(), 1u);
  EXPECT_EQ(s.clips.id_at(0), second) << "the focused first clip went, the one under the playhead stayed";
}

// The opening's and the ending's cards from their chips: the title, the
// moves and the speed are read, Tab goes from Play onto the chosen move,
// and the arrows walk the moves and choose each one they land on.
TEST_F(EditorKeyboard, ATransitionCardIsWalkedAndChosenByKeys) {
  struct Edge {
    const char* chip;
    const char* title;
    Entrance MotionStyle::*look;
  };
  const Edge edges[] = {
      {"Start \u00B7 ", "How the video opens", &MotionStyle::opening},
      {"End \u00B7 ", "How the video ends", &MotionStyle::ending},
  };
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.chip);
    fresh();
    EditorState& s = *editor.project;
    Style plain = s.style;
    plain.motion.*edge.look = Entrance::None;
    s.set_style(std::move(plain), "Start");
    frame();
    ASSERT_TRUE(tab_to(edge.chip));
    key(ui_kit::Key::Enter);
    const auto* heading = record(edge.title);
    ASSERT_TRUE(heading) << "the card's title is read";
    EXPECT_EQ(heading->role, ui_kit::Role::Heading);
    for (const char* move : {"Cut", "Dissolve", "Float", "Push", "Zoom"}) {
      const ui_kit::AccessNode* tile = nullptr;
      for (const auto& n : host.access_nodes())
        if (n.label == move && n.role == ui_kit::Role::RadioButton) tile = &n;
      ASSERT_TRUE(tile) << move;
      EXPECT_EQ(tile->checked, std::string(move) == "Cut") << move;
    }
    EXPECT_TRUE(record("Speed: Instant. Pick a move to set a speed.")) << "the speed row without a move is read";
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->label, "Play");
    key(ui_kit::Key::Tab);
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->label, "Cut") << "Tab goes onto the chosen move";
    struct Step {
      ui_kit::Key key;
      const char* focus;
      Entrance look;
    };
    const Entrance zoom = edge.look == &MotionStyle::opening ? Entrance::Zoom : Entrance::Grow;
    const Step steps[] = {{ui_kit::Key::Right, "Dissolve", Entrance::Fade},
                          {ui_kit::Key::Down, "Float", Entrance::Rise},
                          {ui_kit::Key::Right, "Push", Entrance::SlideLeft},
                          {ui_kit::Key::Right, "Zoom", zoom},
                          {ui_kit::Key::Left, "Push", Entrance::SlideLeft}};
    for (const Step& step : steps) {
      key(step.key);
      frame();  // the choice drawn
      ASSERT_TRUE(focused());
      EXPECT_EQ(focused()->label, step.focus);
      EXPECT_TRUE(focused()->checked) << step.focus;
      EXPECT_EQ(s.style.motion.*edge.look, step.look) << step.focus;
      ASSERT_TRUE(host.any_popup_open()) << "choosing keeps the card open";
    }
    // With a move chosen the speed is the next stop, a slider.
    key(ui_kit::Key::Tab);
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->role, ui_kit::Role::Slider);
    key(ui_kit::Key::Escape);
    EXPECT_FALSE(host.any_popup_open());
  }
}

// An effect's block in its lane takes the keys a clip takes: Space and
// Return select it and open it in the inspector, X, Delete and Backspace
// remove it, selected or not.
TEST_F(EditorKeyboard, AnEffectInItsLaneIsSelectedAndRemovedByKeys) {
  struct Lane {
    const char* name;
    SelectionKind kind;
    std::function<std::uint64_t(EditorState&)> add;
    std::function<std::size_t(const EditorState&)> count;
  };
  const Lane lanes[] = {
      {"Zoom", SelectionKind::Zoom, [](EditorState& s) { return edits::add_zoom_at(s, 1000, 3000); },
       [](const EditorState& s) { return s.project.zooms.size(); }},
      {"Callout", SelectionKind::Callout,
       [](EditorState& s) {
         // A callout with words: an empty one goes as soon as it is deselected.
         const std::uint64_t id = edits::add_callout(s, 1000, 3000);
         std::vector<Callout> worded = s.project.callouts;
         for (Callout& c : worded)
           if (c.id == id) c.text = "Click Save";
         edits::commit(s, "Callout words", ProjectChange::callouts(s.project, std::move(worded)));
         return id;
       },
       [](const EditorState& s) { return s.project.callouts.size(); }},
      {"Blur", SelectionKind::Mask, [](EditorState& s) { return edits::add_mask(s, 1000, 3000); },
       [](const EditorState& s) { return s.project.masks.size(); }},
  };
  for (const Lane& lane : lanes) {
    for (ui_kit::Key press : {ui_kit::Key::Space, ui_kit::Key::Enter}) {
      SCOPED_TRACE(std::string(lane.name) + (press == ui_kit::Key::Space ? " Space" : " Return"));
      fresh();
      EditorState& s = *editor.project;
      const std::uint64_t id = lane.add(s);
      ASSERT_NE(id, 0u);
      s.select_item(SelectionKind::None, 0);
      frame();
      ASSERT_TRUE(tab_to_block(lane.name));
      key(press);
      EXPECT_EQ(s.selected, (SelectedItem{lane.kind, id})) << "the key selects the block";
    }
    for (ui_kit::Key press : {ui_kit::Key::X, ui_kit::Key::Delete, ui_kit::Key::Backspace}) {
      SCOPED_TRACE(std::string(lane.name) + (press == ui_kit::Key::X ? " X" : press == ui_kit::Key::Delete ? " Delete" : " Backspace"));
      fresh();
      EditorState& s = *editor.project;
      ASSERT_NE(lane.add(s), 0u);
      s.select_item(SelectionKind::None, 0);
      frame();
      const std::size_t clips = s.live_slices().size(), before = lane.count(s);
      ASSERT_TRUE(tab_to_block(lane.name));
      key(press);
      EXPECT_EQ(lane.count(s), before - 1) << "the focused block went";
      EXPECT_EQ(s.live_slices().size(), clips) << "no clip went with it";
    }
  }
}

// In Gallery mode, the Frame tab's pictures and the presets around the
// screen are Tab stops of their own, apart from the filter chips: Tab
// lands on them and the arrows choose.
TEST_F(EditorKeyboard, TheFramesPicturesAndPresetsAreChosenByKeys) {
  editor.tab = InspectorTab::Frame;
  fresh();
  EditorState& s = *editor.project;
  const auto wallpaper = [&]() -> std::string {
    const auto* w = s.style.background.as<Background::Wallpaper>();
    return w ? w->name : "";
  };
  ASSERT_NE(wallpaper(), "") << "a new project's background is a gallery picture";
  // The filter chips first; Right there moves the filter, not the picture.
  for (int i = 0; i < 120 && !(focused() && focused()->label == "All"); ++i) key(ui_kit::Key::Tab);
  ASSERT_TRUE(focused());
  ASSERT_EQ(focused()->label, "All");
  EXPECT_EQ(focused()->role, ui_kit::Role::RadioButton);
  key(ui_kit::Key::Tab);
  const auto* picture = focused();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->role, ui_kit::Role::RadioButton);
  const std::string first = picture->label;
  EXPECT_NE(first, "Featured") << "Tab goes from the chips onto the pictures";
  const std::string before = wallpaper();
  key(ui_kit::Key::Right);
  frame();
  ASSERT_TRUE(focused());
  EXPECT_NE(focused()->label, first);
  EXPECT_TRUE(focused()->checked);
  EXPECT_NE(wallpaper(), before) << "the arrow chose the next picture";
  // On past the other groups of pictures to the presets.
  std::string preset;
  for (int i = 0; i < 20 && preset.empty(); ++i) {
    key(ui_kit::Key::Tab);
    ASSERT_TRUE(focused());
    for (const char* name : {"Edge to edge", "Snug", "Balanced", "Roomy"})
      if (focused()->label.rfind(name, 0) == 0) preset = focused()->label;
  }
  ASSERT_FALSE(preset.empty()) << "no preset around the screen was a Tab stop";
  const float padding = s.style.padding;
  key(ui_kit::Key::Right);
  frame();
  ASSERT_TRUE(focused());
  EXPECT_NE(focused()->label, preset);
  EXPECT_TRUE(focused()->checked);
  EXPECT_NE(s.style.padding, padding) << "the arrow chose the next preset";
}

}  // namespace
}  // namespace palvoro::test
