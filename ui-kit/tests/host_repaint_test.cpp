// Delayed repaints, the other pointer buttons, the pointer shape and the
// accessibility log of the host.
#include <gtest/gtest.h>

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "base/testing/testing.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {
namespace {

TEST(HostRepaint, TheEarliestDelayOfAFrameWinsAndANewFrameForgetsIt) {
  Host host;
  host.begin_frame({});
  EXPECT_FALSE(host.repaint_after());
  host.request_repaint_after(0.45);
  host.request_repaint_after(1.0);
  host.request_repaint_after(0.1);
  EXPECT_EQ(host.repaint_after(), 0.1);
  EXPECT_FALSE(host.repaint_requested());
  host.request_repaint_after(0);  // no delay: the next frame at once
  EXPECT_TRUE(host.repaint_requested());
  host.end_frame();
  host.begin_frame({});
  EXPECT_FALSE(host.repaint_after());
  EXPECT_FALSE(host.repaint_requested());
  host.end_frame();
}

// Escape and a press after it in one frame (typed quickly on a busy
// machine): the frame keeps Escape and what came before it, the presses
// after it come in the next frame, which is asked for, in their order.
TEST(HostRepaint, PressesAfterAnEscapeAreHeldForTheNextFrame) {
  Host host;
  FrameInput in;
  KeyPress undo{Key::Z};
  undo.ctrl = true;
  in.keys = {KeyPress{Key::A}, KeyPress{Key::Escape}, undo, KeyPress{Key::Y}};
  host.begin_frame(in);
  host.hold_after_key(Key::Escape);
  EXPECT_TRUE(host.key_pressed(Key::A));
  EXPECT_TRUE(host.key_pressed(Key::Escape));
  EXPECT_FALSE(host.key_pressed(Key::Z));
  EXPECT_TRUE(host.repaint_requested());
  host.end_frame();
  host.begin_frame({});
  EXPECT_TRUE(host.key_pressed(Key::Z));
  EXPECT_TRUE(host.key_pressed(Key::Y));
  EXPECT_FALSE(host.key_pressed(Key::Escape));
  host.end_frame();
  // Without an Escape nothing waits.
  in.keys = {KeyPress{Key::A}, undo};
  host.begin_frame(in);
  host.hold_after_key(Key::Escape);
  EXPECT_TRUE(host.key_pressed(Key::Z));
  host.end_frame();
}

TEST(HostRepaint, ACharacterNotYetBakedAsksForTheFrameThatDrawsIt) {
  BuiltFonts fonts = build_fonts(true);
  if (!fonts.definitions.fonts.count("inter-400")) GTEST_SKIP() << "inter-400 was not found when building";
  Host host;
  host.set_fonts(fonts.definitions);
  const FontChoice f{FontFamily::Proportional, 13};
  auto draw = [&](std::string_view text, float size = 13) {
    Ui ui = host.begin_frame({});
    ui.text({10, 10}, text, FontChoice{FontFamily::Proportional, size}, Color{255, 255, 255, 255});
    const bool asked = host.repaint_requested();
    host.end_frame();
    return asked;
  };
  EXPECT_FALSE(draw("Size 12 MB"));  // baked from the start
  // The size estimates' "≈" too: never a frame of the marker in its place.
  EXPECT_FALSE(draw("\u2248 1.4 MB"));
  // "∞" and "∑" lie outside the first set: met once, they ask for another
  // frame, which has them from the fallback face rather than the marker.
  EXPECT_TRUE(draw("\u221e 12 MB \u2211"));
  EXPECT_FALSE(draw("\u221e 12 MB \u2211"));
  ImFont* font = host.toolkit_font(f);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(0x2248), nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(0x221e), nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(0x2211), nullptr);
  // A size not baked yet asks too.
  EXPECT_TRUE(draw("Size", 17.5f));
  EXPECT_FALSE(draw("Size", 17.5f));
}

