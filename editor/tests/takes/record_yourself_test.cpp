// Recording yourself, driven frame by frame with a scripted camera and
// microphone and a clock the test moves: the setup refused over too short a
// range, Escape in the countdown and during the take, the take over a range
// with and without the voice (the hold at the end), voice-only takes too
// short and long enough, a camera that fails, and the placement card after
// the first camera take only. Then the commits behind it: the first camera
// take shows the camera, presenting pages replaces what was recorded there,
// click steps take arrow presses, and the page pacer's waits.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/testing.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_yourself.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
namespace sc = record_scope::scope;

// The test's clock, shared by the flow, the camera and the microphone.
struct Clock {
  // Seconds. The fixture's frame() is what moves it, so countdowns and quiet spells cost no real
  // time and come out the same on each run.
  double now = 100;
};

// Shows one still preview picture and encodes nothing. What stop() reports is worked out from the
// clock alone, and the take's folder gets an init.mp4 holding just a word of text, enough for
// tests that look for the folder.
class ScriptedCamera final : public LiveCamera {
 public:
  explicit ScriptedCamera(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    frame_ = std::make_shared<CameraPreviewFrame>();
    frame_->width = 32;
    frame_->height = 18;
    // NV12 is a full-size luma plane followed by half-size interleaved chroma: 576 luma bytes and
    // 288 chroma bytes, 864 in all. Filling with 128 makes the chroma neutral, so the picture is
    // grey.
    frame_->nv12.assign(32 * 18 * 3 / 2, 128);
    // Rewrites the luma bytes and leaves the chroma behind them alone. The brightest column is 40
    // + 31 * 6 = 226, which still fits in a byte.
    for (std::size_t i = 0; i < 32 * 18; ++i) frame_->nv12[i] = std::uint8_t(40 + (i % 32) * 6);  // a ramp
    frame_->sequence = 1;
  }
  std::shared_ptr<const CameraPreviewFrame> latest_preview() override { return frame_; }
  // The refusal comes before the folder is made, so a recording that can't start leaves nothing on
  // disk. ARecordingThatCannotStartGoesBackToTheSheet counts the folders to check that.
  Status record_to(const fs::path& folder) override {
    if (fail_recording) return tl::unexpected(Error("disk full"));
    fs::create_directories(folder);
    test::write_text(folder / "init.mp4", "moov");
    folder_ = folder;
    // The first frame arrives 20 ms after the call. That is shorter than one 1/30 s editor frame,
    // so the clock is past it by the next frame.
    started_ = clock_->now + 0.02;
    return {};
  }
  // Empty until the clock reaches the first frame, as with a camera that was told to record but
  // has delivered no picture yet.
  std::optional<double> first_frame_clock() override {
    if (!started_ || clock_->now < *started_) return std::nullopt;
    return started_;
  }
  std::optional<std::string> error_text() override { return error; }
  // A stop before the first frame succeeds but has nothing written. Otherwise the length is the
  // clock's seconds turned into milliseconds: a first frame at 103.02 and a stop at 105.02 give
  // 2000.
  Result<std::optional<Written>> stop() override {
    stopped = true;
    if (!started_ || clock_->now < *started_) return std::optional<Written>();
    return std::optional<Written>(Written{*started_, (clock_->now - *started_) * 1000, 1280, 720});
  }

  // Set by a test in the middle of a take to make the camera fail; the flow learns of it through
  // error_text().
  std::optional<std::string> error;
  bool fail_recording = false;
  // Lets a test tell a camera that is still running from one that was stopped on the way back to
  // the sheet.
  bool stopped = false;

 private:
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<CameraPreviewFrame> frame_;
  std::optional<fs::path> folder_;
  std::optional<double> started_;
};

