#include "compositor/src/gpu/frame_layers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/src/fsutil.h"
#include "base/src/half.h"
#include "base/src/log.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/gpu/camera_face.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/gpu/camera_matte.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/pictures/codecs.h"
#include "compositor/src/scene/cursor_shape_classes.h"
#include "gpu/src/readback.h"

namespace palvoro::compositor {

namespace {

using namespace gpu::texture_usage;

// The built-in shape a recorded pointer picture of this class is drawn as.
std::optional<int> builtin_shape(cursor_shapes::CursorShapeClass c) {
  using C = cursor_shapes::CursorShapeClass;
  using S = cursor_shapes::Shape;
  switch (c) {
    case C::Arrow: return int(S::Arrow);
    case C::Hand: return int(S::PointingHand);
    case C::Beam: return int(S::IBeam);
    case C::Cross: return int(S::Crosshair);
    case C::Wide: return int(S::ResizeLeftRight);
    case C::Tall: return int(S::ResizeUpDown);
    case C::DiagonalDown: return int(S::ResizeDiagonalDown);
    case C::DiagonalUp: return int(S::ResizeDiagonalUp);
    default: return std::nullopt;
  }
}

// A plain file name: no folders, nothing that climbs out of the folder.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

namespace {

std::uint64_t fold_stamp(std::uint64_t a, std::uint64_t b) { return a * 0x100000001b3ull ^ b; }

}  // namespace

// ---- screen ----

Status ScreenLayer::upload_bgra(const gpu::Device& device, MipGenerator& mips, const BgraFrame& frame,
                                gpu::CommandEncoder& encoder) {
  if (screen_.converted) {
    screen_.texture = {};
    screen_.converted = false;
  }
  PV_TRY(upload_screen_frame(device, mips, screen_.texture, frame, &encoder, false));
  uploaded();
  return ok();
}

Result<gpu::TextureView> ScreenLayer::converted_target(const gpu::Device& device, std::uint32_t width,
                                                       std::uint32_t height) {
  gpu::MipTexture& current = screen_.texture;
  if (!screen_.converted || current.base.width != width || current.base.height != height) {
    gpu::TextureDesc d;
    d.label = "converted frame";
    d.width = width;
    d.height = height;
    d.mip_levels = gpu::mip_level_count(width, height, 6);
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = kCopySrc | kTextureBinding | kRenderAttachment;
    d.srgb_view = true;
    PV_TRY_ASSIGN(gpu::Texture t, device.create_texture(d));
    gpu::MipTexture m;
    PV_TRY_ASSIGN(gpu::TextureView all, t.create_view(gpu::ViewDesc{0, 0, true}));
    m.base = gpu::GpuTexture{t, all, width, height, gpu::TextureFormat::Rgba8UnormSrgb};
    m.levels = d.mip_levels;
    for (std::uint32_t l = 0; l < m.levels; ++l) {
      PV_TRY_ASSIGN(gpu::TextureView level, t.create_view(gpu::ViewDesc{l, 1, true}));
      m.level_views.push_back(level);
    }
    PV_TRY_ASSIGN(screen_.write, t.create_view(gpu::ViewDesc{0, 1, false}));
    screen_.texture = std::move(m);
    screen_.converted = true;
  }
  return screen_.write;
}

void ScreenLayer::uploaded() {
  levels_stale();
  // The held frame's uploads are counted by the caller that swapped it in.
  if (!held_in_place_) ++uploads_;
}

void ScreenLayer::levels_stale() {
  const gpu::MipTexture& screen = screen_.texture;
  const void* id = screen.base.texture.impl().get();
  if (screen.levels < 2 || !id) return;
  // Textures no longer held are forgotten.
  const void* held = held_.texture.base.texture.impl().get();
  std::erase_if(stale_levels_, [&](const void* s) { return s != held && s != id; });
  std::erase_if(levels_made_through_, [&](const auto& m) { return m.first != held && m.first != id; });
  if (std::find(stale_levels_.begin(), stale_levels_.end(), id) == stale_levels_.end()) stale_levels_.push_back(id);
}

Status ScreenLayer::levels_for(gpu::CommandEncoder& encoder, MipGenerator& mips, bool wanted,
                               const std::optional<TexelRect>& behind, std::uint32_t through) {
  if (!wanted) return ok();
  const gpu::MipTexture& t = screen_.texture;
  const void* id = t.base.texture.impl().get();
  auto made = std::find_if(levels_made_through_.begin(), levels_made_through_.end(),
                           [&](const auto& m) { return m.first == id; });
  // Levels 1 to `known` were made from the first level as it was when the
  // levels were last made; those above are not known.
  const std::uint32_t top = t.levels > 0 ? t.levels - 1 : 0;
  const std::uint32_t known = made != levels_made_through_.end() ? made->second : top;
  const std::uint32_t last = std::min(through, top);
  auto it = std::find(stale_levels_.begin(), stale_levels_.end(), id);
  const bool stale = it != stale_levels_.end();
  if (!stale && last <= known) return ok();
  std::uint32_t from = 1;
  if (stale) {
    stale_levels_.erase(it);
    ++levels_built_;
  } else {
    // Up to date as far as `known`: the levels above it are made whole.
    from = known + 1;
  }
  if (!behind && from == 1 && last == top) {
    PV_TRY(mips.record(encoder, t, true));
  } else {
    for (std::uint32_t l = from; l <= last; ++l) {
      if (behind && stale && l <= known) {
        // Each texel of a level is the box of the 2 × 2 under it alone: the
        // part rounded out to a level bounds what changes there.
        const TexelRect part = at_level(*behind, l, t.level_views[l].width(), t.level_views[l].height());
        if (!part.empty()) PV_TRY(mips.render_level_part(encoder, t.level_views[l - 1], t.level_views[l], part));
      } else {
        PV_TRY(mips.render_level(encoder, t.level_views[l - 1], t.level_views[l], true));
      }
    }
  }
  const std::uint32_t now_known = stale ? last : std::max(known, last);
  if (now_known >= top) {
    if (made != levels_made_through_.end()) levels_made_through_.erase(made);
  } else if (made != levels_made_through_.end()) {
    made->second = now_known;
  } else {
    levels_made_through_.emplace_back(id, now_known);
  }
  return ok();
}

void ScreenLayer::swap_held() {
  std::swap(screen_, held_);
  held_in_place_ = !held_in_place_;
}

void ScreenLayer::swap_held_masks() { std::swap(masks_, held_masks_); }

void ScreenLayer::release_held() {
  if (held_in_place_ || !held_.texture.base.texture) return;
  const void* id = held_.texture.base.texture.impl().get();
  std::erase(stale_levels_, id);
  std::erase_if(levels_made_through_, [&](const auto& m) { return m.first == id; });
  held_ = {};
}

void ScreenLayer::release_screen() {
  if (held_in_place_ || !screen_.texture.base.texture) return;
  const void* id = screen_.texture.base.texture.impl().get();
  std::erase(stale_levels_, id);
  std::erase_if(levels_made_through_, [&](const auto& m) { return m.first == id; });
  screen_ = {};
  // Whatever was drawn from the old picture is not drawn from the next one.
  ++uploads_;
}

void ScreenLayer::set_masks(std::vector<MaskFrameItem> items, const MaskStyle& style, double scale) {
  if (items == masks_.items && (items.empty() || (style == masks_.style && scale == masks_.scale))) return;
  masks_.items = std::move(items);
  masks_.style = style;
  masks_.scale = scale;
  ++masks_.stamp;
}

std::uint64_t ScreenLayer::picture_stamp() const {
  std::uint64_t shown = uploads_;
  for (std::uint64_t v :
       {held_uploads_, std::uint64_t(reinterpret_cast<std::uintptr_t>(screen_.texture.base.texture.impl().get()))}) {
    shown = fold_stamp(shown, v);
  }
  return shown;
}

std::uint64_t ScreenLayer::stamp() const { return fold_stamp(uploads_, masks_.stamp); }

// ---- camera ----

Result<CameraLayer> CameraLayer::create(const gpu::Device& device) {
  CameraLayer l;
  l.device_ = device;
  auto small = [&](const char* label, gpu::TextureFormat format) {
    return gpu::create_texture(device, label, 1, 1, format, kCopyDst | kTextureBinding);
  };
  PV_TRY_ASSIGN(l.camera_, small("camera", gpu::TextureFormat::Bgra8UnormSrgb));
  PV_TRY_ASSIGN(l.matte_, small("matte", gpu::TextureFormat::R8Unorm));
  PV_TRY_ASSIGN(l.background_, small("camera background", gpu::TextureFormat::Rgba8UnormSrgb));
  PV_TRY_ASSIGN(l.looks_, LookCache::create(device));
  PV_TRY_ASSIGN(l.look_, CameraLookPass::create(device));
  return l;
}

Status CameraLayer::upload_bgra(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes) {
  std::uint64_t need = std::uint64_t(width) * height * 4;
  if (width == 0 || height == 0 || bytes.size() < need) {
    return fail(fmt::format("a camera frame of {} × {} holds {} bytes, {} needed", width, height, bytes.size(), need),
                ErrorKind::InvalidData);
  }
  ++uploads_;
  shown_ = {};
  conversion_.reset();
  if (converted_ || camera_.width != width || camera_.height != height) {
    PV_TRY_ASSIGN(camera_, gpu::create_texture(device_, "camera layer", width, height, gpu::TextureFormat::Bgra8UnormSrgb,
                                               kCopySrc | kCopyDst | kTextureBinding));
    converted_ = false;
  }
  gpu::TextureCopy dst;
  dst.texture = camera_.texture;
  return device_.queue().write_texture(dst, bytes.first(need), width * 4, width, height);
}

Result<gpu::TextureView> CameraLayer::converted_target(std::uint32_t width, std::uint32_t height) {
  ++uploads_;
  shown_ = {};
  conversion_.reset();
  if (!converted_ || camera_.width != width || camera_.height != height) {
    gpu::TextureDesc d;
    d.label = "converted frame";
    d.width = width;
    d.height = height;
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = kCopySrc | kTextureBinding | kRenderAttachment;
    d.srgb_view = true;
    PV_TRY_ASSIGN(gpu::Texture t, device_.create_texture(d));
    PV_TRY_ASSIGN(gpu::TextureView srgb, t.create_view(gpu::ViewDesc{0, 0, true}));
    PV_TRY_ASSIGN(write_, t.create_view(gpu::ViewDesc{0, 1, false}));
    camera_ = gpu::GpuTexture{t, srgb, width, height, gpu::TextureFormat::Rgba8UnormSrgb};
    converted_ = true;
  }
  return write_;
}

Status CameraLayer::upload_matte(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t need = std::uint64_t(width) * height;
  if (width == 0 || height == 0 || bytes.size() != need) {
    return fail(fmt::format("a camera matte of {} × {} holds {} bytes, {} expected", width, height, bytes.size(), need),
                ErrorKind::InvalidData);
  }
  const std::uint32_t side = device_.max_texture_side();
  if (width > side || height > side) {
    return fail(fmt::format("a camera matte of {} × {} is larger than this device's textures ({} a side)", width,
                            height, side),
                ErrorKind::InvalidData);
  }
  ++uploads_;
  ++matte_uploads_;
  // Until the bytes are in, the texture holds no matte of this picture.
  has_matte_ = false;
  if (matte_.width != width || matte_.height != height) {
    PV_TRY_ASSIGN(matte_, gpu::create_texture(device_, "camera layer", width, height, gpu::TextureFormat::R8Unorm,
                                              kCopySrc | kCopyDst | kTextureBinding));
  }
  gpu::TextureCopy dst;
  dst.texture = matte_.texture;
  PV_TRY(device_.queue().write_texture(dst, bytes, width, width, height));
  has_matte_ = true;
  return ok();
}

void CameraLayer::clear_matte() {
  if (!has_matte_) return;
  has_matte_ = false;
  // Frames drawn with the matte are not frames without it.
  ++uploads_;
  ++matte_uploads_;
}

Status CameraLayer::cover(gpu::CommandEncoder& encoder, const std::optional<TexelRect>& need) {
  if (!conversion_) return ok();
  PV_TRY(need ? conversion_->cover(encoder, *need) : conversion_->finish(encoder));
  if (conversion_->complete()) conversion_.reset();
  return ok();
}

TexelRect CameraLayer::texels_converted() const {
  if (conversion_) return conversion_->done();
  return {0, 0, camera_.width, camera_.height};
}

Status CameraLayer::prepare(gpu::CommandEncoder& encoder, const camera_fx::Fx& fx, const std::optional<LutRef>& look,
                            float look_strength) {
  // The step reads the whole frame.
  if (camera_step_needed(fx) || look) PV_TRY(cover(encoder, std::nullopt));
  CameraLookInputs in;
  in.camera = camera_.view;
  in.camera_identity = uploads_;
  in.look = look;
  in.look_strength = look_strength;
  // The matte is bound only where the settings say one exists.
  if (fx.has_matte > 0 && has_matte_) {
    in.matte = matte_.view;
    in.matte_identity = matte_uploads_;
  }
  std::uint64_t runs = look_.runs();
  PV_TRY_ASSIGN(gpu::TextureView shown, look_.prepare(encoder, fx, in, looks_));
  if (look_.runs() != runs || shown.impl() != shown_.impl()) ++looks_shown_;
  shown_ = shown.impl() == camera_.view.impl() ? gpu::TextureView{} : shown;
  return ok();
}

Status CameraLayer::update(gpu::CommandEncoder& encoder, const Scene& scene, const FrameDescription& d) {
  const CameraStyle& cs = scene.style.camera;
  CameraStepSources src;
  src.width = camera_.width;
  src.height = camera_.height;
  src.has_matte = has_matte_;
  src.mirrored = cs.mirror;
  // The face and light of the source whose picture shows, at the time in
  // its own video.
  if (scene.camera && d.camera_time) {
    const double c = *d.camera_time;
    const std::vector<CameraSource>& sources = scene.camera->sources;
    if (const auto i = camera_source_at(sources, c); i && sources[*i].analysis) {
      const webcam::CameraAnalysis& a = *sources[*i].analysis;
      const double at = camera_file_time(sources[*i], c);
      src.face = face_at(a, at);
      src.light = light_at(a, at);
      src.separate_room = a.has_mattes_at(at);
    }
  }
  const camera_fx::Fx fx = camera_step_settings(cs, src);
  const float strength = std::isfinite(cs.lut_intensity) ? std::clamp(cs.lut_intensity, 0.0f, 1.0f) : 0.0f;
  return prepare(encoder, fx, cs.lut, strength);
}

void CameraLayer::place(FrameInputs& in) const {
  // Matte uploads count as camera uploads too; what is left are camera
  // frames.
  if (uploads_ > matte_uploads_) {
    in.camera_width = camera_.width;
    in.camera_height = camera_.height;
    in.camera_matte = has_matte_;
  }
}

std::uint64_t CameraLayer::stamp() const { return fold_stamp(uploads_, looks_shown_); }

// ---- background ----

Result<BackgroundLayer> BackgroundLayer::create(const gpu::Device& device) {
  BackgroundLayer l;
  l.device_ = device;
  PV_TRY_ASSIGN(l.renderer_, BackgroundRenderer::create(device));
  PV_TRY_ASSIGN(l.texture_,
                gpu::create_mip_texture(device, "background", 1, 1, gpu::TextureFormat::Rgba16Float, 16));
  PV_TRY_ASSIGN(l.placeholder_, gpu::create_texture(device, "background picture", 1, 1,
                                                    gpu::TextureFormat::Rgba8UnormSrgb, kCopyDst | kTextureBinding));
  return l;
}

bool BackgroundLayer::holds(const Background& background, std::uint32_t width, std::uint32_t height) const {
  return key_ && key_->width == width && key_->height == height && key_->image_stamp == image_stamp_ &&
         same(key_->background, background);
}

Status BackgroundLayer::draw(gpu::CommandEncoder& encoder, MipGenerator& mips, const Background& background,
                             std::uint32_t width, std::uint32_t height) {
  std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  if (texture_.base.width != w || texture_.base.height != h) {
    PV_TRY_ASSIGN(texture_, gpu::create_mip_texture(device_, "background", w, h, gpu::TextureFormat::Rgba16Float, 16));
  }
  Bg bg = Bg::from_background(background, w, h, picture_);
  const gpu::TextureView& picture = picture_.held ? image_.view : placeholder_.view;
  PV_TRY(renderer_.render(encoder, bg, picture, texture_.level_views[0]));
  PV_TRY(mips.record(encoder, texture_, false));
  key_ = Key{background, width, height, image_stamp_};
  ++stamp_;
  return ok();
}

void BackgroundLayer::release_at_rest() {
  if (!key_) return;
  auto small = gpu::create_mip_texture(device_, "background", 1, 1, gpu::TextureFormat::Rgba16Float, 16);
  if (!small) return;
  texture_ = std::move(*small);
  key_.reset();
  ++stamp_;
}

Result<std::vector<std::uint8_t>> BackgroundLayer::render_preview(const Background& background, std::uint32_t width,
                                                                  std::uint32_t height) {
  PV_TRY_ASSIGN(gpu::MipTexture target, gpu::create_mip_texture(device_, "background preview", width, height,
                                                                gpu::TextureFormat::Rgba16Float, 1));
  auto enc = device_.create_command_encoder("background preview");
  PV_TRY(renderer_.render(enc, Bg::from_background(background, width, height, BackgroundPicture{}),
                          placeholder_.view, target.level_views[0]));
  PV_TRY_ASSIGN(gpu::ReadbackRing ring, gpu::ReadbackRing::create(device_, "background preview readback", width,
                                                                  height, gpu::TextureFormat::Rgba16Float, 1));
  PV_TRY_ASSIGN(std::size_t slot, ring.record(enc, target.base.texture));
  PV_TRY(device_.queue().submit(enc));
  std::vector<std::uint8_t> halves(ring.frame_bytes());
  PV_TRY(ring.read(slot, halves).map_error([](Error e) { return std::move(e).context("mapping background readback"); }));
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t i = std::size_t(y) * width + x;
      float d = float((13 * y + 7 * x) % 16) / 16.0f - 0.5f;
      for (int c = 0; c < 3; ++c) {
        std::uint16_t bits;
        std::memcpy(&bits, &halves[i * 8 + std::size_t(c) * 2], 2);
        float v = half::to_f32(bits);
        float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
        out[i * 4 + std::size_t(c)] = static_cast<std::uint8_t>(std::clamp(std::round(255 * e + d), 0.0f, 255.0f));
      }
      out[i * 4 + 3] = 255;
    }
  }
  return out;
}

