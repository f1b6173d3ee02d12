layout(std140, binding = 0) uniform Uniforms {
  vec2 output_size; float ref_px; float time;
  vec4 screen_now; vec4 screen_prev; vec4 crop;
  float zoom_now; float zoom_prev; uint screen_samples; uint downscale;
  float radius; float corner_exponent; vec2 screen_texels;
  vec4 inset_color;
  float inset_size; float shadow_intensity; float shadow_blur; float shadow_directional;
  vec2 shadow_offset; vec2 light_pos;
  float bg_scale; float bg_blur; vec2 bg_offset;
  vec2 bg_size; float bg_levels; float bg_grain;
  uint device_kind; uint device_finish; float screen_levels; float device_turn;
  vec4 device_margins; vec4 device_shape;
  vec2 cursor_pos; vec2 cursor_pos_prev; vec2 cursor_size; vec2 cursor_hotspot;
  float cursor_opacity; float cursor_rotation; float cursor_rotation_prev; uint cursor_samples;
  float cursor_lod; float cursor_shadow_opacity; float cursor_shadow_offset; float cursor_shadow_blur;
  float cursor_shadow_lod; uint click_style; uint click_count; float screen_angle;
  vec4 clicks[3];
  vec4 caption_rect;
  float caption_opacity; float cam_opacity; float cam_shadow; float cam_radius;
  vec2 cam_center; vec2 cam_half; vec2 crop_origin; vec2 crop_size;
  vec4 cam_bg_color;
  uint cam_bg_mode; float cam_mirror; float cam_blur; float cam_aspect;
  float cam_cutout; float cam_edge; float cam_has_matte; float cam_grain;
  vec4 cam_look;
  float cam_pad; float screen_angle_prev; vec2 cam_texel;
  float content_turn; float screen_opacity; uint layer_mode; float held_opacity;
  vec2 held_center; vec2 held_offset; vec2 held_offset_prev; float held_scale; float held_scale_prev;
  uint held_mode; uint held_samples;
  vec4 click_rects[3]; vec4 click_info[3];
} u;

layout(std140, binding = 9) uniform Visuals {
  vec4 device_color; vec4 device_body; vec4 face;
  vec2 inset_origin; float ripple_amp; float ripple_size;
  float quality; float face_weight; uint device_variant; float inset_reach;
} v;

layout(std140, binding = 12) uniform CursorFx {
  vec4 fill; vec4 rim; vec4 accent; vec4 click; vec4 prev_rect;
  uint mask; uint prev_mask; float morph; float prev_lod;
  uint effect; float flash; uint trail_count; float trail_width;
  float spot_radius; float spot_feather; float spot_dim; float glass_frost;
  float guard; float glass_lens; float morph_scale; float pad;
  vec4 trail_box; vec4 trail[16]; vec4 spot; vec4 sketch;
} fx;

