// Key presses of a recording, with the presses of modifier keys alone.

#include "compositor/src/audio/key_presses.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro::shortcuts {
namespace {

// Events gathered in f reach the code under test only through run(), which writes the recording to
// the temporary folder and reads it back. Event times are process ms from a session that starts at
// 1000, while results are in timeline ms from 2000, so an event at 2100 comes back as 2100 - 1000
// + 2000 = 3100.
class KeyPresses : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    f = test::RecordingFixture::one_session(10);  // process ms 1000 .. 11000
  }
  void mods(double ms, std::vector<std::string> names) { f.events.push_back({0, ms, input::ModifiersChanged{names}}); }
  void down(double ms, std::vector<std::string> names, std::string chars, bool repeat = false) {
    input::KeyDown k;
    k.key_code = 8;
    k.modifiers = std::move(names);
    k.characters = std::move(chars);
    k.is_repeat = repeat;
    f.events.push_back({0, ms, k});
  }
  // A failed read is reported as a non-fatal failure and gives an empty list, so tests must assert
  // the size before they index the result.
  std::vector<KeyPress> run() {
    f.write(dir());
    const std::vector<std::pair<double, double>> spans{{2.0, 10.0}};  // offset 2 s on the timeline
    auto r = key_presses(dir(), spans);
    EXPECT_TRUE(r) << test::error_text(r);
    return r ? *r : std::vector<KeyPress>{};
  }
  test::RecordingFixture f;
};

// Control is held from 2000 to 2200 with nothing else changing, which alone could count as a
// press; the key at 2100 claims it, so one entry remains.
TEST_F(KeyPresses, KeyWithModifiersSpoilsTheModifierPress) {
  mods(2000, {"control"});
  down(2100, {"control"}, "c");
  mods(2200, {});
  const auto r = run();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].characters, "c");
  EXPECT_EQ(r[0].time_ms, 2000 + 1100);
  EXPECT_TRUE(r[0].modifiers.control);
}

TEST_F(KeyPresses, ModifiersAlone) {
  mods(2000, {"control"});
  mods(2050, {"control", "option"});  // the press is timed here
  mods(2300, {});
  mods(3000, {"shift"});  // shift alone: nothing
  mods(3100, {});
  mods(4000, {"fn"});  // fn alone: nothing
  mods(4100, {});
  mods(5000, {"fn"});
  mods(5050, {"command", "fn"});
  mods(5100, {});
  // The size check below is what proves this one is dropped, since the press at 5050 already
  // accounts for the entry with command.
  mods(6000, {"command"});  // a click while held spoils it
  f.down(6050, 10, 10);
  mods(6100, {});
  down(7000, {}, "x", true);  // a repeat adds nothing
  down(500, {}, "early");     // before the session
  const auto r = run();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].key_code, -1);
  EXPECT_EQ(r[0].time_ms, 2050 - 1000 + 2000);
  EXPECT_TRUE(r[0].modifiers.control && r[0].modifiers.option);
  EXPECT_FALSE(r[0].characters);
  EXPECT_EQ(r[1].key_code, -2);
  EXPECT_TRUE(r[1].modifiers.command);
}

// Only the order of the two pushes tells these presses apart, so a sort by time has to be stable.
TEST_F(KeyPresses, EqualTimesKeepEventOrderAndErrorsPassOn) {
  down(3000, {}, "a");
  down(3000, {}, "b");
  const auto r = run();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].characters, "a");
  EXPECT_EQ(r[1].characters, "b");
  const std::vector<std::pair<double, double>> spans{{0, 1}};
  EXPECT_EQ(test::error_text(key_presses(dir() / "none", spans)).rfind("reading ", 0), 0u);
}

}  // namespace
}  // namespace palvoro::shortcuts
