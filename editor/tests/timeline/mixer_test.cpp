// The sound mixer popover in whole editor frames: it opens from the sound
// lane's button only when the recording has sound, mutes a track as one
// step, ticks "Voiceover" while any take plays and mutes or unmutes them all,
// and closes for all tracks or on its own buttons.
#include <gtest/gtest.h>

#include "compositor/src/audio/levels.h"
#include "editor/src/timeline/view.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::test {
namespace {

class MixerFrames : public FrameFixture {
 protected:
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    return in;
  }
  void click(ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, true));
    frame(at(p, false));
    frame(at(p, false));
  }
  // A control of the mixer by its name (not a lane of the same name).
  const ui_kit::AccessNode* node(const std::string& label) {
    for (const auto& n : host.access_nodes())
      if (n.label == label && n.role != ui_kit::Role::Label && n.role != ui_kit::Role::Group) return &n;
    return nullptr;
  }
  void open(bool with_sound) {
    Project p = project_with(10000, {Slice::source(0, 10000)});
    VoiceoverTake a, b;
    a.id = 1;
    b.id = 2;
    a.file = "a.wav";
    b.file = "b.wav";
    a.file_ms = a.duration_ms = b.file_ms = b.duration_ms = 1000;
    a.anchor_source_ms = 1000;
    b.anchor_source_ms = 5000;
    b.muted = true;
    p.voiceovers = {a, b};
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    s().wait_for_waveform();
    s().poll_background_work();
    if (with_sound) {
      s().audio_sources = {AudioKind::Microphone, AudioKind::System};
      levels::TrackLevels mic;
      mic.kind = AudioKind::Microphone;
      mic.peaks.assign(1000, 0.2f);
      s().waveform = WaveformLevels{{mic}, s().waveform.generation + 1};
    }
    frame();
    frame();
  }
  EditorState& s() { return *editor.project; }
};

TEST_F(MixerFrames, TracksMuteAndTheVoiceoverBoxMutesEveryTake) {
  open(true);
  const ui_kit::AccessNode* button = node("Sound mixer");
  ASSERT_TRUE(button);
  click(button->rect.center());
  ASSERT_TRUE(editor.timeline->mixer_open);
  const ui_kit::AccessNode* voice = node("Voiceover");
  ASSERT_TRUE(voice) << "no Voiceover box";
  EXPECT_TRUE(voice->checked);  // one of the two takes plays
  EXPECT_FALSE(node("Music"));  // no music set

  const ui_kit::AccessNode* mute = node("Mute track");
  ASSERT_TRUE(mute);
  const std::size_t steps = s().journal.entries.size();
  click(mute->rect.center());
  EXPECT_EQ(*s().journal.head_label(), "Microphone volume");
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  ASSERT_TRUE(node("Unmute track"));
  EXPECT_TRUE(editor.timeline->mixer_open);

  click(node("Voiceover")->rect.center());
  EXPECT_TRUE(s().project.voiceovers[0].muted && s().project.voiceovers[1].muted);
  EXPECT_EQ(*s().journal.head_label(), "Mute voiceover");
  click(node("Voiceover")->rect.center());
  EXPECT_FALSE(s().project.voiceovers[0].muted || s().project.voiceovers[1].muted);

  // "Volume lines" turns them on and closes the mixer.
  const ui_kit::AccessNode* lines = node("Volume lines");
  ASSERT_TRUE(lines);
  click(lines->rect.center());
  EXPECT_FALSE(editor.timeline->mixer_open);
  EXPECT_TRUE(editor.volume_lines_mode);

  // All tracks closes it.
  editor.volume_lines_mode = false;
  frame();
  click(node("Sound mixer")->rect.center());
  ASSERT_TRUE(editor.timeline->mixer_open);
  editor.all_tracks = true;
  frame();
  EXPECT_FALSE(editor.timeline->mixer_open);
}

TEST_F(MixerFrames, ARecordingWithoutSoundNeverShowsIt) {
  open(false);
  editor.timeline->mixer_open = true;
  frame();
  frame();
  EXPECT_FALSE(editor.timeline->mixer_open);
  EXPECT_FALSE(node("Voiceover"));
}

}  // namespace
}  // namespace palvoro::test
