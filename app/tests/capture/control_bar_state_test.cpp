/*
 * Checks the rules behind the control bar and the countdown without drawing either. Commands
 * arrive as numbers and come back as an Effect for the caller to carry out; the one kept in the
 * state is the question about discarding, open while `discard_since` is set. Each time is passed
 * in, so seconds go by without waiting, and the same state is carried from one call to the next.
 */
#include "app/src/capture/control_bar_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/src/capture/countdown_look.h"
#include "app/src/capture/keys.h"

namespace palvoro::control_bar {
namespace {

using std::chrono::milliseconds;

TEST(ControlBarTime, TextAtTheEdges) {
  struct Case {
    double seconds;
    const char* want;
  };
  // Fractions are cut off and not rounded, so 59.9 is still 0:59, and the hours appear from 3600
  // on. Negative and NaN input reads as zero.
  const Case cases[] = {
      {0, "0:00"},     {59.9, "0:59"},       {61, "1:01"},
      {3599, "59:59"}, {3600, "1:00:00"},    {36005, "10:00:05"},
      {-4, "0:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(elapsed_text(c.seconds), c.want) << c.seconds;
}

TEST(ControlBarState, QuestionAndNoticeRunOut) {
  ControlBarState s;
  const auto t0 = Clock::now();
  // Command 4 only opens the question, hence no effect yet; expire() then tells whether it is
  // still open.
  EXPECT_EQ(on_command(s, 4, t0), Effect::none);
  EXPECT_TRUE(expire(s, t0 + milliseconds(5000)));  // 5 s exactly still shows
  EXPECT_FALSE(expire(s, t0 + milliseconds(5001)));  // and then closes, posting nothing

  s.notice = Notice{"Your pointer is enlarged", t0};
  expire(s, t0 + milliseconds(7999));
  EXPECT_TRUE(s.notice);
  // The notice is gone at exactly 8 s, while the question still shows at exactly 5 s: the two
  // limits are compared differently.
  expire(s, t0 + milliseconds(8000));
  EXPECT_FALSE(s.notice);
}

TEST(ControlBarState, CommandsAndEscape) {
  ControlBarState s;
  const auto now = Clock::now();
  EXPECT_EQ(on_command(s, 1, now), Effect::toggle_pause);
  EXPECT_EQ(on_command(s, 2, now), Effect::restart_take);
  EXPECT_EQ(on_command(s, 3, now), Effect::add_marker);
  EXPECT_EQ(on_command(s, 5, now), Effect::stop);
  EXPECT_EQ(on_command(s, 8, now), Effect::none);
  // Escape without the question is not ours.
  EXPECT_FALSE(on_key(s, capture::keys::kEscape));
  on_command(s, 4, now);
  // Return is not taken as a yes, so a stray press can't discard a recording.
  EXPECT_FALSE(on_key(s, capture::keys::kReturn));
  EXPECT_TRUE(on_key(s, capture::keys::kEscape));
  EXPECT_FALSE(s.discard_since);
  // Keep closes it quietly, Discard closes it and asks to discard.
  on_command(s, 4, now);
  EXPECT_EQ(on_command(s, 6, now), Effect::none);
  EXPECT_FALSE(s.discard_since);
  on_command(s, 4, now);
  EXPECT_EQ(on_command(s, 7, now), Effect::discard);
  EXPECT_FALSE(s.discard_since);
}

TEST(ControlBarState, MeterJumpsUpAndFallsAThirdPerSecond) {
  ControlBarState s;
  float amplitude = 1.0f;
  s.level_source = [&] { return amplitude; };
  const auto t0 = Clock::now();
  EXPECT_FLOAT_EQ(read_level(s, t0), 1.0f);
  amplitude = 0.0f;  // silence reads 0 on the meter
  // The fall counts from the previous reading: 0.3 s at a third per second takes 0.1 off. The next
  // reading comes 3 s later, which would take a whole 1.0 off 0.9, so it stops at 0.
  EXPECT_NEAR(read_level(s, t0 + milliseconds(300)), 0.9f, 1e-5);
  EXPECT_NEAR(read_level(s, t0 + milliseconds(3300)), 0.0f, 1e-5);
  // NaN must count as silence; kept as the last level, it would spoil each later reading.
  amplitude = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NEAR(read_level(s, t0 + milliseconds(3400)), 0.0f, 1e-5);
  // Without a source the last level stays.
  s.level_source = nullptr;
  s.last_level = 0.4f;
  EXPECT_FLOAT_EQ(read_level(s, t0), 0.4f);
}

TEST(ControlBarState, MarkerFlashFades) {
  ControlBarState s;
  const auto t0 = Clock::now();
  EXPECT_EQ(marker_flash(s, t0), 0);
  s.marker_added_at = t0;
  EXPECT_DOUBLE_EQ(marker_flash(s, t0), 1);
  // The fade is linear over 1400 ms, so 700 ms is half.
  EXPECT_NEAR(marker_flash(s, t0 + milliseconds(700)), 0.5, 1e-9);
  EXPECT_EQ(marker_flash(s, t0 + milliseconds(1400)), 0);
  EXPECT_EQ(tooltip("Pause", std::nullopt), "Pause");
  EXPECT_EQ(tooltip("Pause", std::string("Ctrl+Alt+P")), "Pause  Ctrl+Alt+P");
}

}  // namespace
}  // namespace palvoro::control_bar

namespace palvoro::countdown {
namespace {

TEST(CountdownLook, NumbersRingAndPopAtGivenTimes) {
  // The number is the seconds left, rounded up, and the ring is the part of the current second
  // still to go: 2.5 gives 3 and 0.5. At the start of a second the digit is 88 * 1.12 = 98.56
  // large and faint, and it settles to 88 within 0.18 s.
  Look l = look_at(3.0, false);
  EXPECT_EQ(l.number, 3u);
  EXPECT_DOUBLE_EQ(l.ring, 1.0);
  EXPECT_NEAR(l.number_size, 98.56, 1e-9);  // a second begins: the pop starts
  l = look_at(2.5, false);
  EXPECT_EQ(l.number, 3u);
  EXPECT_DOUBLE_EQ(l.ring, 0.5);
  // Exactly 2 s left: the number has just changed to 2.
  l = look_at(2.0, false);
  EXPECT_EQ(l.number, 2u);
  EXPECT_NEAR(l.number_size, 98.56, 1e-3);
  EXPECT_NEAR(l.number_fade, 0.35, 1e-3);
  l = look_at(2.0 - 0.18, false);
  EXPECT_NEAR(l.number_size, 88, 1e-9);
  EXPECT_NEAR(l.number_fade, 1, 1e-9);
  // Never 0 while counting; the starting look after the deadline.
  EXPECT_EQ(look_at(0.3, false).number, 1u);
  EXPECT_TRUE(look_at(0.0, false).starting);
  EXPECT_TRUE(look_at(-1.0, false).starting);
  // The flag wins over the time left, so the starting look can come before the deadline.
  EXPECT_TRUE(look_at(3.0, true).starting);
  // Held at the largest 32-bit value, since converting a double that doesn't fit is undefined in
  // C++.
  EXPECT_EQ(look_at(1e12, false).number, 4294967295u);
}

TEST(CountdownLook, Keys) {
  struct Case {
    std::uint32_t code;
    KeyEffect want;
  };
  // A key that means nothing here is reported as unhandled, not swallowed.
  const Case cases[] = {{36, KeyEffect::start_now}, {49, KeyEffect::start_now}, {76, KeyEffect::start_now},
                        {53, KeyEffect::cancel},    {0, KeyEffect::unhandled},  {124, KeyEffect::unhandled}};
  for (const Case& c : cases) EXPECT_EQ(on_key(c.code), c.want) << c.code;
}

}  // namespace
}  // namespace palvoro::countdown
