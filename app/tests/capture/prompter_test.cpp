#include "app/src/capture/prompter.h"

#include <gtest/gtest.h>

#include "app/tests/capture/view_harness.h"

namespace palvoro::prompter {
namespace {

using capture::testing::PostedActions;
using capture::testing::ViewRig;

TEST(PrompterStatus, TheFirstMatchingRowGivesTheLine) {
  struct Case {
    bool auto_scroll, editing, recording, paused, follow, listening, speaking;
    std::uint8_t status;
    const char* want;
    StatusColour colour;
  };
  const Case cases[] = {
      {false, false, true, false, false, false, false, 0, "Scroll yourself", StatusColour::muted},
      {true, true, true, false, false, false, false, 0, "Editing \u00b7 scrolling waits", StatusColour::muted},
      {true, false, false, false, false, false, false, 0, "Scrolls when you record", StatusColour::muted},
      {true, false, false, false, true, false, false, 4, "Follows your words when you record", StatusColour::muted},
      {true, false, false, false, true, false, false, 1, "Follows your voice when you record", StatusColour::muted},
      {true, false, true, true, true, true, true, 5, "Paused", StatusColour::yellow},
      {true, false, true, false, false, false, false, 0, "Scrolling", StatusColour::green},
      {true, false, true, false, true, false, false, 5, "No microphone \u00b7 steady pace", StatusColour::yellow},
      {true, false, true, false, true, true, false, 5, "Following your words", StatusColour::green},
      {true, false, true, false, true, true, false, 4, "Listening for your words", StatusColour::secondary},
      {true, false, true, false, true, true, true, 1, "Following you", StatusColour::green},
      {true, false, true, false, true, true, false, 3, "Listening", StatusColour::secondary},
  };
  for (const Case& c : cases) {
    PrompterView v;
    v.settings.auto_scroll = c.auto_scroll;
    v.settings.follow_voice = c.follow;
    v.editing = c.editing;
    v.recording = c.recording;
    v.paused = c.paused;
    v.listening = c.listening;
    v.speaking = c.speaking;
    v.followStatus = c.status;
    const auto [text, colour] = status_line(v);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(colour, c.colour) << c.want;
  }
  EXPECT_EQ(short_number(36), "36");
  EXPECT_EQ(short_number(36.5), "36.5");
  EXPECT_EQ(short_number(161.24999), "161.24999");
}

TEST(PrompterView, FloatingAndDockedChrome) {
  auto v = std::make_shared<PrompterView>();
  v->lineHeight = 30 * 1.2 * 1.18;
  v->editor = std::make_shared<NotesText>("Welcome, everyone.\nToday I want to show you the new export flow.");
  v->notesEmpty = false;
  v->settings.font_size = 56;  // the larger-text button is disabled
  PrompterPanelView view(v);
  ViewRig floating(view, 440, 300);
  auto painted = floating.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "prompter-floating");
  EXPECT_FALSE(painted.zone(4));
  ASSERT_TRUE(painted.zone(2));
  EXPECT_EQ(painted.zone(8)->tooltip, "Put the notes under the camera");
  ASSERT_TRUE(painted.zone(6) && painted.zone(7));

  v->settings.under_camera = true;
  v->settings.follow_voice = true;
  v->followStatus = 5;  // words followed: no pace control
  ViewRig docked(view, 576, 164);
  painted = docked.paint(0, 2);
  capture::testing::write_png(painted.pixmap, "prompter-docked");
  EXPECT_FALSE(painted.zone(2));
  EXPECT_EQ(painted.zone(8)->tooltip, "Float the notes where you like");
  EXPECT_FALSE(painted.zone(6));

  // Auto-scroll off: the follow button cannot be clicked.
  v->settings.auto_scroll = false;
  painted = docked.paint(0, 1);
  EXPECT_FALSE(painted.zone(9));

  PostedActions posted;
  floating.click(3);
  floating.click(1);
  const auto got = posted.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<actions::PrompterSettingsChanged>(got[0]).prompter.docked_font_size, 28);
  EXPECT_TRUE(std::holds_alternative<actions::HideSpeakerNotes>(got[1]));
}

TEST(PrompterView, EmptyNotesShowThePlaceholder) {
  auto v = std::make_shared<PrompterView>();
  v->lineHeight = 34;
  v->editor = std::make_shared<NotesText>(" ");
  v->notesEmpty = true;
  PrompterPanelView view(v);
  ViewRig rig(view, 440, 300);
  capture::testing::write_png(rig.paint(0, 1).pixmap, "prompter-empty");
}

}  // namespace
}  // namespace palvoro::prompter
