#include "editor/src/stage/preview.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "compositor/src/export/render_context.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/scene/wallpapers.h"
#include "editor/src/stage/ending_player.h"
#include "editor/src/state/edits/slide_defaults_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/slide_preview.h"
#include "base/src/held_frames.h"
#include "base/src/waits.h"
#include "base/src/pixels.h"
#include "base/src/window_first.h"
#include "base/src/log.h"

namespace palvoro::preview {

namespace {

// Saturating conversion to an unsigned 32-bit side.
std::uint32_t to_side(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t even_side(double v) {
  std::uint32_t s = to_side(std::max(2.0, std::round(v)));
  if (s < 3) s = 2;
  return s & ~1u;
}

void ask_repaint(const Repaint& repaint) {
  if (repaint && *repaint) (*repaint)();
}

// The build's steps, on whichever thread runs it.
Result<std::shared_ptr<FrameSource>> build(Scene scene, const PreviewGpu& gpu, std::uint32_t width, std::uint32_t height, double time_s) {
  held_frames::hold_step("preview-build");  // a test hook, off unless set
  if (auto video = check_video(scene); !video) return fail(std::move(video.error()));
  auto device = gpu.device_for_build();
  if (!device) return fail(std::move(device.error()));
  auto created = compositor::Compositor::create(*device, width, height);
  if (!created) return fail(std::move(created.error()));
  auto prepared = prepare_compositor(std::make_unique<compositor::Compositor>(std::move(*created)), scene);
  if (!prepared) return fail(std::move(prepared.error()));
  auto sources = player::PlayerSources::open(scene, std::move(*prepared));
  if (!sources) return fail(std::move(sources.error()));
  // The programs of the frames to come are made from where the playhead
  // stands, begun once the warm-up has the screen's picture (its form
  // decides the programs), or after it when none came.
  if (auto warmed = sources->warm_up(scene, time_s, std::chrono::milliseconds(500), true); !warmed)
    log::line("editor", "warming the preview up: " + warmed.error().to_string());
  if (!sources->programs.progress()) sources->rehearse(scene, time_s);
  // The preview's own recording of those frames begins here, before the
  // window can press Play: made between frames, a press would wait for it.
  if (auto ahead = sources->start_ahead(scene); !ahead) log::line("editor", ahead.error().to_string());
  auto out = std::make_shared<FrameSource>(FrameSource{std::move(scene), std::move(*device), std::move(*sources)});
  return out;
}

}  // namespace

Status check_video(const Scene& scene) {
  for (const SessionSpan& s : scene.sessions) {
    if (s.folder.empty()) continue;
    const std::filesystem::path folder = (scene.recording_folder / s.folder).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / "init.mp4", ec))
      return fail(fmt::format("the recording’s video is missing ({})", folder.filename().string()));
  }
  return ok();
}

// ---- Keys

BackgroundSource background_source(const Style& style) {
  BackgroundSource s;
  const Background& bg = style.background;
  if (const auto* image = bg.as<Background::Image>()) {
    s.kind = BackgroundSource::Kind::Image;
    s.path = image->path;
  } else if (const auto* wall = bg.as<Background::Wallpaper>()) {
    if (library::contains(wall->name)) {
      s.kind = BackgroundSource::Kind::Wallpaper;
      s.name = wall->name;
    }
  } else if (bg.as<Background::System>()) {
    s.kind = BackgroundSource::Kind::System;
  }
  return s;
}

PreviewKey preview_key(const Style& style) {
  PreviewKey k;
  if (const auto* image = style.camera.background.as<CameraBackground::Image>()) k.camera_background = image->path;
  k.background = background_source(style);
  return k;
}

// ---- Pixel size and time

double quality_factor(editor::Quality q) {
  switch (q) {
    case editor::Quality::Full: return 1.0;
    case editor::Quality::Half: return 0.5;
    case editor::Quality::Quarter: return 0.25;
  }
  return 1.0;
}

PixelSize pixel_size(double image_height, double pixels_per_point, std::uint32_t output_width,
                     std::uint32_t output_height, editor::Quality quality, bool playing, bool energy_saver) {
  double q = quality_factor(quality);
  if (playing && energy_saver) q = std::min(q, 0.5);
  double r = image_height * pixels_per_point / double(std::max<std::uint32_t>(output_height, 1));
  if (!std::isfinite(r) || r < 0) r = 0;
  r = std::min(r, 1.0);
  const double s = q * r;
  return {even_side(s * output_width), even_side(s * output_height)};
}

double preview_fps(double output_fps) {
  const double f = std::max(output_fps, 1.0);
  const double k = std::ceil(f / 30.0);
  return f / k;
}

