/*
 * Draws a slide into cached textures and composes them into one layer for a given time. `layer_at`
 * finds the slide, hashes its inputs and calls `render_slide` when that hash is new, then lets
 * `update_number` refresh the counting number. A second hash, over how far each piece has come in,
 * decides whether the composed texture is drawn again, in the order backdrop, base, pieces. That
 * hash reads the pieces and the number, so it has to follow both updates. The functions in
 * `slides` keep no state and turn a slide's state into visibility and rectangles.
 */
#include "compositor/src/gpu/slide_layer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "base/src/hash.h"
#include "base/src/json/json.h"
#include "base/src/log.h"
#include "compositor/src/gpu/background.h"
#include "compositor/src/scene/tone.h"

namespace palvoro::compositor {
namespace {

namespace fs = std::filesystem;
using namespace gpu::texture_usage;

fs::path resolved(const fs::path& path, const std::optional<fs::path>& folder) {
  // With no folder a relative path stays relative, and file calls then read it from the working
  // directory.
  if (path.is_absolute() || !folder) return path;
  return *folder / path;
}

// A file's modification time as a present flag, seconds and nanoseconds.
void write_modified(hash::SipHasher13& h, const std::optional<fs::path>& path) {
  // The overload with an error code does not throw, so a file that cannot be read is hashed like
  // no file at all. Once it appears, the hash changes and the slide is drawn again.
  std::error_code ec;
  const auto modified = path ? fs::last_write_time(*path, ec) : fs::file_time_type{};
  if (!path || ec) {
    h.write_u8(0);
    return;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  // Rounds towards the past, as integer division alone rounds towards zero. For -1 ns this gives
  // second -1 and 999,999,999 ns, which keeps the remainder non-negative for the unsigned write.
  const std::int64_t seconds = ns / 1'000'000'000 - (ns % 1'000'000'000 < 0 ? 1 : 0);
  h.write_u8(1);
  h.write_i64(seconds);
  h.write_u32(std::uint32_t(ns - seconds * 1'000'000'000));
}

// The stagger factor and entrance length of a motion feel.
double stagger_of(Feel f) {
  switch (f) {
    case Feel::Off: return 0;
    case Feel::Calm: return 1.0;
    case Feel::Lively: return 0.9;
    case Feel::Crisp: return 0.6;
  }
  return 1.0;
}
double entrance_of(Feel f) {
  switch (f) {
    // Just above zero, so that a time divided by it stays finite.
    case Feel::Off: return 0.000001;
    case Feel::Calm: return 0.55;
    case Feel::Lively: return 0.495;
    case Feel::Crisp: return 0.33;
  }
  return 0.55;
}

// NaN becomes 0 here; its comparisons are all false, so the clamp would not turn it into a number.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// A fully revealed slide: what a slide without a reveal state shows.
scene::SlideState revealed(const SlideItem* slide) {
  // With `animated` off, kinds 0 and 1 count as fully in, and the largest `points_shown` lets the
  // point rows' steps pass the test in `piece_visibility`.
  scene::SlideState st;
  st.slide = slide;
  st.animated = false;
  st.points_shown = std::numeric_limits<std::uint64_t>::max();
  return st;
}

// Leaves out the image, which `upload_pieces` turns into the texture. `step` takes the card's key:
// `render_slide` matches it with an element's id for kind 0, and `piece_visibility` reads it as a
// point's number for kind 6.
SlidePiece piece_from(CardPiece&& p) {
  SlidePiece s;
  s.kind = p.code;
  s.motion = p.motion;
  s.when = p.when;
  s.x = p.left, s.y = p.top, s.width = p.width, s.height = p.height;
  s.anchor = p.anchor;
  s.cue = p.start;
  s.order = p.index, s.group = p.count;
  s.step = p.key;
  return s;
}

}  // namespace

SlideSize slide_size(const Scene& scene, double t, std::uint32_t device_limit) {
  SlideAt where;
  if (!scene.slide_shown_at(t, &where)) return {};
  return slide_size(scene, t, where, device_limit);
}

SlideSize slide_size(const Scene& scene, double t, const SlideAt& where, std::uint32_t device_limit) {
  const Style& st = scene.style;
  SlideSize out;
  // A zoom over the slide's span will magnify it: it is drawn sharper.
  double z = 1;
  for (const ZoomSegment& seg : scene.zoom_track) {
    // Segments are in seconds and the slide's span in milliseconds. Both comparisons are strict,
    // so a zoom starting at 2 s does not count for a slide that ends at 2000.
    if (seg.start * 1000 < where.end && seg.end * 1000 > where.start && std::isfinite(seg.level)) {
      z = std::max(z, seg.level);
    }
  }
  out.zoom = std::clamp(z, 1.0, 2.0);
  const ScreenPlacement p = memo::placement_at(scene, t);
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  // The inset is given in 1080ths of the shorter side: 54 is 54 px in a 1920 × 1080 style and 108
  // px in a 3840 × 2160 one.
  const double m = std::max<double>(finite(st.inset.size), 0) * std::min(st.width, st.height) / 1080.0;
  double ax = finite(p.screen.size.x), ay = finite(p.screen.size.y);
  // The margin comes off both edges of each axis, and at least 2 px remain however large the inset
  // is.
  if (m > 0) ax = std::max(ax - 2 * m, 2.0), ay = std::max(ay - 2 * m, 2.0);
  ax *= out.zoom;
  ay *= out.zoom;
  const double limit = std::min<double>(std::max(device_limit, 1u), 3840);
  // Shrinks both sides by one factor to keep the shape, and never enlarges. 3840 × 2160 on a
  // device limited to 2048 gets 2048 / 3840 and becomes 2048 × 1152.
  const double f = std::min(limit / std::max({ax, ay, 1.0}), 1.0);
  out.width = std::uint32_t(std::max(std::round(ax * f), 16.0));
  out.height = std::uint32_t(std::max(std::round(ay * f), 16.0));
  return out;
}

Result<std::vector<SlidePiece>> upload_pieces(const gpu::Device& device, std::vector<CardPiece> pieces) {
  std::vector<SlidePiece> out;
  out.reserve(pieces.size());
  for (CardPiece& p : pieces) {
    // The upload reads the image, so it comes before the piece is moved from.
    PV_TRY_ASSIGN(gpu::GpuTexture texture,
                  overlays::upload_rgba_texture(device, "slide piece", p.image.pixels, p.image.width, p.image.height));
    SlidePiece s = piece_from(std::move(p));
    s.texture = std::move(texture);
    out.push_back(std::move(s));
  }
  return out;
}

namespace slides {

// How far a piece has come in, 0 being hidden and 1 fully there. The kind decides which clock
// counts: the point steps, the time since the reveal, the element's cue or the slide's intro.
double piece_visibility(const SlidePiece& piece, const scene::SlideState& st, double cue) {
  switch (piece.kind) {
    case 6:
      // A point row: hidden until its step comes in, showing that step's
      // progress while it does.
      if (piece.step < st.points_shown) return 1;
      return st.point_animating && piece.step == st.point_index ? st.point_progress : 0;
    case 1: {
      if (piece.motion == 0 || !st.animated) return 1;
      // A short slide shortens the entrance to its half span: with 0.1 the length is 0.1 instead
      // of 0.3 or 0.4. The floor of 0.001 keeps the division below valid.
      const double length = std::max(std::min(piece.motion == 1 ? 0.3 : 0.4, st.half_span), 0.001);
      const double q = clamp01(st.since_reveal / length);
      // Fast at first and slow at the end: halfway through the time, 1 - 0.5³ = 0.875 is already
      // in.
      return 1 - std::pow(1 - q, 3);
    }
    case 0: {
      if (!st.animated) return 1;
      // A cue that is not known lies infinitely far ahead, so the piece stays hidden.
      const double x = std::isnan(cue) ? std::numeric_limits<double>::infinity() : cue;
      const bool grouped = piece.group > 0;
      // Parts of a group start one after the other within 0.9 s times the stagger factor. Part 2
      // of 4 under Calm waits 2 / 4 × 0.9 × 1 = 0.45 s, and then shows at once, as groups are not
      // eased.
      const double c = grouped ? double(piece.order) / double(piece.group) * 0.9 * stagger_of(st.feel) : 0.0;
      const double since = st.elapsed - (x + c);
      const bool eased = piece.motion != 0 && piece.motion != 5 && !grouped && st.feel != Feel::Off;
      if (eased) return ease_progress(clamp01(since / entrance_of(st.feel)), st.feel);
      return since >= 0 ? 1 : 0;
    }
    default:
      // Texts, the bar, the number and pictures follow the intro.
      if (!st.intro_time) return 1;
      return ease_progress(clamp01((*st.intro_time - cue) / 0.55), st.feel);
  }
}

PieceDraw piece_draw(const SlidePiece& p, double v, float H, const std::optional<PieceDraw>& number) {
  // `a` is limited to 0..1 for sizes and opacity, but `u` is not: a `v` above 1 makes it negative
  // and carries the piece past its resting place.
  const float a = float(std::clamp(v, 0.0, 1.0)), u = float(1 - v);
  PieceDraw d{p.x, p.y, p.width, p.height, a};
  auto scaled = [&](float s) {
    // Scales about the centre: a 100 px wide piece at 0.94 becomes 94 px wide and starts 3 px
    // further right.
    d.width = p.width * s, d.height = p.height * s;
    d.x = p.x + (p.width - d.width) / 2, d.y = p.y + (p.height - d.height) / 2;
  };
  switch (p.kind) {
    case 0:
      // Shifts are fractions of the slide's height, so they look alike at any size. Motion 2
      // starts 0.025 × `H` lower, which is 27 px at 1080; motion 4 uncovers the width from the
      // left edge, and motions without a branch only fade.
      if (p.motion == 3) scaled(0.94f + 0.06f * a);
      else if (p.motion == 4) d.width = p.width * a;
      else if (p.motion == 2) d.y += 0.025f * (1 - a) * H;
      break;
    case 1:
      // Here motion 3 grows into place while motion 4 starts 4 % too large and shrinks into it.
      if (p.motion == 2) d.y += 0.01f * (1 - a) * H;
      else if (p.motion == 3) scaled(0.96f + 0.04f * a);
      else if (p.motion == 4) scaled(1.04f - 0.04f * a);
      else if (p.motion == 0) d.opacity = 1;
      break;
    case 2:
      // A wipe growing from its anchor.
      d.width = p.width * a;
      // Anchor 0 holds the left edge, 1 the right and 0.5 the middle. A 200 px bar at a quarter is
      // 50 px wide and with anchor 0.5 starts 75 px in.
      d.x = p.x + (p.width - d.width) * p.anchor;
      d.opacity = 1;
      break;
    case 4:
      // The counted text comes with its own rectangle, which replaces the piece's; the opacity
      // still follows the piece.
      if (number) d = {number->x, number->y, number->width, number->height, a};
      d.y += 0.03f * u * H;
      break;
    case 5: scaled(1 + 0.04f * u); break;
    case 6: d.y += 0.022f * u * H; break;
    default: d.y += 0.03f * u * H; break;
  }
  return d;
}

// Steps of 1/4096, so 0.5 becomes 2048. `draw_pieces` draws from the same rounded value that goes
// into the compose hash, so equal hashes mean equal pictures. NaN and negative values give 0,
// which hides the piece.
std::uint32_t quantised(double v) {
  if (std::isnan(v)) return 0;
  return std::uint32_t(std::clamp(std::round(v * 4096), 0.0, double(std::numeric_limits<std::uint32_t>::max())));
}

// Colours are 0xRRGGBB in sRGB, which `draw_backdrop` splits and makes linear; a theme outside the
// list gets Paper's values.
BackdropTint backdrop_tint(SlideTheme theme) {
  switch (theme) {
    case SlideTheme::Paper: return {0.74f, 0xf7f5f2};
    case SlideTheme::Stage: return {0.62f, 0x121212};
    case SlideTheme::Vovozez: return {0.74f, 0xffa17d};
    case SlideTheme::Minimal: return {0.74f, 0xffffff};
    case SlideTheme::Midnight: return {0.62f, 0x0d1626};
    case SlideTheme::Bold: return {0.62f, 0x1e1e1e};
  }
  return {0.74f, 0xf7f5f2};
}

double count_up_progress(double elapsed) {
  // Reaches 1 at 1.1 s and stays there, which ends the counting in `update_number`. At 0.55 s it
  // is already 0.875.
  const double p = clamp01(elapsed / 1.1);
  return 1 - std::pow(1 - p, 3);
}

}  // namespace slides

std::uint64_t SlideLayerCache::next_serial() {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough, as the serials only have to differ between caches, also those made on
  // different threads.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The stamp mixes the cache's serial with its count of compositions, because the texture view
// stays the same when its content is redrawn. Zero is kept out of the stamps.
SlideLayer SlideLayerCache::shown_layer(std::uint32_t w, std::uint32_t h) const {
  hash::SipHasher13 s;
  s.write_u64(serial_);
  s.write_u64(composes_);
  const std::uint64_t stamp = s.finish();
  return SlideLayer{composed_.view, w, h, stamp != 0 ? stamp : 1};
}

Result<std::optional<SlideLayer>> SlideLayerCache::layer_at_held(SlideLayerCache& alternate, const SlideDrawing& d,
                                                                 const Scene& scene, double t) {
  // The caches trade contents for the call, so `layer_at` redraws the alternate's textures and
  // this cache's own layer stays as it was. The result waits in `r` so that the swap back also
  // happens when it is an error.
  std::swap(*this, alternate);
  auto r = layer_at(d, scene, t);
  std::swap(*this, alternate);
  return r;
}

namespace {

// The hash of everything the slide's picture is drawn from, and the times
// the scene found for elements that come in as they are said (or on a
// press); the others keep their own.
struct SlideKey {
  std::uint64_t key = 0;
  std::map<std::uint64_t, double> cues;
};

SlideKey slide_key_of(const SlideInputs& in, const Scene& scene) {
  SlideKey out;
  const SlideItem& drawn = in.drawn;
  hash::SipHasher13 h;
  h.write(json::dump_compact(json_write(drawn, json::WriteOpts{})));
  // 0xFF does not occur in UTF-8 text, so it marks where the JSON ends and the numbers begin.
  h.write_u8(0xFF);
  h.write_u64(in.id);
  h.write_u32(in.width);
  h.write_u32(in.height);
  h.write_u64(in.ink);
  h.write_u8(in.theme);
  h.write_u64(drawn.elements.size());
  for (const SlideElement& e : drawn.elements) {
    std::optional<double> cue;
    if (scene.callouts) {
      const auto& found = scene.callouts->element_cues;
      // NaN counts as no cue found. Cues come from the scene and are not part of the slide's JSON,
      // so without them in the hash a moved cue would leave the old picture in use.
      if (auto it = found.find({in.id, e.id}); it != found.end() && !std::isnan(it->second)) cue = it->second;
    }
    h.write_u8(cue ? 1 : 0);
    if (cue) {
      h.write_f64(*cue);
      out.cues[e.id] = *cue;
    }
  }
  {
    hash::SipHasher13 pictures;
    std::vector<fs::path> paths;
    for (const SlideElement& e : drawn.elements) {
      if (const auto* pic = std::get_if<ElementPicture>(&e.kind); pic && !pic->path.empty()) paths.push_back(pic->path);
    }
    pictures.write_u64(paths.size());
    for (const fs::path& p : paths) {
      pictures.write(p.string());
      // A file rewritten under the same path changes the key through its modification time.
      write_modified(pictures, p);
    }
    h.write_u64(pictures.finish());
  }
  h.write_u8(in.placeholders ? 1 : 0);
  h.write_u8(in.backdrop ? 1 : 0);
  write_modified(h, in.picture_path);
  write_modified(h, drawn.after_image ? std::optional<fs::path>(resolved(*drawn.after_image, in.folder)) : std::nullopt);
  write_modified(h, in.logo ? std::optional<fs::path>(resolved(in.logo->path, in.folder)) : std::nullopt);
  out.key = h.finish();
  return out;
}

}  // namespace

Result<std::optional<SlideLayer>> SlideLayerCache::layer_at(const SlideDrawing& d, const Scene& scene, double t) {
  // Missing tools or a time that is not finite give no layer, not an error.
  if (!std::isfinite(t) || !d.cards || !d.sprites || !d.backdrop || !d.encoder) return std::nullopt;
  SlideAt where;
  // The caller's slide counts only together with its span; with either one absent the scene is
  // asked for both.
  const SlideItem* shown = d.shown && d.where ? d.shown : scene.slide_shown_at(t, &where);
  if (!shown) return std::nullopt;
  if (d.shown && d.where) where = *d.where;
  std::optional<scene::SlideState> state = scene::slide_state_at(scene, t);
  // A state that belongs to another slide would reveal the wrong pieces, so the shown slide then
  // appears complete.
  if (!state || !state->slide || state->slide->id != shown->id) state = revealed(shown);
  const scene::SlideState& st = *state;

  const Style& style = scene.style;
  const SlideSize size = slide_size(scene, t, where, d.device.max_texture_side());
  if (size.width == 0) return std::nullopt;
  const std::uint32_t W = size.width, H = size.height;
  const SlideTheme default_theme = style_tone::card_theme(style);
  const std::optional<fs::path> folder = scene.callouts ? scene.callouts->project_folder : std::nullopt;

  // The slide as drawn: the deck's shared elements added, its pictures and
  // logo found in the project folder.
  const SlideBranding& b = style.slide_branding;
  SlideInputs in;
  in.drawn = SlideItem::with_shared_elements(*shown, SlideBrandingView{b.logo, b.include_pages, b.on_every_slide},
                                             folder);
  in.id = shown->id;
  in.width = W;
  in.height = H;
  in.ink = style_tone::ink(style);
  in.theme = std::uint8_t(default_theme);
  in.folder = folder;
  in.placeholders = scene.placeholders;
  if (in.drawn.logo.mode == SlideLogoMode::Custom) in.logo = in.drawn.logo.logo;
  if (in.drawn.image && in.drawn.template_ != SlideTemplate::EndCard) in.picture_path = resolved(*in.drawn.image, folder);
  // Needs a screen texture as well as the setting; without one the slide is drawn as if it had no
  // video behind it.
  in.backdrop = shown->backdrop == SlideBackdrop::Video && d.screen && d.screen->base.texture;

  SlideKey key = slide_key_of(in, scene);
  if (slide_key_ != key.key || !base_.texture) PV_TRY(render_slide(d, in, key.key, key.cues));
  // Comes after `render_slide`, which drops the number of the slide before.
  PV_TRY(update_number(d, in, st));

  // What the composition shows: the slide, how far each piece has come in
  // and the number's text.
  std::vector<std::uint32_t> shown_at;
  // Also fills `shown_at` with one entry per piece in the order of `pieces_`, which `draw_pieces`
  // reads by index.
  const std::uint64_t compose = compose_key_of(key.key, st, shown_at);
  // The recording behind the slide moves: with it the picture is composed
  // every frame.
  if (!in.backdrop && composed_.texture && composed_.width == W && composed_.height == H && compose_key_ == compose) {
    return shown_layer(W, H);
  }
  if (!composed_.texture || composed_.width != W || composed_.height != H) {
    auto made = gpu::create_texture(d.device, "slide", W, H, gpu::TextureFormat::Bgra8UnormSrgb,
                                    kTextureBinding | kRenderAttachment);
    // Failing to make this texture is logged and gives no layer, while failed uploads are returned
    // as errors. The cleared key leaves no record of a composition that does not exist.
    if (!made) {
      log::line("compositor", "slide layer: " + made.error().to_string());
      composed_ = {};
      compose_key_.reset();
      return std::nullopt;
    }
    composed_ = std::move(*made);
  }
  compose_key_ = compose;
  // Gives the layer a new stamp in `shown_layer`, although its view is unchanged.
  ++composes_;
  gpu::CommandEncoder& enc = d.encoder();
  if (in.backdrop) PV_TRY(draw_backdrop(d, enc, scene, t, shown->theme.value_or(default_theme)));
  PV_TRY(draw_pieces(d, enc, in, shown_at));
  return shown_layer(W, H);
}

Status SlideLayerCache::render_slide(const SlideDrawing& d, const SlideInputs& in, std::uint64_t key,
                                     const std::map<std::uint64_t, double>& cues) {
  CardContext& ctx = *d.cards;
  // A picture that cannot be read leaves the slide without it.
  const SharedPicture picture = in.picture_path ? ctx.picture_full_size(*in.picture_path) : SharedPicture{};
  SlideLayers layers;
  // A slide too large for memory becomes an error the caller can handle instead of an exception.
  try {
    layers = cards::render_slide_layers(ctx, in.drawn, in.width, in.height, in.theme, picture, in.placeholders,
                                        in.backdrop, in.logo);
  } catch (const std::bad_alloc&) {
    return fail(fmt::format("no memory to draw a slide of {} × {}", in.width, in.height));
  }
  PV_TRY_ASSIGN(base_, overlays::upload_rgba_texture(d.device, "slide", layers.background.pixels,
                                                     layers.background.width, layers.background.height));
  PV_TRY_ASSIGN(pieces_, upload_pieces(d.device, std::move(layers.pieces)));
  for (SlidePiece& p : pieces_) {
    if (p.kind != 0) continue;
    // Only kind 0 carries an element's id in `step`; the other kinds keep the cue they came with.
    if (auto it = cues.find(p.step); it != cues.end()) p.cue = it->second;
  }
  // Set only after both uploads succeeded, so the same slide is tried again after a failure.
  slide_key_ = key;
  number_.reset();
  ++renders_;
  return ok();
}

Status SlideLayerCache::update_number(const SlideDrawing& d, const SlideInputs& in, const scene::SlideState& st) {
  // The big number counts up over the slide's first 1.1 s; only a new text
  // is drawn again.
  const double progress =
      in.drawn.template_ == SlideTemplate::BigNumber ? slides::count_up_progress(st.elapsed) : 1.0;
  // Once the count is complete no text is made, and the number's own piece is shown from then on.
  std::optional<std::string> counted = progress < 1 ? cards::count_up_text(in.drawn.title, progress) : std::nullopt;
  if (!counted) {
    number_.reset();
  } else if (!number_ || number_->text != *counted) {
    Number n;
    n.text = *counted;
    // If no patch comes back, the text is still kept without a texture: the same text is not tried
    // again, and `draw_pieces` falls back to the piece's own picture.
    if (auto patch = cards::render_slide_number(*d.cards, in.drawn, *counted, in.width, in.height, in.theme,
                                                in.placeholders, in.logo)) {
      PV_TRY_ASSIGN(n.texture, overlays::upload_rgba_texture(d.device, "slide number", patch->image.pixels,
                                                             patch->image.width, patch->image.height));
      n.rect = {patch->left, patch->top, patch->width, patch->height, 1};
      ++number_renders_;
    }
    number_ = std::move(n);
  }
  return ok();
}

std::uint64_t SlideLayerCache::compose_key_of(std::uint64_t key, const scene::SlideState& st,
                                              std::vector<std::uint32_t>& shown_at) const {
  shown_at.reserve(pieces_.size());
  hash::SipHasher13 ck;
  ck.write_u64(key);
  ck.write_u64(pieces_.size());
  for (const SlidePiece& p : pieces_) {
    shown_at.push_back(slides::quantised(slides::piece_visibility(p, st, p.cue)));
    ck.write_u32(shown_at.back());
  }
  // The same test as in `draw_pieces`, so the text counts only when its texture is really drawn.
  if (number_ && number_->texture.texture) {
    ck.write(number_->text);
    ck.write_u8(0xFF);
  }
  return ck.finish();
}

Status SlideLayerCache::draw_backdrop(const SlideDrawing& d, gpu::CommandEncoder& enc, const Scene& scene, double t,
                                      SlideTheme theme) {
  // Runs before the screen is read, since the pass samples it at a coarse level.
  if (d.screen_levels) PV_TRY(d.screen_levels());
  const gpu::MipTexture& screen = *d.screen;
  // Made once and kept; each call only writes new values into it.
  if (!backdrop_uniforms_) {
    PV_TRY_ASSIGN(backdrop_uniforms_, d.device.create_buffer("slide backdrop", sizeof(overlays::BackdropUniforms),
                                                             gpu::buffer_usage::kUniform | gpu::buffer_usage::kCopyDst));
  }
  overlays::BackdropUniforms u{};
  const Rect01 crop = scene.crop_at(t).clamped();
  u.crop[0] = float(crop.x), u.crop[1] = float(crop.y), u.crop[2] = float(crop.width), u.crop[3] = float(crop.height);
  const slides::BackdropTint tint = slides::backdrop_tint(theme);
  u.tint[0] = srgb_to_linear(float((tint.colour >> 16) & 0xff) / 255.0f);
  u.tint[1] = srgb_to_linear(float((tint.colour >> 8) & 0xff) / 255.0f);
  u.tint[2] = srgb_to_linear(float(tint.colour & 0xff) / 255.0f);
  u.tint[3] = tint.amount;
  const double fw_s = std::max<double>(screen.base.width, 1), fh_s = std::max<double>(screen.base.height, 1);
  const double top = double(std::max(screen.levels, 1u) - 1);
  // Picks the coarsest level that still has at least 48 rows. For 1080 rows, log2(22.5) is about
  // 4.49, so level 4 with about 67 rows is read. Screens under 48 rows use level 0, and `top`
  // stops at the last level that exists.
  const double lod = std::clamp(std::floor(std::log2(fh_s / 48)), 0.0, top);
  u.lod = float(lod);
  // A texel at level 4 spans 16 of the finest ones, so on a 1920 wide screen it is 16 / 1920 of
  // the width.
  u.texel[0] = float(std::exp2(lod) / fw_s);
  u.texel[1] = float(std::exp2(lod) / fh_s);
  return d.backdrop->draw(enc, composed_.view, screen.base.view, backdrop_uniforms_, u);
}

Status SlideLayerCache::draw_pieces(const SlideDrawing& d, gpu::CommandEncoder& enc, const SlideInputs& in,
                                    const std::vector<std::uint32_t>& shown_at) {
  const float fw = float(in.width), fh = float(in.height);
  overlays::SpriteUniforms u{};
  u.rect[0] = 0, u.rect[1] = 0, u.rect[2] = fw, u.rect[3] = fh;
  u.output_size[0] = fw, u.output_size[1] = fh;
  u.opacity = 1;
  // The base covers the whole layer. With a backdrop it is drawn over what `draw_backdrop` has
  // already put there; without one it is the first thing drawn.
  PV_TRY(d.sprites->draw(enc, "slide piece", composed_.view, base_.view, u, overlays::SpriteBlend::Normal,
                         !in.backdrop));
  const bool number = number_ && number_->texture.texture;
  const std::optional<slides::PieceDraw> number_rect = number ? std::optional(number_->rect) : std::nullopt;
  // Later pieces are drawn over earlier ones, so the order of `pieces_` is also their stacking
  // order.
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (shown_at[i] == 0) continue;
    const SlidePiece& p = pieces_[i];
    // While the number counts, pieces of kind 4 take both the texture and the rectangle of the
    // counted text.
    const bool from_number = p.kind == 4 && number;
    const slides::PieceDraw pd =
        slides::piece_draw(p, double(shown_at[i]) / 4096, fh, from_number ? number_rect : std::nullopt);
    // Written as a negated comparison so that NaN is skipped too, along with wipes that still have
    // no width.
    if (!(pd.opacity > 0) || !(pd.width > 0)) continue;
    u.rect[0] = pd.x, u.rect[1] = pd.y, u.rect[2] = pd.width, u.rect[3] = pd.height;
    u.opacity = std::min(pd.opacity, 1.0f);
    PV_TRY(d.sprites->draw(enc, "slide piece", composed_.view, from_number ? number_->texture.view : p.texture.view, u));
  }
  return ok();
}

}  // namespace palvoro::compositor