// The loudness is read through a pointer at each call, so a test can start and stop talking while
// the microphone runs. The sound returned has a length fixed at opening, whatever time the take
// really lasted.
class ScriptedMic final : public audio_ui::MicInput {
 public:
  // started_ reads the member clock_, since the parameter has been moved from by then. This relies
  // on clock_ being declared before started_, because members are initialised in the order of
  // declaration.
  ScriptedMic(std::shared_ptr<Clock> clock, std::size_t samples, float* level)
      : clock_(std::move(clock)), samples_(samples), level_(level), started_(clock_->now + 0.01) {}
  float level() const override { return *level_; }
  bool is_stalled() const override { return false; }
  // Empty for the first 10 ms after opening, then the time of the first sample, which stop() also
  // gives as the take's anchor.
  std::optional<double> status() const override {
    if (clock_->now < started_) return std::nullopt;
    return started_;
  }
  voiceover::Take stop() override {
    voiceover::Take t;
    t.anchor = started_;
    t.samples.assign(samples_, 0.25f);
    return t;
  }

 private:
  std::shared_ptr<Clock> clock_;
  std::size_t samples_;
  // Not owned: it points at the fixture's level.
  float* level_;
  double started_;
};

// Makes a slice that shows a slide for `len` milliseconds. It holds just the id, so the caller
// must also add a SlideItem with that id to the project's slides.
Slice slide_slice(std::uint64_t id, double len) {
  Slice s;
  s.slide = SlideRef{id, len, false};
  return s;
}

// A session over the project whose look has never shown the camera.
EditorState session_of(Project p, double seconds, std::optional<fs::path> folder) {
  LoadedRecording r;
  r.duration_s = seconds;
  Style style = Style::defaults();
  // Both the switch and the layout start off, so a test can see the first camera take change them
  // to enabled and Bubble.
  style.camera.enabled = false;
  style.camera.default_layout = CameraLayout::Hidden;
  return EditorState::make(std::move(p), std::move(r), style, std::move(folder));
}

class RecordYourselfFlow : public ::testing::Test {
 protected:
  // Builds a ten second edit: 6000 ms of the recording, then slide 7 from 6000 to 10000. The
  // ranges used by the tests are positions in this edit, in milliseconds.
  void SetUp() override {
    ui_kit::install(host);
    folder = dir.path() / "demo.palvoro";
    fs::create_directories(folder);
    Project p = Project::create(dir.path() / "recording", 10000, {});
    p.slices = std::vector<Slice>{Slice::source(0, 6000), slide_slice(7, 4000)};
    SlideItem seven;
    seven.id = 7;
    p.slides.push_back(seven);
    s.emplace(session_of(std::move(p), 6, folder));

    flow.clock = [c = clock] { return c->now; };
    // A fixed wall time makes folder names predictable: the first take is take-1700000000000-1.
    flow.wall_ms = [] { return 1700000000000.0; };
    // Only notes what the flow asked for. frame() hands the flag back in the next FrameInput and
    // moves the playhead by it, as the editor's player would.
    flow.set_playing = [this](bool on) { playing = on; };
    // Fails before a camera is made when camera_works is off, which leaves `camera` null.
    // Otherwise the raw pointer is kept before ownership passes to the flow.
    flow.open_camera = [this](const std::optional<std::string>&, std::uint32_t) -> Result<std::unique_ptr<LiveCamera>> {
      if (!camera_works) return tl::unexpected(Error("no camera"));
      auto cam = std::make_unique<ScriptedCamera>(clock);
      camera = cam.get();
      return std::unique_ptr<LiveCamera>(std::move(cam));
    };
    // voice_samples is read here, when the microphone opens, so a test has to set it before the
    // take starts.
    flow.open_microphone = [this]() -> Result<std::unique_ptr<audio_ui::MicInput>> {
      return std::unique_ptr<audio_ui::MicInput>(std::make_unique<ScriptedMic>(clock, voice_samples, &level));
    };
  }

