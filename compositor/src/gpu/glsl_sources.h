#pragma once
// The GPU programs' GLSL, one constant per file of compositor/src/gpu/glsl,
// embedded when the program is built (glsl/embed.cmake).

namespace palvoro::compositor::glsl {

extern const char* const background;  // the background pass (wallpapers, gradients, pictures)
extern const char* const blit;  // a texel-for-texel copy
extern const char* const bspline;  // the cubic B-spline tap shared by several programs
extern const char* const camera_step;  // the camera step: denoise, skin, smoothing, glow and look passes
extern const char* const composite_backdrop;  // composite: what lies behind the screen (background, shadow, held picture under it)
extern const char* const composite_background;  // composite: the background read at its zoom, blur and grain
extern const char* const composite_blocks;  // the three parameter blocks of the composite (std140)
extern const char* const composite_camera;  // composite: the camera layer
extern const char* const composite_caption;  // composite: the captions
extern const char* const composite_clicks;  // composite: the click effects
extern const char* const composite_common;  // composite: bindings, noise, shapes and coverage shared by every part
extern const char* const composite_device;  // composite: drawn devices round the screen
extern const char* const composite_finish;  // composite: dither and the motion-blur sample count and level
extern const char* const composite_held;  // composite: the held picture of a join
extern const char* const composite_main;  // composite: the programs (rows pass, backdrop layer, interior, whole frame)
extern const char* const composite_pointer;  // composite: the pointer and its effects
extern const char* const composite_screen;  // composite: the recorded screen, its filters and ripples
extern const char* const composite_stored;  // composite, both stages: the stored frame's uv and the blurred interior's sample line
extern const char* const composite_vert;  // the composite's triangle, with the terms of the blurred interior's sample line
extern const char* const composite_screen_layer;  // composite: the screen layer and its shadow
extern const char* const content_blur;  // content layers: the separable blur
extern const char* const content_downsample;  // content layers: the reduction pyramid
extern const char* const content_masks;  // content layers: blur, pixelate, redact and highlight masks
extern const char* const fullscreen_vert;  // one triangle over the whole target
extern const char* const lens;  // the magnifier lens over the composed frame
extern const char* const pointer_shadow;  // composite: where the pointer's shadow map lies in the sprite's uv (its block)
extern const char* const pointer_shadow_map;  // the pointer's shadow map: the nine-tap shadow of its sprite, once a frame
extern const char* const mip_box;  // a mip level as the mean of the 2 × 2 texels under it
extern const char* const mip_tent;  // a mip level through the tent filter
extern const char* const slide_backdrop;  // the softened screen behind a slide window
extern const char* const slide_backdrop_vert;  // the slide backdrop's triangle with its uv
extern const char* const sprite;  // premultiplied output sprites
extern const char* const sprite_vert;  // a sprite's quad
extern const char* const yuv;  // Y'CbCr to RGB conversion of decoded frames

}  // namespace palvoro::compositor::glsl
