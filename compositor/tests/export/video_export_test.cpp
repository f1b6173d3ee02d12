// Whole exports of a small recorded project: the movie judged by ffprobe and
// by ffmpeg decoding it, the GIF read back with giflib, and what errors and
// a cancel leave behind.

#include "compositor/src/export/video_export.h"

#include <gif_lib.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>

#include "base/testing/testing.h"
#include "compositor/src/export/clipboard_exports.h"
#include "compositor/src/export/draw_workers.h"
#include "compositor/src/export/gif_export.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/pictures/images.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"
#include "platform/src/clipboard/clipboard.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::exporting {
namespace {

using test::run_command;

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

struct GifFile {
  int frames = 0;
  int width = 0, height = 0;
  std::vector<int> delays;
  bool loops = false;
};

GifFile read_gif(const std::filesystem::path& path) {
  GifFile out;
  int e = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &e);
  if (!gif) return out;
  if (DGifSlurp(gif) == GIF_OK) {
    out.frames = gif->ImageCount;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb;
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) out.delays.push_back(gcb.DelayTime);
      const SavedImage& im = gif->SavedImages[i];
      for (int k = 0; k < im.ExtensionBlockCount; ++k) {
        const ExtensionBlock& b = im.ExtensionBlocks[k];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0") {
          out.loops = true;
        }
      }
    }
  }
  DGifCloseFile(gif, &e);
  return out;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class SceneExport : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    scene_ = std::move(*sc);
  }
  std::filesystem::path out(const std::string& name) const { return dir_.path() / name; }

  test::TempDir dir_;
  Scene scene_;
};

TEST_F(SceneExport, RecordingBecomesAPlayableMovie) {
  if (!ready()) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  const auto file = out("movie.mp4");
  auto outcome = export_scene_video(scene_, file, VideoExportOptions{},
                                    [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); }, CancelFlag{});
  auto* summary = std::get_if<ExportSummary>(&outcome);
  ASSERT_TRUE(summary) << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
  EXPECT_EQ(summary->frames, kFrames);
  EXPECT_EQ(summary->files, std::vector<std::filesystem::path>{file});
  ASSERT_EQ(calls.size(), kFrames);
  for (std::uint64_t i = 0; i < kFrames; ++i) EXPECT_EQ(calls[i], std::pair(i, std::uint64_t{kFrames}));

  const std::string q = "'" + file.string() + "'";
  EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " + q),
            "h264,video,320,180\n");
  const double duration = std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
  EXPECT_NEAR(duration, 2.5, 1.0 / kFps);
  EXPECT_EQ(run_command("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                        "csv=p=0 " + q),
            "75\n");
  EXPECT_EQ(run_command("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");
}

// A driver that draws on the processor keeps some of a context's textures
// after they are deleted, until the context goes: a device kept after an
// export held about 60 MiB at 1080p at rest (the background's mip chain, the
// backdrop, its shaders' code). An export's devices, one per drawing worker,
// go with it.
TEST_F(SceneExport, AnExportLeavesTheHeapAsItFoundIt) {
  if (!ready()) return;
  if (device_->adapter().type != gpu::DeviceType::Cpu) GTEST_SKIP() << "textures live on the graphics card here";
  test::TempDir dir;
  // Two runs of frames, so that two workers draw.
  auto big = test::write_scene_recording(dir.path(), 1920, 1080, 30, 2 * chunk_frames(1920, 1080));
  ASSERT_TRUE(big) << big.error().to_string();
  const auto heap = [] {
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd);
  };
  constexpr double kMiB = 1024.0 * 1024.0;
  const double before = heap();
  VideoExportOptions options;
  options.draw_workers = 2;
  auto outcome = export_scene_video(*big, dir.path() / "big.mp4", options, {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
      << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
  EXPECT_EQ(std::get<ExportSummary>(outcome).stages.workers, 2u);
  EXPECT_LT((heap() - before) / kMiB, 16.0) << "the export's devices still hold what they drew with";
  ASSERT_TRUE(device_->make_current());
}

TEST_F(SceneExport, SettingsExportFitsTheSizeAndWritesAGif) {
  if (!ready()) return;
  ExportSettings mp4;
  mp4.fps = 30;
  mp4.height = 700;  // the nearest offered height: 720
  mp4.range = std::pair(0.5, 1.5);
  auto movie = run_export(scene_, out("part.mp4"), mp4, nullptr, CancelFlag{});
  auto* m = std::get_if<ExportSummary>(&movie);
  ASSERT_TRUE(m) << (std::holds_alternative<Error>(movie) ? std::get<Error>(movie).to_string() : "cancelled");
  EXPECT_EQ(std::tuple(m->width, m->height, m->frames), std::tuple(1280u, 720u, std::uint64_t{30}));
  EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                        out("part.mp4").string() + "'"),
            "1280,720\n");

  for (bool optimize : {true, false}) {
    SCOPED_TRACE(optimize);
    ExportSettings gif = mp4;
    gif.format = ExportFormat::Gif;
    gif.fps = 15;
    gif.range = std::pair(0.0, 1.0);
    gif.gif_optimize = optimize;
    gif.gif_loop = optimize;
    const auto file = out(optimize ? "a.gif" : "b.gif");
    auto outcome = run_export(scene_, file, gif, nullptr, CancelFlag{});
    auto* s = std::get_if<ExportSummary>(&outcome);
    ASSERT_TRUE(s) << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
    EXPECT_EQ(s->frames, 15u);
    const GifFile read = read_gif(file);
    EXPECT_EQ(std::tuple(read.width, read.height), std::tuple(int(s->width), int(s->height)));
    EXPECT_EQ(read.frames + int(s->repeated), 15);
    EXPECT_EQ(std::accumulate(read.delays.begin(), read.delays.end(), 0), 100);
    EXPECT_EQ(read.loops, optimize);
    EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file.string() + "'"),
              "gif\n");
  }
}

