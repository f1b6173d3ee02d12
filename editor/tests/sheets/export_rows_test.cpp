#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "compositor/src/scene/scene.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using exporting::Quality;
using exporting::VideoCodec;

class ExportRows : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    frame();
    workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::Export));
    frame();
  }
  // The control named `label` (a row's label names its control too).
  const ui_kit::AccessNode* node(std::string_view label) {
    for (const ui_kit::AccessNode& n : script.host.access_nodes())
      if (n.label == label && n.role != ui_kit::Role::Label && n.role != ui_kit::Role::Group) return &n;
    return nullptr;
  }
  // Clicks a control of any kind by its accessible name.
  bool click(std::string_view label) {
    settle();
    const ui_kit::AccessNode* n = node(label);
    if (!n) return false;
    script.click(n->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
    return true;
  }
  // Two frames, then frames until an estimate the sheet waits for is in.
  void settle() {
    frame();
    frame();
    frames_while([&] { return has_text("Estimating\u2026"); });
  }
};

TEST_F(ExportRows, InASmallWindowTheFooterStaysReachableAndTheRowsScroll) {
  script.in.screen = {1024, 480};
  ASSERT_TRUE(click("More options"));
  settle();
  const ui_kit::AccessNode* card = nullptr;
  for (const ui_kit::AccessNode& n : script.host.access_nodes())
    if (n.role == ui_kit::Role::Dialog && n.label == "Export") card = &n;
  ASSERT_NE(card, nullptr);
  const ui_kit::Rect card_rect = card->rect;
  EXPECT_GE(card_rect.min.y, 0);
  EXPECT_LE(card_rect.max.y, 480);
  // The sheet's own Export button, not the title bar's behind the scrim.
  auto footer_export = [&]() -> const ui_kit::AccessNode* {
    for (const ui_kit::AccessNode& n : script.host.access_nodes())
      if (n.role == ui_kit::Role::Button && n.label == "Export" && card_rect.contains(n.rect.center())) return &n;
    return nullptr;
  };
  ASSERT_NE(footer_export(), nullptr);
  EXPECT_LE(footer_export()->rect.max.y, 480);
  auto picture_small = [&](const std::string& name) {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    const fs::path out = (gallery ? fs::path(gallery) : dir.path()) / (name + ".png");
    EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1024, 480, out.string()));
  };
  picture_small("export-small-window");

  // The rows below the fold come up by the wheel; the footer does not move.
  const ui_kit::Rect footer_before = footer_export()->rect;
  script.in.pointer = {card_rect.center().x, card_rect.min.y + 120};
  for (int i = 0; i < 10; ++i) {
    script.in.scroll = {0, -120};
    frame();
  }
  script.in.scroll = {};
  settle();
  const ui_kit::AccessNode* sound = node("Enhance");
  ASSERT_NE(sound, nullptr);
  EXPECT_LT(sound->rect.max.y, footer_before.min.y);
  EXPECT_EQ(footer_export()->rect, footer_before);
  picture_small("export-small-window-scrolled");

  // And its Export starts the export.
  exporting().mp4.height = 720;
  exporting().mp4.fps = 24;
  script.click(footer_export()->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
  EXPECT_TRUE(exporting().busy());
  run_until_export_ends();
}