double paced_time_ms(double t_ms, double rate) {
  return 1000.0 * std::floor(rate * t_ms / 1000.0 + 0.001) / std::max(rate, 1.0);
}

bool ahead_step_fits(std::optional<double> waiting_due_ms, double now_ms, double step_ms) {
  // What a window turn, a wake-up and the clock's reading may add.
  constexpr double kMarginMs = 2;
  if (!waiting_due_ms || !std::isfinite(*waiting_due_ms) || !std::isfinite(now_ms) || !std::isfinite(step_ms))
    return false;
  return *waiting_due_ms - now_ms >= std::max(step_ms, 0.0) + kMarginMs;
}

double requested_time_ms(double t_ms, bool playing, bool energy_saver, double output_fps) {
  if (!playing) return t_ms;
  if (energy_saver) return paced_time_ms(t_ms, preview_fps(output_fps));
  const double f = std::max(output_fps, 1.0);
  return 1000.0 * std::round(f * t_ms / 1000.0) / f;
}

// ---- Scene inputs

Scene build_scene(EditorState& editor, std::uint32_t width, std::uint32_t height) {
  Style look = editor.preview_style ? *editor.preview_style : editor.style;
  style_media::resolve_media_paths(look, editor.folder);
  style_media::drop_missing_media(look, editor.file_exists_cache);
  look.width = width;
  look.height = height;
  ConstructionInputs inputs;
  inputs.recording = &editor.recording;
  std::optional<Project> previewed;
  if (editor.slice_preview) {
    previewed = editor.project;
    previewed->slices = editor.slice_preview->slices;
    inputs.project = &*previewed;
  } else if (auto draft = edits::project_with_slide_draft(editor)) {
    // The slide picker's slide shows where it would land.
    previewed = std::move(draft->project);
    inputs.project = &*previewed;
  } else if ((previewed = edits::project_with_example_slide(editor))) {
    // The slide defaults sheet previews its example slide after the end.
    inputs.project = &*previewed;
  } else {
    inputs.project = &editor.project;
  }
  inputs.keys = editor.recording.keys;
  inputs.transcript = editor.transcript;
  inputs.project_folder = editor.folder;
  inputs.presenter = true;
  // The stage shows what an empty slide text or callout will hold.
  Scene scene = Scene::from_project(inputs, look);
  scene.placeholders = true;
  return scene;
}

double shown_time_ms(const EditorState& editor) {
  if (editor.slide_preview) {
    if (auto at = edits::slide_draft_shown_ms(editor)) return *at;
  }
  // The example slide of the slide defaults sheet shows whatever the playhead.
  if (auto at = edits::slide_defaults_preview_ms(editor); at && *at > editor.length_ms()) return *at;
  return editor.playhead_ms;
}

HeldItems held_still(const EditorState& editor, bool playing) {
  HeldItems held;
  if (playing) return held;
  auto add = [](std::vector<std::uint64_t>& ids, std::uint64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const SelectedItem& item : editor.selection_list()) {
    if (item.kind == SelectionKind::Callout) add(held.callouts, item.id);
    if (item.kind != SelectionKind::Clip) continue;
    const auto index = editor.clips.index_of(item.id);
    if (index && *index < editor.project.slices.size() && editor.project.slices[*index].is_slide())
      add(held.slides, editor.project.slices[*index].slide->id);
  }
  if (editor.stage_text_target && editor.stage_text_target->kind == SelectionKind::Callout)
    add(held.callouts, editor.stage_text_target->id);
  if (editor.stage_slide_slot) add(held.slides, editor.stage_slide_slot->slide_id);
  std::sort(held.callouts.begin(), held.callouts.end());
  std::sort(held.slides.begin(), held.slides.end());
  return held;
}

// ---- Devices

PreviewGpu PreviewGpu::own_devices() { return {}; }

PreviewGpu PreviewGpu::sharing(gpu::ShareGroup group) {
  PreviewGpu g;
  g.group_ = group;
  return g;
}

Result<gpu::Device> PreviewGpu::device_for_build() const {
  if (group_) return gpu::request_sharing(group_, "preview");
  return exporting::open_device(exporting::kLightScreen);
}

// ---- Builds

Result<std::unique_ptr<compositor::Compositor>> prepare_compositor(std::unique_ptr<compositor::Compositor> c,
                                                                   const Scene& scene) {
  // Warnings (a picture that cannot be read) leave that picture out.
  if (auto prepared = exporting::prepare_compositor(*c, scene); !prepared) return fail(std::move(prepared.error()));
  c->set_motion_blur_samples(std::max<std::uint32_t>(scene.style.motion_blur.preview_samples, 1));
  return c;
}

MadeSource::~MadeSource() {
  if (!source) return;
  if (source->device) (void)source->device.make_current();
  { player::PlayerSources gone = std::move(source->sources); }
  if (source->device) source->device.let_go();
}