TEST_F(SceneExport, ErrorsAndCancelLeaveEarlierFilesAlone) {
  if (!ready()) return;
  VideoExportOptions late;
  late.range = std::pair(10.0, 12.0);
  auto nothing = export_scene_video(scene_, out("late.mp4"), late, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(nothing));
  EXPECT_EQ(std::get<Error>(nothing).to_string(), "there is nothing left in the video to export");

  GifRequest tiny;
  tiny.fps = 10;
  tiny.width = 160;
  tiny.range = std::pair(1.0, 1.05);
  auto empty = export_gif(scene_, out("tiny.gif"), tiny, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(empty));
  EXPECT_EQ(std::get<Error>(empty).to_string(), "GIF range is empty");

  // A cancel half-way keeps a person's earlier file byte for byte.
  for (const char* name : {"keep.mp4", "keep.gif"}) {
    SCOPED_TRACE(name);
    const auto file = out(name);
    std::ofstream(file) << "an earlier file";
    CancelFlag cancel;
    auto halfway = [&](std::uint64_t done, std::uint64_t total) {
      if (done * 2 >= total) cancel.cancel();
    };
    ExportSettings settings;
    settings.format = std::string(name).ends_with(".gif") ? ExportFormat::Gif : ExportFormat::Mp4;
    settings.fps = settings.format == ExportFormat::Gif ? 10 : 30;
    settings.height = settings.format == ExportFormat::Gif ? 480 : 720;
    auto outcome = run_export(scene_, file, settings, halfway, cancel);
    EXPECT_TRUE(std::holds_alternative<ExportCancelled>(outcome));
    EXPECT_EQ(file_bytes(file), "an earlier file");
    std::size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      if (e.path().filename().string().starts_with(".")) ++left;
    }
    EXPECT_EQ(left, 0u) << "a temporary file stayed";
  }
}

