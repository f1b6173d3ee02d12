#pragma once
// Tests that play tones through the shared sound server run one at a time:
// a recording of "the chosen application's sound" hears every player of that
// name, and the tones of one test would otherwise be heard by another.
// A test that needs the test microphone silent (a live meter in a picture
// it compares) holds one too. Hold one of these for the whole test; other
// processes holding one wait.

#include <string>

namespace palvoro::platform::testing {

class SoundServerLock {
 public:
  SoundServerLock();
  ~SoundServerLock();
  SoundServerLock(const SoundServerLock&) = delete;
  SoundServerLock& operator=(const SoundServerLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace palvoro::platform::testing
