// Sound, camera takes, callouts and the per-frame memo on a built scene.

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/log.h"
#include "base/testing/testing.h"
#include "compositor/src/audio/narration_clips.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/scene.h"
#include "project/src/presenter.h"
#include "project/src/transcript/store.h"
#include "project/src/wav.h"
#include "compositor/testing/scene_fixture.h"

namespace palvoro {
namespace {

using test::RecordingFixture;

// Each test gets its own temporary folder, and while it runs the log lines are collected in
// `logged_`, so a test can check that a skipped item was reported as well as left out.
class SceneItemsTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    // The hook captures `this`, so it may stay installed only while the fixture lives. Each entry
    // is stored as "area: message", and tests search it by substring.
    log::set_hook([this](std::string_view area, std::string_view message) {
      logged_.push_back(std::string(area) + ": " + std::string(message));
    });
  }
  // Takes out the hook that points at this fixture. Left in place, a log call after the test would
  // write into a destroyed object.
  void TearDown() override { log::set_hook({}); }

  // Writes the described recording to disk and reads it back, so tests see what the loader makes
  // of it. The function returns a value, where ASSERT cannot be used, so a failed load is reported
  // with EXPECT and the test goes on with an empty recording.
  LoadedRecording load(const RecordingFixture& f) {
    f.write(dir());
    auto r = LoadedRecording::load(dir(), {});
    EXPECT_TRUE(r) << test::error_text(r);
    return r ? std::move(*r) : LoadedRecording{};
  }

  // Leaves `project_folder` and `presenter` at their defaults, so the takes in these tests are
  // expected under the recording's folder. The inputs hold plain pointers, so `rec` and `p` must
  // outlive the call.
  Scene build(const LoadedRecording& rec, const Project& p, Style style = Style{}) {
    ConstructionInputs in;
    in.recording = &rec;
    in.project = &p;
    return Scene::from_project(in, style);
  }

  // Makes a slice that shows slide `id` for `len_ms`. It takes that much output time and none of
  // the recording's: source before and after it stays continuous while the output shifts.
  static Slice slide(std::uint64_t id, double len_ms) {
    Slice s;
    s.slide = SlideRef{id, len_ms, false};
    return s;
  }

  std::vector<std::string> logged_;
};

// A piece reads as place, start in the file, length, speed and slide id, with times in
// milliseconds. The place is source time when the slide id is empty, otherwise time from the start
// of that slide. `file_ms` is 20 s, longer than any finite piece used here.
CameraTake take(std::uint64_t id, std::string folder, std::vector<CameraPiece> pieces, std::uint32_t w = 0,
                std::uint32_t h = 0) {
  CameraTake t;
  t.id = id;
  t.folder = std::move(folder);
  t.width = w;
  t.height = h;
  t.file_ms = 20000;
  t.pieces = std::move(pieces);
  return t;
}

// The output runs source 0-10 s, slide 5 at 10-14 s, then the rest of the source at 14-34 s. The
// expected output times below follow from that.
TEST_F(SceneItemsTest, CameraTakesWithoutRecordedCamera) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  Project p;
  p.slices = {Slice::source(0, 10000), slide(5, 4000), Slice::source(10000, 30000)};
  // One take on the recording (file 1 s on at source 2 s, for 3 s) and one
  // on the slide (its first 2 s); both of size 0 x 0.
  p.camera_takes = {take(1, "take-a", {CameraPiece{2000, 1000, 3000, 1.0, std::nullopt}}),
                    take(2, "take-b", {CameraPiece{0, 500, 2000, 1.0, 5}})};
  Scene sc = build(rec, p);
  ASSERT_TRUE(sc.camera);
  // Neither take knows its size and the recording has no camera, so the picture falls back to 1280
  // x 720 instead of an empty one.
  EXPECT_EQ(sc.camera->picture_size, (Vec2{1280, 720}));
  // The camera hides wherever no take plays.
  ASSERT_EQ(sc.camera->hide_spans.size(), 3u);
  // The takes cover 2-5 s and 10-12 s of the 34 s output, and these three spans are what remains.
  // The last begins at 12 s, inside the slide, because its take lasts 2 s of the slide's 4 s.
  EXPECT_EQ(sc.camera->hide_spans[0], (Span{0, 2}));
  EXPECT_EQ(sc.camera->hide_spans[1], (Span{5, 10}));
  EXPECT_EQ(sc.camera->hide_spans[2], (Span{12, 34}));
  // Takes on slides are placed by output time.
  ASSERT_EQ(sc.direct_spans.size(), 1u);
  EXPECT_EQ(sc.direct_spans[0], (Span{10, 12}));
  EXPECT_EQ(sc.presenter_spans, sc.direct_spans);
  // Spans are half open: 11 s lies in span 0, while 12 s, the end of the span, already lies in
  // none.
  EXPECT_EQ(sc.presenter_span_at(11), 0u);
  EXPECT_FALSE(sc.presenter_span_at(12));

  ASSERT_EQ(sc.camera->sources.size(), 2u);
  const CameraSource& rec_piece = sc.camera->sources[0];
  EXPECT_DOUBLE_EQ(rec_piece.from, 2);
  // File time 1 s falls on source time 2 s.
  EXPECT_DOUBLE_EQ((2 - rec_piece.start) * rec_piece.speed, 1);
  const CameraSource& on_slide = sc.camera->sources[1];
  // Sources placed by output time are keyed at one million plus the output second, which keeps
  // them apart from source seconds on the same axis. The slide begins at output 10 s, hence
  // 1'000'010.
  EXPECT_DOUBLE_EQ(on_slide.from, 1'000'000 + 10);
  EXPECT_NEAR((on_slide.from - on_slide.start) * on_slide.speed, 0.5, 1e-9);
  EXPECT_EQ(on_slide.folder, dir() / "camera-takes" / "take-b" / "camera");

  // Voice: the recording piece's range, and its sound on the timeline.
  ASSERT_EQ(sc.voice_take_ranges.size(), 1u);
  // The range is in source milliseconds, 2000 + 3000 = 5000. The take on the slide has no source
  // time and so adds no range, though its sound is still placed below.
  EXPECT_EQ(sc.voice_take_ranges[0], (TimeRange{2000, 5000}));
  ASSERT_EQ(sc.audio_clips.size(), 2u);
  EXPECT_DOUBLE_EQ(sc.audio_clips[0].output_start_ms, 2000);
  EXPECT_DOUBLE_EQ(sc.audio_clips[1].output_start_ms, 10000);

}