// ---- captions ----

Result<CaptionLayer> CaptionLayer::create(const gpu::Device& device) {
  CaptionLayer l;
  l.device_ = device;
  PV_TRY_ASSIGN(l.texture_, gpu::create_texture(device, "caption", 1, 1, gpu::TextureFormat::Rgba8UnormSrgb,
                                                kCopyDst | kTextureBinding));
  return l;
}

Status CaptionLayer::upload(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return fail("an empty caption bitmap", ErrorKind::InvalidData);
  std::uint64_t need = std::uint64_t(width) * height * 4;
  if (rgba.size() < need) {
    return fail(fmt::format("a caption bitmap of {} × {} holds {} bytes, {} needed", width, height, rgba.size(), need),
                ErrorKind::InvalidData);
  }
  if (texture_.width != width || texture_.height != height) {
    PV_TRY_ASSIGN(texture_, gpu::create_texture(device_, "caption", width, height, gpu::TextureFormat::Rgba8UnormSrgb,
                                                kCopyDst | kTextureBinding));
  }
  gpu::TextureCopy dst;
  dst.texture = texture_.texture;
  PV_TRY(device_.queue().write_texture(dst, rgba.first(need), width * 4, width, height));
  ++stamp_;
  return ok();
}

Status CaptionLayer::update(const Scene& scene, const FrameDescription& d, FrameInputs& in) {
  if (!d.caption) return ok();
  const CaptionFrame& frame = *d.caption;
  const CaptionStyle& cs = scene.style.captions;
  const std::uint32_t W = d.width, H = d.height;
  const float scale = float(H) / 1080.0f;

  if (frame.block >= scene.captions.size()) {
    key_.reset();
    return ok();
  }
  Key key;
  key.block = frame.block;
  key.current = frame.current;
  key.cue = scene.captions[frame.block];
  key.whole_line_sound = frame.whole_line_sound;
  key.width = W;
  key.height = H;
  key.style = cs;
  auto q = [](double v, double k) {
    const double r = std::round(v * k);
    return std::isfinite(r) ? int(std::clamp(r, -1e9, 1e9)) : 0;
  };
  for (const WordReveal& r : frame.reveal) key.reveal.emplace_back(q(r.opacity, 255), q(r.rise, 8));
  if (!key_ || !(*key_ == key)) {
    CaptionRenderer& renderer = renderer_.take(captions::make_renderer);
    const CaptionPicture pic = captions::draw(renderer, scene.captions[frame.block], frame, cs, scale,
                                              float(W) * cs.max_width);
    if (pic.width == 0 || pic.height == 0) {
      key_.reset();
      return ok();
    }
    PV_TRY(upload(pic.pixels, pic.width, pic.height));
    const std::uint32_t room =
        cs.entrance == CaptionEntrance::SlideIn ? std::uint32_t(std::ceil(40 * scale)) : 0;
    place_height_ = pic.height > room ? pic.height - room : pic.height;
    key_ = std::move(key);
  }
  const auto [left, top] = place_caption(cs, float(W), float(H), float(texture_.width), float(place_height_),
                                         scene.camera_rect_at(d.t));
  in.caption_rect = {left, top, float(texture_.width), float(texture_.height)};
  in.caption_opacity = std::clamp(frame.opacity, 0.0f, 1.0f);
  return ok();
}

