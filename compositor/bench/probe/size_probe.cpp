// Written against estimated: exports small projects for real and prints,
// for each file, what was written beside what the size estimate said
// beforehand, with the measures the estimate read. A tool to fit and check
// the estimate's figures with, not a test: it runs for minutes.
//
//   size_probe record <project> <width> <height> <fps>
//       makes a recording folder of the NV12 pictures read from standard
//       input (width × height, one after another, at fps), written by the
//       recorder's own segment writer at the recorder's own bit rate, with
//       the pointer gliding to a new place and clicking every few seconds;
//       for example from a screen:
//         ffmpeg -f x11grab -framerate 60 -video_size 1920x1080 -i :1 -t 20
//           -f rawvideo -pix_fmt nv12 - | size_probe record take 1920 1080 60
//       (one command line)
//   size_probe paint <project> still|typing|scrolling|film|desktop|output <seconds>
//       makes a recording folder of one of the painted test screens
//   size_probe measure [--fps 10,30,60] [--height 1080] [--seconds 8]
//                      [--gif] [--mp4] [--csv file] <project>...
//       exports each project as it would open (its clicks' automatic zooms)
//       and, with --zoom, also zoomed 2x over its middle third, into movies
//       of every quality, rate mode and codec from one render per frame
//       rate, and with --gif into GIFs; prints one line per file. With
//       --captions a word is spoken every 350 ms and the captions show it;
//       with --fast the middle third plays four times as fast. A project
//       dressed as a person dresses one: --background <picture> (or
//       "solid", one plain colour) behind the
//       screen, --slide a title slide of 3 s before it, --callout a note for
//       4 s from a sixth of the way in, --zoom-level <L> every zoom at L.
//       --keep <folder> keeps each GIF written there to look at;
//       --estimate-only prints the measures and estimates without exporting;
//       --weigh-all also writes every frame of each GIF as the estimate
//       writes its runs, to set each kind of step's mean beside the runs'.

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/size_estimate.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/scene.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/testing/screen_content.h"
#include "gpu/src/gpu.h"
#include "media/src/segment_writer.h"
#include "project/src/callouts.h"
#include "project/src/slides/placement.h"
#include "project/src/slides/slide.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace exporting;

// The recorder's bit rate for a screen of this size and rate.
std::uint64_t recorder_bitrate(std::uint32_t w, std::uint32_t h, std::uint32_t fps) {
  return static_cast<std::uint64_t>(std::clamp(double(w) * h * fps * 0.08, 8'000'000.0, 60'000'000.0));
}

Result<SegmentWriter> start_writer(const fs::path& session, std::uint32_t w, std::uint32_t h, std::uint32_t fps) {
  SegmentWriterSettings s;
  s.folder = session;
  s.bit_rate = recorder_bitrate(w, h, fps);
  s.segment_seconds = 1.0;
  s.width = w;
  s.height = h;
  s.frame_rate = fps;
  s.drop_when_behind = false;
  return SegmentWriter::start(s, 0);
}

int record(const fs::path& project, std::uint32_t w, std::uint32_t h, std::uint32_t fps) {
  auto writer = start_writer(project / "session-0", w, h, fps);
  if (!writer) {
    fmt::print(stderr, "{}\n", writer.error().to_string());
    return 1;
  }
  const std::size_t bytes = std::size_t{w} * h * 3 / 2;
  std::int64_t frames = 0;
  for (;;) {
    std::vector<std::uint8_t> nv12(bytes);
    if (std::fread(nv12.data(), 1, bytes, stdin) != bytes) break;
    if (!writer->push_frame(Nv12Frame{std::move(nv12)}, frames * 10'000'000 / fps)) return 1;
    ++frames;
  }
  if (!writer->finish(frames * 10'000'000 / fps)) return 1;
  test::write_take_session(project, w, h, double(frames) / fps);
  fmt::print("{}: {} frames\n", project.string(), frames);
  return 0;
}