std::optional<Built> start_build(PreviewSlot& slot, EditorState& editor, std::uint32_t width, std::uint32_t height) {
  Scene scene = build_scene(editor, width, height);
  PreviewKey key = preview_key(scene.style);
  const std::uint64_t revision = editor.scene_revision();
  const double time_s = shown_time_ms(editor) / 1000.0;
  auto run = [scene = std::move(scene), gpu = slot.gpu, width, height, time_s, key,
              revision](const CancelFlag&) mutable {
    Built out{key, revision};
    auto made = build(std::move(scene), gpu, width, height, time_s);
    // The context goes to the UI thread, which draws with it from now on.
    gpu::release_current_context();
    if (made) out.made = EndedBehind<MadeSource>(std::make_unique<MadeSource>(std::move(*made)));
    else out.made = fail(std::move(made.error()));
    return out;
  };
  if (slot.synchronous) {
    // Asked for by a caller that waits for the build (it draws on its own
    // thread).
    waits::Allow building("a synchronous preview build");
    return run(CancelFlag());
  }
  // Made on a thread of its own, at the window's priority: the drawing
  // context it starts, with its workers, draws the frames the stage shows.
  // A driver's compile cannot be cut short: at the quit it is left to the
  // process's end.
  const Repaint repaint = slot.repaint;
  if (!slot.builds.start("preview-renderer", AtQuit::Abandon, [repaint] { ask_repaint(repaint); }, std::move(run))) {
    log::line("editor", "couldn't start making the preview");
    return Built{std::move(key), revision, fail("couldn't start making the preview")};
  }
  slot.pending = std::move(key);
  return std::nullopt;
}

// ---- Background pictures

namespace {

std::shared_ptr<const RgbaPicture> load_background(const BackgroundSource& source) {
  std::optional<RgbaPicture> picture;
  switch (source.kind) {
    case BackgroundSource::Kind::Image:
      if (auto p = images::load_picture(source.path)) picture = std::move(*p);
      else log::line("editor", "background picture " + source.path.string() + ": " + p.error().to_string());
      break;
    case BackgroundSource::Kind::Wallpaper: {
      Background bg;
      bg.choice = Background::Wallpaper{source.name};
      picture = background::picture(bg);
      break;
    }
    case BackgroundSource::Kind::System: {
      Background bg;
      bg.choice = Background::System{};
      picture = background::picture(bg);
      break;
    }
    case BackgroundSource::Kind::None: break;
  }
  return picture ? std::make_shared<const RgbaPicture>(std::move(*picture)) : nullptr;
}

}  // namespace

void start_background_load(PreviewSlot& slot, const BackgroundSource& source) {
  const Repaint repaint = slot.repaint;
  if (!slot.backgrounds.start("preview-background", AtQuit::Abandon, [repaint] { ask_repaint(repaint); },
                              [source](const CancelFlag&) { return LoadedBackground{source, load_background(source)}; }))
    log::line("editor", "couldn't load the background picture");
}

// ---- Frames drawn off the UI thread

namespace {
// How long the worker waits for an ask before preparing ahead, and for how
// long it goes on preparing before it looks for an ask again.
constexpr std::chrono::milliseconds kAheadPause{20};
constexpr std::chrono::milliseconds kAheadBatch{10};
// The pause while the preparation has the first seconds left (Play at any
// moment waits for those) or follows the shares of the driver's code frame
// by frame (their next frame comes within a few ms): whatever the window
// asks meanwhile makes a step give way.
constexpr std::chrono::milliseconds kSoonPause{3};
}  // namespace

FrameWorker::DeviceUse::DeviceUse(const gpu::Device& device) : status(device.make_current()) {}

FrameWorker::DeviceUse::~DeviceUse() {
  // Only a context made current here is let go of.
  if (status) gpu::release_current_context();
}

FrameWorker::FrameWorker(player::Player& player, gpu::Device device, bool shared, Repaint repaint, Repaint at_once)
    : player_(&player),
      device_(std::move(device)),
      shared_(shared),
      repaint_(std::move(repaint)),
      at_once_(std::move(at_once)) {}

Result<std::unique_ptr<FrameWorker>> FrameWorker::start(player::Player& player, gpu::Device device, bool shared,
                                                        Repaint repaint, Repaint at_once) {
  std::unique_ptr<FrameWorker> w(
      new FrameWorker(player, std::move(device), shared, std::move(repaint), std::move(at_once)));
  FrameWorker* self = w.get();
  Asks::Steps steps;
  steps.run = [self](const FrameAsk& ask, std::uint64_t number) { self->serve(ask, number); };
  steps.pause = [self] { return self->pause_before_ahead(); };
  steps.step = [self](const CancelFlag& give_way) { self->step_ahead(give_way); };
  steps.change = [self] { self->make_posted(); };
  PV_TRY(w->asks_.start("preview-frames", std::move(steps)));
  return w;
}

