#pragma once
// Whether a picture or logo file the project names can still be read. The
// answers are kept for the whole process, keyed by the path and the kind of
// check, and a file is decoded again only when its modification time or
// size changed on disk (or it appeared or went away).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace palvoro::readable_media {

enum class Check : std::uint8_t { Logo, Picture };

// True when the file reads as a logo (at 128 pixels) or as a picture. Any
// thread may ask; one check of a file runs at a time.
bool media_is_readable(const std::optional<std::filesystem::path>& path, Check check);

}  // namespace palvoro::readable_media