int paint(const fs::path& project, std::string_view name, double seconds) {
  std::optional<test::Content> content;
  for (int k = 0; k < test::kContentKinds; ++k) {
    const auto c = static_cast<test::Content>(k);
    if (name == test::kContentNames[int(c)]) content = c;
  }
  if (!content) return 2;
  auto writer = start_writer(project / "session-0", test::kContentW, test::kContentH, test::kContentFps);
  if (!writer) return 1;
  const auto frames = std::int64_t(std::lround(seconds * test::kContentFps));
  for (std::int64_t i = 0; i < frames; ++i) {
    std::vector<std::uint8_t> nv12(std::size_t{test::kContentW} * test::kContentH * 3 / 2, 128);
    const std::int64_t time = i * 10'000'000 / test::kContentFps;
    test::paint_content(*content, double(time) / 1e7, nv12);
    if (!writer->push_frame(Nv12Frame{std::move(nv12)}, time)) return 1;
  }
  if (!writer->finish(frames * 10'000'000 / test::kContentFps)) return 1;
  test::write_take_session(project, test::kContentW, test::kContentH, seconds);
  return 0;
}

struct Options {
  std::vector<std::uint32_t> fps{10, 30, 60};
  std::uint32_t height = 1080;
  double seconds = 8;
  bool gif = false, mp4 = false, zoom = false, captions = false, fast = false, slide = false, callout = false;
  bool estimate_only = false, weigh_all = false;
  std::optional<fs::path> background, keep;
  std::optional<double> zoom_level;
  std::optional<fs::path> csv;
  std::vector<fs::path> projects;
};

const char* kQualities[] = {"studio", "social", "web", "webLow"};

// A GIF's settings as a file name: "social-opt-l0", "web-whole".
std::string table_name(const ExportSettings& s) {
  return s.gif_optimize ? fmt::format("{}-opt-l{}", kQualities[int(s.quality)], s.gif_lossy)
                        : fmt::format("{}-whole", kQualities[int(s.quality)]);
}

// What the estimate read of a GIF's frames written.
void print_weights(const char* what, const ExportSettings& s, const GifWeights& g) {
  fmt::print("    {} from {} of {} frames: first {:.0f} B, whole {:.0f} B; steps still {:.3f} × {:.0f} B ({}), "
             "keyed {:.3f} × {:.0f} B ({}), settling {:.3f} × {:.0f} B ({}), moving {:.3f} × {:.0f} B ({}): {:.2f}M\n",
             what, g.drawn, g.frames, g.first, g.whole, g.still.share, g.still.bytes, g.still.weighed, g.keyed.share,
             g.keyed.bytes, g.keyed.weighed, g.settling.share, g.settling.bytes, g.settling.weighed, g.moving.share,
             g.moving.bytes, g.moving.weighed, gif_bytes(s, g) / 1e6);
}

class Table {
 public:
  explicit Table(const std::optional<fs::path>& csv) {
    if (csv) {
      csv_.open(*csv, std::ios::app);
      if (csv_.tellp() == 0) {
        csv_ << "take,zoomed,format,fps,quality,mode,codec,lossy,width,height,seconds,moving,screen,detail,planned,written,"
                "estimate,spread\n";
      }
    }
    fmt::print("{:<22} {:>3} {:<7} {:<17} {:>5} {:>5} {:>5} {:>9} {:>9} {:>5} {:>6}\n", "take", "fps", "format",
               "settings", "move", "scrn", "dtl", "written", "estimate", "±", "ratio");
  }
  void row(const std::string& take, bool zoomed, const ExportSettings& s, OutputSize size, double seconds,
           const StretchMeasures::Measured& m, double planned, double written, const SizeEstimate& e) {
    const bool gif = s.format == ExportFormat::Gif;
    const std::string what =
        gif ? fmt::format("{} {}{}", kQualities[int(s.quality)], s.gif_optimize ? "opt" : "whole",
                          s.gif_optimize ? fmt::format(" l{}", s.gif_lossy) : "")
            : fmt::format("{} {} {}", kQualities[int(s.quality)], s.rate_mode == RateMode::Bitrate ? "rate" : "cq",
                          s.codec == exporting::VideoCodec::Hevc ? "hevc" : "h264");
    const double ratio = written / std::max(double(e.total), 1.0);
    const bool within = std::abs(ratio - 1) <= e.uncertainty;
    fmt::print("{:<22} {:>3} {:<7} {:<17} {:>5.3f} {:>5.3f} {:>5.3f} {:>8.2f}M {:>8.2f}M {:>4.0f}% {:>5.2f}{}\n",
               take + (zoomed ? " zoom" : ""), s.fps, gif ? "gif" : "mp4", what, m.moving, m.screen.value_or(0),
               m.detail.value_or(-1),
               written / 1e6, double(e.total) / 1e6, e.uncertainty * 100, ratio, within ? "" : "  OUT");
    if (gif) {
      const auto weighed = m.gif.find({gif_quality(s.quality), s.gif_optimize, s.gif_optimize ? s.gif_lossy : std::uint8_t{0}});
      if (weighed != m.gif.end() && weighed->second) print_weights("weighed", s, *weighed->second);
    }
    std::fflush(stdout);
    if (csv_) {
      csv_ << fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n", take, int(zoomed),
                          gif ? "gif" : "mp4", s.fps, int(s.quality), int(s.rate_mode),
                          s.codec == exporting::VideoCodec::Hevc ? "hevc" : "h264", int(s.gif_lossy) + (s.gif_optimize ? 0 : -1),
                          size.width, size.height, seconds, m.moving, m.screen.value_or(0), m.detail.value_or(-1),
                          planned, written, e.total,
                          e.uncertainty);
      csv_.flush();
    }
  }

 private:
  std::ofstream csv_;
};

