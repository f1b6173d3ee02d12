#pragma once
// The preview's frames drawn away from the UI thread. One worker per player
// ("preview-frames") owns the player's GPU device while it draws: it takes
// the newest frame the stage asked for, draws it into one of three textures
// of the window's share group (or, without a share group, reads it back as
// pixels), waits until the GPU has finished it and hands it over. The stage
// takes the newest finished frame each UI frame and never waits for a draw
// in progress, except for the bounded wait of a paused seek.
//
// Textures in turn: one the window shows, one it showed last frame (its
// present may still read it), and one the worker draws into; a finished
// frame the stage has not taken yet is drawn over by the next one.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/thread.h"
#include "compositor/src/playback/player.h"
#include "editor/src/stage/preview.h"
#include "gpu/src/gpu.h"
#include "gpu/src/shared_context.h"

namespace palvoro::preview {

// One frame asked of the worker.
struct FrameAsk {
  RenderRequest request;
  std::chrono::milliseconds wait{0};  // how long the player may wait for decoded pictures
  bool playing = false;               // asked while playing (counted as a requested frame)
};

// A frame the worker finished (drawn or not).
struct FinishedFrame {
  std::uint64_t number = 0;  // the ask's number
  RenderRequest request;
  bool playing = false;
  bool drawn = false;
  std::optional<std::string> error;
  double render_s = 0;  // the draw on the worker, until the GPU finished it
  // In the share group: the texture's GL name and the fence after its work.
  std::uint32_t gl_texture = 0;
  const void* fence = nullptr;
  // Read back: straight RGBA rows.
  std::vector<std::uint8_t> rgba;
  // Frames asked while playing that were drawn over, or replaced before
  // they were drawn, since the last frame taken: none of them was shown.
  std::uint64_t lost_playing = 0;
};

class FrameWorker {
 public:
  // Starts "preview-frames" for `player`, whose compositor draws on
  // `device`; `shared`: frames stay in textures of the window's share group.
  // The device must not be current on any thread. `repaint` is asked for
  // after every finished frame.
  static Result<std::unique_ptr<FrameWorker>> start(player::Player& player, gpu::Device device, bool shared,
                                                    Repaint repaint);
  // Lets a draw in progress finish, ends the worker and frees the textures.
  ~FrameWorker();
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // Asks for a frame; it replaces an ask the worker has not started. Returns
  // the ask's number.
  std::uint64_t ask(const FrameAsk& frame);
  // The newest finished frame not taken yet, if any. In the share group its
  // texture is the one shown from now on; the one shown before is kept for
  // the present of this UI frame and drawn into again from the next.
  std::optional<FinishedFrame> take();
  // Waits at most `limit` until ask `number` (or a later one) has finished,
  // then takes it as `take` does; none when the time ran out.
  std::optional<FinishedFrame> take_when_finished(std::uint64_t number, std::chrono::milliseconds limit);
  // An ask waits or is being drawn.
  bool busy() const;

  // Runs `fn(player)` on the calling thread between two draws, with the
  // player's device current there (and let go of afterwards): everything
  // that changes the player or touches its device goes through here.
  template <class F>
  decltype(auto) with_player(F&& fn) {
    std::lock_guard lock(player_mutex_);
    DeviceUse use(device_);
    return fn(*player_);
  }

 private:
  enum class Use : std::uint8_t { Free, Drawing, Ready, Shown, Retiring };
  struct Entry {
    gpu::GpuTexture texture;
    PixelSize size{0, 0};
    std::shared_ptr<gpu::SubmitFence> fence;
    Use use = Use::Free;
  };
  // The device current on this thread for a scope, let go of after it.
  struct DeviceUse {
    explicit DeviceUse(const gpu::Device& device);
    ~DeviceUse();
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;
    Status status;
  };

  FrameWorker(player::Player& player, gpu::Device device, bool shared, Repaint repaint);
  void run();
  FinishedFrame draw(const FrameAsk& ask, std::uint64_t number, int entry);
  int pick_entry();
  std::optional<FinishedFrame> take_locked();

  player::Player* player_;
  gpu::Device device_;
  const bool shared_;
  Repaint repaint_;
  Thread thread_;

  // Held while the player draws or is changed.
  std::mutex player_mutex_;

  // The hand-over, in short sections only.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::optional<std::pair<std::uint64_t, FrameAsk>> waiting_;
  std::uint64_t next_number_ = 1;
  std::uint64_t drawing_ = 0;        // the ask being drawn, 0 when none
  std::uint64_t finished_number_ = 0;  // the newest ask finished
  std::optional<FinishedFrame> finished_;  // not taken yet
  int finished_entry_ = -1;
  std::uint64_t lost_playing_ = 0;
  std::array<Entry, 3> entries_;
};

}  // namespace palvoro::preview