TEST_F(ExportRows, QualityCapsTheResolutionAndMoreOptionsShowTheFormatsOwnRows) {
  exporting().mp4.height = 2160;
  exporting().mp4.quality = Quality::Studio;
  settle();
  EXPECT_NE(node("4K"), nullptr);
  ASSERT_TRUE(click("Web"));
  EXPECT_EQ(exporting().mp4.height, 1080u);  // lowered in the same frame
  settle();
  EXPECT_EQ(node("4K"), nullptr);

  EXPECT_FALSE(has_text("Codec"));
  ASSERT_TRUE(click("More options"));
  settle();
  for (const char* row : {"Codec", "Rate", "Still frames", "Sharp text", "Supersample", "Enhance", "Sound quality"})
    EXPECT_TRUE(has_text(row)) << row;
  picture("export-more-options");

  // Both codecs name both files in the Save to row.
  ASSERT_TRUE(click("Both"));
  settle();
  EXPECT_TRUE(has_text("Demo-h264.mp4 + Demo-hevc.mp4"));

  // GIF keeps its own height and its own options; Lossy waits for Optimize.
  exporting().gif.gif_optimize = false;
  exporting().gif.gif_lossy = 40;
  exporting().gif_chosen = true;
  settle();
  EXPECT_EQ(exporting().gif.height, 480u);
  EXPECT_TRUE(has_text("Demo.gif"));
  EXPECT_FALSE(has_text("Codec"));
  EXPECT_TRUE(has_text("Optimize"));
  const ui_kit::AccessNode* lossy = node("Lossy");
  ASSERT_NE(lossy, nullptr);
  EXPECT_EQ(lossy->role, ui_kit::Role::Slider);
  EXPECT_TRUE(lossy->disabled);
  EXPECT_EQ(exporting().gif.gif_lossy, 40);
}

TEST_F(ExportRows, TheLooksOptionsAreOneUndoStepEach) {
  exporting().more_options = true;
  settle();
  const bool before = editor.project->style.output.supersample;
  ASSERT_TRUE(click("Supersample"));
  EXPECT_NE(editor.project->style.output.supersample, before);
  ASSERT_NE(editor.project->journal.head_label(), nullptr);
  EXPECT_EQ(*editor.project->journal.head_label(), "Supersample");
  ASSERT_TRUE(click("320k"));
  EXPECT_EQ(editor.project->style.audio.bitrate, 320000u);
  EXPECT_EQ(*editor.project->journal.head_label(), "Sound quality");
  ASSERT_TRUE(editor.project->undo());
  EXPECT_EQ(editor.project->style.audio.bitrate, 192000u);
}

// A fresh take with the microphone and the computer's sound: the project has
// no track settings of its own yet, and the sheet still offers the sound.
TEST_F(ExportRows, AFreshTakesOwnSoundTracksTurnTheAudioRowOn) {
  auto meta = Metadata::read(editor.project->project.recording);
  ASSERT_TRUE(meta) << meta.error().to_string();
  for (AudioKind kind : {AudioKind::Microphone, AudioKind::System}) {
    AudioTrackInfo track;
    track.kind = kind;
    track.dir = "session-0/" + std::string(audio_folder_name(kind));
    meta->sessions[0].audio_tracks.push_back(track);
  }
  ASSERT_TRUE(meta->write(editor.project->project.recording));
  auto opened = EditorState::open(project_folder);
  ASSERT_TRUE(opened) << opened.error().to_string();
  opened->project.audio_tracks.clear();
  opened->project.voiceovers.clear();
  opened->style.audio.clicks.enabled = false;
  opened->style.audio.music.path.reset();
  editor.project.emplace(std::move(*opened));
  EXPECT_TRUE(export_sheet::has_sound(*editor.project));
  settle();
  const ui_kit::AccessNode* audio = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Toggle))
    if (n->label == "Audio") audio = n;
  ASSERT_NE(audio, nullptr);
  EXPECT_FALSE(audio->disabled);
  EXPECT_TRUE(audio->checked);
  settle();
  picture("export-fresh-take-sound");
}