  // One editor frame of `dt` seconds; the edit plays on while playing.
  void frame(std::vector<ui_kit::Key> keys = {}, double dt = 1.0 / 30) {
    ui_kit::FrameInput in;
    // The host's time and the flow's clock start at different values but advance by the same dt.
    in.time = time;
    in.screen = {900, 700};
    for (ui_kit::Key k : keys) in.keys.push_back({k});
    ui_kit::Ui root = host.begin_frame(in);
    record_yourself::FrameInput fi;
    fi.stage = ui_kit::Rect::from_size({100, 60}, {640, 360});
    fi.playing = playing;
    // The same box at whatever time is asked for, so the live picture has a place on the stage
    // without a real layout.
    fi.camera_box = [](double) {
      return std::optional(record_yourself::CameraBox{{1600, 860}, {400, 300}, 24, 1920});
    };
    record_yourself::show(flow, root, *s, fi, effects);
    host.end_frame();
    // Time and playhead move after show() has run. What the flow sees in a frame is therefore the
    // result of the frame before, and a test that waits for a position needs one more frame for
    // the flow to act on it.
    time += dt;
    clock->now += dt;
    // Stops at the end of the edit. A playing frame of 1/30 s moves the playhead by about 33.3 ms.
    if (playing) s->playhead_ms = std::min(s->playhead_ms + dt * 1000, s->length_ms());
  }
  void frames_for(double seconds) {
    // Runs whole frames, so it goes slightly past the time asked for: 3.05 s takes 92 frames,
    // about 3.07 s. It also returns early once the flow closes, so callers check the state
    // afterwards.
    for (double t = 0; t < seconds && !flow.is_closed(); t += 1.0 / 30) frame();
  }
  bool toasted(std::string_view title) const {
    // Searches everything gathered since the last clear, not just the last frame. A test that runs
    // several cases with the same titles must clear `effects` between them.
    for (const EditorEffect& e : effects)
      if ((e.kind == EffectKind::Toast || e.kind == EffectKind::EditNotice) && e.title == title) return true;
    return false;
  }
  // Opens over [a, b] and starts the countdown; true once it runs.
  bool count_down(double a, double b, std::uint8_t with = 0) {
    flow.open_with_request(*s, a, b, std::nullopt, with, effects);
    // One frame with the sheet open, then Enter in a frame of its own to press Record.
    frame();
    frame({ui_kit::Key::Enter});
    return std::holds_alternative<RecordYourself::Countdown>(flow.state);
  }
  // Through the countdown into the take.
  void record(double a, double b, std::uint8_t with = 0) {
    ASSERT_TRUE(count_down(a, b, with));
    // Just longer than the countdown, so the take has begun but has hardly played.
    frames_for(3.05);
    ASSERT_TRUE(flow.recording());
  }
  std::size_t camera_folders() const {
    // The folder is missing until a first take is recorded, and iterating over a missing folder
    // would throw.
    if (!fs::exists(folder / "camera-takes")) return 0;
    return std::distance(fs::directory_iterator(folder / "camera-takes"), fs::directory_iterator());
  }

  // Declared first and so destroyed last, after the session and the flow that work inside it.
  test::TempDir dir;
  fs::path folder;
  std::optional<EditorState> s;
  ui_kit::Host host;
  double time = 1;
  std::shared_ptr<Clock> clock = std::make_shared<Clock>();
  RecordYourself flow;
  // Written by the flow through set_playing, and by a test directly to act as the Space key.
  bool playing = false;
  bool camera_works = true;
  // Owned by the flow and replaced at each opening, so it is good only while the flow still holds
  // that camera.
  ScriptedCamera* camera = nullptr;
  // Three seconds at 48 kHz.
  std::size_t voice_samples = 48000 * 3;
  float level = 0;
  std::vector<EditorEffect> effects;
};

TEST_F(RecordYourselfFlow, ARequestOnASlideSpanIsThatSlideAndTooShortARangeIsRefused) {
  struct Case {
    double a, b;
    bool this_slide;
  };
  // The slide spans 6000 to 10000. Ends that are 0.005 ms off still count as the slide, as
  // rounding may cause, while a start 0.02 ms off makes it an ordinary range.
  for (const Case& c : {Case{6000.005, 9999.995, true}, Case{6000.02, 10000, false}}) {
    flow.open_with_request(*s, c.a, c.b, std::nullopt, 0, effects);
    ASSERT_TRUE(flow.setup());
    EXPECT_EQ(std::holds_alternative<sc::ThisSlide>(flow.setup()->scope), c.this_slide) << c.a;
    flow.cancel();
  }

  // 499 ms is refused and 500 ms, tried below, is accepted, which pins the shortest range from
  // both sides.
  ASSERT_FALSE(count_down(1000, 1499));
  EXPECT_TRUE(toasted("Nothing left to record over"));
  EXPECT_TRUE(std::holds_alternative<RecordYourself::Setup>(flow.state)) << "the sheet stays";
  flow.cancel();
  EXPECT_TRUE(count_down(1000, 1500));
}

