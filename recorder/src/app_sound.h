#pragma once
// The sound of chosen applications: the "app-sound-capture" thread of a take.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recorder/src/sound_thread.h"

namespace palvoro {

struct CaptureShared;

// Captures the sound of the running processes named in `apps` (executable
// names, letters compared without case) with their process trees, mixed
// into the take's computer-sound track; returns when `stop` is set.
void app_sound_thread(const std::shared_ptr<CaptureShared>& shared, const std::vector<std::string>& apps,
                      const std::vector<std::int32_t>& excluded, const std::atomic<bool>& stop,
                      AudioWarnings& warnings);

}  // namespace palvoro