// The project's takes and narration audio lie in its own folder, which need
// not hold the recording; a take that an older project kept beside the
// recording still plays from there.
TEST_F(SceneItemsTest, TakesAndNarrationPlayFromTheProjectFolderApartFromTheRecording) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  const std::filesystem::path project = dir() / "elsewhere" / "demo";
  // 4800 samples at 48 kHz last 100 ms, which matches the lengths given to the takes and the
  // narration below.
  const std::vector<std::int16_t> tone(4800, 8000);
  // ASSERT needs a function that returns nothing, which this lambda is. A failed write ends the
  // lambda, not the test.
  auto wav = [&](const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(narration::write_wav(path, 48000, tone));
  };
  wav(project / "voiceover" / "take-new.wav");
  wav(dir() / "voiceover" / "take-old.wav");
  // A file of the same name in both places: the project's copy wins.
  wav(project / "voiceover" / "take-both.wav");
  wav(dir() / "voiceover" / "take-both.wav");

  Project p;
  p.slices = {Slice::source(0, 30000)};
  auto vo = [](std::uint64_t id, std::string file, double at) {
    VoiceoverTake t;
    t.id = id;
    t.file = std::move(file);
    t.file_ms = 100;
    t.duration_ms = 100;
    t.anchor_source_ms = at;
    return t;
  };
  p.voiceovers = {vo(1, "take-new.wav", 1000), vo(2, "take-old.wav", 2000), vo(3, "take-both.wav", 3000),
                  vo(4, "take-gone.wav", 4000)};
  NarrationClip line;
  line.id = 5;
  line.text = "Open the menu.";
  line.anchor_source_ms = 5000;
  NarrationAudio audio;
  // The audio is filed under the clip's own key, so the file written below and the one the scene
  // looks up share a path.
  audio.key = line.audio_key();
  audio.duration_ms = 100;
  line.audio = audio;
  p.narration = {line};
  wav(narration::audio_path(project, audio.key));

  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  in.project_folder = project;
  const Scene sc = Scene::from_project(in, Style{});
  ASSERT_EQ(sc.audio_clips.size(), 5u);
  // Clips come out as the voiceovers in project order, then the narration. A take found in neither
  // folder keeps its path in the project folder, so the entry stays on the timeline and just has
  // no sound.
  const std::filesystem::path expected[] = {project / "voiceover" / "take-new.wav", dir() / "voiceover" / "take-old.wav",
                                            project / "voiceover" / "take-both.wav",
                                            project / "voiceover" / "take-gone.wav",
                                            narration::audio_path(project, audio.key)};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(sc.audio_clips[i].file, expected[i]) << i;
    // Every clip but the missing take decodes to sound.
    const auto sound = narration::load_clip(sc.audio_clips[i], 48000);
    // Index 3 is the take with no file. The check accepts either no result or a result without
    // samples for it.
    EXPECT_EQ(sound && sound->samples, i != 3) << i;
  }
}

// One camera take climbs out with ".." and the voiceover uses an absolute path. Both must be left
// out of picture and sound, while the good take beside them still plays.
TEST_F(SceneItemsTest, TakeAndVoiceoverNamesOutsideTheProjectPlayNothing) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  Project p;
  p.slices = {Slice::source(0, 30000)};
  p.camera_takes = {take(1, "../escape", {CameraPiece{2000, 0, 3000, 1.0, std::nullopt}}, 640, 480),
                    take(2, "good", {CameraPiece{8000, 0, 1000, 1.0, std::nullopt}})};
  VoiceoverTake vo;
  vo.id = 9;
  vo.file = "/etc/passwd";
  vo.duration_ms = 1000;
  vo.pieces = {CameraPiece{1000, 0, 1000, 1.0, std::nullopt}};
  p.voiceovers = {vo};
  Scene sc = build(rec, p);
  ASSERT_TRUE(sc.camera);
  ASSERT_EQ(sc.camera->sources.size(), 1u);
  EXPECT_EQ(sc.camera->sources[0].folder, dir() / "camera-takes" / "good" / "camera");
  for (const AudioClip& c : sc.audio_clips) {
    EXPECT_EQ(c.file.string().find(".."), std::string::npos) << c.file;
    EXPECT_NE(c.file, std::filesystem::path("/etc/passwd"));
  }
  // The single clip is the good take's own sound at 8 s. The refused take would have given one at
  // 2 s and the voiceover one at 1 s.
  ASSERT_EQ(sc.audio_clips.size(), 1u);
  EXPECT_DOUBLE_EQ(sc.audio_clips[0].output_start_ms, 8000);
  auto mentions = [&](const std::string& what) {
    for (const auto& l : logged_) {
      if (l.find(what) != std::string::npos) return true;
    }
    return false;
  };
  // A refused item is named in the log by its id, so that its silence can be traced.
  EXPECT_TRUE(mentions("camera take 1 shows nothing"));
  EXPECT_TRUE(mentions("voiceover take 9 plays nothing"));
}

