#pragma once
// The sound of a project's look: mix volume, loudness, bit rate, background
// music, click sounds and silence detection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "compositor/src/style/color.h"

namespace palvoro {

struct QueuedSong {
  std::filesystem::path path;
  bool operator==(const QueuedSong&) const = default;
};
PV_STYLE(QueuedSong);

// The songs play in this order: `path` when set, then each of `queue`.
struct MusicSettings {
  std::optional<std::filesystem::path> path;
  std::vector<QueuedSong> queue;
  bool repeat = true;
  bool muted = false;
  double volume = 0.35;
  bool ducking = true;
  double duck_db = -10.0;
  double fade_in_ms = 1500.0;
  double fade_out_ms = 2500.0;
  double loop_crossfade_ms = 1500.0;

  bool operator==(const MusicSettings&) const = default;
};
PV_STYLE(MusicSettings);

enum class ClickSound { Soft, Crisp, Trackpad, Studio, Glass, Mechanical, Whisper };
PV_STYLE_ENUM(ClickSound);

// Level of each kind of pointer moment; a plain click has none of its own.
struct MomentLevels {
  double right_click = 1.0;
  double double_click = 1.0;
  double drag = 0.8;
  double scroll = 0.5;
  double hover = 0.0;
  double whoosh = 0.0;

  bool operator==(const MomentLevels&) const = default;
};
PV_STYLE(MomentLevels);

// The person's own sound files, one per kind of moment.
struct CustomSounds {
  std::optional<std::filesystem::path> click;
  std::optional<std::filesystem::path> right_click;
  std::optional<std::filesystem::path> double_click;
  std::optional<std::filesystem::path> drag;
  std::optional<std::filesystem::path> scroll;
  std::optional<std::filesystem::path> hover;
  std::optional<std::filesystem::path> whoosh;

  bool operator==(const CustomSounds&) const = default;
};
PV_STYLE(CustomSounds);

struct ClickSettings {
  bool enabled = false;
  ClickSound sound = ClickSound::Soft;
  double volume = 0.5;
  double max_speed = 2.0;
  double pan = 0.35;
  MomentLevels moments;
  bool duck = true;
  CustomSounds custom;

  bool operator==(const ClickSettings&) const = default;
};
PV_STYLE(ClickSettings);

struct SilenceSettings {
  double threshold = 0.1;
  double window_ms = 50.0;
  double margin_ms = 500.0;

  bool operator==(const SilenceSettings&) const = default;
};
PV_STYLE(SilenceSettings);

struct AudioStyle {
  double master_volume = 1.0;
  bool normalize = true;
  double target_lufs = -16.0;
  double true_peak_db = -1.0;
  std::uint32_t bitrate = 192000;
  MusicSettings music;
  ClickSettings clicks;
  SilenceSettings silence;

  bool operator==(const AudioStyle&) const = default;
};
PV_STYLE(AudioStyle);

}  // namespace palvoro
