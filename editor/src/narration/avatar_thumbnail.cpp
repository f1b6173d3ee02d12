#include "editor/src/narration/avatar_thumbnail.h"

#include <algorithm>

#include "compositor/src/pictures/codecs.h"
#include "ui-kit/src/host/picture.h"
#include "media/src/pixels.h"

namespace palvoro::avatar_picker {

namespace {
// A preview picture is small; one far larger than a screen is refused
// rather than decoded.
constexpr std::uint32_t kLargestSide = 8192;
}  // namespace

Square thumbnail_square(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t m = std::min(w, h);
  return {(w - m) / 2, h > w ? (h - m) / 5 : 0, m};
}

Result<std::vector<std::uint8_t>> make_thumbnail(std::span<const std::uint8_t> bytes) {
  const codecs::Format format = codecs::guess_format(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (format == codecs::Format::Unknown) return fail("the preview picture is in no known format");
  codecs::Limits limits;
  limits.max_width = kLargestSide;
  limits.max_height = kLargestSide;
  auto picture = codecs::decode(format, bytes, limits);
  if (!picture) return tl::unexpected(std::move(picture.error()));
  const Square sq = thumbnail_square(picture->width, picture->height);
  if (sq.side == 0) return fail("the preview picture is empty");
  std::vector<std::uint8_t> square(std::size_t(sq.side) * sq.side * 4);
  for (std::uint32_t y = 0; y < sq.side; ++y) {
    const std::uint8_t* row = picture->pixels.data() + (std::size_t(sq.top + y) * picture->width + sq.left) * 4;
    std::copy(row, row + std::size_t(sq.side) * 4, square.data() + std::size_t(y) * sq.side * 4);
  }
  std::vector<std::uint8_t> out(std::size_t(kThumbnailSide) * kThumbnailSide * 4);
  // The scaler works on any four 8-bit channels alike.
  if (auto scaled = yuv::scale_bgra_into(square, sq.side, sq.side, out, kThumbnailSide * 4, 0, 0, kThumbnailSide,
                                         kThumbnailSide);
      !scaled)
    return tl::unexpected(std::move(scaled.error()));
  return out;
}

AvatarPreviewCache::AvatarPreviewCache(std::function<void()> wake, PreviewFetch fetch)
    : wake_(std::move(wake)), fetch_(std::move(fetch)) {}

AvatarPreviewCache::~AvatarPreviewCache() {
  // The worker ends when it finds no more addresses, or when it cannot
  // hand back the picture it made.
  requests_.reset();
  results_.reset();
}

std::optional<ui_kit::Id> AvatarPreviewCache::preview_texture(ui_kit::Host& host, const std::string& url) {
  while (auto made = results_.try_receive()) {
    std::optional<ui_kit::Id> id;
    if (made->picture) {
      const ui_kit::Id got = ui_kit::set_picture(host, "avatar-" + made->url, static_cast<int>(kThumbnailSide),
                                                 static_cast<int>(kThumbnailSide), *made->picture,
                                                 ui_kit::PictureFilter::Linear);
      if (got) id = got;
    }
    textures_[made->url] = id;
  }
  if (auto known = textures_.find(url); known != textures_.end()) return known->second;
  textures_[url] = std::nullopt;  // asked for once, whatever comes of it
  if (!url.starts_with("https://")) return std::nullopt;
  if (!worker_) {
    auto [ask, asks] = channel<std::string>();
    auto [give, given] = channel<Made>();
    auto started = Thread::spawn("avatar-thumbnails", [asks = std::move(asks), give = std::move(give),
                                                       fetch = fetch_, wake = wake_]() mutable {
      // One download after another, in the order they were asked for.
      while (auto next = asks.receive()) {
        Made made{*next, std::nullopt};
        if (auto bytes = fetch(*next)) {
          auto picture = make_thumbnail(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
          if (picture) made.picture = std::move(*picture);
        }
        if (!give.send(std::move(made))) return;
        if (wake) wake();
      }
    });
    // Without a worker no picture comes; the discs show their glyph.
    if (!started) return std::nullopt;
    worker_ = std::make_unique<Thread>(std::move(*started));
    requests_ = std::move(ask);
    results_ = std::move(given);
  }
  ++asked_;
  (void)requests_.send(url);
  return std::nullopt;
}

}  // namespace palvoro::avatar_picker
