#pragma once
// What the card and slide rasteriser carries from card to card: the card
// fonts, a cache of decoded pictures and logos (one entry per path and
// requested size, reloaded when the file's modification time changes,
// least recently used pictures given up past 512 MiB), and the text scale
// memory of the slide templates. One thread uses a context at a time; the
// pictures it hands out are shared read-only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compositor/src/pictures/picture.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {

using SharedPicture = std::shared_ptr<const RgbaPicture>;

class CardContext {
 public:
  CardContext();

  text::FontSystem& fonts() { return *fonts_; }

  // Size 0: the picture at its own size; any other size: the logo rendering
  // with that longer side. None when it cannot be loaded (the failure is
  // cached until the file changes).
  SharedPicture picture(const std::filesystem::path& path, std::uint32_t size);
  SharedPicture picture_full_size(const std::filesystem::path& path) { return picture(path, 0); }
  // Sizes in steps of 64 from 64 to 4096, so near sizes share an entry.
  SharedPicture sized_picture(const std::filesystem::path& path, std::uint32_t size);
  std::uint64_t cached_bytes() const;

  // The slide templates' text scale memory (1.0 for a missing key); emptied
  // whole when it holds more than 4096 entries at a store.
  float text_scale(std::uint64_t key) const;
  void store_text_scale(std::uint64_t key, float scale);

 private:
  struct Key {
    std::filesystem::path path;
    std::uint32_t size = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    SharedPicture picture;
    std::uint64_t last_use = 0;
    std::optional<std::filesystem::file_time_type> modified;
  };

  std::unique_ptr<text::FontSystem> fonts_;
  std::unordered_map<Key, Entry, KeyHash> pictures_;
  std::unordered_map<std::uint64_t, float> text_scales_;
  std::uint64_t uses_ = 0;
};

namespace cards {

struct WarmPicture {
  std::filesystem::path path;
  bool full_size = false;
};

// A new context with the pictures preloaded: the first collection until the
// cache holds more than 256 MiB, the second (full size) until 384 MiB.
std::unique_ptr<CardContext> warm_up(const std::vector<WarmPicture>& pictures,
                                     const std::vector<std::filesystem::path>& more);

}  // namespace cards
}  // namespace palvoro
