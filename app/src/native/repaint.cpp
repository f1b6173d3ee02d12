// Painting a panel, its drop shadow, putting the pixels on screen, its
// placement, the animation timer and live pictures drawn over the cached
// pixmap.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/src/native/canvas.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/panel.h"
#include "platform/src/panels/panel_windows.h"

namespace palvoro {
namespace {

std::uint32_t pixels_of(double points, double scale) {
  const double v = std::round(points * scale);
  if (!(v >= 1)) return 1;  // NaN included
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<Pixmap> Canvas::paint(double scale) {
  const std::uint32_t w = pixels_of(width_, scale);
  const std::uint32_t h = pixels_of(height_, scale);
  std::optional<Painter> painter = Painter::create(w, h, static_cast<float>(scale));
  if (!painter) return std::nullopt;
  if (view_busy_ || !view_) {
    // Drawn from the next dispatch instead; the old pixels stay meanwhile.
    request_repaint();
    return std::nullopt;
  }
  Frame frame{hover_, pressed_, *painter, {}, animations_, Rect{0, 0, width_, height_}, canvas::clock_now(), false,
              panel::animations_on(), !window_ || platform::panels::compositing()};
  auto keep = view_;
  view_busy_ = true;
  keep->draw(frame);
  view_busy_ = false;
  if (focus_zone_) {
    const auto z = std::find_if(frame.zones.begin(), frame.zones.end(), [&](const HitZone& h) { return h.id == *focus_zone_; });
    if (z == frame.zones.end()) focus_zone_.reset();
    else
      style::stroke_round_rect(*painter, {z->rect.x - 1, z->rect.y - 1, z->rect.width + 2, z->rect.height + 2}, 7, 2,
                               palette::kAccentLight);
  }

  std::vector<std::pair<Rect, std::string>> tips;
  for (const auto& z : frame.zones) {
    if (z.tooltip) tips.emplace_back(z.rect, *z.tooltip);
  }
  if (tips != tooltips_) {
    // The zones changed under a resting pointer: its next move finds them.
    hide_tooltip();
    tip_at_.reset();
    tooltips_ = std::move(tips);
  }
  zones_ = std::move(frame.zones);
  if (access_ != frame.access) access_ = std::move(frame.access);
  panel::tell_painted();
  wants_frames_ = frame.wants_another_frame;
  set_animating();
  return std::move(*painter).finish();
}

void Canvas::repaint() {
  dirty_ = false;
  std::optional<Pixmap> content = paint(scale_);
  if (!content) return;
  const std::int32_t m = margin();
  if (shadow_ && m > 0) {
    const std::uint64_t sw = std::uint64_t(content->width) + 2 * std::uint64_t(m);
    const std::uint64_t sh = std::uint64_t(content->height) + 2 * std::uint64_t(m);
    if (sw <= 0x7fffffff && sh <= 0x7fffffff && sw * sh <= (std::uint64_t(1) << 31)) {
      Pixmap out(static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh));
      const std::vector<std::uint8_t>& shadow = shadow_for(*content, m);
      std::memcpy(out.pixels.data(), shadow.data(), std::min(shadow.size(), out.pixels.size()));
      // The body over the shadow, source-over (both premultiplied).
      for (std::uint32_t y = 0; y < content->height; ++y) {
        const std::uint8_t* s = content->row(y);
        std::uint8_t* d = out.row(y + static_cast<std::uint32_t>(m)) + std::size_t(m) * 4;
        for (std::uint32_t x = 0; x < content->width; ++x, s += 4, d += 4) {
          const unsigned inv = 255u - s[3];
          if (inv == 0) {
            std::memcpy(d, s, 4);
          } else if (inv != 255 || s[0] | s[1] | s[2]) {
            for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * inv + 127) / 255);
          }
        }
      }
      content = std::move(out);
    }
  }
  last_pixmap_ = std::make_unique<Pixmap>(std::move(*content));
  present();
}

const std::vector<std::uint8_t>& Canvas::shadow_for(const Pixmap& content, std::int32_t m) {
  ShadowCache& c = shadow_cache_;
  const std::uint64_t sw = std::uint64_t(content.width) + 2 * std::uint64_t(m);
  const std::uint64_t sh = std::uint64_t(content.height) + 2 * std::uint64_t(m);
  const auto dy = static_cast<std::uint32_t>(std::max(0.0, std::round(6.0 * scale_)));
  const std::size_t n = std::size_t(content.width) * content.height;
  bool same = c.width == content.width && c.height == content.height && c.margin == m && c.dy == dy && c.scale == scale_ &&
              c.alpha.size() == n && !c.pixels.empty();
  for (std::size_t i = 0; same && i < n; ++i) same = c.alpha[i] == content.pixels[i * 4 + 3];
  if (same) return c.pixels;

  c.alpha.resize(n);
  for (std::size_t i = 0; i < n; ++i) c.alpha[i] = content.pixels[i * 4 + 3];
  c.width = content.width, c.height = content.height, c.margin = m, c.dy = dy, c.scale = scale_;
  // The body's alpha shifted 6 points down, blurred, at most 80 of 255.
  std::vector<std::uint8_t> mask(sw * sh, 0);
  for (std::uint32_t y = 0; y < content.height; ++y) {
    const std::uint64_t my = y + std::uint64_t(m) + dy;
    if (my >= sh) break;
    std::memcpy(mask.data() + my * sw + std::uint64_t(m), c.alpha.data() + std::size_t(y) * content.width,
                content.width);
  }
  style::blur_alpha(mask, static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), 9.0 * scale_);
  c.pixels.assign(sw * sh * 4, 0);
  for (std::uint64_t i = 0; i < sw * sh; ++i) c.pixels[i * 4 + 3] = static_cast<std::uint8_t>(mask[i] * 80 / 255);
  return c.pixels;
}

