/*
 * Checks the tour page with no player behind it. The first tests call the pure helpers for
 * chapters, clock text, speeds, length and pictures; the rest draw the page frame by frame through
 * a GuideDriver. A test writes the player's status by hand, draws, then reads back the rect meant
 * for the video and the commands the page asks for. Nothing carries those commands out, so the
 * status stays as the test left it. Rects and texts come from drawn frames, so a frame has to run
 * before they are looked up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "app/src/ui/onboarding/tour.h"
#include "app/src/ui/onboarding/tour_pictures.h"
#include "app/tests/ui/onboarding/guide_driver.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"

namespace palvoro::onboarding {
namespace {

using K = TourCommand::Kind;
using testing::GuideDriver;

TEST(TourPage, ChapterClockAndSpeedRules) {
  struct At {
    double t;
    int chapter;
  };
  // A chapter begins a hair before its whole second: 14.98 is still chapter 0 while 14.995 is
  // already 1, so a position just short of a start counts as that chapter. Times outside the tour
  // clamp to the first and last chapters, 0 and 8.
  for (At c : {At{-3, 0}, At{0, 0}, At{14.98, 0}, At{14.995, 1}, At{15, 1}, At{66.98, 3}, At{66.99, 4}, At{121.5, 7}, At{122, 8},
               At{500, 8}})
    EXPECT_EQ(tour::chapter_at(c.t), c.chapter) << c.t;

  // Fractions are dropped, not rounded, and negative or NaN times read as zero. 139 s is 2 × 60 +
  // 19, hence 2:19.
  EXPECT_EQ(tour::clock_text(-4), "0:00");
  EXPECT_EQ(tour::clock_text(0.9), "0:00");
  EXPECT_EQ(tour::clock_text(61), "1:01");
  EXPECT_EQ(tour::clock_text(139), "2:19");
  EXPECT_EQ(tour::clock_text(std::numeric_limits<double>::quiet_NaN()), "0:00");

  struct Speed {
    float from, to;
    const char* label;
  };
  // The speeds go round 1, 1.25, 1.5, 2 and back to 1. A rate within rounding error of a step
  // counts as that step (1.005 acts as 1), and 0.75, which is not in the round, goes to 1.25 but
  // keeps its own label.
  for (Speed s : {Speed{1, 1.25f, "1\xc3\x97"}, Speed{1.25f, 1.5f, "1.25\xc3\x97"}, Speed{1.5f, 2, "1.5\xc3\x97"},
                  Speed{2, 1, "2\xc3\x97"}, Speed{0.75f, 1.25f, "0.75\xc3\x97"}, Speed{1.005f, 1.25f, "1\xc3\x97"}}) {
    EXPECT_FLOAT_EQ(tour::next_speed(s.from), s.to) << s.from;
    EXPECT_EQ(tour::speed_label(s.from), s.label);
  }

  TourStatus st;
  EXPECT_EQ(tour::page_duration(std::nullopt), 139);
  st.has_duration = true;
  st.duration = 0.8;
  // Having a duration is not enough: 0.8 s is too short to be believed, so the built-in 139 s
  // stands, as it does with no status at all. A plausible 200 s replaces it.
  EXPECT_EQ(tour::page_duration(st), 139);
  st.duration = 200;
  EXPECT_EQ(tour::page_duration(st), 200);
}

// The poster and the chapters' pictures are the program's own drawings:
// opaque, of the size asked, each of its own and none a flat fill.
TEST(TourPage, ThePictureOfEachChapterIsDrawnAndItsOwn) {
  std::vector<tour::Picture> all;
  // Chapter -1 asks for the poster, 0 to 8 for the nine chapters; the gallery names add 1, so the
  // poster is picture 0.
  for (int chapter = -1; chapter < 9; ++chapter) {
    tour::Picture p = tour::drawn_picture(chapter, 192, 108);
    ASSERT_EQ(p.width, 192) << chapter;
    ASSERT_EQ(p.height, 108) << chapter;
    ASSERT_EQ(p.rgba.size(), std::size_t(192 * 108 * 4));
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
      EXPECT_EQ(p.rgba[i + 3], 255) << chapter;
      // Red, green and blue packed into 24 bits, alpha left out, so the set's size is the number
      // of distinct colours.
      colours.insert(std::uint32_t(p.rgba[i]) << 16 | std::uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2]);
      // One see-through pixel ends the scan; otherwise a bad picture could report up to 20736
      // failures.
      if (p.rgba[i + 3] != 255) break;
    }
    EXPECT_GT(colours.size(), 200u) << chapter << " is a picture, not a fill";
    for (const tour::Picture& before : all) EXPECT_NE(before.rgba, p.rgba) << chapter;
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      std::vector<std::uint8_t> bytes(p.rgba);
      if (auto png = exporting::encode_png(bytes, 192, 108))
        test::write_text(std::filesystem::path(gallery) / ("tour-picture-" + std::to_string(chapter + 1) + ".png"),
                         std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    }
    all.push_back(std::move(p));
  }
  EXPECT_EQ(tour::drawn_picture(0, 0, 0).width, 1) << "an empty size gives one pixel";
}

// A plain helper that each test creates for itself, not a gtest fixture. It can share the suite's
// name because TEST builds its class names from suite and test name together.
struct TourPage {
  GuideDriver d;
  std::optional<ui_kit::Rect> video;
  std::vector<TourCommand> commands;
  std::optional<TourStatus> status;
  ui_kit::Rect rect{{48, 44}, {1232, 740}};

  // Draws one frame and moves the time on by 1/60 s. The commands are emptied first, so they hold
  // this frame's alone. Keys last a single frame, while the pointer and button stay as set until a
  // test changes them.
  void frame() {
    d.in.time = d.t;
    ui_kit::Ui ui = d.host.begin_frame(d.in);
    commands.clear();
    video = tour::page(ui, rect, status, commands);
    d.host.end_frame();
    d.in.keys.clear();
    d.t += 1.0 / 60;
  }
  // Hover, press and release take a frame each, and the commands of all three are gathered, so a
  // control that fired twice would show up in the exact comparisons. The pointer then leaves the
  // page, so later frames hover nothing.
  std::vector<TourCommand> click(ui_kit::Vec2 at) {
    std::vector<TourCommand> all;
    d.in.pointer = at;
    frame();
    all.insert(all.end(), commands.begin(), commands.end());
    d.in.primary_down = true;
    frame();
    all.insert(all.end(), commands.begin(), commands.end());
    d.in.primary_down = false;
    frame();
    all.insert(all.end(), commands.begin(), commands.end());
    d.in.pointer = {-1e6f, -1e6f};
    return all;
  }
  std::vector<TourCommand> click(std::string_view label) {
    const ui_kit::AccessNode* n = d.node(label);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and this returns a list;
    // a missing label fails the test and clicks nothing.
    EXPECT_NE(n, nullptr) << label;
    return n ? click(n->rect.center()) : std::vector<TourCommand>{};
  }
};

TEST(TourPage, WhatTheVideoAreaShowsByStatus) {
  TourPage p;
  p.frame();  // no player yet
  EXPECT_FALSE(p.video);
  TourStatus st;
  // A load state of 1 is loaded and 2 is failed; 0, used further down, is still loading.
  st.load_state = 1;
  p.status = st;
  p.frame();
  ASSERT_TRUE(p.video);
  // 1184 wide: a 938 × 528 video area beside the chapters.
  EXPECT_FLOAT_EQ(p.video->width(), 938);
  // Here the width leads: 938 × 9 / 16 is 527.6, rounded to 528.
  EXPECT_FLOAT_EQ(p.video->height(), 528);

  p.status->window_visible = true;
  p.frame();
  EXPECT_FALSE(p.video);
  EXPECT_TRUE(p.d.drew_text("Playing in its own window"));
  auto cmds = p.click("Bring it back");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::BringBack)});

  p.status->window_visible = false;
  p.status->load_state = 2;
  p.frame();
  EXPECT_FALSE(p.video);
  EXPECT_TRUE(p.d.drew_text("The tour couldn't load. Check your connection."));
  cmds = p.click("Try again");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::Retry)});
}

TEST(TourPage, AShortWindowShrinksTheVideoByHeight) {
  GuideDriver d;
  std::vector<TourCommand> cmds;
  TourStatus st;
  st.load_state = 1;
  d.in.time = 1;
  ui_kit::Ui ui = d.host.begin_frame(d.in);
  auto video = tour::page(ui, {{0, 0}, {1200, 300}}, st, cmds);
  d.host.end_frame();
  ASSERT_TRUE(video);
  // Now the height leads: 58 of the 300 go to what lies outside the video, and 242 × 16 / 9 is
  // 430.2, rounded to 430.
  EXPECT_FLOAT_EQ(video->height(), 242);
  EXPECT_FLOAT_EQ(video->width(), std::round(242.0f * 16 / 9));
}

TEST(TourPage, ControlsKeysAndChapters) {
  TourPage p;
  TourStatus st;
  st.load_state = 1;
  st.has_duration = true;
  st.duration = 139;
  st.position = 3;
  p.status = st;
  p.frame();

  EXPECT_TRUE(p.d.drew_text("0:03 / 2:19"));
  auto cmds = p.click("Play");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::Play)});
  cmds = p.click("Playback speed");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::speed(1.25f)});
  cmds = p.click("Full screen");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::FullScreen)});
  cmds = p.click("Keep it floating while you try Palvoro");
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::Float)});
  cmds = p.click("Backgrounds");
  // The seek has to come before the play, so that playback starts at the chapter and not at the
  // old position.
  EXPECT_EQ(cmds, (std::vector<TourCommand>{TourCommand::seek(61), TourCommand::of(K::Play)}));

  // A click on the video plays it, once.
  ASSERT_TRUE(p.video);
  cmds = p.click(p.video->center());
  EXPECT_EQ(cmds, std::vector<TourCommand>{TourCommand::of(K::Play)});

  // Keys: Left from 3 s seeks to 0; Right near the end seeks to the end.
  p.d.in.keys = {{ui_kit::Key::Left}};
  p.frame();
  EXPECT_EQ(p.commands, std::vector<TourCommand>{TourCommand::seek(0)});
  p.status->position = 137;
  p.status->playing = true;
  p.d.in.keys = {{ui_kit::Key::Right}, {ui_kit::Key::Space}};
  p.frame();
  // Right was pressed before Space, yet the pause comes first: the order is the page's, not that
  // of the keys. Space pauses because the status says playing.
  EXPECT_EQ(p.commands, (std::vector<TourCommand>{TourCommand::of(K::Pause), TourCommand::seek(139)}));
  // The current chapter follows the position.
  const ui_kit::AccessNode* last = p.d.node("Let your coding agent drive");
  ASSERT_NE(last, nullptr);
  // 137 s lies past 122 s, where the last chapter starts.
  EXPECT_TRUE(last->selected);

  // While loading, keys do nothing.
  p.status->load_state = 0;
  p.d.in.keys = {{ui_kit::Key::Space}};
  p.frame();
  EXPECT_TRUE(p.commands.empty());
}

TEST(TourPage, TheChapterListScrollsWhenItIsTallerThanTheWindowAndRowsPointWithAHand) {
  TourPage p;
  p.rect = {{0, 0}, {1200, 300}};
  TourStatus st;
  st.load_state = 1;
  p.status = st;
  p.frame();
  auto row = [&](const char* title) {
    const ui_kit::AccessNode* n = p.d.node(title);
    EXPECT_NE(n, nullptr) << title;
    return n ? n->rect : ui_kit::Rect{};
  };
  const ui_kit::Rect last = row("Let your coding agent drive");
  ASSERT_GT(last.max.y, 300) << "the nine rows fit; nothing to scroll";
  const float top = row("Welcome").min.y;
  // One frame with the wheel moved by dy at the pointer, one without.
  auto scroll = [&](float dy) {
    // The wheel is cleared before the second frame so the move counts once, and the rows are then
    // read from a frame drawn after it.
    p.d.in.scroll = {0, dy};
    p.frame();
    p.d.in.scroll = {};
    p.frame();
  };

  // The wheel over the list moves the rows; elsewhere it does not.
  p.d.in.pointer = {1100, 150};
  scroll(-120);
  EXPECT_FLOAT_EQ(row("Welcome").min.y, top - 120);
  p.d.in.pointer = {300, 150};
  scroll(-120);
  // Still 120 and not 240: at x 300 the pointer is off the list, so the second turn is ignored.
  EXPECT_FLOAT_EQ(row("Welcome").min.y, top - 120);
  // Kept within the rows: the last one ends at the bottom, the first at the top.
  p.d.in.pointer = {1100, 150};
  scroll(-100000);
  EXPECT_NEAR(row("Let your coding agent drive").max.y, 300, 1);
  scroll(100000);
  EXPECT_FLOAT_EQ(row("Welcome").min.y, top);
  // A chapter scrolled into view is clicked where it shows.
  scroll(-100000);
  auto cmds = p.click(row("Let your coding agent drive").center());
  EXPECT_EQ(cmds, (std::vector<TourCommand>{TourCommand::seek(122), TourCommand::of(K::Play)}));

  // The pointing hand over a row and over a glyph button, the arrow elsewhere.
  p.d.in.pointer = row("Let your coding agent drive").center();
  p.frame();
  p.frame();
  EXPECT_EQ(p.d.host.cursor(), ui_kit::CursorShape::Hand);
  p.d.in.pointer = row("Full screen").center();
  p.frame();
  p.frame();
  EXPECT_EQ(p.d.host.cursor(), ui_kit::CursorShape::Hand);
  p.d.in.pointer = {300, 100};
  p.frame();
  p.frame();
  EXPECT_EQ(p.d.host.cursor(), ui_kit::CursorShape::Arrow);
}

TEST(TourPage, TheScrubBarSeeksWhereItIsPressedAndWhileDragged) {
  TourPage p;
  TourStatus st;
  st.load_state = 1;
  p.status = st;
  p.frame();
  ASSERT_TRUE(p.video);
  // The bar's track is inset 12 from both sides of the video and is pressed 12 below its lower
  // edge. Its middle stands for half of the fallback length, 139 / 2 = 69.5 s.
  float left = p.video->min.x + 12, right = p.video->max.x - 12, y = p.video->max.y + 12;
  p.d.in.pointer = {left + (right - left) / 2, y};
  p.frame();
  p.d.in.primary_down = true;
  p.frame();  // presses are settled at the end of the frame
  p.frame();
  ASSERT_FALSE(p.commands.empty());
  EXPECT_EQ(p.commands.back().kind, K::Seek);
  EXPECT_NEAR(p.commands.back().seconds, 69.5, 0.2);
  p.d.in.pointer.x = right + 50;  // past the end: clamped
  p.frame();
  ASSERT_FALSE(p.commands.empty());
  EXPECT_NEAR(p.commands.back().seconds, 139, 1e-6);
  EXPECT_TRUE(p.d.drew_text("2:19 / 2:19"));  // the preview, not the position
  p.d.in.primary_down = false;
  p.frame();
  p.frame();
  // Releasing ends the preview, and the clock returns to the status's position, still 0 because no
  // player took the seek.
  EXPECT_TRUE(p.d.drew_text("0:00 / 2:19"));
}

TEST(TourPage, TheReadyCardOpensTheTour) {
  GuideDriver d;
  d.state.show_step(OnboardingStep::Ready);
  d.frame();
  const ui_kit::AccessNode* card = d.node("Take the tour");
  ASSERT_NE(card, nullptr);
  EXPECT_FLOAT_EQ(card->rect.width(), 390);
  // 219 is the 16:9 height for a width of 390 (219.4), with 64 more added to it.
  EXPECT_FLOAT_EQ(card->rect.height(), 219 + 64);
  d.click("Take the tour");
  EXPECT_EQ(d.state.step, OnboardingStep::Tour);
  EXPECT_TRUE(d.drew_text("2:19"));
}

}  // namespace
}  // namespace palvoro::onboarding
