#include "ui-kit/src/host/server_pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>

namespace palvoro::ui_kit {

namespace {
std::atomic<bool> g_window_takes{false};
}  // namespace

std::shared_ptr<ServerPixels> ServerPixels::make(int width, int height) {
  // A window's side at most: 16k pixels.
  constexpr int kMostSide = 16384;
  if (width <= 0 || height <= 0 || width > kMostSide || height > kMostSide) return nullptr;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  const int segment = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment < 0) return nullptr;
  void* at = shmat(segment, nullptr, 0);
  // Gone once every side let go of it, whatever happens to the program (the
  // X server on this system may still attach a segment marked so while this
  // process has it attached).
  shmctl(segment, IPC_RMID, nullptr);
  if (at == reinterpret_cast<void*>(-1)) return nullptr;
  return std::shared_ptr<ServerPixels>(new ServerPixels(width, height, segment, static_cast<std::uint8_t*>(at)));
}

ServerPixels::~ServerPixels() {
  if (data_) shmdt(data_);
}

void ServerPixels::find_opaque() {
  std::uint8_t alpha = 255;
  const std::size_t n = bytes();
  for (std::size_t i = 3; i < n; i += 4) alpha &= data_[i];
  opaque_ = alpha == 255;
}

bool window_takes_server_pixels() { return g_window_takes.load(std::memory_order_relaxed); }
void set_window_takes_server_pixels(bool takes) { g_window_takes.store(takes, std::memory_order_relaxed); }

}  // namespace palvoro::ui_kit