// The project of a recording as it opens, cut to its first `seconds`, or
// zoomed 2× over the middle third instead of its automatic zooms.
std::optional<Scene> project_scene(const LoadedRecording& rec, const Options& o, bool zoomed) {
  const double seconds = o.seconds;
  const bool captions = o.captions, fast = o.fast;
  Style style;
  style.width = rec.video_width;
  style.height = rec.video_height;
  Project p = compositor::project_for_recording(rec, {style.zoom});
  const double end = std::min(seconds * 1000, rec.duration_s * 1000);
  p.slices = {Slice::source(0, end)};
  if (fast) {
    // The middle third played four times as fast.
    p.slices = {Slice::source(0, end / 3), Slice::source(end / 3, 2 * end / 3), Slice::source(2 * end / 3, end)};
    p.slices[1].time_scale = 0.25;
  }
  if (zoomed) {
    ZoomItem z;
    z.id = 9999;
    z.source_start_ms = end / 3;
    z.source_end_ms = 2 * end / 3;
    z.level = 2;
    p.zooms = {z};
  } else {
    std::vector<ZoomItem> kept;
    for (const ZoomItem& z : p.zooms) {
      if (z.source_start_ms < end) kept.push_back(z);
    }
    p.zooms = kept;
  }
  if (o.zoom_level) {
    for (ZoomItem& z : p.zooms) z.level = *o.zoom_level;
  }
  if (o.background && o.background->filename() == "solid") {
    style.background.choice = Background::Solid{Color::bytes(40, 44, 52)};
  } else if (o.background) {
    style.background.choice = Background::Image{*o.background};
  }
  if (o.callout) {
    Callout c = Callout::new_note(7001, end / 6, end / 6 + 4000, Point2{0.5, 0.4});
    c.text = "Press Save to keep your changes";
    p.callouts.push_back(c);
  }
  if (o.slide) {
    SlideItem title = SlideItem::new_default(SlideStartKind::Title, 8001);
    title.title = "Getting started";
    title.body = "A short tour of the new release";
    p.slides.push_back(title);
    p.slices = slides::insert_slide_at(p.slices, title.id, 0, 3000).slices;
  }
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  if (captions) {
    // A word spoken every 350 ms, a sentence of eight at a time.
    static constexpr const char* kWords[] = {"open", "the", "terminal", "and", "list", "the", "files", "there."};
    Transcript t;
    t.language = "en";
    for (double at = 200; at + 300 < end; at += 350) {
      Word w;
      w.text = kWords[std::size_t(at / 350) % 8];
      w.start_ms = at;
      w.end_ms = at + 300;
      t.words.push_back(w);
    }
    in.transcript = std::move(t);
  } else {
    style.captions.enabled = false;
  }
  return Scene::from_project(in, style);
}