TEST_F(RecordYourselfFlow, EscapeInTheCountdownGoesBackToTheSheetWithTheCameraRunning) {
  ASSERT_TRUE(count_down(1000, 3000));
  EXPECT_EQ(s->playhead_ms, 1000) << "the playhead waits at the range start";
  // The address is kept, not a copy: the check below wants the same setup object to come through
  // the countdown, with the choices made in it.
  const RecordSetup* setup = flow.setup();
  LiveCamera* running = setup->camera_preview.get();
  frame({ui_kit::Key::Escape});
  ASSERT_TRUE(std::holds_alternative<RecordYourself::Setup>(flow.state));
  EXPECT_EQ(flow.setup(), setup) << "the same choices";
  EXPECT_EQ(flow.setup()->camera_preview.get(), running);
  EXPECT_FALSE(camera->stopped);
}

TEST_F(RecordYourselfFlow, WithTheVoiceTheVideoWaitsAtTheEndUntilThePersonIsQuiet) {
  record(1000, 3000);
  EXPECT_TRUE(playing);
  EXPECT_GE(s->playhead_ms, 1000) << "played from the range start";
  // Of the 92 frames run by record(), only a few fall after the countdown. Below 1200 there is
  // room for five steps of 33.3 ms.
  EXPECT_LT(s->playhead_ms, 1200);
  level = 0.2f;  // talking
  while (flow.recording() && s->playhead_ms < 2999) frame();
  // The loop's last frame moved the playhead to the end after show() had run, so it takes this one
  // for the flow to notice.
  frame();
  ASSERT_TRUE(flow.recording()) << "the voice keeps the take going past the end";
  EXPECT_FALSE(playing);
  // Held one millisecond before the range end at 3000, not on it.
  EXPECT_DOUBLE_EQ(s->playhead_ms, 2999);
  // Longer than the 1.2 s of quiet that ends a take, so it shows that sound holds the ending off.
  frames_for(2.0);  // still talking
  EXPECT_TRUE(flow.recording());
  level = 0;
  frames_for(1.1);
  EXPECT_TRUE(flow.recording()) << "quiet for under 1.2 s";
  // Brings the quiet to about 1.4 s, past the limit.
  frames_for(0.3);
  ASSERT_TRUE(flow.is_closed());

  ASSERT_EQ(s->project.camera_takes.size(), 1u);
  const CameraTake& take = s->project.camera_takes[0];
  EXPECT_EQ(take.folder, "take-1700000000000-1");
  EXPECT_TRUE(take.voice);
  // The voice of a camera take lies in the take's own folder; a voice-only take goes under
  // voiceover instead.
  EXPECT_TRUE(fs::exists(folder / "camera-takes" / take.folder / "voice.wav"));
  EXPECT_GT(s->length_ms(), 10000) << "talking past the end holds the last frame";
  EXPECT_TRUE(s->style.camera.enabled) << "the first take shows the camera";
  EXPECT_EQ(s->style.camera.default_layout, CameraLayout::Bubble);
  bool noticed = false;
  // 0:01.00 is the range start at 1000 ms. Only the beginning of the title is compared, because
  // the end depends on how long the talking went on.
  for (const EditorEffect& e : effects) noticed |= e.kind == EffectKind::EditNotice && e.title.rfind("Recorded you over 0:01.00 \u2013 ", 0) == 0;
  EXPECT_TRUE(noticed);
  // One undo takes it all back.
  ASSERT_TRUE(s->undo());
  EXPECT_TRUE(s->project.camera_takes.empty());
  EXPECT_FALSE(s->style.camera.enabled);
  EXPECT_EQ(s->length_ms(), 10000);
}