FrameWorker::~FrameWorker() {
  asks_.end();
  // The textures and fences go with the device current here.
  DeviceUse use(device_);
  entries_ = {};
}

void FrameWorker::ask_to_stop() { asks_.ask_to_stop(); }

std::uint64_t FrameWorker::ask(const FrameAsk& frame) {
  FrameAsk asked = frame;
  asked.asked_at = std::chrono::steady_clock::now();
  return asks_.ask(asked, [&](const FrameAsk& replaced, const Asks::Held& held) {
    // Replaced before it was drawn: lost, unless the frame of its time is
    // still to come another way (asked again now, being drawn, or drawn
    // and not taken yet).
    if (!replaced.playing || coming_locked(held, replaced.request.t_ms, frame.request.t_ms)) return;
    ++lost_playing_;
    ++lost_unbegun_;
    if (held.under_way())
      behind_ms_ = std::max(behind_ms_, std::chrono::duration<double, std::milli>(held.under_way_for()).count());
  });
}

bool FrameWorker::busy() const {
  const Asks::Held held = asks_.hold();
  return held.waiting() || held.serving();
}

void FrameWorker::release_at_rest() {
  std::unique_lock player_lock(player_mutex_, std::try_to_lock);
  if (!player_lock.owns_lock()) {
    // A first run's preparation step can hold the player for most of a
    // second: the window does not wait for it.
    release_wanted_.store(true);
    return;
  }
  release_held();
}

void FrameWorker::release_if_wanted() {
  if (!release_wanted_.exchange(false)) return;
  std::lock_guard player_lock(player_mutex_);
  release_held();
}

void FrameWorker::release_held() {
  DeviceUse use(device_);
  if (!use.status) return;
  player_->release_at_rest();
  const Asks::Held held = asks_.hold();
  // The player let go of its pictures: the next frame is drawn afresh.
  last_key_.reset();
  for (Entry& e : entries_) {
    if (e.use != Use::Free) continue;
    e.fence.reset();
    e.texture = {};
    e.size = {0, 0};
  }
  // And so do the window's copies of frames nobody holds.
  std::erase_if(window_pixels_, [](const auto& p) { return p.use_count() == 1; });
  window_readback_ = {};
}

std::optional<FinishedFrame> FrameWorker::take_locked(std::optional<double> not_after_ms) {
  // The texture the window stopped showing a frame ago is free again: that
  // frame's present is over.
  for (Entry& e : entries_)
    if (e.use == Use::Retiring) e.use = Use::Free;
  if (!finished_) return std::nullopt;
  if (not_after_ms && finished_->request.t_ms > *not_after_ms + 1e-6) return std::nullopt;
  FinishedFrame f = std::move(*finished_);
  finished_.reset();
  f.lost_playing = std::exchange(lost_playing_, 0);
  f.lost_unbegun = std::exchange(lost_unbegun_, 0);
  f.lost_untaken = std::exchange(lost_untaken_, 0);
  f.behind_ms = std::exchange(behind_ms_, 0);
  f.untaken_ms = std::exchange(untaken_ms_, 0);
  // What the stage shows from now on is this frame: later ones say how
  // they differ from it.
  if (f.drawn) changed_since_taken_ = compositor::TexelRect{};
  if (finished_entry_ >= 0) {
    for (Entry& e : entries_)
      if (e.use == Use::Shown) e.use = Use::Retiring;
    entries_[std::size_t(finished_entry_)].use = Use::Shown;
    finished_entry_ = -1;
  }
  return f;
}

std::optional<FinishedFrame> FrameWorker::take(std::optional<double> not_after_ms) {
  const Asks::Held held = asks_.hold();
  return take_locked(not_after_ms);
}

int FrameWorker::pick_entry() {
  // A free texture, else the finished frame nobody took: the new one is newer.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].use == Use::Free) return int(i);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].use == Use::Ready) return int(i);
  return -1;
}

void FrameWorker::lost_untaken_locked(const FinishedFrame& replaced) {
  ++lost_playing_;
  ++lost_untaken_;
  if (replaced.steps.read != std::chrono::steady_clock::time_point{})
    untaken_ms_ = std::max(
        untaken_ms_, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - replaced.steps.read).count());
}

bool FrameWorker::coming_locked(const Asks::Held& held, double t_ms, double asked_ms) const {
  if (t_ms == asked_ms) return true;
  if (const FrameAsk* drawing = held.under_way(); drawing && drawing->request.t_ms == t_ms) return true;
  return finished_ && finished_->request.t_ms == t_ms;
}

