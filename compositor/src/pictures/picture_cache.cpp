#include "compositor/src/pictures/picture_cache.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"
#include "compositor/src/text/fonts.h"

namespace palvoro {

namespace {
constexpr std::uint64_t kBudget = 512ull << 20;
constexpr std::uint32_t kLongest = 3200;
}  // namespace

std::size_t CardContext::KeyHash::operator()(const Key& k) const {
  return std::filesystem::hash_value(k.path) ^ (std::size_t(k.size) * 0x9E3779B97F4A7C15ull);
}

CardContext::CardContext() : fonts_(card_fonts::create()) {}

SharedPicture CardContext::picture(const std::filesystem::path& path, std::uint32_t size) {
  ++uses_;
  std::optional<std::filesystem::file_time_type> modified;
  {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (!ec) modified = t;
  }
  Key key{path, size};
  if (auto it = pictures_.find(key); it != pictures_.end() && it->second.modified == modified) {
    it->second.last_use = uses_;
    return it->second.picture;
  }
  auto loaded = size == 0 ? images::load_picture(path) : logos::render_svg(path, size);
  SharedPicture pic;
  if (loaded) {
    RgbaPicture p = std::move(*loaded);
    if (std::max(p.width, p.height) > kLongest) {
      const double s = double(kLongest) / std::max(p.width, p.height);
      const auto side = [&](std::uint32_t v) {
        return std::max<std::uint32_t>(std::uint32_t(std::lround(v * s)), 1);
      };
      p = picture::resized(p, side(p.width), side(p.height));
    }
    pic = std::make_shared<const RgbaPicture>(std::move(p));
  }
  pictures_[key] = Entry{pic, uses_, modified};
  // Give up the least recently used other pictures while over budget;
  // cached failures and the entry just stored stay.
  while (cached_bytes() > kBudget) {
    auto victim = pictures_.end();
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      if (!it->second.picture || it->first == key) continue;
      if (victim == pictures_.end() || it->second.last_use < victim->second.last_use) victim = it;
    }
    if (victim == pictures_.end()) break;
    pictures_.erase(victim);
  }
  return pic;
}

SharedPicture CardContext::sized_picture(const std::filesystem::path& path, std::uint32_t size) {
  std::uint32_t s = std::clamp<std::uint32_t>(size, 64, 4096);
  s = std::min<std::uint32_t>((s + 63) / 64 * 64, 4096);
  return picture(path, s);
}

std::uint64_t CardContext::cached_bytes() const {
  std::uint64_t total = 0;
  for (const auto& [k, e] : pictures_) {
    if (e.picture) total += e.picture->byte_size();
  }
  return total;
}

float CardContext::text_scale(std::uint64_t key) const {
  auto it = text_scales_.find(key);
  return it == text_scales_.end() ? 1.0f : it->second;
}

void CardContext::store_text_scale(std::uint64_t key, float scale) {
  if (text_scales_.size() > 4096) text_scales_.clear();
  text_scales_[key] = scale;
}

namespace cards {

std::unique_ptr<CardContext> warm_up(const std::vector<WarmPicture>& pictures,
                                     const std::vector<std::filesystem::path>& more) {
  auto ctx = std::make_unique<CardContext>();
  for (const WarmPicture& p : pictures) {
    ctx->picture(p.path, p.full_size ? 0 : 1024);
    if (ctx->cached_bytes() > (256ull << 20)) break;
  }
  for (const auto& p : more) {
    ctx->picture(p, 0);
    if (ctx->cached_bytes() > (384ull << 20)) break;
  }
  return ctx;
}

}  // namespace cards
}  // namespace palvoro