TEST_F(RecordYourselfFlow, CameraOnlyEndsAtTheRangeEnd) {
  ASSERT_TRUE(count_down(1000, 2000));
  // Switched off while the countdown runs: the setup is still reachable then, and the choice
  // counts when the take starts.
  flow.setup()->use_microphone = false;
  frames_for(3.05);
  ASSERT_TRUE(flow.recording());
  while (flow.recording() && s->playhead_ms < 1999) frame();
  frame();
  // Closed in the first frame that sees the end, with no wait for quiet, since there is no voice
  // to wait for.
  ASSERT_TRUE(flow.is_closed());
  ASSERT_EQ(s->project.camera_takes.size(), 1u);
  EXPECT_FALSE(s->project.camera_takes[0].voice);
  EXPECT_EQ(s->length_ms(), 10000) << "nothing held";
}

TEST_F(RecordYourselfFlow, EscapeOrAFailingCameraKeepsNothing) {
  struct Case {
    bool escape;
    std::string toast;
  };
  for (const Case& c : {Case{true, "Take thrown away: nothing was changed"}, Case{false, "The camera stopped: nothing was kept"}}) {
    const auto undo_head = s->undo_head_id();
    record(1000, 5000);
    frames_for(0.5);
    // Proves that a folder existed during the take, so the zero below means it was removed and not
    // that it was never made.
    ASSERT_GT(camera_folders(), 0u);
    if (c.escape) {
      frame({ui_kit::Key::Escape});
    } else {
      camera->error = "the camera was unplugged";
      frame();
    }
    EXPECT_TRUE(flow.is_closed());
    EXPECT_TRUE(toasted(c.toast)) << c.toast;
    EXPECT_EQ(camera_folders(), 0u) << "no folder under camera-takes";
    EXPECT_TRUE(s->project.camera_takes.empty());
    EXPECT_EQ(s->undo_head_id(), undo_head) << "no undo step";
    EXPECT_FALSE(playing);
    // Both cases share one session, so the playhead goes back to where the first case found it.
    s->playhead_ms = 0;
  }
}

TEST_F(RecordYourselfFlow, AVoiceTakeOf4800SamplesIsTooShortAndASecondIsKept) {
  struct Case {
    std::size_t samples;
    bool kept;
  };
  // 4800 samples are 0.1 s and 48000 are 1 s at 48 kHz. The refused case runs first, because the
  // kept one leaves a voiceover and its folder behind, which the checks for absence would trip
  // over.
  for (const Case& c : {Case{4800, false}, Case{48000, true}}) {
    voice_samples = c.samples;
    // A `with` of 1 asks for the voice alone, so no camera folder may appear.
    record(1000, 5000, 1);
    frames_for(0.3);
    playing = false;  // Space: the frame's play command pauses
    frames_for(0.5);
    ASSERT_TRUE(flow.is_closed()) << c.samples;
    EXPECT_EQ(toasted("Nothing was recorded (the take was too short)"), !c.kept) << c.samples;
    EXPECT_EQ(s->project.voiceovers.empty(), !c.kept);
    EXPECT_EQ(fs::exists(folder / "voiceover"), c.kept);
    if (c.kept) {
      EXPECT_TRUE(toasted("Recorded your voice from 0:01.00"));
    }
    EXPECT_EQ(camera_folders(), 0u);
    // The next case looks for the same titles, so the old ones must go.
    effects.clear();
    s->playhead_ms = 0;
  }
}

TEST_F(RecordYourselfFlow, TheFirstCameraTakeOpensThePlacementCardAndASecondDoesNot) {
  record(1000, 2000);
  while (!flow.is_closed()) frame();
  ASSERT_EQ(s->project.camera_takes.size(), 1u);
  ASSERT_TRUE(flow.placement);
  EXPECT_EQ(flow.placement->take, s->project.camera_takes[0].id);
  // The card is drawn from the frame after the take closed.
  frame();
  bool shown = false;
  for (const auto& shape : host.shapes()) shown |= shape.text == "Where should you be?";
  EXPECT_TRUE(shown);
  frame({ui_kit::Key::Escape});
  EXPECT_FALSE(flow.placement);
  bool tab = false;
  // The flow doesn't switch the tab itself; it puts a command among the effects for the editor to
  // run.
  for (const EditorEffect& e : effects) tab |= e.kind == EffectKind::RunCommand && e.command.is(CommandTag::InspectorTab) && e.command.payload == 2;
  EXPECT_TRUE(tab) << "the camera settings show";

  s->playhead_ms = 0;
  record(3000, 4000);
  while (!flow.is_closed()) frame();
  EXPECT_EQ(s->project.camera_takes.size(), 2u);
  EXPECT_FALSE(flow.placement);
}

