/*
 * Drives two shortcut fields through scripted frames and checks how a capture starts, takes or
 * refuses a press, and ends. A click on a field starts its capture, the next drawn frame reads the
 * queued presses, and Fields keeps that frame's results for the checks. A frame has to be drawn
 * before the first click, because the rects to click come from drawing. The last test needs no
 * host: it checks the mapping from kit keys to shortcut keys.
 */
#include <gtest/gtest.h>

#include "app/src/shortcuts/capture_field.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::shortcuts {
namespace {

using ui_kit::Key;
using ui_kit::testing::HostScript;

// Two fields in a column: an optional one and the start/stop one.
struct Fields {
  std::optional<Shortcut> a = shortcut_with_key(35);  // Ctrl+Alt+Shift+P
  std::optional<Shortcut> stop = shortcut_with_key(19);
  // Shared by both fields: the start/stop field is drawn after the optional one, so a refusal from
  // the first has to survive the drawing of the second, which isn't capturing.
  std::optional<std::string> error;
  bool draw_a = true;
  bool a_changed = false, stop_changed = false;
  ui_kit::Rect a_rect, stop_rect;
  void operator()(ui_kit::Ui& ui) {
    if (draw_a) {
      // The last id argument, 2 here and 1 for the start/stop field, tells the two captures apart.
      // The final flag decides what Backspace does: with true the slot is cleared, with false the
      // press is refused.
      ShortcutField f{field_id("shortcut-field", "settings", 2), &a, &error, 168, true};
      auto r = shortcut_field(ui, f);
      a_changed = r.changed;
      a_rect = r.rect;
    }
    ShortcutField g{field_id("shortcut-field", "settings", 1), &stop, &error, 168, false};
    auto r = shortcut_field(ui, g);
    stop_changed = r.changed;
    stop_rect = r.rect;
  }
};

struct Press {
  Key key;
  bool ctrl = false, alt = false, shift = false;
};

// Only queues the press; nothing reacts until a frame is drawn, so several presses can reach the
// same frame.
void press(HostScript& s, Press p) {
  ui_kit::KeyPress k{p.key};
  k.ctrl = p.ctrl;
  k.alt = p.alt;
  k.shift = p.shift;
  s.in.keys.push_back(k);
}

TEST(ShortcutField, PressesAreTakenOrRefusedWithTheirSentence) {
  struct Case {
    const char* name;
    Press press;
    bool optional_field;  // press into the optional field, else the start/stop one
    bool changes;
    bool still_capturing;
    // Empty does not imply the press was taken: Insert maps to no shortcut key, so it leaves the
    // field capturing with no sentence.
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"ctrl+c is an app shortcut", {Key::C, true}, true, false, true, "Apps use this shortcut"},
      {"ctrl+alt+shift+c is taken", {Key::C, true, true, true}, true, true, false, std::nullopt},
      {"escape ends without a change", {Key::Escape}, true, false, false, std::nullopt},
      {"shift+escape is a typing key", {Key::Escape, false, false, true}, true, false, true, std::string(kTypingKeySentence)},
      {"backspace clears an optional slot", {Key::Backspace}, true, true, false, std::nullopt},
      {"backspace is refused for start/stop", {Key::Backspace}, false, false, true, std::string(kTypingKeySentence)},
      {"insert is not a shortcut key", {Key::Insert, true, true}, true, false, true, std::nullopt},
      {"a bare F key is allowed", {Key::F5}, true, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    HostScript s;
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    Fields f;
    s.frame(f);
    s.click((c.optional_field ? f.a_rect : f.stop_rect).center(), f);
    press(s, c.press);
    s.frame(f);
    bool changed = c.optional_field ? f.a_changed : f.stop_changed;
    EXPECT_EQ(changed, c.changes) << c.name;
    EXPECT_EQ(some_field_captures(s.host, frame_number(s.host)), c.still_capturing) << c.name;
    EXPECT_EQ(f.error, c.error) << c.name;
    // The extra checks find their case by its name, so a case that is renamed has to be renamed
    // here as well.
    if (std::string(c.name) == "backspace clears an optional slot") {
      EXPECT_FALSE(f.a.has_value());
    }
    if (std::string(c.name) == "ctrl+alt+shift+c is taken") {
      EXPECT_EQ(shortcut_text(*f.a), "Ctrl+Alt+Shift+C");
    }
  }
}

TEST(ShortcutField, ARefusalStaysUntilTheCaptureEndsThenClears) {
  HostScript s;
  ui_kit::install_with(s.host, ui_kit::Theme{}, true);
  Fields f;
  s.frame(f);
  s.click(f.a_rect.center(), f);
  press(s, {Key::C, true});
  s.frame(f);
  ASSERT_TRUE(f.error);
  press(s, {Key::A});  // a bare letter: refused again
  s.frame(f);
  EXPECT_EQ(f.error, std::string(kTypingKeySentence));
  press(s, {Key::Escape});
  s.frame(f);
  EXPECT_FALSE(f.error);
  EXPECT_EQ(*f.a, shortcut_with_key(35));
}

TEST(ShortcutField, CaptureMovesWithClicksAndLapsesWhenNotDrawn) {
  HostScript s;
  ui_kit::install_with(s.host, ui_kit::Theme{}, true);
  Fields f;
  s.frame(f);
  s.click(f.a_rect.center(), f);
  // Must be built from the same arguments as in Fields, or the queries below ask about fields that
  // were never drawn.
  std::uint64_t a_id = field_id("shortcut-field", "settings", 2), stop_id = field_id("shortcut-field", "settings", 1);
  EXPECT_TRUE(field_captures(s.host, a_id, frame_number(s.host)));
  // A click on the second field moves the capture there.
  s.click(f.stop_rect.center(), f);
  EXPECT_FALSE(field_captures(s.host, a_id, frame_number(s.host)));
  EXPECT_TRUE(field_captures(s.host, stop_id, frame_number(s.host)));
  // A click elsewhere ends it.
  s.click({700, 500}, f);
  EXPECT_FALSE(some_field_captures(s.host, frame_number(s.host) + 1));
  // A capturing field that is not drawn for a frame lapses by itself.
  s.click(f.a_rect.center(), f);
  f.draw_a = false;
  s.frame(f);
  s.frame(f);
  EXPECT_FALSE(some_field_captures(s.host, frame_number(s.host) + 1));
  // The application's stop ends any capture.
  f.draw_a = true;
  // a_rect still holds the place from the last frame that drew the field, since operator() leaves
  // it alone while draw_a is false.
  s.click(f.a_rect.center(), f);
  stop_recording_field(s.host);
  EXPECT_FALSE(recording_field(s.host));
}

TEST(ShortcutField, KeysPressedWhileCapturingReachNothingElse) {
  HostScript s;
  ui_kit::install_with(s.host, ui_kit::Theme{}, true);
  Fields f;
  s.frame(f);
  s.click(f.a_rect.center(), f);
  press(s, {Key::C, true});
  press(s, {Key::Tab});
  s.in.text = "c";
  // Starts true so the check fails if the frame function never runs.
  bool left = true;
  std::string text_left;
  s.frame([&](ui_kit::Ui& ui) {
    // The fields draw first because that is when they take the input. Ctrl+C is refused but keeps
    // the capture going, so Tab is swallowed too.
    f(ui);
    left = ui.host().key_pressed(Key::Tab) || ui.host().key_pressed(Key::C);
    text_left = ui.host().take_text();
  });
  EXPECT_FALSE(left);
  EXPECT_TRUE(text_left.empty());
}

TEST(ShortcutField, KitKeysMapOntoTheShortcutTable) {
  EXPECT_EQ(key_from_kit(Key::Num2), shortcuts::Key::D2);
  EXPECT_EQ(key_from_kit(Key::F20), shortcuts::Key::F20);
  EXPECT_EQ(key_from_kit(Key::Backtick), shortcuts::Key::Grave);
  EXPECT_EQ(key_from_kit(Key::Quote), shortcuts::Key::Apostrophe);
  EXPECT_FALSE(key_from_kit(Key::F21));
  EXPECT_FALSE(key_from_kit(Key::Insert));
  EXPECT_FALSE(key_from_kit(Key::Copy));
  // Every mapped key has a row in the table.
  int mapped = 0;
  // Walks the kit's keys by number up to Paste, so a key placed after Paste would not be visited.
  for (int k = 0; k <= int(Key::Paste); ++k)
    if (auto m = key_from_kit(Key(k))) {
      ++mapped;
      EXPECT_TRUE(from_key_press(*m, Modifiers{true, true, false})) << k;
    }
  EXPECT_EQ(mapped, 81);
}

}  // namespace
}  // namespace palvoro::shortcuts
