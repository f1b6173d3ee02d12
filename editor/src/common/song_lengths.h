#pragma once
// Songs' lengths, measured once per version of a file behind the window
// ("music-length") and kept for the lanes and the sound settings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>


namespace palvoro::pieces {

// The song's length in 48 kHz frames once measured; none while it is being
// measured or when it cannot be read. The first ask for a version of a file
// starts its measurement; `measured` is called from its thread when done.
std::optional<std::uint64_t> cached_song_length(const std::filesystem::path& path,
                                                const std::function<void()>& measured = {});
// Waits for every measurement under way (tests).
void wait_for_measurements();

}  // namespace palvoro::pieces
