// Narration splits, deletion summaries, the pointer in a rectangle and
// adding a video.
#include <fstream>

#include "editor/src/commands/small_operations.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {
namespace {

NarrationClip clip(std::string text) {
  NarrationClip c;
  c.text = std::move(text);
  return c;
}

TEST(NarrationSplit, ByCharacterShareOrByHeardWords) {
  const NarrationClip hello = clip("Hello there world");
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(narration::split_text_at(hello, 0), (Pair{"Hello", "there world"}));
  EXPECT_EQ(narration::split_text_at(hello, hello.duration_ms()), (Pair{"Hello there", "world"}));
  EXPECT_FALSE(narration::split_text_at(clip("Alone"), 100));
  EXPECT_FALSE(narration::split_text_at(clip("   "), 100));

  // Heard words that match the text word for word decide by their times.
  NarrationClip heard = clip("one two three four");
  NarrationAudio audio;
  audio.key = heard.audio_key();
  audio.duration_ms = 4000;
  audio.words = {{"one", 0, 900}, {"two", 1000, 1900}, {"three", 2000, 2900}, {"four", 3000, 3900}};
  heard.audio = audio;
  ASSERT_NE(heard.current_audio(), nullptr);
  EXPECT_EQ(narration::split_text_at(heard, 2500), (Pair{"one two three", "four"}));
  EXPECT_EQ(narration::split_text_at(heard, 9000), (Pair{"one two three", "four"}));
}

TEST(DeletionSummary, VoiceoverTakesJoinTheSummary) {
  EXPECT_EQ(takes::describe_with_voiceover_takes("nothing", 1), "1 voiceover take");
  EXPECT_EQ(takes::describe_with_voiceover_takes("2 clips", 3), "2 clips and 3 voiceover takes");
  EXPECT_EQ(takes::describe_with_voiceover_takes("2 clips", 0), "2 clips");
}

TEST(PointerFraction, InsideWithEdgesElseNothing) {
  ui_kit::Host host;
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
    host.begin_frame(in);
    EXPECT_EQ(ui::pointer_fraction_in(host, r), expected) << pointer.x;
    host.end_frame();
  }
}

class AddVideo : public FrameFixture {};

TEST_F(AddVideo, RefusesWhatIsNotAVideoAndWhileBusy) {
  open_project();
  const auto text = dir / "movie.txt";
  const auto video = dir / "movie.MP4";
  std::ofstream(text) << "x";
  std::ofstream(video) << "x";
  EXPECT_FALSE(editing::add_video_file(editor, text));
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "That isn’t a video Palvoro can add");
  EXPECT_EQ(editor.effects[0].level, ToastLevel::Warning);
  editor.effects.clear();
  EXPECT_EQ(editing::add_video_file(editor, video), video);
  EXPECT_TRUE(editor.effects.empty());
  editor.import_running = true;
  EXPECT_FALSE(editing::add_video_file(editor, video));
  EXPECT_EQ(editor.effects.at(0).title, "Something is being imported already");
}

}  // namespace
}  // namespace palvoro::test
