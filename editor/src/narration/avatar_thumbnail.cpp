#include "editor/src/narration/avatar_thumbnail.h"

#include <algorithm>
#include <utility>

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

namespace {

using Made = AvatarPreviewCache::Made;
using Asks = AvatarPreviewCache::Asks;

// The next address to fetch; none once none is left or the job is told to
// stop, and then no job takes the addresses any more.
std::optional<std::string> next_ask(Asks& asks, const CancelFlag& stop) {
  std::lock_guard lock(asks.mutex);
  if (stop.is_cancelled() || asks.urls.empty()) {
    asks.taken_on = false;
    return std::nullopt;
  }
  std::string url = std::move(asks.urls.front());
  asks.urls.pop_front();
  return url;
}

Made made_from(const std::string& url, const PreviewFetch& fetch) {
  Made made{url, std::nullopt};
  if (auto bytes = fetch(url)) {
    auto picture = make_thumbnail(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (picture) made.picture = std::move(*picture);
  }
  return made;
}

// The job: one download after another, in the order they were asked for,
// each picture reported as it is made.
void make_asked(Asks& asks, const PreviewFetch& fetch, const std::function<void()>& wake, const CancelFlag& stop,
                const Reports<Made>& reports) {
  while (auto next = next_ask(asks, stop)) {
    if (!reports.send(made_from(*next, fetch))) {
      // Nobody takes them any more: the cache is gone.
      std::lock_guard lock(asks.mutex);
      asks.taken_on = false;
      return;
    }
    if (wake) wake();
  }
}

}  // namespace

AvatarPreviewCache::AvatarPreviewCache(std::function<void()> wake, PreviewFetch fetch)
    : wake_(std::move(wake)), fetch_(std::move(fetch)) {}

AvatarPreviewCache::~AvatarPreviewCache() = default;

void AvatarPreviewCache::keep_made(ui_kit::Host& host) {
  jobs_.answer_ready();
  for (Made& made : std::exchange(made_, {})) {
    std::optional<ui_kit::Id> id;
    if (made.picture) {
      const ui_kit::Id got = ui_kit::set_picture(host, "avatar-" + made.url, static_cast<int>(kThumbnailSide),
                                                 static_cast<int>(kThumbnailSide), *made.picture,
                                                 ui_kit::PictureFilter::Linear);
      if (got) id = got;
    }
    textures_[made.url] = id;
  }
  std::erase_if(makers_, [](const WindowJob& job) { return !job.pending(); });
}

bool AvatarPreviewCache::ask(const std::string& url) {
  {
    std::lock_guard lock(asks_->mutex);
    asks_->urls.push_back(url);
    if (asks_->taken_on) return true;
    asks_->taken_on = true;
  }
  // A download cannot be cut short: the quit leaves one under way behind.
  WindowJob job = jobs_.stream<Made>(
      "avatar-thumbnails", AtQuit::Abandon,
      [asks = asks_, fetch = fetch_, wake = wake_](const CancelFlag& stop, const Reports<Made>& reports) {
        make_asked(*asks, fetch, wake, stop, reports);
      },
      [this](Made made) { made_.push_back(std::move(made)); }, [] {});
  if (job) {
    makers_.push_back(std::move(job));
    return true;
  }
  // No job took the address, nor any asked before it.
  std::lock_guard lock(asks_->mutex);
  asks_->urls.clear();
  asks_->taken_on = false;
  return false;
}

std::optional<ui_kit::Id> AvatarPreviewCache::preview_texture(ui_kit::Host& host, const std::string& url) {
  keep_made(host);
  if (auto known = textures_.find(url); known != textures_.end()) return known->second;
  textures_[url] = std::nullopt;  // asked for once, whatever comes of it
  if (!url.starts_with("https://")) return std::nullopt;
  // Without a job no picture comes; the discs show their glyph.
  if (ask(url)) ++asked_;
  return std::nullopt;
}

}  // namespace palvoro::avatar_picker
