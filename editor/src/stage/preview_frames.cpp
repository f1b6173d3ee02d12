/*
 * Draws preview frames on a thread of its own and hands them over through slots that hold one ask
 * and one result. ask() fills waiting_, run() moves it out and passes it to draw(), and take() or
 * take_when_finished() empties finished_. mutex_ guards those slots and the use marked on each
 * texture and is not held during a draw, while player_mutex_ keeps a draw and with_player apart. A
 * texture goes from Free to Drawing, Ready, Shown, Retiring and back to Free.
 */
#include "editor/src/stage/preview_frames.h"

#include <fmt/format.h>

#include <utility>

namespace palvoro::preview {

// A failure is kept in status, so that draw() can report it as the frame's error.
FrameWorker::DeviceUse::DeviceUse(const gpu::Device& device) : status(device.make_current()) {}

FrameWorker::DeviceUse::~DeviceUse() {
  // Only a context made current here is let go of.
  if (status) gpu::release_current_context();
}

FrameWorker::FrameWorker(player::Player& player, gpu::Device device, bool shared, Repaint repaint)
    : player_(&player), device_(std::move(device)), shared_(shared), repaint_(std::move(repaint)) {}

Result<std::unique_ptr<FrameWorker>> FrameWorker::start(player::Player& player, gpu::Device device, bool shared,
                                                        Repaint repaint) {
  std::unique_ptr<FrameWorker> w(new FrameWorker(player, std::move(device), shared, std::move(repaint)));
  // The thread keeps this raw pointer: moving the unique_ptr to the caller leaves the object at
  // its address, and the destructor joins the thread before the object goes.
  FrameWorker* self = w.get();
  PV_TRY_ASSIGN(w->thread_, Thread::spawn("preview-frames", [self] { self->run(); }));
  return w;
}

FrameWorker::~FrameWorker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that run() cannot miss it between testing its condition and going to
    // sleep. An ask still waiting is dropped, as run() looks at stop_ first.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // The textures and fences go with the device current here.
  DeviceUse use(device_);
  // Only after the join, since a draw in progress still uses its entry.
  entries_ = {};
}

std::uint64_t FrameWorker::ask(const FrameAsk& frame) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    // Numbers start at 1 and only grow, so 0 can mean "none" in drawing_. If ask 6 replaces a
    // waiting ask 5, finishing 6 also ends a wait for 5.
    number = next_number_++;
    if (waiting_ && waiting_->second.playing) ++lost_playing_;  // replaced before it was drawn
    waiting_.emplace(number, frame);
  }
  changed_.notify_all();
  return number;
}

bool FrameWorker::busy() const {
  std::lock_guard lock(mutex_);
  return waiting_.has_value() || drawing_ != 0;
}

// The caller holds mutex_. With A Shown and B Ready, this call makes B Shown and A Retiring, and
// the next call frees A, even if no new frame has finished by then.
std::optional<FinishedFrame> FrameWorker::take_locked() {
  // The texture the window stopped showing a frame ago is free again: that
  // frame's present is over.
  for (Entry& e : entries_)
    if (e.use == Use::Retiring) e.use = Use::Free;
  if (!finished_) return std::nullopt;
  FinishedFrame f = std::move(*finished_);
  finished_.reset();
  f.lost_playing = std::exchange(lost_playing_, 0);
  // A frame read back as pixels, or one not drawn, has no entry, and the texture on show stays
  // Shown.
  if (finished_entry_ >= 0) {
    for (Entry& e : entries_)
      if (e.use == Use::Shown) e.use = Use::Retiring;
    entries_[std::size_t(finished_entry_)].use = Use::Shown;
    finished_entry_ = -1;
  }
  return f;
}

std::optional<FinishedFrame> FrameWorker::take() {
  std::lock_guard lock(mutex_);
  return take_locked();
}

std::optional<FinishedFrame> FrameWorker::take_when_finished(std::uint64_t number, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The wait lets go of mutex_, which run() needs to deliver the frame. When the time runs out
  // nothing is taken and no retiring texture is freed.
  if (!changed_.wait_for(lock, limit, [&] { return finished_number_ >= number || stop_; })) return std::nullopt;
  return take_locked();
}

// Called with mutex_ held while nothing is Drawing. At most one texture is Shown and one Retiring,
// so one of the three is Free or Ready.
int FrameWorker::pick_entry() {
  // A free texture, else the finished frame nobody took: the new one is newer.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].use == Use::Free) return int(i);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].use == Use::Ready) return int(i);
  return -1;
}

