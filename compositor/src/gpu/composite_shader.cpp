// The composite program: one full-screen pass that draws an output frame.
// Features that the frame's parameters switch on or off are compiled as
// variants (defines), so llvmpipe runs straight code. Its GLSL is kept in
// one file per feature (glsl/composite_*.glsl), put together here in the
// order each part needs the ones before it.

#include "compositor/src/gpu/composite_shader.h"

#include <string>

#include "compositor/src/gpu/glsl_sources.h"

namespace palvoro::compositor {

const char* composite_blocks_source() { return glsl::composite_blocks; }

const char* composite_fragment_source() {
  static const std::string text = [] {
    std::string s;
    for (const char* part : {glsl::composite_common, glsl::composite_stored, glsl::composite_background, glsl::composite_screen,
                             glsl::composite_device, glsl::composite_screen_layer, glsl::composite_held,
                             glsl::pointer_shadow, glsl::composite_pointer, glsl::composite_clicks, glsl::composite_camera,
                             glsl::composite_caption, glsl::composite_finish, glsl::composite_backdrop,
                             glsl::composite_main}) {
      s += part;
    }
    return s;
  }();
  return text.c_str();
}

const char* composite_vertex_source() {
  static const std::string text = std::string(glsl::composite_blocks) + glsl::composite_stored + glsl::composite_vert;
  return text.c_str();
}

const char* pointer_shadow_map_fragment_source() {
  static const std::string text =
      std::string(glsl::composite_blocks) + glsl::composite_common + glsl::pointer_shadow + glsl::pointer_shadow_map;
  return text.c_str();
}

const char* mip_fragment_source() { return glsl::mip_box; }

const char* mip_tent_fragment_source() { return glsl::mip_tent; }

const char* blit_fragment_source() { return glsl::blit; }

}  // namespace palvoro::compositor