TEST_F(ExportRows, SoundAndTheEstimateFollowTheProject) {
  // Only muted music: nothing to hear.
  Style look = editor.project->style;
  look.audio.music.path = "song.m4a";
  look.audio.music.muted = true;
  look.audio.clicks.enabled = false;
  editor.project->style = look;
  editor.project->project.audio_tracks.clear();
  editor.project->project.voiceovers.clear();
  EXPECT_FALSE(export_sheet::has_sound(*editor.project));
  settle();
  const ui_kit::AccessNode* audio = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Toggle))
    if (n->label == "Audio") audio = n;
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->disabled);
  look.audio.clicks.enabled = true;
  editor.project->style = look;
  EXPECT_TRUE(export_sheet::has_sound(*editor.project));

  // The strip's figures; the estimate is kept while only the playhead moves.
  settle();
  EXPECT_TRUE(has_text("1920\u00d71080"));
  EXPECT_TRUE(has_text("60 fps"));
  EXPECT_TRUE(has_text("0:02"));
  EXPECT_TRUE(has_text("File size \u00b1"));
  const std::uint64_t key = exporting().estimate.key;
  editor.project->set_playhead_clamped(1000);
  settle();
  EXPECT_EQ(exporting().estimate.key, key);
  exporting().mp4.fps = 30;
  settle();
  EXPECT_NE(exporting().estimate.key, key);
  // Another quality does the sums again on the scene kept; an edit of the
  // project builds it anew.
  const auto kept = exporting().estimate.scene;
  ASSERT_NE(kept, nullptr);
  exporting().mp4.quality = Quality::Web;
  settle();
  EXPECT_EQ(exporting().estimate.scene, kept);
  Style other = editor.project->style;
  other.audio.clicks.enabled = !other.audio.clicks.enabled;
  editor.project->set_style(other, "Clicks");
  settle();
  EXPECT_NE(exporting().estimate.scene, kept);
}


// Holds each measure of the recorded screen on the worker until the test
// lets it go, having told the progress the test set, and keeps the frame
// rate each was asked for.
class HeldMeasures {
 public:
  export_sheet::ScreenMeasure measure() {
    return [this](const Scene& scene, const exporting::ExportSettings& settings, exporting::StretchMeasures& m,
                  const exporting::MeasureProgress& progress) {
      {
        std::unique_lock lock(mutex_);
        const std::size_t mine = asked_.size();
        if (told_ > 0) progress(told_);
        asked_.push_back(settings.fps);
        changed_.notify_all();
        changed_.wait(lock, [&] { return let_go_ > mine; });
      }
      export_sheet::measure_screen(scene, settings, m, progress);
      // The worker wakes the window as the measure comes on; the wake
      // after these is the answer's.
      std::lock_guard lock(mutex_);
      finished_.push_back(wakes_ ? wakes_() : 0);
      changed_.notify_all();
    };
  }
  // Counts the window's wakes, for `wakes_when_finished`.
  void count_wakes_with(std::function<std::uint64_t()> wakes) { wakes_ = std::move(wakes); }
  // Waits until measure `n` (from 1) has finished; the wakes counted then.
  std::uint64_t wakes_when_finished(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return finished_.size() >= n; })) {
      ADD_FAILURE() << "the measure did not finish";
      return 0;
    }
    return finished_[n - 1];
  }
  void let_one_go() {
    std::lock_guard lock(mutex_);
    ++let_go_;
    changed_.notify_all();
  }
  // The share of the work the next measures tell before they are held.
  void tell(double done) {
    std::lock_guard lock(mutex_);
    told_ = done;
  }
  // Waits until `n` measures were asked for; their frame rates. A minute
  // without one is a failure, not a hang.
  std::vector<std::uint32_t> wait_for_asked(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return asked_.size() >= n; }))
      ADD_FAILURE() << "no measure of the screen was asked for";
    return asked_;
  }
  ~HeldMeasures() {
    std::lock_guard lock(mutex_);
    let_go_ = SIZE_MAX;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint32_t> asked_;
  std::size_t let_go_ = 0;
  double told_ = 0;
  std::vector<std::uint64_t> finished_;
  std::function<std::uint64_t()> wakes_;
};

class GifEstimate : public ExportRows {
 protected:
  void SetUp() override {
    ExportRows::SetUp();
    exporting().estimate.measure_screen = held.measure();
    exporting().gif.fps = 15;
    exporting().gif_chosen = true;
    held.count_wakes_with([this] { return wakes_now(); });
  }
  // Lets measure `n` (from 1) go and waits for its answer to wake the
  // window.
  void let_go_and_wait_for_answer(std::size_t n) {
    held.let_one_go();
    wait_for_wake_past(held.wakes_when_finished(n));
  }
  // The figure the strip shows for the sheet's settings now, worked out
  // here from the project as it is.
  std::string expected_figure() {
    const exporting::ExportSettings settings = export_sheet::run_settings(exporting(), *editor.project);
    const Scene scene = editor.project->build_scene_at(editor.project->style.width, editor.project->style.height);
    return export_texts::format_estimate(double(exporting::estimate_size(settings, scene, false).total));
  }
  bool estimating() const { return has_text("Estimating\u2026"); }
  std::uint64_t wakes_now() {
    std::lock_guard lock(mutex);
    return wakes;
  }
  void wait_for_wake_past(std::uint64_t seen) {
    std::unique_lock lock(mutex);
    if (!woken.wait_for(lock, std::chrono::minutes(1), [&] { return wakes > seen; }))
      ADD_FAILURE() << "the worker sent nothing";
  }