// Runs without mutex_, so asks and takes go on meanwhile. A frame can come back with drawn false
// and no error, as when the sizes differ or no samples were drawn.
FinishedFrame FrameWorker::draw(const FrameAsk& ask, std::uint64_t number, int entry) {
  FinishedFrame f;
  f.number = number;
  f.request = ask.request;
  f.playing = ask.playing;
  const auto start = std::chrono::steady_clock::now();
  std::lock_guard lock(player_mutex_);
  // Declared after the lock, so the context is let go of before another thread can enter
  // with_player.
  DeviceUse use(device_);
  auto failed = [&](const Error& e) {
    f.error = e.to_string();
    return std::move(f);
  };
  if (!use.status) return failed(use.status.error());
  const Style& style = player_->scene().style;
  // Asked before the scene took another size: the next ask has the new one.
  if (style.width != ask.request.size.width || style.height != ask.request.size.height) return f;
  const double t_s = ask.request.t_ms / 1000.0;
  if (shared_) {
    if (entry < 0) return failed(Error("no preview texture is free"));
    Entry& e = entries_[std::size_t(entry)];
    if (!e.texture.texture || e.size != ask.request.size) {
      // The old fence and texture go before the new one is made. If that fails the entry stays
      // empty, and the next draw into it tries again.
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
    auto drawn = player_->render(t_s, e.texture.view, ask.wait);
    if (!drawn) return failed(drawn.error());
    if (drawn->samples == 0) return f;
    auto fence = gpu::SubmitFence::after_submits(device_);
    if (!fence) return failed(fence.error());
    e.fence = std::move(*fence);
    // Finished on the GPU before it is handed over, so that the window's
    // wait on the fence never waits for a draw.
    if (auto idle = device_.wait_idle(); !idle) return failed(idle.error());
    f.gl_texture = gpu::gl_texture_name(e.texture.texture);
    // A borrowed handle: the entry owns the fence and replaces it only when it is drawn into
    // again.
    f.fence = e.fence->handle();
  } else {
    auto drawn = player_->render_to_bytes(t_s, ask.wait);
    if (!drawn) return failed(drawn.error());
    if (drawn->first.samples == 0 || drawn->second.empty()) return f;
    f.rgba = std::move(drawn->second);
    // BGRA rows to the kit's straight RGBA.
    for (std::size_t i = 0; i + 3 < f.rgba.size(); i += 4) std::swap(f.rgba[i], f.rgba[i + 2]);
  }
  f.drawn = true;
  f.render_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return f;
}

void FrameWorker::run() {
  for (;;) {
    std::uint64_t number = 0;
    FrameAsk ask;
    int entry = -1;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || waiting_.has_value(); });
      if (stop_) return;
      number = waiting_->first;
      ask = waiting_->second;
      waiting_.reset();
      drawing_ = number;
      if (shared_) {
        entry = pick_entry();
        if (entry >= 0) {
          // A finished frame drawn over was never shown.
          if (entries_[std::size_t(entry)].use == Use::Ready) {
            if (finished_ && finished_->playing) ++lost_playing_;
            // Cleared here, so that the block after the draw does not count the same frame as lost
            // a second time.
            finished_.reset();
            finished_entry_ = -1;
          }
          entries_[std::size_t(entry)].use = Use::Drawing;
        }
      }
    }
    FinishedFrame f = draw(ask, number, entry);
    {
      std::lock_guard lock(mutex_);
      if (entry >= 0) entries_[std::size_t(entry)].use = f.drawn ? Use::Ready : Use::Free;
      if (finished_) {
        // The frame before, not taken: this one replaces it.
        if (finished_->playing) ++lost_playing_;
        if (finished_entry_ >= 0) entries_[std::size_t(finished_entry_)].use = Use::Free;
      }
      finished_ = std::move(f);
      // Reads finished_, as f has been moved from.
      finished_entry_ = finished_->drawn ? entry : -1;
      // Set for failed frames too, else take_when_finished would sit out its whole limit.
      finished_number_ = number;
      drawing_ = 0;
    }
    changed_.notify_all();
    // Called with no lock of the worker held.
    if (repaint_ && *repaint_) (*repaint_)();
  }
}

}  // namespace palvoro::preview