TEST_F(SceneItemsTest, RecordedCameraGivesWayToTakes) {
  auto f = RecordingFixture::one_session(30);
  // This gives the session a recorded camera of its own, so there is a picture to return to
  // wherever no take plays.
  f.meta.sessions[0].camera = CameraTrackInfo{"session-0/camera", 1280, 720, 0, 0, 0};
  const LoadedRecording rec = load(f);
  Project p;
  p.slices = {Slice::source(0, 30000)};
  p.camera_takes = {take(1, "take-a", {CameraPiece{10000, 0, 5000, 1.0, std::nullopt}})};
  Scene sc = build(rec, p);
  ASSERT_TRUE(sc.camera);
  // The take at 10-15 s cuts the recorded camera in two, which makes three sources in time order.
  ASSERT_EQ(sc.camera->sources.size(), 3u);
  // The recording's camera before the take, the take, then the recording's again.
  EXPECT_DOUBLE_EQ(sc.camera->sources[0].from, 0);
  EXPECT_DOUBLE_EQ(sc.camera->sources[1].from, 10);
  EXPECT_DOUBLE_EQ(sc.camera->sources[2].from, 15);
  EXPECT_EQ(sc.camera->sources[0].folder, sc.camera->sources[2].folder);
  // `from` is 15 but `start` stays 0, so at 15 s the camera file is read at 15 s. A start of 15
  // would play the recorded camera from its beginning again after the take.
  EXPECT_DOUBLE_EQ(sc.camera->sources[2].start, 0);  // still the session's own clock
  // The recorded camera fills the time around the take, so there is no moment without a picture to
  // hide.
  EXPECT_TRUE(sc.camera->hide_spans.empty());
}

// The first sentence lasts 0-1000 ms and the second 1100-2200 ms. Both reach one second, so they
// stay two cues instead of being joined.
TEST_F(SceneItemsTest, NarrationSoundAndCaptions) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  Project p;
  p.slices = {Slice::source(0, 30000)};
  NarrationClip c;
  c.id = 1;
  c.text = "Open the menu. Then save the file.";
  c.anchor_source_ms = 4000;
  NarrationAudio audio;
  audio.key = c.audio_key();
  audio.duration_ms = 2400;
  // Each sentence lasts a second or more: a shorter one joins the next.
  audio.words = {{"Open", 0, 200},     {"the", 250, 400},  {"menu.", 450, 1000},
                 {"Then", 1100, 1200}, {"save", 1300, 1600}, {"the", 1650, 1750}, {"file.", 1800, 2200}};
  c.audio = audio;
  p.narration = {c};
  Style style;
  Scene sc = build(rec, p, style);
  ASSERT_EQ(sc.audio_clips.size(), 1u);
  EXPECT_DOUBLE_EQ(sc.audio_clips[0].output_start_ms, 4000);
  EXPECT_EQ(sc.audio_clips[0].track, VolumeTrack::Narration);
  ASSERT_EQ(sc.captions.size(), 2u);
  EXPECT_TRUE(sc.captions[0].from_narration);
  EXPECT_EQ(sc.captions[0].words.size(), 3u);
  // The cue's anchor is the clip's anchor plus the offset of its first word, here 4000 + 0.
  EXPECT_DOUBLE_EQ(*sc.captions[0].anchor_ms, 4000);

  // Placing narration again replaces its clips and cues; with narration
  // captions off none are made.
  sc.style.captions.narration = false;
  sc.set_narration(p.narration);
  EXPECT_EQ(sc.audio_clips.size(), 1u);
  EXPECT_TRUE(sc.captions.empty());
}