TEST_F(RecordYourselfFlow, WithoutACameraTheFlowSaysSoOrShowsTheReasonInTheSheet) {
  camera_works = false;
  // Opened by hand, a missing camera closes the flow with a toast. The request below keeps the
  // sheet open instead and puts the reason inside it.
  flow.open(*s, effects);
  EXPECT_TRUE(flow.is_closed());
  EXPECT_TRUE(toasted("Couldn\u2019t start the camera"));
  // Asked for by an agent, the sheet opens with the reason in it.
  flow.open_with_request(*s, 0, 3000, std::nullopt, 0, effects);
  ASSERT_TRUE(flow.setup());
  ASSERT_TRUE(flow.setup()->inline_error);
  // Compares only the beginning; the camera's own reason follows the colon.
  EXPECT_EQ(flow.setup()->inline_error->rfind("Couldn\u2019t start the camera: ", 0), 0u);
  frame({ui_kit::Key::Enter});
  EXPECT_TRUE(std::holds_alternative<RecordYourself::Setup>(flow.state)) << "nothing to record with";
}

TEST_F(RecordYourselfFlow, AnEditWithNothingToPlayAsksForTheScreenFirst) {
  s->project.slices.clear();
  flow.open(*s, effects);
  EXPECT_TRUE(flow.is_closed());
  EXPECT_TRUE(toasted("Record your screen first: you film yourself over the edit"));
  EXPECT_EQ(camera, nullptr) << "no camera is opened for it";
}

TEST_F(RecordYourselfFlow, ARecordingThatCannotStartGoesBackToTheSheet) {
  ASSERT_TRUE(count_down(1000, 3000));
  // Set after the camera was opened, so the preview and countdown work and the failure shows when
  // the countdown ends and record_to() is called.
  camera->fail_recording = true;
  frames_for(3.05);
  ASSERT_TRUE(std::holds_alternative<RecordYourself::Setup>(flow.state));
  EXPECT_TRUE(toasted("Couldn\u2019t record the camera"));
  EXPECT_EQ(camera_folders(), 0u);
}

TEST_F(RecordYourselfFlow, TheSheetAndTheCountdownAsDrawn) {
  // Matches a shape's whole text, not a part of it.
  auto shows = [&](std::string_view text) {
    for (const auto& shape : host.shapes())
      if (shape.text == text) return true;
    return false;
  };
  // When set, it names a folder that receives pictures of both screens; without it the test just
  // checks the shapes.
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  // The slide covers 6000 to 10000, so opening here makes "This slide" the chosen scope.
  s->playhead_ms = 7000;  // on the slide
  flow.open(*s, effects);
  frame();
  frame();
  EXPECT_TRUE(shows("Record yourself"));
  EXPECT_TRUE(shows("The video plays while you talk to the camera."));
  EXPECT_TRUE(shows("This slide"));
  EXPECT_TRUE(shows("This slide waits for you. Stop or \u2192 finishes the take and sets its length. Esc throws it away."));
  bool record = false, cancel = false;
  for (const auto& n : host.access_nodes()) {
    record |= n.label == "Record";
    cancel |= n.label == "Cancel";
  }
  EXPECT_TRUE(record && cancel);
  if (gallery) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 900, 700, std::string(gallery) + "/record-yourself-sheet.png"));
  }
  frame({ui_kit::Key::Enter});
  // Enter changes the state in one frame; this one draws the countdown.
  frame();
  ASSERT_TRUE(std::holds_alternative<RecordYourself::Countdown>(flow.state));
  EXPECT_TRUE(shows("3"));
  EXPECT_TRUE(shows("Look at the camera\u2026 Esc cancels"));
  bool live = false;
  for (const auto& shape : host.shapes()) live |= shape.kind == ui_kit::ShapeKind::Picture && shape.text == "record-yourself-live";
  EXPECT_TRUE(live) << "the camera shows where it sits on the stage";

  if (gallery) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 900, 700, std::string(gallery) + "/record-yourself-countdown.png"));
  }
}