int FrameWorker::take_entry_locked(double t_ms) {
  const int entry = pick_entry();
  if (entry < 0) return entry;
  // A finished frame drawn over was never shown (one of the same time is
  // drawn again in its place).
  if (entries_[std::size_t(entry)].use == Use::Ready) {
    if (finished_ && finished_->playing && !finished_->unchanged && finished_->request.t_ms != t_ms)
      lost_untaken_locked(*finished_);
    finished_.reset();
    finished_entry_ = -1;
    // What the window shows now is older than the frame last drawn.
    last_key_.reset();
  }
  entries_[std::size_t(entry)].use = Use::Drawing;
  return entry;
}

std::optional<compositor::TexelRect> FrameWorker::changed_by_this_draw() {
  const compositor::Compositor& c = player_->compositor();
  // Against this worker's frame before only when this draw composed the
  // very next frame.
  const bool next = composed_after_last_ != 0 && c.composed_frames() == composed_after_last_ + 1;
  composed_after_last_ = c.composed_frames();
  return next ? c.changed_output() : std::nullopt;
}

FinishedFrame FrameWorker::draw(const FrameAsk& ask, std::uint64_t number, int& entry) {
  FinishedFrame f;
  f.number = number;
  f.request = ask.request;
  f.playing = ask.playing;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  f.steps.asked = ask.asked_at;
  f.steps.taken_up = start;
  std::lock_guard lock(player_mutex_);
  f.steps.player_held = Clock::now();
  held_frames::hold();  // a test hook: a slow draw holds the player
  held_frames::hold_step("preview-draw");
  DeviceUse use(device_);
  auto failed = [&](const Error& e) {
    f.error = e.to_string();
    last_key_.reset();
    return std::move(f);
  };
  if (!use.status) return failed(use.status.error());
  const Style& style = player_->scene().style;
  // Asked before the scene took another size: the next ask has the new one.
  if (style.width != ask.request.size.width || style.height != ask.request.size.height) return f;
  const double t_s = ask.request.t_ms / 1000.0;
  // A start the player holds at its first frame goes on once the window
  // shows that frame (or takes it undrawn): the stage lets it go.
  auto prepared = player_->prepare(t_s, ask.wait);
  if (!prepared) return failed(prepared.error());
  if (ask.playing) f.steps.prepare = player_->prepare_steps();
  if (prepared->composed.samples == 0) return f;
  f.exact = prepared->composed.exact;
  f.still_key = prepared->still_key;
  // The picture last handed over is this very frame: nothing is drawn.
  if (last_key_ && *last_key_ == prepared->key) {
    f.unchanged = true;
    return f;
  }
  if (shared_) {
    {
      const Asks::Held hand_over = asks_.hold();
      entry = take_entry_locked(ask.request.t_ms);
    }
    if (entry < 0) return failed(Error("no preview texture is free"));
    Entry& e = entries_[std::size_t(entry)];
    if (!e.texture.texture || e.size != ask.request.size) {
      e.fence.reset();
      e.texture = {};
      auto made = gpu::create_texture(device_, "preview", ask.request.size.width, ask.request.size.height,
                                      gpu::TextureFormat::Bgra8UnormSrgb,
                                      gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding |
                                          gpu::texture_usage::kCopySrc);
      if (!made) return failed(made.error());
      e.texture = std::move(*made);
      e.size = ask.request.size;
    }
    if (auto drawn = player_->draw_prepared(*prepared, e.texture.view); !drawn) return failed(drawn.error());
    f.steps.drawn = Clock::now();
    f.changed = changed_by_this_draw();
    auto fence = gpu::SubmitFence::after_submits(device_);
    if (!fence) return failed(fence.error());
    e.fence = std::move(*fence);
    // Finished on the GPU before it is handed over, so that the window's
    // wait on the fence never waits for a draw.
    if (auto idle = device_.wait_idle(); !idle) return failed(idle.error());
    f.steps.finished = Clock::now();
    f.gl_texture = gpu::gl_texture_name(e.texture.texture);
    f.fence = e.fence->handle();
    f.window_pixels = read_for_window(e);
    f.steps.read = Clock::now();
  } else {
    // For a window that puts pictures from their own pixels, the rows as
    // read (blue first), straight into a buffer it shares with the server;
    // the kit's straight RGBA otherwise.
    const int w = int(ask.request.size.width), h = int(ask.request.size.height);
    std::shared_ptr<ui_kit::ServerPixels> into = ui_kit::window_takes_server_pixels() ? window_buffer(w, h) : nullptr;
    if (into && into->bytes() == std::size_t(w) * std::size_t(h) * 4) {
      auto drawn = player_->render_prepared_into(*prepared, {into->data(), into->bytes()});
      if (!drawn) return failed(drawn.error());
      if (!*drawn) return f;
      f.steps.drawn = f.steps.finished = Clock::now();
      f.changed = changed_by_this_draw();
      into->find_opaque();
      f.window_pixels = std::move(into);
    } else {
      auto drawn = player_->render_prepared_to_bytes(*prepared);
      if (!drawn) return failed(drawn.error());
      if (drawn->empty()) return f;
      f.steps.drawn = f.steps.finished = Clock::now();
      f.changed = changed_by_this_draw();
      f.rgba = std::move(*drawn);
      // BGRA rows to the kit's straight RGBA.
      swap_red_blue(f.rgba);
    }
    f.steps.read = Clock::now();
  }
  last_key_ = prepared->key;
  f.drawn = true;
  f.render_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return f;
}