TEST_F(SceneItemsTest, PresenterVideosBecomeTheCameraTrack) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  Project p;
  p.slices = {Slice::source(0, 30000)};
  // Clips at 2 s (4 s long), 7 s (2 s long) and 20 s (3 s long); the clip
  // at 12 s has no finished video.
  auto clip = [](std::uint64_t id, double at) {
    NarrationClip c;
    c.id = id;
    c.text = "Words " + std::to_string(id);
    c.anchor_source_ms = at;
    NarrationAudio audio;
    audio.key = c.audio_key();
    audio.duration_ms = 1000;
    c.audio = audio;
    return c;
  };
  const std::vector<NarrationClip> clips{clip(1, 2000), clip(2, 7000), clip(3, 12000), clip(4, 20000)};
  // Each pair is an index into `clips` and a video length in milliseconds. Index 2, the clip at 12
  // s, is missing here, so no description is written for it and it gets no span.
  const std::pair<std::size_t, double> made[] = {{0, 4000}, {1, 2000}, {3, 3000}};
  for (auto [i, length] : made) {
    ClipMeta meta;
    meta.look_id = "anna";
    meta.duration_ms = length;
    meta.width = 720;
    meta.height = 1280;
    meta.native_shape = true;
    // The folder is chosen by the look and the clip's audio key, so a video belongs to one look
    // speaking one piece of audio.
    const auto folder = narration::presenter_dir(dir(), "anna", clips[i].audio->key);
    std::filesystem::create_directories(folder);
    PV_ASSERT_OK(narration::write_presenter_json(folder, meta));
  }

  // Without a presenter in the style nothing changes.
  Scene plain = build(rec, p);
  plain.set_presenter(clips);
  EXPECT_FALSE(plain.camera);
  EXPECT_TRUE(plain.presenter_spans.empty());

  Style style;
  style.camera.presenter = PresenterStyle{"anna", "Anna"};
  Scene sc = build(rec, p, style);
  sc.set_presenter(clips);
  // A span lasts as long as the video, not the 1000 ms of audio: the first clip starts at 2 s and
  // its 4000 ms video ends at 6 s.
  EXPECT_EQ(sc.presenter_spans, (std::vector<Span>{{2, 6}, {7, 9}, {20, 23}}));
  // With a presenter the whole 30 s output is placed by output time, including the stretches where
  // no video plays.
  EXPECT_EQ(sc.direct_spans, (std::vector<Span>{{0, 30}}));
  ASSERT_TRUE(sc.camera);
  EXPECT_EQ(sc.camera->picture_size, (Vec2{720, 1280}));
  ASSERT_EQ(sc.camera->sources.size(), 3u);
  // Output second 7 becomes 1'000'007. `from` and `start` are equal because a presenter video
  // plays from the beginning of its file.
  EXPECT_DOUBLE_EQ(sc.camera->sources[1].from, 1'000'007);
  EXPECT_DOUBLE_EQ(sc.camera->sources[1].start, 1'000'007);
  // The camera hides before the first video, in the 11 s gap and after the
  // last; the 1 s gap between the first two is shorter than 1.5 s.
  EXPECT_EQ(sc.camera->hide_spans, (std::vector<Span>{{0, 2}, {9, 20}, {23, 30}}));
  // Pictures are placed by output time throughout.
  EXPECT_DOUBLE_EQ(sc.camera_time_at(8), 1'000'008);

  // The construction places them when asked to, as the editor's scenes do.
  Project narrated = p;
  narrated.narration = clips;
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &narrated;
  in.presenter = true;
  const Scene built = Scene::from_project(in, style);
  // Asking through the inputs must give the same spans as calling `set_presenter` on a finished
  // scene, so the two routes cannot drift apart.
  EXPECT_EQ(built.presenter_spans, sc.presenter_spans);
  ASSERT_TRUE(built.camera);
  EXPECT_EQ(built.camera->hide_spans, sc.camera->hide_spans);
  in.presenter = false;
  // The look in the style and the narration in the project are not enough on their own: without
  // the flag no video is placed.
  EXPECT_TRUE(Scene::from_project(in, style).presenter_spans.empty());
}

// Times are in milliseconds of the source, or of the slide once `slide` is set. The point is a
// fraction of the picture, so 0.5, 0.5 is its middle.
Callout callout(std::uint64_t id, double from, double to, bool hold = false) {
  Callout c;
  c.id = id;
  c.source_start_ms = from;
  c.source_end_ms = to;
  c.click_ms = from;
  c.hold = hold;
  c.point = {0.5, 0.5};
  return c;
}

TEST_F(SceneItemsTest, HeldCalloutsRunToTheNextOne) {
  const std::vector<Slice> slices = {Slice::source(0, 20000), slide(3, 5000)};
  struct Case {
    const char* name;
    std::vector<Callout> list;
    std::vector<std::pair<double, double>> spans;
  };
  Callout on_slide = callout(5, 1000, 2000, true);
  on_slide.slide = 3;
  Callout disabled = callout(6, 3000, 4000);
  disabled.disabled = true;
  // A held callout stays until 0.24 s after the next one starts: 3 + 0.24 = 3.24. In the second
  // case the next starts 0.04 s later, too close to count, so the first ends at its own 2 s. The
  // slide begins at output 20 s, which turns its 1-2 s into 21-22 s.
  const std::vector<Case> cases = {
      {"two held, 2 s apart", {callout(1, 1000, 2000, true), callout(2, 3000, 4000, true)}, {{1, 3.24}, {3, 4}}},
      {"next within 0.05 s does not count", {callout(1, 1000, 2000, true), callout(2, 1040, 1500)}, {{1, 2}, {1.04, 1.5}}},
      {"held on a slide, capped by the next", {on_slide, callout(7, 0, 500)}, {{0, 0.5}, {21, 22}}},
      {"disabled never appears", {disabled, callout(8, 5000, 6000)}, {{5, 6}}},
  };
  for (const Case& c : cases) {
    PlacedCallouts placed = Scene::place_callouts({}, c.list, slices, CalloutLook::Label, std::nullopt);
    ASSERT_EQ(placed.callouts.size(), c.spans.size()) << c.name;
    // Results are compared in order of start time, not list order: in the slide case the callout
    // listed second comes out first, at 0 s.
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_NEAR(placed.callouts[i].start, c.spans[i].first, 1e-9) << c.name;
      EXPECT_NEAR(placed.callouts[i].end, c.spans[i].second, 1e-9) << c.name;
    }
  }
  // A held slide callout with no later one keeps its own end.
  PlacedCallouts alone = Scene::place_callouts({}, std::vector<Callout>{on_slide}, slices, CalloutLook::Label, std::nullopt);
  // The slide ends at 25 s, yet holding does not stretch the callout to that point. It ends at 20
  // + 2 = 22 s.
  EXPECT_NEAR(alone.callouts[0].end, 22, 1e-9);
}