// ---- The commits

class CameraTakeCommits : public ::testing::Test {
 protected:
  // Commits change the session alone, so no folder is needed on disk. The edit is 4000 ms of
  // recording, page 7 from 4000 to 6000 and page 8 from 6000 to 8000.
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    p.slices = std::vector<Slice>{Slice::source(0, 4000), slide_slice(7, 2000), slide_slice(8, 2000)};
    for (std::uint64_t id : {7, 8}) {
      SlideItem page;
      page.id = id;
      page.template_ = SlideTemplate::Page;
      p.slides.push_back(page);
    }
    s.emplace(session_of(std::move(p), 4, std::nullopt));
  }
  edits::CameraTakeCommit over(double a, double length, bool voice, bool pages) {
    edits::CameraTakeCommit c;
    // The counter gives each commit its own folder name, even within one test.
    c.folder = "take-1-" + std::to_string(++n);
    c.length = length;
    c.output_start = a;
    c.clip_from = a;
    c.width = 1280;
    c.height = 720;
    c.voice = voice;
    c.pages = pages;
    return c;
  }
  std::optional<EditorState> s;
  int n = 0;
};

TEST_F(CameraTakeCommits, TheFirstTakeShowsTheCameraAndASecondLeavesTheLookAlone) {
  const auto first = edits::commit_camera_take(*s, over(500, 1000, true, false));
  ASSERT_TRUE(first.added);
  EXPECT_TRUE(s->style.camera.enabled);
  EXPECT_EQ(s->style.camera.default_layout, CameraLayout::Bubble);
  EXPECT_EQ(s->selected, (SelectedItem{SelectionKind::CameraTake, first.id}));
  EXPECT_EQ(edits::camera_take_name(*s, first.id), "Take 1");
  EXPECT_EQ(edits::camera_take_name(*s, 999), "Take");

  Style look = s->style;
  look.camera.default_layout = CameraLayout::Hidden;
  // Hiding the camera after the first take stands for a choice by the user, which the second take
  // must respect.
  s->set_style(look, "Camera: Hidden");
  const auto second = edits::commit_camera_take(*s, over(2000, 1000, true, false));
  ASSERT_TRUE(second.added);
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(s->style.camera.default_layout, CameraLayout::Hidden) << "a second take leaves the look alone";
  EXPECT_EQ(edits::camera_take_segments(*s, second.id).size(), 1u);
  // An undone take's id is not handed out again.
  ASSERT_TRUE(s->undo());
  // After the undo just the first take is left, so an id worked out from the takes present would
  // repeat the second one's. The id must come from something that undo doesn't turn back.
  const auto third = edits::commit_camera_take(*s, over(2000, 1000, true, false));
  EXPECT_GT(third.id, second.id);
  // Nothing to place on: nothing added.
  EXPECT_FALSE(edits::commit_camera_take(*s, over(20000, 1000, true, false)).added);
}

TEST_F(CameraTakeCommits, PresentingPagesCameraOnlyKeepsTheVoicesRecordedThere) {
  ASSERT_TRUE(edits::commit_camera_take(*s, over(4000, 4000, true, false)).added);
  VoiceoverTake voice;
  voice.id = 50;
  voice.file = "take-1-1.wav";
  voice.file_ms = 4000;
  voice.duration_ms = 4000;
  voice.move_to(s->project.slices, 4000);
  // Put straight into the project without an undo step, so the undo at the end of each case brings
  // back this voice and the first camera take.
  s->project.voiceovers = std::vector<VoiceoverTake>{voice};
  struct Case {
    bool voice;
    bool voices_kept;
  };
  // A take without a voice leaves the voiceover on the pages; one with its own voice replaces it.
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    const auto added = edits::commit_camera_take(*s, over(4000, 4000, c.voice, true));
    ASSERT_TRUE(added.added);
    std::size_t on_pages = 0;
    for (const CameraTake& t : s->project.camera_takes)
      for (const CameraPiece& p : t.pieces) on_pages += t.id != added.id && p.slide.has_value();
    EXPECT_EQ(on_pages, 0u) << "earlier camera pieces on the pages go";
    EXPECT_EQ(!s->project.voiceovers.empty(), c.voices_kept) << c.voice;
    ASSERT_TRUE(s->undo());
  }
}