// Every quality at a mean bit rate with H.264; at constant quality the
// studio and web ones; HEVC once in each mode (sixteen encoders at once
// would take more memory and time than the figures need).
std::vector<ExportSettings> movie_settings(std::uint32_t fps, std::uint32_t height) {
  struct M {
    RateMode mode;
    exporting::VideoCodec codec;
    Quality q;
  };
  using exporting::VideoCodec;
  const M movies[] = {{RateMode::Bitrate, VideoCodec::H264, Quality::Studio},
                      {RateMode::Bitrate, VideoCodec::H264, Quality::Social},
                      {RateMode::Bitrate, VideoCodec::H264, Quality::Web},
                      {RateMode::Bitrate, VideoCodec::H264, Quality::WebLow},
                      {RateMode::Bitrate, VideoCodec::Hevc, Quality::Social},
                      {RateMode::ConstantQuality, VideoCodec::H264, Quality::Studio},
                      {RateMode::ConstantQuality, VideoCodec::H264, Quality::Web},
                      {RateMode::ConstantQuality, VideoCodec::Hevc, Quality::Social}};
  std::vector<ExportSettings> out;
  for (const M& m : movies) {
    ExportSettings s;
    s.fps = fps;
    s.height = height;
    s.quality = m.q;
    s.rate_mode = m.mode;
    s.codec = m.codec;
    s.audio = false;
    out.push_back(s.normalized());
  }
  return out;
}

std::vector<ExportSettings> gif_settings(std::uint32_t fps, std::uint32_t height) {
  std::vector<ExportSettings> out;
  struct G {
    Quality q;
    bool optimize;
    std::uint8_t lossy;
  };
  for (const G& g : {G{Quality::Social, true, 0}, G{Quality::Web, true, 40}, G{Quality::Web, false, 0}}) {
    ExportSettings s;
    s.format = ExportFormat::Gif;
    s.fps = fps;
    s.height = height;
    s.quality = g.q;
    s.gif_optimize = g.optimize;
    s.gif_lossy = g.lossy;
    out.push_back(s.normalized());
  }
  return out;
}

int measure(const Options& o) {
  auto device = gpu::Device::request();
  if (!device || !device->make_current()) {
    fmt::print(stderr, "no GPU device\n");
    return 1;
  }
  test::TempDir out("size-probe");
  Table table(o.csv);
  for (const fs::path& project : o.projects) {
    auto rec = LoadedRecording::load(project);
    if (!rec) {
      fmt::print(stderr, "{}: {}\n", project.string(), rec.error().to_string());
      continue;
    }
    const std::string take = project.filename().string();
    for (bool zoomed : o.zoom ? std::vector{false, true} : std::vector{false}) {
      auto sc = project_scene(*rec, o, zoomed);
      if (!sc) continue;
      for (std::uint32_t fps : o.fps) {
        if (o.mp4) {
          const std::vector<ExportSettings> settings = movie_settings(fps, o.height);
          const OutputSize size = output_size(settings[0].height, sc->style.width, sc->style.height);
          std::vector<VideoOutput> outputs;
          for (std::size_t i = 0; i < settings.size(); ++i) {
            for (VideoOutput& v : plan_video_outputs(out.path() / fmt::format("{}.mp4", i), settings[i], size)) {
              outputs.push_back(std::move(v));
            }
          }
          Scene copy = *sc;
          copy.style.width = size.width;
          copy.style.height = size.height;
          copy.style.fps = settings[0].fps;
          VideoExportOptions options;
          options.audio = false;
          auto outcome = export_video(copy, outputs, options, nullptr, CancelFlag{});
          if (!std::holds_alternative<ExportSummary>(outcome)) {
            const Error* err = std::get_if<Error>(&outcome);
            fmt::print(stderr, "{}: the export failed: {}\n", take, err ? err->to_string() : "cancelled");
            continue;
          }
          StretchMeasures measures;
          for (std::size_t i = 0; i < settings.size(); ++i) {
            const ExportSettings& s = settings[i];
            const SizeEstimate e = estimate_size(s, *sc, false, measures);
            const auto& m = measures.measure(s, *sc, true);
            const double planned =
                double(planned_bitrate(size.width, size.height, s.fps, s.quality, outputs[i].codec)) * e.seconds / 8;
            table.row(take, zoomed, s, size, e.seconds, m, planned, double(fs::file_size(outputs[i].path)), e);
          }
        }
        if (o.gif && fps <= 30) {
          StretchMeasures measures;
          for (const ExportSettings& s : gif_settings(fps, std::min<std::uint32_t>(o.height, 1080))) {
            const fs::path file = out.path() / "out.gif";
            if (o.estimate_only) {
              const SizeEstimate e = estimate_size(s, *sc, false, measures);
              const OutputSize size = output_size(s.height, sc->style.width, sc->style.height);
              table.row(take, zoomed, s, size, e.seconds, measures.measure(s, *sc, true), 0, 0, e);
              continue;
            }
            auto outcome = run_export(*sc, file, s, nullptr, CancelFlag{});
            if (!std::holds_alternative<ExportSummary>(outcome)) {
              const Error* err = std::get_if<Error>(&outcome);
              fmt::print(stderr, "{}: the GIF export failed: {}\n", take, err ? err->to_string() : "cancelled");
              continue;
            }
            if (o.keep) {
              std::error_code ec;
              fs::copy_file(file, *o.keep / fmt::format("{}-{}-{}.gif", take, s.fps, table_name(s)),
                            fs::copy_options::overwrite_existing, ec);
            }
            const SizeEstimate e = estimate_size(s, *sc, false, measures);
            const OutputSize size = output_size(s.height, sc->style.width, sc->style.height);
            table.row(take, zoomed, s, size, e.seconds, measures.measure(s, *sc, true), 0,
                      double(fs::file_size(file)), e);
            if (o.weigh_all) {
              if (auto all = weigh_gif_frames(s, *sc, true)) print_weights("every frame", s, *all);
            }
          }
        }
      }
    }
  }
  return 0;
}

