#pragma once
// The three parameter blocks of the composite pass, byte for byte as the
// shader's std140 uniform blocks read them (vec2 aligned to 8, vec4 and
// arrays to 16, arrays of vec4 with a 16-byte stride, sizes rounded to 16).

#include <cstddef>
#include <cstdint>

namespace palvoro::compositor {

struct alignas(8) Vec2 {
  float x = 0, y = 0;
};
struct alignas(16) Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

struct Uniforms {
  Vec2 output_size;
  float ref_px = 0;
  float time = 0;
  Vec4 screen_now;
  Vec4 screen_prev;
  Vec4 crop;
  float zoom_now = 1;
  float zoom_prev = 1;
  std::uint32_t screen_samples = 1;
  std::uint32_t downscale = 0;
  float radius = 0;
  float corner_exponent = 2;
  Vec2 screen_texels;
  Vec4 inset_color;
  float inset_size = 0;
  float shadow_intensity = 0;
  float shadow_blur = 0;
  float shadow_directional = 0;
  Vec2 shadow_offset;
  Vec2 light_pos;
  float bg_scale = 1;
  float bg_blur = 0;
  Vec2 bg_offset;
  Vec2 bg_size;
  float bg_levels = 1;
  float bg_grain = 0;
  std::uint32_t device_kind = 0;
  std::uint32_t device_finish = 0;
  float screen_levels = 1;
  float device_turn = 0;
  Vec4 device_margins;
  Vec4 device_shape;
  Vec2 cursor_pos;
  Vec2 cursor_pos_prev;
  Vec2 cursor_size;
  Vec2 cursor_hotspot;
  float cursor_opacity = 0;
  float cursor_rotation = 0;
  float cursor_rotation_prev = 0;
  std::uint32_t cursor_samples = 0;
  float cursor_lod = 0;
  float cursor_shadow_opacity = 0;
  float cursor_shadow_offset = 0;
  float cursor_shadow_blur = 0;
  float cursor_shadow_lod = 0;
  std::uint32_t click_style = 0;
  std::uint32_t click_count = 0;
  float screen_angle = 0;
  Vec4 clicks[3];
  Vec4 caption_rect;
  float caption_opacity = 0;
  float cam_opacity = 0;
  float cam_shadow = 0;
  float cam_radius = 0;
  Vec2 cam_center;
  Vec2 cam_half;
  Vec2 crop_origin;
  Vec2 crop_size;
  Vec4 cam_bg_color;
  std::uint32_t cam_bg_mode = 0;
  float cam_mirror = 0;
  float cam_blur = 0;
  float cam_aspect = 0;
  float cam_cutout = 0;
  float cam_edge = 0;
  float cam_has_matte = 0;
  float cam_grain = 0;
  Vec4 cam_look;
  float cam_pad = 0;
  float screen_angle_prev = 0;
  Vec2 cam_texel;
  float content_turn = 0;
  float screen_opacity = 1;
  std::uint32_t layer_mode = 0;
  float held_opacity = 0;
  Vec2 held_center;
  Vec2 held_offset;
  Vec2 held_offset_prev;
  float held_scale = 1;
  float held_scale_prev = 1;
  std::uint32_t held_mode = 0;
  std::uint32_t held_samples = 0;
  Vec4 click_rects[3];
  Vec4 click_info[3];
};

struct Visuals {
  Vec4 device_color;
  Vec4 device_body;
  Vec4 face;
  Vec2 inset_origin;
  float ripple_amp = 0;
  float ripple_size = 0;
  float quality = 0;
  float face_weight = 0;
  std::uint32_t device_variant = 0;
  float inset_reach = 0;
};

struct CursorFx {
  Vec4 fill;
  Vec4 rim;
  Vec4 accent;
  Vec4 click;
  Vec4 prev_rect;
  std::uint32_t mask = 0;
  std::uint32_t prev_mask = 0;
  float morph = 0;
  float prev_lod = 0;
  std::uint32_t effect = 0;
  float flash = 0;
  std::uint32_t trail_count = 0;
  float trail_width = 0;
  float spot_radius = 0;
  float spot_feather = 0;
  float spot_dim = 0;
  float glass_frost = 0;
  float guard = 0;
  float glass_lens = 0;
  float morph_scale = 0;
  float pad = 0;
  Vec4 trail_box;
  Vec4 trail[16];
  Vec4 spot;
  Vec4 sketch;
};

static_assert(sizeof(Uniforms) == 656, "Uniforms must match the shader block");
static_assert(sizeof(Visuals) == 80, "Visuals must match the shader block");
static_assert(sizeof(CursorFx) == 448, "CursorFx must match the shader block");
static_assert(alignof(Uniforms) == 16 && alignof(Visuals) == 16 && alignof(CursorFx) == 16);

// Binding numbers of the composite program.
namespace composite_binding {
inline constexpr std::uint32_t kUniforms = 0;
inline constexpr std::uint32_t kScreen = 1;
inline constexpr std::uint32_t kBackground = 2;
inline constexpr std::uint32_t kSampler = 3;
inline constexpr std::uint32_t kCursor = 4;
inline constexpr std::uint32_t kCaption = 5;
inline constexpr std::uint32_t kCamera = 6;
inline constexpr std::uint32_t kMatte = 7;
inline constexpr std::uint32_t kCameraBg = 8;
inline constexpr std::uint32_t kVisuals = 9;
inline constexpr std::uint32_t kCursorPrev = 11;
inline constexpr std::uint32_t kCursorFx = 12;
inline constexpr std::uint32_t kHeld = 13;
// Our own, for the interior pieces of a split frame (the composite itself
// leaves 10 unused): the split block and the filtered rows.
inline constexpr std::uint32_t kSplit = 10;
inline constexpr std::uint32_t kRows = 14;
}  // namespace composite_binding

}  // namespace palvoro::compositor