TEST_F(SceneExport, BadInputGivesAClearErrorAndLeavesNothing) {
  if (!ready()) return;
  auto error_of = [](const ExportOutcome& o) {
    return std::holds_alternative<Error>(o) ? std::get<Error>(o).to_string() : std::string("no error");
  };
  // A folder that does not exist: nothing can be written there.
  const auto nowhere = out("missing-folder");
  ExportSettings settings;
  settings.height = 720;
  settings.fps = 30;
  settings.range = std::pair(0.0, 0.5);
  const std::string mp4 = error_of(run_export(scene_, nowhere / "a.mp4", settings, nullptr, CancelFlag{}));
  EXPECT_NE(mp4.find(nowhere.string()), std::string::npos) << mp4;
  settings.format = ExportFormat::Gif;
  settings.height = 480;
  settings.fps = 10;
  const std::string gif = error_of(run_export(scene_, nowhere / "a.gif", settings, nullptr, CancelFlag{}));
  EXPECT_EQ(gif.rfind("creating " + nowhere.string(), 0), 0u) << gif;
  EXPECT_FALSE(std::filesystem::exists(nowhere));

  // A recording whose segments are gone: the decoding error names the file.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "session-0")) {
    if (e.path().extension() == ".m4s") std::filesystem::remove(e.path());
  }
  const auto file = out("gone.mp4");
  const std::string gone = error_of(export_scene_video(scene_, file, VideoExportOptions{}, nullptr, CancelFlag{}));
  EXPECT_NE(gone, "no error");
  EXPECT_NE(gone.find("session-0"), std::string::npos) << gone;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SceneExport, SpedUpPassagesBlendThePassedPictures) {
  if (!ready()) return;
  auto rec = LoadedRecording::load(dir_.path());
  ASSERT_TRUE(rec) << rec.error().to_string();
  // The recording at three times its speed, then a cut ahead to 2 s.
  Slice fast;
  fast.source_start_ms = 0;
  fast.source_end_ms = 1500;
  fast.time_scale = 1.0 / 3;
  Slice again;
  again.source_start_ms = 2000;
  again.source_end_ms = 2500;
  const Slice slices[] = {fast, again};
  auto count = [&](const Scene& sc, bool blend, double t) {
    SourceFrames sources(sc, feed::VideoOutputMode::Bgra);
    sources.set_blend(blend);
    // Frames come in time order: the one before first.
    if (t >= 1.0 / kFps) (void)sources.decode(sc, t - 1.0 / kFps);
    auto p = sources.decode(sc, t);
    EXPECT_TRUE(p) << p.error().to_string();
    return p ? p->screen.size() : 0;
  };
  Style style = scene_.style;
  Scene sc = Scene::build_base(*rec, style, slices, {});
  EXPECT_EQ(count(sc, true, 0), 1u);            // nothing before the first frame
  EXPECT_GT(count(sc, true, 5.0 / kFps), 1u);   // three source frames per output frame
  EXPECT_EQ(count(sc, false, 5.0 / kFps), 1u);  // sources that do not blend
  EXPECT_EQ(count(sc, true, 0.5 + 0.5 / kFps), 1u);  // the cut inside the frame interval
  EXPECT_EQ(count(sc, true, 0.5 + 5.0 / kFps), 1u);  // normal speed
  style.motion_blur.enabled = false;
  Scene still = Scene::build_base(*rec, style, slices, {});
  EXPECT_EQ(count(still, true, 5.0 / kFps), 1u);
}

TEST_F(SceneExport, SourcePicturesArriveOncePerNewPicture) {
  if (!ready()) return;
  auto comp = compositor::Compositor::create(*device_, kW, kH);
  ASSERT_TRUE(comp);
  SourceFrames sources(scene_, decode_mode(*comp));
  auto first = sources.supply(*comp, scene_, 0);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_TRUE(*first);
  EXPECT_TRUE(comp->screen_layer().has_frame());
  // The same moment again brings nothing new; the next frame does.
  EXPECT_FALSE(*sources.supply(*comp, scene_, 0));
  EXPECT_TRUE(*sources.supply(*comp, scene_, 1.0 / kFps));
  // Past the end the last picture stays.
  EXPECT_TRUE(*sources.supply(*comp, scene_, 10));
  EXPECT_FALSE(*sources.supply(*comp, scene_, 11));
}

