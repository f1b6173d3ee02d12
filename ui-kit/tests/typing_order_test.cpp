// Typing faster than frames come: however many key presses and characters
// one frame carries (selection keys, Backspace, Escape, Return among the
// letters), both text editors end with what was typed, in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit::typing_order {
namespace {

using testing::HostScript;

// One thing the keyboard sent: a key press, or a typed character (a letter
// comes as its key's press, then its character, as the window hands them).
struct Stroke {
  std::optional<KeyPress> key;
  std::string text;
};

KeyPress chord(Key k, bool ctrl = false, bool shift = false) {
  KeyPress p{k};
  p.ctrl = ctrl;
  p.shift = shift;
  return p;
}

std::vector<Stroke> letters(std::string_view s) {
  std::vector<Stroke> out;
  for (char c : s) {
    const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (lower >= 'a' && lower <= 'z') out.push_back({chord(Key(int(Key::A) + (lower - 'a')), false, c != lower), {}});
    if (c == ' ') out.push_back({chord(Key::Space), {}});
    out.push_back({std::nullopt, std::string(1, c)});
  }
  return out;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Stroke> press(KeyPress k) { return {Stroke{k, {}}}; }

struct Field {
  bool several_lines = false;
  std::string text;
  TextEditResponse last;
  bool ended = false;
  void operator()(Ui& ui) {
    if (several_lines) {
      TextAreaOptions o = text_area_options(ui, {FontFamily::Proportional, 14});
      o.label = "Words";
      o.enter_submits = true;
      last = text_area(ui, {{10, 10}, {400, 60}}, ui.id("words"), text, o);
    } else {
      TextEditOptions o = text_edit_options(ui, {FontFamily::Proportional, 14});
      o.label = "Words";
      last = ui.text_edit({{10, 10}, {400, 34}}, ui.id("words"), text, o);
    }
    ended = ended || last.cancelled || last.submitted;
  }
};

// Types the strokes into a field that edits `start`, `per_frame` strokes in
// each frame, then lets the frames run until nothing typed is held back.
Field type_into(bool several_lines, const std::string& start, const std::vector<Stroke>& strokes, std::size_t per_frame) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  f.several_lines = several_lines;
  f.text = start;
  s.host.request_focus(make_id("words"));
  s.frame(f);
  s.frame(f);
  for (std::size_t i = 0; i < strokes.size(); i += per_frame) {
    for (std::size_t j = i; j < std::min(strokes.size(), i + per_frame); ++j) {
      if (strokes[j].key) {
        KeyPress k = *strokes[j].key;
        k.text_at = s.in.text.size();
        s.in.keys.push_back(k);
      }
      s.in.text += strokes[j].text;
    }
    s.frame(f);
  }
  for (int i = 0; i < 400 && s.host.typing_held(); ++i) s.frame(f);
  EXPECT_FALSE(s.host.typing_held());
  s.frame(f);
  return f;
}

TEST(TypingOrder, EveryStrokeCountsHoweverManyComeInOneFrame) {
  const std::string headline = "Three steps in a terminal";  // 25 letters
  struct Case {
    const char* name;
    std::string start;
    std::vector<Stroke> strokes;
    std::string result;
    bool ends = false;
  };
  const std::vector<Case> cases = {
      {"select all, then type over", "Old name", press(chord(Key::A, true)) + letters("Dunes look"), "Dunes look"},
      {"a headline ended with Escape", "", letters(headline) + press(chord(Key::Escape)), headline, true},
      {"a headline ended with Return", "", letters(headline) + press(chord(Key::Enter)), headline, true},
      {"two Backspaces", "hello", press(chord(Key::Backspace)) + press(chord(Key::Backspace)) + letters("p!"), "help!"},
      {"a selection by keys typed over", "abcd",
       press(chord(Key::Left, false, true)) + press(chord(Key::Left, false, true)) + letters("XY"), "abXY"},
      {"Home and End between letters", "Dunes", press(chord(Key::Home)) + letters("Red ") + press(chord(Key::End)) + letters(" look"),
       "Red Dunes look"},
  };
  for (const bool several_lines : {false, true}) {
    // One stroke a frame; then 50 a second against frames at 20, 10 and 1 a second.
    for (const std::size_t per_frame : {std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(50)}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (several_lines ? ", several lines" : ", one line") + ", " +
                     std::to_string(per_frame) + " a frame");
        const Field f = type_into(several_lines, c.start, c.strokes, per_frame);
        EXPECT_EQ(f.text, c.result);
        EXPECT_EQ(f.ended, c.ends);
      }
    }
  }
}