TEST_F(CameraTakeCommits, ClickStepsTakeArrowPressesAndLandAsCues) {
  SlideItem& page = s->project.slides[0];
  // Three elements that each wait for a press, so page 7 can take three arrow presses.
  for (std::uint64_t id : {1, 2, 3}) {
    SlideElement e;
    e.id = id;
    e.comes_in.when = ElementWhen::NextPress;
    page.elements.push_back(e);
  }
  EXPECT_TRUE(edits::present_step(*s, 7, 0.5, true));
  EXPECT_TRUE(edits::present_step(*s, 7, 1.0, true));
  EXPECT_TRUE(edits::present_step(*s, 7, 1.5, true));
  // With no element left to bring in, the press is not taken, and the caller can use it to turn
  // the page.
  EXPECT_FALSE(edits::present_step(*s, 7, 2.0, true)) << "the fourth press belongs to the pacer";
  EXPECT_FALSE(edits::present_step(*s, 8, 2.5, false));
  ASSERT_TRUE(edits::commit_camera_take(*s, over(4000, 3000, true, true)).added);
  EXPECT_FALSE(s->step_presentation);
  const auto& cues = s->project.slides[0].element_cues.cues;
  // The presses are paired with the elements in order, each at the time in seconds given to
  // present_step().
  EXPECT_EQ(cues, (std::map<std::uint64_t, double>{{1, 0.5}, {2, 1.0}, {3, 1.5}}));
  ASSERT_TRUE(s->undo());
  EXPECT_TRUE(s->project.slides[0].element_cues.cues.empty()) << "undone with the take";
  EXPECT_TRUE(s->project.camera_takes.empty());
}

TEST_F(CameraTakeCommits, APageWaitsForTheArrowAndTheWaitLengthensIt) {
  std::vector<EditorEffect> out;
  // Paces both pages, with the first page's end at 6000 and the last one's at 8000.
  PagePacer pacer = PagePacer::make(*s, 4000, 8000, std::nullopt);
  s->playhead_ms = 5500;
  double now = 10;
  EXPECT_FALSE(pacer.step(*s, now, 1.5, false, true, 8000, out));
  s->playhead_ms = 6010;  // the page's end passed between two frames
  EXPECT_FALSE(pacer.step(*s, now += 0.03, 1.53, false, true, 8000, out));
  ASSERT_TRUE(pacer.waiting_at_page());
  // The playhead had run 10 ms past the page, so it is put back to 5999, where page 7 still shows.
  EXPECT_DOUBLE_EQ(s->playhead_ms, 5999);
  ASSERT_EQ(out.size(), 1u) << "paused";
  now += 2;
  // Two seconds of waiting make 2000 ms, and the step back from 6010 to 5999 adds the other 11.
  EXPECT_NEAR(pacer.extensions_total(now), 2011, 1e-6);
  EXPECT_TRUE(pacer.step(*s, now, 3.5, true, false, 8000, out));
  EXPECT_FALSE(pacer.waiting());
  // The arrow ends the wait and moves on to the first moment of page 8.
  EXPECT_DOUBLE_EQ(s->playhead_ms, 6000);
  EXPECT_EQ(out.size(), 2u) << "and played on";
  // The arrow early on the last page cuts it there and ends the pacing.
  s->playhead_ms = 7000;
  EXPECT_TRUE(pacer.step(*s, now += 1, 4.5, true, true, 8000, out));
  EXPECT_TRUE(pacer.ended());
  const auto changes = pacer.page_changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].slide_id, 7u);
  EXPECT_NEAR(changes[0].extra_ms, 2011, 1e-6);
  EXPECT_EQ(changes[1].slide_id, 8u);
  // Page 8 was left at 7000 instead of 8000, so it loses 1000 ms.
  EXPECT_DOUBLE_EQ(changes[1].extra_ms, -1000);
  EXPECT_NEAR(pacer.final_end(*s, now), 8000 + 2011 - 1000, 1e-6);
}

}  // namespace
}  // namespace palvoro
