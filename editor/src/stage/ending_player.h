#pragma once
// A player with what draws it, held as one owner so that it ends in one
// order wherever it goes (`preview::end_player`): the frame being drawn
// finishes, the player falls silent and goes with its device current, its
// texture after it, and the device is let go of last. Held as an
// `EndedBehind<EndingPlayer>`, it ends so on the retiring thread.

#include <memory>
#include <utility>

#include "editor/src/stage/preview.h"

namespace palvoro::preview {

struct EndingPlayer {
  EndingPlayer(std::unique_ptr<FrameWorker> f, std::unique_ptr<player::Player> p, gpu::Device d, PreviewTexture t)
      : frames(std::move(f)), player(std::move(p)), device(std::move(d)), texture(std::move(t)) {}
  EndingPlayer(const EndingPlayer&) = delete;
  EndingPlayer& operator=(const EndingPlayer&) = delete;
  ~EndingPlayer() { end_player(frames, player, device, texture); }

  std::unique_ptr<FrameWorker> frames;
  std::unique_ptr<player::Player> player;
  gpu::Device device;
  PreviewTexture texture;
};

}  // namespace palvoro::preview
