// Narration splits, deletion summaries, the pointer in a rectangle, adding a
// video and the crop tool's keys.
#include <array>
#include <fstream>

#include "editor/src/commands/guard.h"
#include "editor/src/commands/small_operations.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {
namespace {

// Small editing operations are checked at two levels. Narration splitting and the pointer fraction
// are called directly with plain values, while adding a video and the crop keys run on a fixture
// editor with an open project. The crop tests open the tool through the command guard and then
// send key presses in whole frames, so they cover the path from key to draft to stored crop.
NarrationClip clip(std::string text) {
  NarrationClip c;
  c.text = std::move(text);
  return c;
}

TEST(NarrationSplit, ByCharacterShareOrByHeardWords) {
  const NarrationClip hello = clip("Hello there world");
  using Pair = std::pair<std::string, std::string>;
  // Without audio the time is turned into a share of the characters, but each side keeps at least
  // one word: time 0 still leaves "Hello" on the left, and the full duration still leaves "world"
  // on the right.
  EXPECT_EQ(narration::split_text_at(hello, 0), (Pair{"Hello", "there world"}));
  EXPECT_EQ(narration::split_text_at(hello, hello.duration_ms()), (Pair{"Hello there", "world"}));
  // One word, or nothing but spaces, cannot fill two sides, so there is no result.
  EXPECT_FALSE(narration::split_text_at(clip("Alone"), 100));
  EXPECT_FALSE(narration::split_text_at(clip("   "), 100));

  // Heard words that match the text word for word decide by their times.
  NarrationClip heard = clip("one two three four");
  NarrationAudio audio;
  // The key ties the audio to this clip. The check on current_audio below makes sure it was
  // accepted, as otherwise the split would not use the heard times.
  audio.key = heard.audio_key();
  audio.duration_ms = 4000;
  audio.words = {{"one", 0, 900}, {"two", 1000, 1900}, {"three", 2000, 2900}, {"four", 3000, 3900}};
  heard.audio = audio;
  ASSERT_NE(heard.current_audio(), nullptr);
  // 2500 falls inside "three", heard from 2000 to 2900, and that word stays whole on the left. A
  // time past the end, such as 9000, still leaves the last word on the right.
  EXPECT_EQ(narration::split_text_at(heard, 2500), (Pair{"one two three", "four"}));
  EXPECT_EQ(narration::split_text_at(heard, 9000), (Pair{"one two three", "four"}));
}

TEST(PointerFraction, InsideWithEdgesElseNothing) {
  ui_kit::Host host;
  // Given as two corners, so it is 200 wide and 100 high. The pointer at 200, 150 is (200 - 100) /
  // 200 = 0.5 across and (150 - 100) / 100 = 0.5 down. Points on the edges count as inside.
  const ui_kit::Rect r{{100, 100}, {300, 200}};
  const std::pair<ui_kit::Vec2, std::optional<std::pair<float, float>>> cases[] = {
      {{200, 150}, std::pair{0.5f, 0.5f}},
      {{100, 200}, std::pair{0.0f, 1.0f}},
      {{301, 150}, std::nullopt},
      {{-1e6f, -1e6f}, std::nullopt},
  };
  for (const auto& [pointer, expected] : cases) {
    ui_kit::FrameInput in;
    in.pointer = pointer;
    // The host takes the pointer from the frame's input, so every case needs a frame of its own.
    host.begin_frame(in);
    EXPECT_EQ(ui::pointer_fraction_in(host, r), expected) << pointer.x;
    host.end_frame();
  }
}

class AddVideo : public FrameFixture {};

TEST_F(AddVideo, RefusesWhatIsNotAVideoAndWhileBusy) {
  open_project();
  const auto text = dir / "movie.txt";
  // Both files hold the same single byte, so only the extension tells them apart. The capitals
  // check that its case does not matter.
  const auto video = dir / "movie.MP4";
  std::ofstream(text) << "x";
  std::ofstream(video) << "x";
  EXPECT_FALSE(editing::add_video_file(editor, text));
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "That isn’t a video Palvoro can add");
  EXPECT_EQ(editor.effects[0].level, ToastLevel::Warning);
  editor.effects.clear();
  // An accepted file comes back as its path, with no toast. The same file is turned away below
  // once an import is running.
  EXPECT_EQ(editing::add_video_file(editor, video), video);
  EXPECT_TRUE(editor.effects.empty());
  editor.import_running = true;
  EXPECT_FALSE(editing::add_video_file(editor, video));
  EXPECT_EQ(editor.effects.at(0).title, "Something is being imported already");
}