std::shared_ptr<ui_kit::ServerPixels> FrameWorker::window_buffer(int w, int h) {
  // Buffers of another size go once nobody holds them; one nobody else
  // holds is written again. At most a few: the one shown, the one the
  // window put last, the one being written, a spare.
  std::erase_if(window_pixels_, [&](const auto& p) { return p.use_count() == 1 && (p->width() != w || p->height() != h); });
  for (const auto& p : window_pixels_)
    if (p.use_count() == 1 && p->width() == w && p->height() == h) return p;
  constexpr std::size_t kMostBuffers = 4;
  if (window_pixels_.size() >= kMostBuffers) return nullptr;
  std::shared_ptr<ui_kit::ServerPixels> made = ui_kit::ServerPixels::make(w, h);
  if (made) window_pixels_.push_back(made);
  return made;
}

std::shared_ptr<const ui_kit::ServerPixels> FrameWorker::read_for_window(const Entry& e) {
  if (!ui_kit::window_takes_server_pixels()) {
    window_pixels_.clear();
    return nullptr;
  }
  std::shared_ptr<ui_kit::ServerPixels> into = window_buffer(int(e.size.width), int(e.size.height));
  if (!into) return nullptr;
  if (window_readback_.width() != e.size.width || window_readback_.height() != e.size.height) {
    auto ring = gpu::ReadbackRing::create(device_, "preview for the window", e.size.width, e.size.height,
                                          gpu::TextureFormat::Bgra8UnormSrgb, 1);
    if (!ring) return nullptr;
    window_readback_ = std::move(*ring);
  }
  gpu::CommandEncoder encoder = device_.create_command_encoder("preview for the window");
  auto slot = window_readback_.record(encoder, e.texture.texture);
  if (!slot || !device_.queue().submit(encoder)) return nullptr;
  // Blue, green, red, alpha, top row first: what the window's pixels are.
  if (!window_readback_.read(*slot, {into->data(), into->bytes()})) return nullptr;
  into->find_opaque();
  return into;
}