std::uint32_t number(std::string_view s) {
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> a(argv + 1, argv + argc);
  if (a.size() == 5 && a[0] == "record") return record(a[1], number(a[2]), number(a[3]), number(a[4]));
  if (a.size() == 4 && a[0] == "paint") return paint(a[1], a[2], std::stod(std::string(a[3])));
  if (!a.empty() && a[0] == "measure") {
    Options o;
    for (std::size_t i = 1; i < a.size(); ++i) {
      const bool more = i + 1 < a.size();
      if (a[i] == "--fps" && more) {
        o.fps.clear();
        std::string_view list = a[++i];
        while (!list.empty()) {
          const auto comma = list.find(',');
          o.fps.push_back(number(list.substr(0, comma)));
          list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
      } else if (a[i] == "--height" && more) {
        o.height = number(a[++i]);
      } else if (a[i] == "--seconds" && more) {
        o.seconds = std::stod(std::string(a[++i]));
      } else if (a[i] == "--csv" && more) {
        o.csv = fs::path(a[++i]);
      } else if (a[i] == "--gif") {
        o.gif = true;
      } else if (a[i] == "--mp4") {
        o.mp4 = true;
      } else if (a[i] == "--zoom") {
        o.zoom = true;
      } else if (a[i] == "--captions") {
        o.captions = true;
      } else if (a[i] == "--fast") {
        o.fast = true;
      } else if (a[i] == "--slide") {
        o.slide = true;
      } else if (a[i] == "--callout") {
        o.callout = true;
      } else if (a[i] == "--background" && more) {
        o.background = fs::absolute(fs::path(a[++i]));
      } else if (a[i] == "--weigh-all") {
        o.weigh_all = true;
      } else if (a[i] == "--estimate-only") {
        o.estimate_only = true;
      } else if (a[i] == "--keep" && more) {
        o.keep = fs::absolute(fs::path(a[++i]));
      } else if (a[i] == "--zoom-level" && more) {
        o.zoom_level = std::stod(std::string(a[++i]));
      } else {
        o.projects.push_back(fs::absolute(fs::path(a[i])));
      }
    }
    if (!o.gif && !o.mp4) o.gif = o.mp4 = true;
    return measure(o);
  }
  fmt::print(stderr, "usage: see the top of compositor/bench/probe/size_probe.cpp\n");
  return 2;
}

}  // namespace
}  // namespace palvoro

int main(int argc, char** argv) { return palvoro::run(argc, argv); }
