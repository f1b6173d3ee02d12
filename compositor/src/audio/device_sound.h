#pragma once
// Moving a project's sound settings from the system track to the external
// device when the recording's system track actually holds a cabled device's
// sound.

#include <string_view>

namespace palvoro {
struct Project;
struct Metadata;
enum class AudioKind : std::uint8_t;
}  // namespace palvoro

namespace palvoro::audio {

// "microphone", "system", "externalDevice".
std::string_view kind_name(AudioKind kind);

// The metadata names an external device and some session has a system track.
bool recording_has_device_sound(const Metadata& metadata);

// Renames (or drops, when the device has its own) the "system" settings entry
// and moves every slice's system volume to the device volume. True when
// anything changed.
bool migrate_device_sound(Project& project, const Metadata& metadata);

// The same with the project's recording folder's metadata; false when that
// cannot be read.
bool migrate_device_sound_of_folder(Project& project);

}  // namespace palvoro::audio