// Baked in the background, a size and a character met while drawing hold
// no frame: the frames while the bake runs draw with what is baked, the
// bake's end wakes the loop, and the frame after has them.
TEST(HostRepaint, FacesBakedInTheBackgroundArriveInTheFrameAfterTheWake) {
  BuiltFonts fonts = build_fonts(true);
  if (!fonts.definitions.fonts.count("inter-400")) GTEST_SKIP() << "inter-400 was not found when building";
  Host host;
  host.set_fonts(fonts.definitions);
  std::atomic<int> wakes{0};
  host.bake_fonts_in_background([&] { ++wakes; });
  const FontChoice wanted{FontFamily::Proportional, 17.5f};
  auto draw = [&] {
    Ui ui = host.begin_frame({});
    ui.text({10, 10}, "Size \u221e", wanted, Color{255, 255, 255, 255});
    host.end_frame();
  };
  const std::uint64_t before = host.font_atlas_generation();
  draw();  // meets the size and the character
  draw();  // starts the bake and draws with the stand-in meanwhile
  EXPECT_EQ(host.font_atlas_generation(), before);
  ASSERT_NE(host.toolkit_font(wanted), nullptr);
  EXPECT_NE(host.toolkit_font(wanted)->FontSize, 17.5f);
  ASSERT_TRUE(test::eventually([&] { return wakes.load() > 0; }, std::chrono::seconds(60)));
  draw();
  EXPECT_GT(host.font_atlas_generation(), before);
  ImFont* font = host.toolkit_font(wanted);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FontSize, 17.5f);
  EXPECT_NE(font->FindGlyphNoFallback(0x221e), nullptr);
  // A bake at once (a screen preparing its faces) still happens at once.
  const FontChoice prepared[] = {{FontFamily::Proportional, 21}};
  host.prepare_fonts(prepared);
  ASSERT_NE(host.toolkit_font(prepared[0]), nullptr);
  EXPECT_EQ(host.toolkit_font(prepared[0])->FontSize, 21.0f);
}

// A screen's faces and characters prepared before the kit's fonts are given
// are baked with them, in the one bake those take: the first screen's first
// frame needs no second bake.
TEST(HostRepaint, FacesPreparedBeforeTheFontsAreBakedInTheirFirstBake) {
  BuiltFonts fonts = build_fonts(true);
  if (!fonts.definitions.fonts.count("inter-400")) GTEST_SKIP() << "inter-400 was not found when building";
  Host host;
  const FontChoice prepared[] = {{FontFamily::SemiBold, 14}, {FontFamily::Proportional, 19}};
  const char32_t characters[] = {0x221e};
  host.prepare_fonts(prepared, std::u32string_view(characters, 1));
  const std::uint64_t before = host.font_atlas_generation();
  host.set_fonts(fonts.definitions);
  EXPECT_EQ(host.font_atlas_generation(), before + 1);
  for (const FontChoice& f : prepared) {
    ImFont* font = host.toolkit_font(f);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontSize, f.size);
    EXPECT_NE(font->FindGlyphNoFallback(0x221e), nullptr);
  }
  // The kit's own faces are in that bake too, and preparing again bakes nothing.
  ASSERT_NE(host.toolkit_font({FontFamily::Proportional, 13}), nullptr);
  EXPECT_EQ(host.toolkit_font({FontFamily::Proportional, 13})->FontSize, 13.0f);
  host.prepare_fonts(prepared, std::u32string_view(characters, 1));
  EXPECT_EQ(host.font_atlas_generation(), before + 1);
}

TEST(HostRepaint, AnyButtonCountsAsHeld) {
  Host host;
  const std::pair<FrameInput, bool> cases[] = {
      {FrameInput{}, false},
      {[] { FrameInput in; in.primary_down = true; return in; }(), true},
      {[] { FrameInput in; in.secondary_down = true; return in; }(), true},
      {[] { FrameInput in; in.middle_down = true; return in; }(), true},
  };
  for (const auto& [in, held] : cases) {
    host.begin_frame(in);
    EXPECT_EQ(host.any_button_held(), held);
    host.end_frame();
  }
}

TEST(HostCursor, TheLastRequestOfAFrameWinsAndANewFrameShowsTheArrow) {
  Host host;
  host.begin_frame({});
  EXPECT_EQ(host.cursor(), CursorShape::Arrow);
  host.request_cursor(CursorShape::Hand);
  host.request_cursor(CursorShape::ResizeRow);
  EXPECT_EQ(host.cursor(), CursorShape::ResizeRow);
  host.end_frame();
  host.begin_frame({});
  EXPECT_EQ(host.cursor(), CursorShape::Arrow);
  host.end_frame();
}

TEST(HostAccessLog, EachFrameReplacesTheFileNamedByTheEnvironment) {
  test::TempDir dir("access-log");
  const auto file = dir.path() / "access.tsv";
  ::setenv("PALVORO_ACCESS_LOG", file.c_str(), 1);
  Host host;
  for (const char* label : {"First", "Second"}) {
    Ui ui = host.begin_frame({});
    AccessNode n;
    n.role = Role::Button;
    n.label = label;
    n.rect = {{10, 20}, {110, 52}};
    ui.access(n);
    n.role = Role::CheckBox;
    n.disabled = n.checked = true;
    ui.access(n);
    host.end_frame();
  }
  ::unsetenv("PALVORO_ACCESS_LOG");
  EXPECT_EQ(test::read_text(file),
            "button\tSecond\t\t10 20 100 32\t\ncheckbox\tSecond\t\t10 20 100 32\tdisabled checked\n");
}

}  // namespace
}  // namespace palvoro::ui_kit