// Keys that come after Escape in the same frame are not the field's: the
// next frame hands them to whatever has the keyboard then.
TEST(TypingOrder, WhatFollowsEscapeWaitsForTheNextFrame) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Field f;
  s.host.request_focus(make_id("words"));
  s.frame(f);
  std::size_t m_seen = 0;
  auto page = [&](Ui& ui) {
    f(ui);
    if (ui.host().consume_key(Key::M)) ++m_seen;
  };
  s.in.text = "ok";
  s.in.keys = {chord(Key::Escape), chord(Key::M)};
  s.in.keys[0].text_at = 2;
  s.in.keys[1].text_at = 2;
  s.frame(page);
  EXPECT_EQ(f.text, "ok");
  EXPECT_TRUE(f.last.cancelled);
  EXPECT_EQ(m_seen, 0u) << "not in the frame the field still had the keyboard";
  EXPECT_TRUE(s.host.typing_held());
  s.frame(page);
  EXPECT_EQ(m_seen, 1u);
  EXPECT_EQ(f.text, "ok");
  EXPECT_FALSE(s.host.text_field_active());
}

// Tab from a field the person clicked into, the pointer still resting on
// it, starts editing the next field: the letters typed next are its words,
// and no letter is left over for the window's one-key commands. Each
// stroke comes in a frame of its own, and then several in one frame.
TEST(TypingOrder, TabFromAClickedFieldTypesIntoTheNextOne) {
  for (const std::size_t per_frame : {std::size_t(1), std::size_t(50)}) {
    SCOPED_TRACE(std::to_string(per_frame) + " a frame");
    HostScript s;
    install_with(s.host, Theme{}, true);
    std::string first, second;
    std::size_t letters_left = 0;
    auto page = [&](Ui& ui) {
      TextEditOptions o = text_edit_options(ui, {FontFamily::Proportional, 14});
      o.label = "Headline";
      ui.text_edit({{10, 10}, {400, 34}}, ui.id("headline"), first, o);
      o.label = "Line under it";
      ui.text_edit({{10, 50}, {400, 74}}, ui.id("line"), second, o);
      // A window's one-key commands run while no field edits.
      if (!ui.host().text_field_active())
        for (int k = int(Key::A); k <= int(Key::Z); ++k) letters_left += ui.host().consume_key(Key(k));
    };
    s.frame(page);
    s.click({200, 22}, page);
    s.frame(page);
    ASSERT_TRUE(s.host.text_field_active());
    const auto type = [&](const std::vector<Stroke>& strokes) {
      for (std::size_t i = 0; i < strokes.size(); i += per_frame) {
        for (std::size_t j = i; j < std::min(strokes.size(), i + per_frame); ++j) {
          if (strokes[j].key) {
            KeyPress k = *strokes[j].key;
            k.text_at = s.in.text.size();
            s.in.keys.push_back(k);
          }
          s.in.text += strokes[j].text;
        }
        s.frame(page);
      }
      for (int i = 0; i < 400 && s.host.typing_held(); ++i) s.frame(page);
    };
    type(letters("Launch day") + press(chord(Key::Tab)) + letters("List files, open a dialog, done"));
    s.frame(page);
    EXPECT_EQ(first, "Launch day");
    EXPECT_EQ(second, "List files, open a dialog, done");
    EXPECT_EQ(letters_left, 0u) << "letters reached the page's shortcuts";
    EXPECT_TRUE(s.host.text_field_active());
  }
}

}  // namespace
}  // namespace palvoro::ui_kit::typing_order