void Canvas::present() {
  if (!last_pixmap_) return;
  const Pixmap* shown = last_pixmap_.get();
  Pixmap copy;
  const bool any_media =
      std::any_of(media_.begin(), media_.end(), [](const Media& v) { return !v.hidden && v.picture; });
  if (any_media) {
    copy = *last_pixmap_;
    draw_media(copy, margin(), scale_);
    shown = &copy;
  }
  ++presents_;
  if (!window_) return;
  window_->present(shown->pixels.data(), shown->width, shown->height);
}

void Canvas::move_to(std::int32_t x, std::int32_t y, double width, double height, double scale) {
  const bool size_changed = !(width == width_) || !(height == height_);
  width_ = width;
  height_ = height;
  if (size_changed) {
    position_ = {x, y};
    scale_ = scale;
    if (window_) window_->move(x - margin(), y - margin());
    dirty_ = true;
    repaint();
    return;
  }
  const bool scale_changed = !(scale == scale_);
  const bool moved = position_ != std::pair{x, y};
  scale_ = scale;
  position_ = {x, y};
  if (scale_changed || !last_pixmap_) {
    if (window_) window_->move(x - margin(), y - margin());
    dirty_ = true;
    repaint();
    return;
  }
  if (moved && window_) window_->move(x - margin(), y - margin());
}

void Canvas::set_shadow(bool on) {
  if (shadow_ == on) return;
  shadow_ = on;
  dirty_ = true;
  if (window_) window_->move(position_.first - margin(), position_.second - margin());
  repaint();
}

void Canvas::set_size(double width, double height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  request_repaint();
}

void Canvas::set_animating() {
  if (!window_) return;
  const bool needed = wants_frames_ || !media_.empty();
  if (needed && !timer_running_) {
    timer_running_ = window_->start_timer(1, 16);
  } else if (!needed && timer_running_) {
    window_->stop_timer(1);
    timer_running_ = false;
  }
}

void Canvas::tick() {
  if (!window_ || !window_->visible()) return;
  const bool changed = poll_media();
  if (wants_frames_ || dirty_) {
    repaint();
  } else if (changed) {
    present();
  }
}

// --- live pictures ---------------------------------------------------------------

std::uint32_t Canvas::add_media(const Rect& rect, double radius, bool mirrored, FrameSource source) {
  const std::uint32_t id = next_media_id_++;
  media_.push_back(Media{rect, std::move(source), radius, 0, nullptr, id, mirrored, false});
  set_animating();
  return id;
}

void Canvas::set_media_rect(std::uint32_t id, const Rect& rect, double radius) {
  bool changed = false;
  for (auto& v : media_) {
    if (v.id != id) continue;
    changed = changed || !(v.rect == rect) || v.radius != radius;
    v.rect = rect;
    v.radius = radius;
  }
  if (changed) present();
}

void Canvas::set_media_hidden(std::uint32_t id, bool hidden) {
  bool changed = false;
  for (auto& v : media_) {
    if (v.id != id) continue;
    changed = changed || v.hidden != hidden;
    v.hidden = hidden;
  }
  if (changed) present();
}

void Canvas::remove_media(std::uint32_t id) {
  std::erase_if(media_, [&](const Media& v) { return v.id == id; });
  set_animating();
  present();
}

bool Canvas::poll_media() {
  bool changed = false;
  for (auto& v : media_) {
    if (!v.source) continue;
    std::optional<MediaPicture> got = v.source(v.stamp);
    if (!got || got->stamp == v.stamp || !got->picture) continue;
    v.stamp = got->stamp;
    v.picture = got->picture;
    if (!v.hidden) changed = true;
  }
  return changed;
}

void Canvas::draw_media(Pixmap& pixmap, double offset, double scale) const {
  for (const auto& v : media_) {
    if (v.hidden || !v.picture || v.picture->width == 0 || v.picture->height == 0) continue;
    // The view's rect in pixels of the pixmap.
    const Rect px{v.rect.x * scale + offset, v.rect.y * scale + offset, v.rect.width * scale, v.rect.height * scale};
    auto shape = style::round_rect_path(px, v.radius * scale);
    if (!shape) continue;
    auto painter = Painter::create(pixmap.width, pixmap.height, 1.0f);
    if (!painter) continue;
    // Cover fit: centred, cropped on the longer side; mirrored views flip.
    const double pw = v.picture->width;
    const double ph = v.picture->height;
    double k = std::max(v.rect.width / pw, v.rect.height / ph);
    if (std::isnan(k)) k = v.rect.width / pw;
    const double ox = v.rect.x + (v.rect.width - pw * k) / 2;
    const double oy = v.rect.y + (v.rect.height - ph * k) / 2;
    const Rect target{ox * scale + offset, oy * scale + offset, pw * k * scale, ph * k * scale};
    const Pixmap* picture = v.picture.get();
    Pixmap flipped;
    if (v.mirrored) {
      flipped = *picture;
      for (std::uint32_t y = 0; y < flipped.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(flipped.row(y));
        std::reverse(row, row + flipped.width);
      }
      picture = &flipped;
    }
    style::with_clip(*painter, px, v.radius * scale, [&] { style::draw_image(*painter, *picture, target); });
    const Pixmap layer = std::move(*painter).finish();
    // Source-over onto the pixmap.
    const std::size_t n = std::min(layer.pixels.size(), pixmap.pixels.size()) / 4;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* s = &layer.pixels[i * 4];
      if (s[3] == 0) continue;
      std::uint8_t* d = &pixmap.pixels[i * 4];
      const unsigned inv = 255u - s[3];
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * inv + 127) / 255);
    }
  }
}

}  // namespace palvoro
