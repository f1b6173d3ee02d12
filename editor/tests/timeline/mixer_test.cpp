// The sound mixer popover in whole editor frames: it opens from the sound
// lane's button only when the recording has sound, mutes a track as one
// step, ticks "Voiceover" while any take plays and mutes or unmutes them all,
// and closes for all tracks or on its own buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

  // Each track's row is named by its track, and its volume reads as a
  // percent.
  const ui_kit::AccessNode* mute = node("Mute Microphone");
  ASSERT_TRUE(mute);
  EXPECT_TRUE(node("Mute System audio"));
  for (const char* track : {"Microphone", "System audio"}) {
    EXPECT_TRUE(std::any_of(host.access_nodes().begin(), host.access_nodes().end(), [&](const ui_kit::AccessNode& n) {
      return n.role == ui_kit::Role::Label && n.label == track;
    })) << track;
    const ui_kit::AccessNode* volume = node(std::string(track) + " volume");
    ASSERT_TRUE(volume) << track;
    EXPECT_EQ(volume->value, "100 %");
  }
  const std::size_t steps = s().journal.entries.size();
  click(mute->rect.center());
  EXPECT_EQ(*s().journal.head_label(), "Microphone volume");
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  ASSERT_TRUE(node("Unmute Microphone"));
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

// From the keyboard: Return on the button opens the mixer with the focus
// on its first control, the arrows are that control's, and Escape closes
// it with the focus back on the button; the stops after the button say
// what they are.
TEST_F(MixerFrames, TheKeyboardOpensWalksAndClosesIt) {
  open(true);
  s().set_playhead_clamped(4000);
  auto press = [&](ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back({k});
    frame(in);
    frame();
    frame();
  };
  auto focused = [&]() -> const ui_kit::AccessNode* {
    for (const auto& n : host.access_nodes())
      if (n.focused) return &n;
    return nullptr;
  };
  int tabs = 0;
  while (!(focused() && focused()->label == "Sound mixer") && tabs++ < 120) press(ui_kit::Key::Tab);
  ASSERT_TRUE(focused());
  for (int i = 0; i < 3; ++i) {
    press(ui_kit::Key::Tab);
    ASSERT_TRUE(focused()) << "a silent Tab stop " << i + 1 << " after the mixer's button";
    EXPECT_FALSE(focused()->label.empty());
  }
  for (int i = 0; i < 3; ++i) press(ui_kit::Key::Tab);
  while (!(focused() && focused()->label == "Sound mixer") && tabs++ < 240) press(ui_kit::Key::Tab);
  ASSERT_TRUE(focused());

  press(ui_kit::Key::Enter);
  ASSERT_TRUE(editor.timeline->mixer_open);
  const ui_kit::AccessNode* first = focused();
  ASSERT_TRUE(first) << "the open mixer took no focus";
  EXPECT_NE(first->label, "Sound mixer");
  const std::string before = first->label + " " + first->value;
  press(ui_kit::Key::Down);
  ASSERT_TRUE(focused());
  EXPECT_NE(focused()->label + " " + focused()->value, before) << "Down did nothing in the mixer";
  EXPECT_EQ(s().playhead_ms, 4000) << "Down moved the playhead behind the mixer";
  // Down walks on past the volume, which only Left and Right move.
  ASSERT_EQ(focused()->label, "Microphone volume");
  press(ui_kit::Key::Down);
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "Mute System audio");
  press(ui_kit::Key::Up);
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "Microphone volume");
  EXPECT_EQ(focused()->value, "100 %") << "walking past the volume moved it";
  press(ui_kit::Key::Left);
  EXPECT_NE(focused()->value, "100 %") << "Left did not move the volume";
  press(ui_kit::Key::Escape);
  EXPECT_FALSE(editor.timeline->mixer_open);
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "Sound mixer");
}

// Resting on the button shows one tooltip, its name with what it does
// beneath, not two laid over each other.
TEST_F(MixerFrames, TheButtonShowsOneTooltip) {
  open(true);
  const ui_kit::AccessNode* button = node("Sound mixer");
  ASSERT_TRUE(button);
  const ui_kit::Vec2 p = button->rect.center();
  std::vector<ui_kit::Shape> tip;
  for (int i = 0; i < 120 && tip.empty(); ++i) {
    frame(at(p, false));
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.layer == ui_kit::Layer::Tooltip) tip.push_back(sh);
  }
  ASSERT_FALSE(tip.empty()) << "the button has no tooltip";
  int shadows = 0;
  std::vector<ui_kit::Shape> texts;
  for (const ui_kit::Shape& sh : tip) {
    shadows += sh.kind == ui_kit::ShapeKind::Shadow;
    if (sh.kind == ui_kit::ShapeKind::Text) texts.push_back(sh);
  }
  EXPECT_EQ(shadows, 1) << "more than one tooltip frame";
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Sound mixer");
  EXPECT_EQ(texts[1].text, "Mute or turn down each sound");
  EXPECT_GE(texts[1].rect.min.y, std::max(texts[0].rect.max.y, texts[0].rect.min.y + 12)) << "the two lines overlap";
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
