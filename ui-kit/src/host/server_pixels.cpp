#include "ui-kit/src/host/server_pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstring>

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
  // Eight bytes (two pixels) at a time: the spare bytes of both are the top
  // byte of each little-endian half. The loop has no branch, so the compiler
  // folds it into wide vector ANDs; a megabyte a frame then costs tens of
  // microseconds instead of a byte-by-byte walk.
  constexpr std::uint64_t kSpare = 0xFF000000FF000000ull;
  const std::size_t n = bytes();
  const std::size_t words = n / 8;
  std::uint64_t all = ~std::uint64_t{0};
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t w;
    std::memcpy(&w, data_ + i * 8, 8);
    all &= w;
  }
  bool opaque = (all & kSpare) == kSpare;
  // An odd pixel count leaves one pixel past the last pair.
  if (n % 8 != 0) opaque = opaque && data_[n - 1] == 255;
  opaque_ = opaque;
}

bool window_takes_server_pixels() { return g_window_takes.load(std::memory_order_relaxed); }
void set_window_takes_server_pixels(bool takes) { g_window_takes.store(takes, std::memory_order_relaxed); }

}  // namespace palvoro::ui_kit
