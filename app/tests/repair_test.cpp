/*
 * Checks the rules that bring a stored settings record back to allowed values. A case changes the
 * default record into a stored one and gives the repaired record as further changes to that, so a
 * field the case doesn't name must come through untouched. One loop repairs the stored record,
 * compares whole records and repairs the result again, which must change nothing.
 */
#include <limits>

#include <gtest/gtest.h>

#include "app/src/settings/settings.h"
#include "base/testing/testing.h"

namespace palvoro::settings {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RepairCase {
  const char* name;
  std::function<void(Settings&)> stored;
  // A function that does nothing means the record must come back exactly as stored.
  std::function<void(Settings&)> repaired;  // applied to the stored record
};

// Keeps repeats and out-of-range sizes as given, since those are what the cases feed to the
// repair.
std::vector<WindowSize> sizes(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> list) {
  std::vector<WindowSize> out;
  for (auto [w, h] : list) out.push_back({w, h});
  return out;
}

TEST(SettingsRepair, ValueRules) {
  // Camera heights go down to the next allowed one, so 1000 gives 720 and 2159 gives 1080, and 100
  // goes up to the lowest, 480. The frame rate doesn't look for a neighbour: 29 gives 60, not 30.
  // For the bubble, square_bubble_default records that the change from circle to square has been
  // made: with false a circle becomes square once, with true a circle is the user's choice and
  // stays.
  const RepairCase cases[] = {
      {"allowed values stay", [](Settings& s) { s.countdown_secs = 10, s.fps = 25, s.camera_max_height = 2160; },
       [](Settings&) {}},
      {"countdown 4 becomes 3", [](Settings& s) { s.countdown_secs = 4; }, [](Settings& s) { s.countdown_secs = 3; }},
      {"fps 29 becomes 60", [](Settings& s) { s.fps = 29; }, [](Settings& s) { s.fps = 60; }},
      {"camera 1000", [](Settings& s) { s.camera_max_height = 1000; }, [](Settings& s) { s.camera_max_height = 720; }},
      {"camera 100", [](Settings& s) { s.camera_max_height = 100; }, [](Settings& s) { s.camera_max_height = 480; }},
      {"camera 5000", [](Settings& s) { s.camera_max_height = 5000; }, [](Settings& s) { s.camera_max_height = 2160; }},
      {"camera 2159", [](Settings& s) { s.camera_max_height = 2159; }, [](Settings& s) { s.camera_max_height = 1080; }},
      {"prompter clamps and non-finite defaults",
       [](Settings& s) {
         // A finite value out of range moves to the nearest limit, 1000 to 240 and 1 to 14. NaN
         // and infinity take the default instead, so minus infinity gives 160 words a minute and
         // not the lower limit.
         s.prompter.speed = 1000, s.prompter.font_size = kNan, s.prompter.docked_font_size = 1;
         s.prompter.voice_wpm = -kInf;
       },
       [](Settings& s) {
         s.prompter.speed = 240, s.prompter.font_size = 24, s.prompter.docked_font_size = 14;
         s.prompter.voice_wpm = 160;
       }},
      {"narrow frame dropped", [](Settings& s) { s.prompter.frame = Frame{0, 0, 150, 400}; },
       [](Settings& s) { s.prompter.frame.reset(); }},
      {"low frame dropped", [](Settings& s) { s.prompter.frame = Frame{0, 0, 400, 119}; },
       [](Settings& s) { s.prompter.frame.reset(); }},
      {"non-finite frame dropped", [](Settings& s) { s.prompter.frame = Frame{kNan, 0, 400, 400}; },
       [](Settings& s) { s.prompter.frame.reset(); }},
      {"smallest frame kept", [](Settings& s) { s.prompter.frame = Frame{-50, 0, 200, 120}; }, [](Settings&) {}},
      {"audio apps cleaned",
       [](Settings& s) {
         // Blank ids go first, and a no-break space counts as blank. The two "a" entries are then
         // neighbours and the first one's name stays. The later "a" follows "b", so it isn't a
         // repeat and is kept.
         s.system_audio_apps = {{"a", "A"}, {" \t\u00a0", "blank"}, {"a", "A again"}, {"b", "B"}, {"a", "A3"}, {"", "x"}};
       },
       [](Settings& s) { s.system_audio_apps = {{"a", "A"}, {"b", "B"}, {"a", "A3"}}; }},
      {"small and non-finite presets removed",
       [](Settings& s) {
         // Both sides must be at least 32, so 32 × 32 stays and a width of 31 goes. The corner may
         // be negative but must be finite.
         s.area_presets = {{"ok", {0, 0, 32, 32}, {}},    {"thin", {0, 0, 31, 500}, {}}, {"nan", {0, 0, kNan, 500}, {}},
                           {"inf x", {kInf, 0, 64, 64}, {}}, {"neg", {-10, -10, 64, 64}, 3}};
       },
       [](Settings& s) { s.area_presets = {{"ok", {0, 0, 32, 32}, {}}, {"neg", {-10, -10, 64, 64}, 3}}; }},
      {"presets capped at 24",
       [](Settings& s) {
         for (int i = 0; i < 30; ++i) s.area_presets.push_back({std::to_string(i), {0, 0, 64, 64}, {}});
       },
       [](Settings& s) { s.area_presets.resize(24); }},
      {"window sizes cleaned",
       [](Settings& s) {
         // A width of 100 and a side of 8193 are out of range, while 200 × 8192 is just inside.
         // The last 1280 × 720 stays because 800 × 600 still stands before it.
         s.window_sizes = sizes({{1280, 720}, {1280, 720}, {100, 720}, {800, 600}, {1280, 720}, {200, 8192}, {8193, 300}});
       },
       [](Settings& s) { s.window_sizes = sizes({{1280, 720}, {800, 600}, {1280, 720}, {200, 8192}}); }},
      {"repeats joined once the gap is removed", [](Settings& s) { s.window_sizes = sizes({{640, 480}, {10, 10}, {640, 480}}); },
       [](Settings& s) { s.window_sizes = sizes({{640, 480}}); }},
      {"window sizes capped at 24",
       [](Settings& s) {
         // The default sizes are cleared so that only these thirty count. Their widths run from
         // 300 to 329, so no two are joined as repeats and only the cap shortens the list.
         s.window_sizes.clear();
         for (std::uint32_t i = 0; i < 30; ++i) s.window_sizes.push_back({300 + i, 300});
       },
       [](Settings& s) { s.window_sizes.resize(24); }},
      {"chosen size out of range", [](Settings& s) { s.window_size = WindowSize{199, 500}; },
       [](Settings& s) { s.window_size.reset(); }},
      {"recent capped at 10",
       [](Settings& s) {
         // The cap cuts from the end, so "/p/0" to "/p/9" stay.
         for (int i = 0; i < 12; ++i) s.recent.push_back("/p/" + std::to_string(i));
       },
       [](Settings& s) { s.recent.resize(10); }},
      {"round bubble migrated once",
       [](Settings& s) { s.square_bubble_default = false, s.bubble_shape = BubbleShape::circle; },
       [](Settings& s) { s.square_bubble_default = true, s.bubble_shape = BubbleShape::square; }},
      {"wide bubble kept", [](Settings& s) { s.square_bubble_default = false, s.bubble_shape = BubbleShape::wide; },
       [](Settings& s) { s.square_bubble_default = true; }},
      {"chosen circle kept after migration", [](Settings& s) { s.bubble_shape = BubbleShape::circle; }, [](Settings&) {}},
      {"pause on Ctrl+S gets its default", [](Settings& s) { s.pause_shortcut = Shortcut{1, true, false, false, false}; },
       [](Settings& s) { s.pause_shortcut = shortcut_with_key(35); }},
      {"stop with the Win flag gets its default", [](Settings& s) { s.stop_shortcut.control = true; },
       [](Settings& s) { s.stop_shortcut = shortcut_with_key(19); }},
      {"F7 alone kept", [](Settings& s) { s.marker_shortcut = Shortcut{98, false, false, false, false}; },
       [](Settings&) {}},
      {"unset shortcuts stay unset",
       [](Settings& s) { s.cancel_shortcut.reset(), s.prompter_forward_shortcut.reset(); }, [](Settings&) {}},
      {"typing key on the back slot", [](Settings& s) { s.prompter_back_shortcut = Shortcut{0, false, false, true, false}; },
       [](Settings& s) { s.prompter_back_shortcut = shortcut_with_key(126); }},
  };
  test::for_each_case(cases, [](const RepairCase& c) {
    // Starting from the defaults lets a row set only what it is about. The stop shortcut row
    // relies on this: it adds the control flag to the default shortcut, and that combination is
    // refused.
    Settings stored = Settings::defaults();
    c.stored(stored);
    Settings expected = stored;
    c.repaired(expected);
    Settings got = Settings::repair(stored);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Settings::repair(got), got);  // a repaired record needs no more repair
  });
}

}  // namespace
}  // namespace palvoro::settings
