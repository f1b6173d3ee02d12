#pragma once
// Hearing a voice before choosing it: the sample behind a voice's link is
// downloaded once into the per-user cache and played on the default sound
// output from a thread of its own. A token moved by every start and stop
// tells a playing thread to end, within 50 ms; only the thread whose token
// is still current may change the shared state when it ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/window_jobs.h"

namespace palvoro::voice_sample {

// The cache file's name for a link: a stable hash of the link up to its
// first "?", and the link's extension when it is mp3, wav, m4a or aac
// (else mp3).
std::string cache_name(std::string_view link);
// The cached sample of a link, downloaded (https only, at most 8 MiB) into
// `folder` first when it is not there; a half-written download never
// carries the final name.
using Download = std::function<Result<std::string>(const std::string& link)>;
Result<std::filesystem::path> cached_path(const std::string& link, const std::filesystem::path& folder,
                                          const Download& download);
// Where samples are kept: "voice-samples" in the per-user cache folder.
std::filesystem::path cache_folder();

// Plays a sound file on the default output to its end, or until
// `keep_playing` answers no (asked at least every 50 ms).
Status play_file(const std::filesystem::path& path, const std::function<bool()>& keep_playing);

// A picker's sample player. What it shares with the playing thread is
// `shared`; the player itself stays on the UI thread and waits for its
// threads when dropped.
struct Player {
  struct Shared {
    std::mutex mutex;
    std::optional<std::string> playing;  // the voice whose sample plays
    std::optional<std::string> error;    // the last failure, for the picker to show
    std::uint64_t token = 0;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  // Plays a link while the check answers yes (the download and the sound
  // output; tests put a stand-in here).
  std::function<Status(const std::string& link, const std::function<bool()>& keep_playing)> play;

  // The playbacks, each a "voice-sample" job of this set (made with the
  // first), joined behind the window as it ends.
  std::unique_ptr<WindowJobs> jobs;

  Player();
  Player(Player&&) = default;
  Player& operator=(Player&&) = default;
  ~Player();  // stops what plays, without waiting for it
};

bool is_playing(const Player& player, std::string_view voice_id);
// A click on a sample: stops it when it plays, else stops any other and
// starts this one (clearing the last error). `wake` asks for a frame when
// the playback ends.
void toggle(Player& player, const std::string& voice_id, const std::string& link, std::function<void()> wake);
void stop(Player& player);
// The last failure's text, taken out.
std::optional<std::string> take_error(Player& player);

}  // namespace palvoro::voice_sample