// ---- pointer ----

Result<PointerLayer> PointerLayer::create(const gpu::Device& device) {
  PointerLayer l;
  PV_TRY_ASSIGN(l.sprites_, PointerSprites::create(device));
  return l;
}

Result<const PointerSprite*> PointerLayer::use(CursorTheme theme, const PointerKey& key) {
  if (key.shape) {
    const ThemeShapes* drawn = nullptr;
    std::vector<ThemeShapes>* warmed = nullptr;
    // The warm-up is waited for only by the first frame whose theme is not
    // made yet.
    if (!sprites_.has_shapes(theme) && !shapes_.empty()) {
      warmed = &shapes_.take([] { return std::vector<ThemeShapes>{}; });
      for (const ThemeShapes& t : *warmed) {
        if (t.theme == theme) drawn = &t;
      }
    }
    PV_TRY(sprites_.ensure_shapes(theme, drawn));
    if (drawn) {
      std::erase_if(*warmed, [&](const ThemeShapes& t) { return t.theme == theme; });
    }
  }
  PV_TRY_ASSIGN(const PointerSprite* s, sprites_.sprite(theme, key));
  if (s->texture.view.impl() != shown_.impl()) {
    shown_ = s->texture.view;
    ++stamp_;
  }
  shown_content_ = s->content;
  return s;
}