// A screen that stands still is recorded as the same picture frame after
// frame: it is uploaded once, so the screen layer and everything drawn from
// it stay as they are until the picture really changes.
TEST_F(SceneExport, StillScreenPicturesAreUploadedOnce) {
  if (!ready()) return;
  test::TempDir dir("still-screen");
  test::write_one_session(dir.path(), kW, kH, 30.0 / kFps);
  // Frames 0–19 one flat picture, 20–29 another.
  test::write_camera_recording(dir.path() / "session-0", kW, kH, kFps, 30, [&](double t, std::vector<std::uint8_t>& nv12) {
    const bool later = std::lround(t * kFps) >= 20;
    std::fill(nv12.begin(), nv12.begin() + std::size_t{kW} * kH, std::uint8_t(later ? 160 : 60));
  });
  Style style = scene_.style;
  auto sc = Scene::for_recording(dir.path(), style);
  ASSERT_TRUE(sc) << sc.error().to_string();
  auto comp = compositor::Compositor::create(*device_, kW, kH);
  ASSERT_TRUE(comp);
  SourceFrames sources(*sc, decode_mode(*comp));
  std::vector<int> fresh;
  std::uint64_t stamp = 0;
  int stamps = 0;
  for (int i = 0; i < 30; ++i) {
    auto up = sources.supply(*comp, *sc, double(i) / kFps);
    ASSERT_TRUE(up) << up.error().to_string();
    if (*up) fresh.push_back(i);
    const std::uint64_t now = comp->layer_stamp(compositor::FrameLayer::Screen);
    if (i == 0 || now != stamp) ++stamps;
    stamp = now;
  }
  EXPECT_EQ(fresh, (std::vector<int>{0, 20}));
  EXPECT_EQ(stamps, 2);
  // What is shown is the later picture.
  auto bytes = comp->render_scene_to_bytes(*sc, 29.0 / kFps);
  ASSERT_TRUE(bytes) << bytes.error().to_string();
  const std::size_t centre = (std::size_t(kH / 2) * kW + kW / 2) * 4;
  EXPECT_GT(int((*bytes)[centre + 1]), 120);
}