namespace {

// How long the worker gives way to a window that could not have the player:
// a window that gave up does not stop the preparation for longer.
constexpr std::chrono::milliseconds kGiveWayAtMost{250};

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::uint64_t FrameWorker::post(std::function<void(player::Player&)> fn) {
  // Made on the worker, with the player held there.
  return asks_.post([this, fn = std::move(fn)] { fn(*player_); });
}

bool FrameWorker::ran(std::uint64_t n) const { return asks_.ran(n); }

void FrameWorker::make_posted() {
  {
    std::lock_guard player_lock(player_mutex_);
    run_posted();
  }
  // An edit it made may give the preparation frames to record again.
  look_again_ = true;
}

void FrameWorker::want_player() {
  std::int64_t none = 0;
  (void)player_wanted_since_.compare_exchange_strong(none, steady_ns());
  asks_.give_way();
}

bool FrameWorker::player_wanted() const {
  const std::int64_t since = player_wanted_since_.load();
  return since != 0 && steady_ns() - since < std::chrono::nanoseconds(kGiveWayAtMost).count();
}

bool FrameWorker::ahead_step_fits_now() {
  std::optional<double> due;
  {
    const Asks::Held held = asks_.hold();
    if (!held.waiting() && !held.posted() && finished_ && finished_->playing && (finished_->drawn || finished_->unchanged))
      due = finished_->request.t_ms;
  }
  const double now_ms = player_->current_time().seconds * 1000.0;
  // Until a step has been measured, one draws about as long as a frame.
  const bool fits = ahead_step_fits(due, now_ms, ahead_step_ms_ > 0 ? ahead_step_ms_ : last_draw_ms_);
  // Not now: the next chance comes once the next frame is drawn, whose
  // ask wakes the worker before this pause is over.
  if (!fits) ahead_soon_.store(false);
  return fits;
}

bool FrameWorker::prepare_ahead(const CancelFlag& give_way) {
  std::lock_guard lock(player_mutex_);
  ahead_soon_.store(false);
  // Playing, the next frame comes first: a step can take as long as the
  // driver's making of a state's code. Only a play whose first frame went
  // at once (every program kept) has its first seconds gone over here
  // between its frames, a step at a time, each giving way to the next
  // frame asked: the states the coming frames draw in are loaded from the
  // driver's cache before those frames come, in their order.
  const bool between_frames = player_->playing();
  if (between_frames && (!player_->ahead_while_playing() || player_->start_held())) {
    // Not before the first frame is shown and let go; looked at again soon
    // after.
    ahead_soon_.store(player_->ahead_while_playing());
    return true;
  }
  // A step cannot be cut short inside a draw: one begun too close to the
  // next frame's ask holds that frame back past its time. It waits for the
  // slack after the next frame is drawn.
  if (between_frames && !ahead_step_fits_now()) return true;
  DeviceUse use(device_);
  if (!use.status) return false;
  // Most frames make nothing new and take a moment: those go together
  // until the batch's time is up, so that the first seconds are gone over
  // well before Play rather than one frame a pause.
  const auto until = std::chrono::steady_clock::now() + kAheadBatch;
  // Anything the window wants of the player from here on (Play, an edit, a
  // frame, the worker's end) stops the frame being recorded between two
  // draws: a step can take as long as the driver's making of a state's code.
  if (player_wanted()) give_way.cancel();
  for (;;) {
    const auto step_began = std::chrono::steady_clock::now();
    auto more = player_->prepare_ahead(std::chrono::milliseconds(0), &give_way);
    if (!more) log::line("editor", more.error().to_string());
    // A start the window could not hand over goes in between two steps,
    // and its first frame comes before any more of them.
    run_posted();
    if (between_frames) {
      const double step_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - step_began).count();
      ahead_step_ms_ = std::max(step_ms, 0.8 * ahead_step_ms_);
      ahead_soon_.store(more && *more && player_->ahead_while_playing() && !player_->ahead_waits_for_programs());
      return true;
    }
    if (player_->playing()) return true;
    if (!more || !*more) return false;
    // Not begun yet (it waits for the code made elsewhere), behind that
    // code, or time is up, or the window waits for the player (Play
    // pressed, an edit).
    // A frame left for a program the rehearsal is making waits the longer
    // pause: a link takes a while.
    ahead_soon_.store((player_->ahead_behind() || !player_->ahead_first_seconds_done()) &&
                      !player_->ahead_waits_for_programs());
    if (!player_->preparing_ahead() || player_->ahead_behind() || player_->ahead_waits_for_programs() ||
        std::chrono::steady_clock::now() >= until ||
        give_way.is_cancelled() || player_wanted())
      return true;
  }
}

std::optional<std::chrono::milliseconds> FrameWorker::pause_before_ahead() {
  // Until the rehearsal's frames are recorded again on this device, one a
  // pause between asks; once they are, looked at again after each ask (an
  // edit since gives it frames to record again).
  if (std::exchange(look_again_, false) && !ahead_) {
    std::lock_guard player_lock(player_mutex_);
    ahead_ = player_->ahead_wanted();
  }
  if (!ahead_) return std::nullopt;
  return ahead_soon_.load() ? kSoonPause : kAheadPause;
}

void FrameWorker::step_ahead(const CancelFlag& give_way) {
  // The window's next try has the player first.
  if (player_wanted()) return;
  ahead_ = prepare_ahead(give_way);
  release_if_wanted();
}

void FrameWorker::serve(const FrameAsk& ask, std::uint64_t number) {
  int entry = -1;
  FinishedFrame f = draw(ask, number, entry);
  if (ask.playing && f.drawn) {
    last_draw_ms_ = f.render_s * 1000;
    // A long step (a state's code loaded) is not held against the steps
    // after it for the rest of the play: its weight fades frame by frame.
    ahead_step_ms_ *= 0.9;
    // The slack before this frame's time is the next chance for a step
    // of the preparation: looked at soon.
    ahead_soon_.store(true);
  }
  {
    // A start or pause posted meanwhile follows the frame asked before it.
    std::lock_guard player_lock(player_mutex_);
    run_posted();
  }
  Handed handed;
  {
    Asks::Held held = asks_.hold();
    handed = hand_over_locked(held, ask, number, std::move(f), entry);
  }
  if (handed.dropped_drawn) {
    // The frame drawn last will never show: the next one is drawn.
    std::lock_guard player_lock(player_mutex_);
    last_key_.reset();
  }
  if (handed.due && at_once_ && *at_once_) (*at_once_)();
  else if ((!ask.quiet || handed.answered_again || handed.due) && repaint_ && *repaint_) (*repaint_)();
  release_if_wanted();
  look_again_ = true;
}