Status PointerLayer::load_pictures(const Scene& scene) {
  for (const auto& [name, info] : scene.cursor_images) {
    if (!plain_name(info.file)) return fail(fmt::format("pointer picture \"{}\": not a plain file name", info.file));
    const std::filesystem::path path = scene.cursor_folder / info.file;
    PV_TRY_ASSIGN(std::string bytes, fsutil::read_file(path).map_error([&file = info.file](Error e) {
      return std::move(e).context(fmt::format("reading pointer picture \"{}\"", file));
    }));
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    codecs::Limits limits;
    limits.max_width = limits.max_height = 1024;
    PV_TRY_ASSIGN(RgbaPicture pic,
                  codecs::decode(codecs::guess_format(data), data, limits).map_error([&file = info.file](Error e) {
                    return std::move(e).context(fmt::format("decoding pointer picture \"{}\"", file));
                  }));
    const cursor_shapes::CursorShapeClass c = cursor_shapes::classify(
        cursor_shapes::Picture{pic.width, pic.height, pic.pixels},
        {info.width, info.hotspot_x, info.hotspot_y, info.name ? std::string_view(*info.name) : std::string_view()});
    if (auto shape = builtin_shape(c)) sprites_.map_name(name, *shape);
    cursor_shapes::Sprite sprite;
    sprite.width = pic.width;
    sprite.height = pic.height;
    sprite.rgba = std::move(pic.pixels);
    sprite.size = {info.width, info.height};
    sprite.hotspot = {info.hotspot_x, info.hotspot_y};
    sprite.scale = info.scale;
    sprite.mask = false;
    PV_TRY(sprites_.store(name, sprite));
  }
  return ok();
}