class CropKeys : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    open_project();
    editor.project->recording.video_width = 1920;
    editor.project->recording.video_height = 1080;
  }
  void press(ui_kit::Key key, bool shift = false, int times = 1) {
    ui_kit::FrameInput in;
    // All the presses go into one frame, so a case with several also checks that none of them is
    // lost.
    for (int i = 0; i < times; ++i) in.keys.push_back(ui_kit::KeyPress{key, shift});
    frame(in);
  }
  void open_tool(CropDraft draft) {
    // CropMode is a toggle, so the tool must be closed when this is called.
    workflow::guard_command(editor, host, EditorCommand::menu(MenuCommand::CropMode));
    ASSERT_TRUE(editor.project->crop_draft);
    // The tool's own start_crop is kept, because the drafts in the tests leave that field empty
    // and only bring the four edges.
    draft.start_crop = editor.project->crop_draft->start_crop;
    editor.project->crop_draft = draft;
  }
};

TEST_F(CropKeys, ArrowsMoveTheRectangleInsideTheRecordingKeepingItsSize) {
  struct Case {
    const char* name;
    CropDraft from;
    ui_kit::Key key;
    bool shift;
    int times;
    CropDraft to;
  };
  // A move is shortened at the edge and never squeezes a rectangle that fits: 1915 + 10 would pass
  // 1920, so both sides move by 5. A rectangle 2050 wide cannot fit and becomes the full 1920.
  // Fractions are rounded away, so 10.4 and 500.4 end at 11 and 501.
  const Case cases[] = {
      {"right by a pixel", {{}, 100, 100, 1100, 700}, ui_kit::Key::Right, false, 1, {{}, 101, 100, 1101, 700}},
      {"Shift moves ten", {{}, 100, 100, 1100, 700}, ui_kit::Key::Down, true, 2, {{}, 100, 120, 1100, 720}},
      {"up is negative", {{}, 100, 100, 1100, 700}, ui_kit::Key::Up, false, 3, {{}, 100, 97, 1100, 697}},
      {"stops at the right edge", {{}, 900, 0, 1915, 500}, ui_kit::Key::Right, true, 1, {{}, 905, 0, 1920, 500}},
      {"stops at the top", {{}, 10, 4, 510, 304}, ui_kit::Key::Up, true, 1, {{}, 10, 0, 510, 300}},
      {"wider than the recording", {{}, -50, 0, 2000, 500}, ui_kit::Key::Left, false, 1, {{}, 0, 0, 1920, 500}},
      {"whole pixels", {{}, 10.4, 0, 500.4, 500}, ui_kit::Key::Right, false, 1, {{}, 11, 0, 501, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes the draft of the previous case, as the toggle in open_tool would otherwise end the
    // tool instead of opening it.
    editor.project->crop_draft.reset();
    open_tool(c.from);
    press(c.key, c.shift, c.times);
    ASSERT_TRUE(editor.project->crop_draft);
    const CropDraft& d = *editor.project->crop_draft;
    EXPECT_EQ((std::array{d.x0, d.y0, d.x1, d.y1}), (std::array{c.to.x0, c.to.y0, c.to.x1, c.to.y1}));
  }
}

TEST_F(CropKeys, EscapeLeavesTheCropAndEnterKeepsItAsOneStep) {
  const Rect01 before = editor.project->style.output.crop;
  open_tool({{}, 0, 0, 960, 540});
  press(ui_kit::Key::Escape);
  EXPECT_FALSE(editor.project->crop_draft);
  EXPECT_EQ(editor.project->style.output.crop, before);
  // Escape leaves no undo step, so the journal still has no head label.
  EXPECT_EQ(editor.project->journal.head_label(), nullptr);

  open_tool({{}, 0, 0, 960, 540});
  press(ui_kit::Key::Right, true);
  press(ui_kit::Key::Enter);
  EXPECT_FALSE(editor.project->crop_draft);
  const Rect01 kept = editor.project->style.output.crop;
  // Shift and Right moved the left edge from 0 to 10 of 1920 pixels. The width stays 960 / 1920 =
  // 0.5, since the crop is stored as shares of the recording.
  EXPECT_NEAR(kept.x, 10.0 / 1920, 1e-9);
  EXPECT_NEAR(kept.width, 0.5, 1e-9);
  ASSERT_NE(editor.project->journal.head_label(), nullptr);
  EXPECT_EQ(*editor.project->journal.head_label(), "Crop");

  // Without the tool the keys are left alone.
  ui_kit::FrameInput in;
  in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Left});
  [[maybe_unused]] ui_kit::Ui ui = host.begin_frame(in);
  // Enter has closed the draft, so the keys are not taken, and Left is still there for whatever
  // handles it next.
  EXPECT_FALSE(editing::crop_keys(host, *editor.project, false));
  EXPECT_TRUE(host.key_pressed(ui_kit::Key::Left));
  host.end_frame();
}

}  // namespace
}  // namespace palvoro::test