// After a change of the screen the decoder refines the picture for a while
// by a step or two: a picture one step of luma from the one shown is not
// uploaded, one two steps from it is (the comparison is always with the
// picture shown, so what shows never drifts further). A screen shown larger
// than its pictures, where the sharp filter magnifies small differences,
// takes every new picture.
TEST_F(SceneExport, RefinedScreenPicturesWithinAStepAreNotUploaded) {
  if (!ready()) return;
  test::TempDir dir("refined-screen");
  test::write_one_session(dir.path(), kW, kH, 30.0 / kFps);
  // Frames 0–9 one level, 10–19 a step lighter, 20–29 two steps lighter.
  auto lighter_by_steps = [&](double t, std::vector<std::uint8_t>& nv12) {
    const long step = std::lround(t * kFps) / 10;
    std::fill(nv12.begin(), nv12.begin() + std::size_t{kW} * kH, std::uint8_t(100 + step));
  };
  test::write_camera_recording(dir.path() / "session-0", kW, kH, kFps, 30, lighter_by_steps);
  struct Case {
    const char* name;
    std::uint32_t scale;  // the output's size over the recording's
    std::vector<int> fresh;
  } cases[] = {
      {"shown a little smaller than its pictures", 1, {0, 20}},
      {"shown larger than its pictures", 3, {0, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Style style = scene_.style;
    style.width = kW * c.scale;
    style.height = kH * c.scale;
    auto sc = Scene::for_recording(dir.path(), style);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto comp = compositor::Compositor::create(*device_, style.width, style.height);
    ASSERT_TRUE(comp);
    SourceFrames sources(*sc, decode_mode(*comp));
    std::vector<int> fresh;
    for (int i = 0; i < 30; ++i) {
      auto up = sources.supply(*comp, *sc, double(i) / kFps);
      ASSERT_TRUE(up) << up.error().to_string();
      if (*up) fresh.push_back(i);
    }
    EXPECT_EQ(fresh, c.fresh);
  }
}

// A part that comes in with a dissolve: the picture from just before the
// join is decoded once, at the join's first frame, and drawn under the
// incoming part while the dissolve runs.
TEST_F(SceneExport, JoinsHoldThePictureFromBeforeTheJoin) {
  if (!ready()) return;
  auto rec = LoadedRecording::load(dir_.path());
  ASSERT_TRUE(rec) << rec.error().to_string();
  Project p;
  p.slices.push_back(Slice::source(0, 1000));
  Slice next = Slice::source(1500, 2500);
  next.transition = Transition{Move::Fade, 600};
  p.slices.push_back(next);
  ConstructionInputs in;
  in.recording = &*rec;
  in.project = &p;
  const Scene joined = Scene::from_project(in, scene_.style);

  auto comp = compositor::Compositor::create(*device_, kW, kH);
  ASSERT_TRUE(comp);
  SourceFrames sources(joined, decode_mode(*comp));
  for (auto [t, held] : {std::pair(0.5, false), std::pair(1.0, true), std::pair(1.0 + 1.0 / kFps, false)}) {
    SCOPED_TRACE(t);
    auto pictures = sources.decode(joined, t);
    ASSERT_TRUE(pictures) << pictures.error().to_string();
    EXPECT_EQ(pictures->held.has_value(), held);
  }

  auto run = PictureRun::start(joined);
  ASSERT_TRUE(run) << run.error().to_string();
  const auto centre = [&](double t) {
    auto pic = run->take(t);
    EXPECT_TRUE(pic && *pic);
    if (!pic || !*pic) return 0.0;
    return double((**pic).rgba[(std::size_t(kH / 2) * kW + kW / 2) * 4 + 1]);
  };
  const double before = centre(0.95);  // frame 28
  const double mixed = centre(1.3);    // frame 29 held under frame 54
  const double after = centre(1.9);    // frame 72
  // The incoming frame alone, by the flat frames' steps.
  const double incoming = before + (after - before) * (test::test_frame_luma(54) - test::test_frame_luma(28)) /
                                       double(test::test_frame_luma(72) - test::test_frame_luma(28));
  EXPECT_GT(after, before + 40);
  EXPECT_LT(mixed, incoming - 0.25 * (incoming - before));
  EXPECT_GT(mixed, before);
}

// The pointer is drawn over a recording, except over pictures that hold one
// already: those export exactly as a recording without pointer places.
TEST_F(SceneExport, PicturesThatHoldThePointerGetNoSecondOne) {
  if (!ready()) return;
  auto frame = [&](const std::string& name, bool moves, bool in_pictures) -> std::vector<std::uint8_t> {
    const auto folder = out(name);
    auto f = test::one_session_of_size(kW, kH, kFrames / double(kFps));
    f.meta.sessions[0].pointer_in_pictures = in_pictures;
    if (moves) {
      for (double ms = 1000; ms < 3500; ms += 100) f.move(ms, kW / 2.0, kH / 2.0);
    }
    f.write(folder);
    test::write_test_recording(folder / "session-0", kW, kH, kFps, kFrames);
    Style style;
    style.width = kW;
    style.height = kH;
    style.fps = kFps;
    auto scene = Scene::for_recording(folder, style);
    if (!scene) {
      ADD_FAILURE() << scene.error().to_string();
      return {};
    }
    const std::vector<double> at{1.0};
    auto set = render_frames(*scene, at, kH, CancelFlag{});
    auto* pictures = std::get_if<std::vector<Picture>>(&set);
    if (!pictures || pictures->size() != 1) {
      ADD_FAILURE() << name << ": no frame";
      return {};
    }
    return std::move((*pictures)[0].rgba);
  };
  const auto bare = frame("bare", false, false);
  const auto drawn = frame("drawn", true, false);
  const auto held = frame("held", true, true);
  ASSERT_FALSE(bare.empty());
  ASSERT_EQ(drawn.size(), bare.size());
  ASSERT_EQ(held.size(), bare.size());
  auto worst = [&](const std::vector<std::uint8_t>& a) {
    int w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::abs(int(a[i]) - int(bare[i])));
    return w;
  };
  EXPECT_GT(worst(drawn), 60) << "the pointer is not drawn over an ordinary recording";
  EXPECT_LE(worst(held), 2) << "a second pointer is drawn over pictures that hold one";
}

TEST(Clipboard, FileListForms) {
  const std::vector<std::filesystem::path> paths{"/tmp/a b/demo.mp4", "/tmp/ü.gif"};
  EXPECT_EQ(platform::clipboard::uri_list(paths), "file:///tmp/a%20b/demo.mp4\r\nfile:///tmp/%C3%BC.gif\r\n");
  EXPECT_EQ(platform::clipboard::gnome_copied_files(paths), "copy\nfile:///tmp/a%20b/demo.mp4\nfile:///tmp/%C3%BC.gif");
}

TEST_F(SceneExport, ClipboardExportPutsTheFileOnTheClipboard) {
  if (!ready()) return;
  auto server = platform::testing::XvfbServer::start(320, 200);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  test::ScopedEnv home("HOME", dir_.path().string());
  test::ScopedEnv data("XDG_DATA_HOME", (dir_.path() / "data").string());
  auto paste = [](const char* target) {
    return test::run_command(std::string("xclip -o -selection clipboard -t ") + target + " 2>&1");
  };

  ExportSettings gif;
  gif.format = ExportFormat::Gif;
  gif.fps = 10;
  gif.height = 480;
  gif.range = std::pair(0.0, 0.5);
  auto made = clipboard::export_to_clipboard(scene_, gif, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made))
      << (std::holds_alternative<Error>(made) ? std::get<Error>(made).to_string() : "cancelled");
  const auto file = std::get<std::filesystem::path>(made);
  EXPECT_EQ(file.extension(), ".gif");
  EXPECT_EQ(file.parent_path().filename(), "Clipboard Exports");
  EXPECT_TRUE(std::filesystem::exists(file));
  const std::vector<std::filesystem::path> one{file};
  EXPECT_EQ(paste("text/uri-list"), platform::clipboard::uri_list(one));
  EXPECT_EQ(paste("x-special/gnome-copied-files"), platform::clipboard::gnome_copied_files(one));
  EXPECT_EQ(paste("UTF8_STRING"), file.string());
  const std::string targets = paste("TARGETS");
  EXPECT_NE(targets.find("text/uri-list"), std::string::npos) << targets;

  // "Both" gives one H.264 file for the clipboard; a cancelled export leaves
  // the clipboard as it was.
  ExportSettings both;
  both.codec = VideoCodec::Both;
  both.height = 720;
  both.fps = 30;
  both.range = std::pair(0.0, 0.3);
  auto movie = clipboard::export_to_clipboard(scene_, both, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(movie))
      << (std::holds_alternative<Error>(movie) ? std::get<Error>(movie).to_string() : "cancelled");
  const auto mp4 = std::get<std::filesystem::path>(movie);
  EXPECT_EQ(mp4.extension(), ".mp4");
  EXPECT_EQ(test::run_command("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + mp4.string() + "'"),
            "h264\n");
  CancelFlag cancel;
  cancel.cancel();
  EXPECT_TRUE(std::holds_alternative<ExportCancelled>(clipboard::export_to_clipboard(scene_, both, nullptr, cancel)));
  EXPECT_EQ(paste("UTF8_STRING"), mp4.string());
}

TEST(Stills, SizeKeepsTheAspectWithinTheLimits) {
  struct Case {
    std::uint32_t side, w, h, out_w, out_h;
  };
  for (Case c : {Case{720, 1920, 1080, 1280, 720}, Case{4000, 1920, 1080, 3840, 2160}, Case{720, 1080, 1920, 720, 1280},
                 Case{0, 1920, 1080, 4, 2}, Case{2, 1920, 1080, 4, 2}, Case{2160, 1440, 1080, 2880, 2160},
                 Case{3000, 1440, 1080, 2880, 2160}, Case{721, 1000, 1000, 720, 720}}) {
    EXPECT_EQ(still_size(c.side, c.w, c.h), (OutputSize{c.out_w, c.out_h})) << c.side << " " << c.w << "x" << c.h;
  }
}

TEST_F(SceneExport, StillsMatchTheFramesOfASet) {
  if (!ready()) return;
  const auto file = out("still.png");
  auto still = render_still(scene_, 0.5, 90, file, CancelFlag{});
  auto* s = std::get_if<ExportSummary>(&still);
  ASSERT_TRUE(s) << (std::holds_alternative<Error>(still) ? std::get<Error>(still).to_string() : "cancelled");
  EXPECT_EQ(std::tuple(s->width, s->height, s->frames), std::tuple(160u, 90u, std::uint64_t{1}));
  auto png = images::load_picture(file);
  ASSERT_TRUE(png) << png.error().to_string();
  ASSERT_EQ(std::tuple(png->width, png->height), std::tuple(160u, 90u));

  // Asked out of order, rendered in time order, answered in the order asked;
  // times outside the scene are brought inside it.
  const std::vector<double> times{2.0, 0.5, -3.0, 99.0};
  auto set = render_frames(scene_, times, 90, CancelFlag{});
  auto* pictures = std::get_if<std::vector<Picture>>(&set);
  ASSERT_TRUE(pictures) << (std::holds_alternative<Error>(set) ? std::get<Error>(set).to_string() : "cancelled");
  ASSERT_EQ(pictures->size(), times.size());
  for (const Picture& p : *pictures) EXPECT_EQ(p.rgba.size(), 160u * 90 * 4);
  const auto& at_half = (*pictures)[1].rgba;
  int worst = 0;
  for (std::size_t i = 0; i < at_half.size(); ++i) worst = std::max(worst, std::abs(int(at_half[i]) - png->pixels[i]));
  EXPECT_LE(worst, 2);

  // A supersampled style draws twice the size and gives the same picture size.
  Scene fine = scene_;
  fine.style.output.supersample = true;
  auto big = render_still(fine, 0.5, 90, out("fine.png"), CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(big))
      << (std::holds_alternative<Error>(big) ? std::get<Error>(big).to_string() : "cancelled");
  auto fine_png = images::load_picture(out("fine.png"));
  ASSERT_TRUE(fine_png);
  EXPECT_EQ(std::tuple(fine_png->width, fine_png->height), std::tuple(160u, 90u));

  // Errors: a file that is not PNG, an empty recording, and a cancel.
  auto not_png = render_to_file(scene_, 0, out("still.bmp"), CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(not_png));
  Scene empty;
  empty.style = scene_.style;
  empty.duration_s = 1;
  auto nothing = render_still(empty, 0, 90, out("none.png"), CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(nothing));
  EXPECT_EQ(std::get<Error>(nothing).to_string(), "no video frame at that time");
  EXPECT_FALSE(std::filesystem::exists(out("none.png")));
  CancelFlag cancelled;
  cancelled.cancel();
  EXPECT_TRUE(std::holds_alternative<ExportCancelled>(render_frames(scene_, times, 90, cancelled)));
}

}  // namespace
}  // namespace palvoro::exporting