  HeldMeasures held;
};

TEST_F(GifEstimate, TheSheetDrawsWhileTheScreenIsMeasuredAndShowsTheFigureWhenItArrives) {
  const std::string figure = expected_figure();
  // The first frame on GIF returns while the measure is held on the worker.
  frame();
  EXPECT_EQ(held.wait_for_asked(1), std::vector<std::uint32_t>{15});
  EXPECT_TRUE(estimating());
  EXPECT_FALSE(has_text("\u2248 "));
  EXPECT_TRUE(has_text("0:02"));  // the length is known at once
  frame();
  EXPECT_TRUE(estimating());
  picture("export-gif-estimating");

  let_go_and_wait_for_answer(1);
  frame();
  EXPECT_FALSE(estimating());
  EXPECT_TRUE(has_text(figure)) << figure;
  EXPECT_TRUE(has_text("File size \u00b160 %"));
  picture("export-gif-estimated");

  // Another lossiness writes the frames again on the worker (what the
  // optimiser leaves out is what it weighs); a lossiness weighed before
  // only does the sums, and closing and opening the sheet on the same
  // project measures nothing more.
  held.tell(0.4);
  exporting().gif.gif_lossy = 40;
  frame();
  EXPECT_EQ(held.wait_for_asked(2).size(), 2u);
  // How far the weighing has come shows beside the word.
  frame();
  EXPECT_TRUE(has_text("Estimating\u2026 40 %"));
  picture("export-gif-estimating-progress");
  let_go_and_wait_for_answer(2);
  frame();
  EXPECT_FALSE(estimating());
  EXPECT_TRUE(has_text(expected_figure()));
  exporting().gif.gif_lossy = 0;
  frame();
  EXPECT_FALSE(estimating());
  EXPECT_TRUE(has_text(figure)) << figure;
  exporting().phase = export_sheet::phase::Closed{};
  frame();
  export_sheet::open(exporting(), *editor.project, true);
  frame();
  EXPECT_FALSE(estimating());
  EXPECT_EQ(held.wait_for_asked(2).size(), 2u);
}

TEST_F(GifEstimate, AChangeWhileMeasuringNeverShowsTheOldStretchsFigure) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::uint32_t fps_after;
  };
  const Case cases[] = {
      {"another frame rate", [this] { exporting().gif.fps = 10; }, 10},
      {"an edit of the project",
       [this] {
         Style other = editor.project->style;
         other.audio.clicks.enabled = !other.audio.clicks.enabled;
         editor.project->set_style(other, "Clicks");
       },
       15},
  };
  std::size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with nothing measured (the worker of the case
    // before is idle by now).
    exporting().gif.fps = 15;
    exporting().estimate = {};
    exporting().estimate.measure_screen = held.measure();
    frame();
    EXPECT_EQ(held.wait_for_asked(asked + 1).back(), 15u);
    const std::string old_figure = expected_figure();
    c.change();
    frame();
    EXPECT_TRUE(estimating());
    // The old stretch's answer arrives and is dropped.
    let_go_and_wait_for_answer(asked + 1);
    frame();
    EXPECT_TRUE(estimating());
    if (c.fps_after != 15) {
      EXPECT_FALSE(has_text(old_figure));
    }
    // The newer one shows.
    EXPECT_EQ(held.wait_for_asked(asked + 2).back(), c.fps_after);
    let_go_and_wait_for_answer(asked + 2);
    frame();
    EXPECT_FALSE(estimating());
    EXPECT_TRUE(has_text(expected_figure())) << expected_figure();
    asked += 2;
  }
}

}  // namespace
}  // namespace palvoro::test