TEST_F(SceneItemsTest, CalloutNumbersLooksAndSpotlightMasks) {
  const LoadedRecording rec = load(RecordingFixture::one_session(30));
  Project p;
  p.slices = {Slice::source(0, 30000)};
  Mask m;
  m.id = 4;
  m.source_start_ms = 0;
  m.source_end_ms = 9000;
  p.masks = {m};
  Callout spot = callout(1, 5000, 6000);
  spot.look = CalloutLook::Spotlight;
  Callout steps = callout(2, 2000, 3000);
  steps.look = CalloutLook::Steps;
  steps.number = true;
  p.callouts = {spot, steps, callout(3, 7000, 8000)};
  Style style;
  style.cards.dim = 0.7;
  Scene sc = build(rec, p, style);
  ASSERT_TRUE(sc.callouts);
  const auto& placed = sc.callouts->callouts;
  ASSERT_EQ(placed.size(), 3u);
  // The project lists the callouts at 5, 2 and 7 s, and placing sorts them by start, so the steps
  // callout comes first.
  EXPECT_EQ(placed[0].callout.id, 2u);
  EXPECT_EQ(placed[0].number, 1u);
  // Numbers count just the callouts that ask for one. A single one of the three does, so it is
  // number 1 of 1.
  EXPECT_EQ(placed[0].numbered_count, 1u);
  EXPECT_FALSE(placed[1].number);
  EXPECT_EQ(placed[1].look, CalloutLook::Spotlight);
  // This callout sets no look of its own and takes the one from the style.
  EXPECT_EQ(placed[2].look, style.cards.look);

  auto count_ids = [&](bool callout_made) {
    std::size_t n = 0;
    // Masks made from callouts share one list with the project's own and are told apart by ids at
    // or above `kCalloutMaskIdBase`. The comparison adds 1 for each mask of the wanted sort.
    for (const PlacedMask& pm : sc.masks) n += (pm.id >= kCalloutMaskIdBase) == callout_made;
    return n;
  };
  ASSERT_EQ(count_ids(true), 1u);
  EXPECT_EQ(count_ids(false), 1u);
  // The counts above leave exactly two masks, so if the first is not the callout's, the second is.
  const PlacedMask* made = sc.masks[0].id >= kCalloutMaskIdBase ? &sc.masks[0] : &sc.masks[1];
  EXPECT_EQ(made->kind, MaskKind::Highlight);
  // The spotlight's strength comes from the style's card dimming, set to 0.7 above, and the mask
  // starts with its callout at 5 s.
  EXPECT_DOUBLE_EQ(made->highlight_opacity, 0.7);
  EXPECT_DOUBLE_EQ(made->start, 5);

  // Placing again replaces the callout-made entries and keeps the project mask once.
  sc.set_callouts(Scene::place_callouts({}, p.callouts, sc.slices(), CalloutLook::Label, std::nullopt));
  EXPECT_EQ(count_ids(true), 1u);
  EXPECT_EQ(count_ids(false), 1u);
  // An empty set of callouts removes the masks made from callouts and leaves the project's own
  // mask alone.
  sc.set_callouts(PlacedCallouts{});
  EXPECT_EQ(count_ids(true), 0u);
  EXPECT_EQ(sc.masks.size(), 1u);
  EXPECT_TRUE(std::is_sorted(sc.masks.begin(), sc.masks.end(),
                             [](const PlacedMask& a, const PlacedMask& b) { return a.start < b.start; }));
}

TEST(FrameMemo, ComputesOncePerExactTimeInsideAFrame) {
  int computed = 0;
  auto compute = [&] {
    ++computed;
    return ScreenPlacement{};
  };
  // Outside a frame nothing is kept.
  memo::placement_at(0.1, compute);
  memo::placement_at(0.1, compute);
  EXPECT_EQ(computed, 2);

  computed = 0;
  // The next double after 0.1 is the closest time that still differs. The memo compares times
  // exactly, so this must be computed separately.
  const double other = std::nextafter(0.1, 1.0);
  memo::with_frame_memo([&] {
    EXPECT_TRUE(memo::in_frame());
    memo::placement_at(0.1, compute);
    memo::placement_at(0.1, compute);
    memo::placement_at(other, compute);
    // A nested ask while computing another value finds the memo free.
    memo::motion_at(0.2, [&]() -> std::optional<CameraMotion> {
      memo::placement_at(0.2, compute);
      return std::nullopt;
    });
    // An empty answer is an answer and is kept too. If it were taken for "not computed yet", this
    // second ask would run the callback and fail the test.
    EXPECT_FALSE(memo::motion_at(0.2, []() -> std::optional<CameraMotion> {
      ADD_FAILURE() << "computed twice";
      return CameraMotion{};
    }));
  });
  // One computation each for 0.1, its neighbour and the nested 0.2. The repeated 0.1 adds none.
  EXPECT_EQ(computed, 3);
  EXPECT_FALSE(memo::in_frame());

  // Parts are built once per frame and shared.
  int built = 0;
  auto build = [&] {
    ++built;
    return std::vector<TimelinePart>(2);
  };
  memo::with_frame_memo([&] {
    auto a = memo::parts(build);
    auto b = memo::parts(build);
    // Both asks return the same object, not two equal copies.
    EXPECT_EQ(a.get(), b.get());
  });
  EXPECT_EQ(built, 1);

  // The memo is per thread, and the previous one comes back after a frame,
  // also when the frame throws.
  memo::with_frame_memo([&] {
    memo::placement_at(1.0, compute);
    std::thread([&] { EXPECT_FALSE(memo::in_frame()); }).join();
    // The inner frame ends by throwing, and the outer memo must come back with its contents: the
    // placement at 1.0 is then answered without computing it again.
    EXPECT_THROW(memo::with_frame_memo([]() -> int { throw std::runtime_error("frame failed"); }), std::runtime_error);
    EXPECT_TRUE(memo::in_frame());
    const int before = computed;
    memo::placement_at(1.0, compute);
    EXPECT_EQ(computed, before);
  });
}