Status PointerLayer::update(const Scene& scene, const FrameDescription& d, FrameInputs& in) {
  // The recording's pointer pictures, read once per recording. One that
  // cannot be read leaves the built-in shapes in its place.
  if (pictures_from_ != scene.cursor_folder) {
    pictures_from_ = scene.cursor_folder;
    if (auto loaded = load_pictures(scene); !loaded) {
      log::line("compositor", "pointer pictures: " + loaded.error().to_string());
    }
  }
  if (!d.pointer_shown()) return ok();
  const CursorSettings& settings = d.pointer_settings;
  const PointerState& ps = *d.pointer;
  const PointerKey key = sprites_.choose(settings.vector_cursors, ps.shape, d.largest_zoom, settings.size);
  PV_TRY_ASSIGN(in.sprite, use(settings.theme, key));
  gpu::TextureView before;
  if (ps.morph < 1 && ps.previous_shape != ps.shape) {
    const PointerKey pk = sprites_.choose(settings.vector_cursors, ps.previous_shape, d.largest_zoom, settings.size);
    if (auto p = sprites_.sprite(settings.theme, pk)) {
      in.previous_sprite = *p;
      before = (*p)->texture.view;
    }
  }
  if (before.impl() != previous_.impl()) {
    previous_ = std::move(before);
    ++stamp_;
  }
  return ok();
}

// ---- slides ----

Result<std::optional<SlideLayer>> SlideLayers::layer_at(const SlideDrawing& d, const Scene& scene, double t,
                                                        bool held) {
  return held ? main_.layer_at_held(held_, d, scene, t) : main_.layer_at(d, scene, t);
}

std::uint64_t SlideLayers::stamp(bool held_only) const {
  std::uint64_t g = held_.renders() * 0x100000001b3ull ^ held_.composes();
  if (held_only) return g;
  for (std::uint64_t v : {main_.renders(), main_.composes()}) g = g * 0x100000001b3ull ^ v;
  return g;
}

// ---- held picture ----

Status HeldLayer::ensure_size(const gpu::Device& device, std::uint32_t w, std::uint32_t h) {
  if (texture_.width == w && texture_.height == h) return ok();
  PV_TRY_ASSIGN(texture_, gpu::create_texture(device, "held picture", w, h, gpu::TextureFormat::Bgra8UnormSrgb,
                                              kTextureBinding | kRenderAttachment));
  key_.reset();
  return ok();
}

}  // namespace palvoro::compositor