FrameWorker::Handed FrameWorker::hand_over_locked(Asks::Held& held, const FrameAsk& ask, std::uint64_t number,
                                                  FinishedFrame f, int entry) {
  Handed out;
  // The frame is the window's from here, though its wake is still to come.
  held.handed_over();
  if (entry >= 0) entries_[std::size_t(entry)].use = f.drawn ? Use::Ready : Use::Free;
  if (f.drawn) {
    // Against the frame the stage took last: this one's change and
    // those of the frames drawn since (none of them shown).
    if (changed_since_taken_ && f.changed) {
      changed_since_taken_ = compositor::united(*changed_since_taken_, *f.changed);
    } else {
      changed_since_taken_.reset();
    }
    f.changed = changed_since_taken_;
  } else if (f.error) {
    // What a failed draw left in the compositor is not known.
    changed_since_taken_.reset();
  }
  if (f.unchanged && finished_ && finished_->drawn) {
    // The frame not taken yet shows this ask's picture: it answers it.
    finished_->number = number;
    finished_->request = f.request;
    finished_->playing = f.playing;
    finished_->still_key = f.still_key;
  } else {
    if (finished_) {
      // The frame before, not taken: this one replaces it (lost
      // unless it is of the same time, or the picture shown already).
      if (finished_->playing && !finished_->unchanged && finished_->request.t_ms != f.request.t_ms)
        lost_untaken_locked(*finished_);
      if (finished_entry_ >= 0) entries_[std::size_t(finished_entry_)].use = Use::Free;
      out.dropped_drawn = finished_->drawn && !f.drawn;
    }
    finished_ = std::move(f);
    finished_entry_ = finished_->drawn ? entry : -1;
  }
  // Asked for again while it was drawn (its time came before it was
  // done): the frame answers that ask too, and the window takes it now
  // rather than after the worker went over it again.
  const FrameAsk* waiting = held.waiting();
  if (finished_ && finished_->drawn && finished_->exact && waiting && waiting->playing && finished_->playing &&
      waiting->request == finished_->request) {
    out.due = waiting->due;
    finished_->number = held.waiting_number();
    held.answered_waiting();
    waiting = nullptr;
    out.answered_again = true;
  }
  // A playing frame whose time has come (asked at it, or a frame of
  // its time or later asked since) is shown as soon as it is done:
  // held for the display's next refresh, its successor's time could
  // come first.
  out.due = out.due || (ask.playing && ask.due) ||
            (finished_ && finished_->playing && waiting && waiting->playing && waiting->due &&
             waiting->request.t_ms >= finished_->request.t_ms);
  // Far behind the window (a starved machine), the frame is not worth a
  // turn of its own: the next one is asked already.
  if (out.due && finished_ && waiting && waiting->due &&
      waiting->request.t_ms > finished_->request.t_ms + 1.5 * waiting->frame_ms)
    out.due = false;
  return out;
}

// ---- Slot

void PreviewSlot::end_player_behind() {
  if (frames) frames->ask_to_stop();
  asked.reset();
  // The retiring thread makes the device current to free the player's
  // textures: it must not stay current here.
  if (device) device.let_go();
  EndedBehind<EndingPlayer> ending(std::make_unique<EndingPlayer>(std::move(frames), std::move(player),
                                                                  std::exchange(device, {}), std::exchange(texture, {})));
}

void PreviewSlot::retire() {
  end_player_behind();
  *this = PreviewSlot();
}

PreviewSlot::PreviewSlot() = default;
PreviewSlot::PreviewSlot(PreviewSlot&&) noexcept = default;

// Member by member in order: the old worker ends before the old player goes.
PreviewSlot& PreviewSlot::operator=(PreviewSlot&&) noexcept = default;

void end_player(std::unique_ptr<FrameWorker>& frames, std::unique_ptr<player::Player>& player, gpu::Device& device,
                PreviewTexture& texture) {
  // A frame being drawn finishes first; then the player may go.
  frames.reset();
  if (device) (void)device.make_current();
  // Silent first: its decoders may take a while to go.
  if (player) player->pause();
  // The player's textures are freed here with its device current; the
  // device is let go of after, so that the next preview or export may take
  // it up (with the programs it linked) on its own thread.
  player.reset();
  texture = {};
  if (device) device.let_go();
}

PreviewSlot::~PreviewSlot() {
  // The builds and loads end on their own; what they make has nowhere to go
  // and ends behind the window.
  builds = {};
  backgrounds = {};
  end_player(frames, player, device, texture);
}

}  // namespace palvoro::preview