TEST(PartMotion, EntranceProgress) {
  TimelinePart part;
  part.start_ms = 1000;
  part.end_ms = 5000;
  part.entrance_ms = 600;
  part.entrance = Entrance::Fade;
  // 150 ms into a 600 ms entrance is a quarter of the way: (1150 - 1000) / 600 = 0.25.
  const PartMotion at = part::motion(part, Feel::Calm, 1150);
  EXPECT_DOUBLE_EQ(at.progress, 0.25);
  EXPECT_LT(at.opacity, 1);
  // 3000 ms is past the end of the entrance at 1600 ms, so progress stays at 1 instead of growing
  // further.
  const PartMotion after = part::motion(part, Feel::Calm, 3000);
  EXPECT_DOUBLE_EQ(after.progress, 1);
  EXPECT_DOUBLE_EQ(after.opacity, 1);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

class SceneFolderTest : public test::TempDirTest {};

TEST_F(SceneFolderTest, RecordingFolderGetsTheDefaultProject) {
  auto f = RecordingFixture::one_session(20);
  f.down(5000, 400, 300);
  f.up(5050, 400, 300);
  f.key(8000, "a");
  f.write(dir());
  Style style;
  style.zoom.auto_zoom = true;
  auto sc = Scene::for_recording(dir(), style);
  ASSERT_TRUE(sc) << test::error_text(sc);
  EXPECT_NEAR(sc->duration_s, 20, 1e-9);
  EXPECT_FALSE(sc->zoom_track.empty());
  ASSERT_EQ(sc->key_presses.size(), 1u);
  // In this fixture events are stamped 1 s ahead of the source time, so the key written at 8000 ms
  // appears at 7 s.
  EXPECT_NEAR(sc->key_presses[0].t, 7, 1e-6);
  EXPECT_FALSE(sc->callouts);  // nothing else is placed

  auto missing = Scene::for_recording(dir() / "nothing-here", style);
  ASSERT_FALSE(missing);
}

TEST_F(SceneFolderTest, ProjectFolderWithAndWithoutTranscriptCaptions) {
  auto f = RecordingFixture::one_session(20);
  f.write(dir());
  auto rec = LoadedRecording::load(dir());
  ASSERT_TRUE(rec) << test::error_text(rec);
  Project project = compositor::project_for_recording(*rec, {ZoomSettings{}});
  project.recording = dir();
  // The scene is built from what lies in the folder, so the project and the transcript have to be
  // saved before it is opened.
  PV_ASSERT_OK(Project::save(project, dir()));
  Transcript t;
  Word hello;
  hello.text = "Hello.";
  hello.start_ms = 2000;
  hello.end_ms = 2400;
  t.words = {hello};
  PV_ASSERT_OK(transcript::save_store(t, dir()));

  auto full = Scene::for_project_folder(dir(), Style{});
  ASSERT_TRUE(full) << test::error_text(full);
  ASSERT_EQ(full->captions.size(), 1u);
  EXPECT_EQ(full->captions[0].words[0].text, "Hello.");
  // The same folder opened the plain way ignores the stored transcript, so the missing captions
  // are due to the call and not to the data.
  auto plain = Scene::for_project_folder_plain(dir(), Style{});
  ASSERT_TRUE(plain) << test::error_text(plain);
  EXPECT_TRUE(plain->captions.empty());

  // The project's own style value is read by the preparation.
  auto bad_style = compositor::prepare_project(dir(), project, json::Value("not a style"));
  ASSERT_FALSE(bad_style);
  EXPECT_NE(test::error_text(bad_style).find("parsing project style"), std::string::npos);
  EXPECT_FALSE(Scene::for_project_folder(dir() / "elsewhere", Style{}));
}

// The keys on screen are the presses the person made: a key with the
// modifiers it was pressed with, modifiers pressed and let go alone; not a
// held key's repeats, nor every change of the modifiers held.
TEST_F(SceneFolderTest, KeysOnScreenAreThePressesNotEveryModifierChange) {
  auto f = RecordingFixture::one_session(20);
  auto mods = [&](double ms, std::vector<std::string> m) {
    f.events.push_back({0, ms, input::ModifiersChanged{std::move(m)}});
  };
  auto down = [&](double ms, std::vector<std::string> m, bool repeat) {
    input::KeyDown k;
    k.key_code = 8;
    k.modifiers = std::move(m);
    k.characters = "c";
    k.is_repeat = repeat;
    f.events.push_back({0, ms, k});
  };
  mods(2000, {"control"});
  down(2100, {"control"}, false);  // Ctrl+C
  down(2200, {"control"}, true);   // held down: a repeat
  mods(2300, {});
  mods(5000, {"control"});
  mods(5050, {"control", "option"});  // Ctrl+Alt pressed and let go alone
  mods(5200, {});
  mods(8000, {"shift"});  // Shift alone shows nothing
  mods(8100, {});
  f.write(dir());

  auto rec = LoadedRecording::load(dir());
  ASSERT_TRUE(rec) << test::error_text(rec);
  // Nine events, seven modifier changes and two key downs, come down to two presses.
  ASSERT_EQ(rec->keys.size(), 2u);
  EXPECT_EQ(rec->keys[0].characters, "c");
  EXPECT_EQ(rec->keys[0].key_code, 8);
  EXPECT_DOUBLE_EQ(rec->keys[0].time_ms, 1100);
  EXPECT_EQ(rec->keys[0].modifiers, (std::vector<std::string>{"control"}));
  EXPECT_FALSE(rec->keys[1].characters);
  // A press of modifiers alone has no characters and carries -1 as its key code, which tells it
  // apart from a real key.
  EXPECT_EQ(rec->keys[1].key_code, -1);
  // The press is timed when the second modifier joined, 5050 - 1000 = 4050, not at the first
  // modifier or at the release.
  EXPECT_DOUBLE_EQ(rec->keys[1].time_ms, 4050);
  EXPECT_EQ(rec->keys[1].modifiers, (std::vector<std::string>{"control", "option"}));

  auto sc = Scene::for_recording(dir(), Style{});
  ASSERT_TRUE(sc) << test::error_text(sc);
  ASSERT_EQ(sc->key_presses.size(), 2u);
  EXPECT_NEAR(sc->key_presses[1].t, 4.05, 1e-9);
}

// A phone recorded over a cable keeps its sound on the system track: the
// settings an older project keeps for that track are the device's when the
// project is drawn, and the project as stored is left as it was.
TEST_F(SceneFolderTest, DeviceSoundKeptAsSystemSoundPlaysAsTheDevice) {
  auto f = RecordingFixture::one_session(20);
  AudioTrackInfo system;
  system.kind = AudioKind::System;
  system.dir = "session-0/audio-system";
  f.meta.sessions[0].audio_tracks.push_back(system);
  ExternalDeviceInfo phone;
  phone.kind = DeviceKind::IPhone;
  phone.orientation_file = "orientation.ndjson";
  f.meta.external_device = phone;
  f.write(dir());
  auto rec = LoadedRecording::load(dir());
  ASSERT_TRUE(rec) << test::error_text(rec);
  Project project = compositor::project_for_recording(*rec, {ZoomSettings{}});
  project.recording = dir();
  project.audio_tracks = {{"system", 0.5, true, TrackPreset::None}};
  // The volume is set on the slices as well as on the track, because both places hold settings
  // that have to move to the device.
  for (Slice& s : project.slices) s.system_volume = 0.3;

  auto sc = compositor::prepare_project(dir(), project, std::nullopt);
  ASSERT_TRUE(sc) << test::error_text(sc);
  ASSERT_EQ(sc->track_settings.size(), 1u);
  EXPECT_EQ(sc->track_settings[0].kind, AudioKind::ExternalDevice);
  EXPECT_EQ(sc->track_settings[0].volume, 0.5);
  EXPECT_TRUE(sc->track_settings[0].muted);
  for (const Slice& s : sc->slices()) {
    // The slice's 0.3 moves to the device volume and the system volume returns to 1.0. The setting
    // is moved, not copied to both.
    EXPECT_EQ(s.system_volume, 1.0);
    EXPECT_EQ(s.device_volume, 0.3);
  }
  EXPECT_EQ(project.audio_tracks[0].kind, "system");

  // Without the device the system track stays the system's.
  f.meta.external_device.reset();
  // The recording is written again because the preparation reads it from the folder. The project
  // is the same as before, so the device entry alone decides which kind the track becomes.
  f.write(dir());
  auto plain = compositor::prepare_project(dir(), project, std::nullopt);
  ASSERT_TRUE(plain) << test::error_text(plain);
  ASSERT_EQ(plain->track_settings.size(), 1u);
  EXPECT_EQ(plain->track_settings[0].kind, AudioKind::System);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

class SceneBadItemsTest : public test::TempDirTest {};

TEST_F(SceneBadItemsTest, NonFiniteItemsStillBuildAFiniteScene) {
  auto f = RecordingFixture::one_session(10);
  f.write(dir());
  auto rec = LoadedRecording::load(dir());
  ASSERT_TRUE(rec);
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  Project p;
  p.slices = {Slice::source(0, 10000)};
  // The pieces cover a place that is not a number, a file start and speed that are not numbers,
  // and an endless length at speed zero.
  p.camera_takes = {take(1, "a", {CameraPiece{nan, 0, 1000, 1.0, std::nullopt}, CameraPiece{1000, nan, 1000, nan, std::nullopt},
                                  CameraPiece{2000, 0, inf, 0, std::nullopt}})};
  NarrationClip clip;
  clip.text = "words here";
  clip.anchor_source_ms = nan;
  p.narration = {clip};
  Callout c = callout(1, nan, inf, true);
  c.click_ms = nan;
  Callout d = callout(2, 1000, 2000, true);
  d.spot_scale = nan;
  d.look = CalloutLook::Spotlight;
  p.callouts = {c, d};
  ConstructionInputs in;
  in.recording = &*rec;
  in.project = &p;
  Scene sc = Scene::from_project(in, Style{});
  auto finite = [](double v) { return std::isfinite(v); };
  for (const AudioClip& a : sc.audio_clips) EXPECT_TRUE(finite(a.output_start_ms) && finite(a.length_ms));
  // The test does not settle whether bad pieces are dropped or repaired. A scene without a camera
  // passes, and one with a camera must hold finite times.
  if (sc.camera) {
    for (const CameraSource& s : sc.camera->sources) EXPECT_TRUE(finite(s.from)) << s.folder;
    for (const Span& s : sc.camera->hide_spans) EXPECT_TRUE(finite(s.start) && finite(s.end));
  }
  ASSERT_TRUE(sc.callouts);
  for (const PlacedCallout& pc : sc.callouts->callouts) EXPECT_TRUE(finite(pc.start) && finite(pc.end));
  for (const PlacedMask& m : sc.masks) {
    EXPECT_TRUE(finite(m.rect.x) && finite(m.rect.y) && finite(m.rect.width) && finite(m.rect.height));
  }
  for (const CaptionCue& cue : sc.captions) EXPECT_TRUE(!cue.anchor_ms || finite(*cue.anchor_ms));
  // The per-time answers stay finite for bad callouts and bad times.
  Callout far = d;
  far.point = {nan, inf};
  far.target = Rect4{nan, 0.2, inf, 0.1};
  // 1.5 s is an ordinary time inside callout `d`, so bad callouts are also tried at a good time,
  // and good ones at bad times.
  for (double t : {1.5, nan, inf, -inf}) {
    for (const Callout& co : {c, d, far}) {
      const Box b = sc.callout_box_at(t, co);
      EXPECT_TRUE(finite(b.center.x) && finite(b.center.y) && finite(b.size.x) && finite(b.size.y))
          << t << " " << co.id << " " << b.center.x << " " << b.size.x;
    }
    const Vec2 spot = sc.free_spot_at(t, {});
    EXPECT_TRUE(finite(spot.x) && finite(spot.y)) << t;
    CardContext ctx;
    // This project has no slides, so there is no card at any of these times, finite or not.
    EXPECT_FALSE(sc.slide_card_at(t, ctx));
    EXPECT_FALSE(sc.slide_picture_size_at(t));
  }

  // A points slide narrated by a clip with no place, for the overlays'
  // callouts and the slide card's frame: finite times, or none.
  Project q = p;
  SlideItem points = SlideItem::new_default(SlideStartKind::Points, 7);
  points.points = {"words", "here"};
  q.slides = {points};
  Slice on_slide;
  on_slide.slide = SlideRef{7, 4000, false};
  q.slices.push_back(on_slide);
  NarrationClip told = clip;
  told.slide = 7;
  q.narration.push_back(told);
  // The layer is made from the project, style and folder without a loaded recording, so it needs
  // its own check beside the full scene.
  const PlacedCallouts layer = Scene::callout_layer(q, Style{}, dir());
  for (const PlacedCallout& pc : layer.callouts) EXPECT_TRUE(finite(pc.start) && finite(pc.end));
  for (const auto& [id, times] : layer.point_times) {
    for (double v : times) EXPECT_TRUE(finite(v)) << id;
  }
  for (const auto& [key, v] : layer.element_cues) EXPECT_TRUE(finite(v));
  in.project = &q;
  const Scene qs = Scene::from_project(in, Style{});
  CardContext ctx;
  for (double t : {nan, inf, -inf}) EXPECT_FALSE(qs.slide_card_frame(t, ctx)) << t;
  // The source fills 0-10 s and the slide 10-14 s, so 12 s is the middle of the slide and a frame
  // must exist there.
  const auto frame = qs.slide_card_frame(12, ctx);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(finite(frame->top_left.x) && finite(frame->top_left.y) && finite(frame->scale));
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// The output runs source 0-5 s, then the slides at 5-9, 9-13 and 13-17 s. The times asked below
// fall 1 s into each slide, and one falls in the source. A slide's own layout wins, then the title
// card's full screen, then the style's default.
TEST_F(SceneItemsTest, SlidesWithAPresenterChooseTheirCameraLayout) {
  const LoadedRecording rec = load(RecordingFixture::one_session(10));
  Project p;
  p.slices = {Slice::source(0, 5000), slide(1, 4000), slide(2, 4000), slide(3, 4000)};
  SlideItem title;
  title.id = 1;
  title.template_ = SlideTemplate::Title;
  SlideItem points;
  points.id = 2;
  points.template_ = SlideTemplate::Points;
  SlideItem own;
  own.id = 3;
  own.template_ = SlideTemplate::Points;
  own.camera = CameraLayout::SideBySide;
  p.slides = {title, points, own};
  // A take plays over all three slides.
  p.camera_takes = {take(1, "t", {CameraPiece{0, 0, 4000, 1.0, 1}, CameraPiece{0, 0, 4000, 1.0, 2},
                                  CameraPiece{0, 0, 4000, 1.0, 3}})};
  Style style;
  style.camera.default_layout = CameraLayout::Bubble;
  Scene sc = build(rec, p, style);
  EXPECT_EQ(sc.camera_layout_at(6), CameraLayout::Fullscreen);  // a title card without its own layout
  EXPECT_EQ(sc.camera_layout_at(10), CameraLayout::Bubble);     // falls through to the style
  EXPECT_EQ(sc.camera_layout_at(14), CameraLayout::SideBySide);
  EXPECT_EQ(sc.camera_layout_at(2), CameraLayout::Bubble);
}

}  // namespace
}  // namespace palvoro
