#pragma once
// The strict logo loader: a still PNG, a JPEG, a still WebP, or a static,
// self-contained SVG with its text converted to outlines. Everything else is
// refused with a sentence for the person. The result is one RGBA picture
// whose longer side is the requested size (16..4096), trimmed to what shows.
// Every SVG picture of the system is rendered through here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro {

struct Logo;

namespace logos {

// The logo record's fields read here.
struct LogoFile {
  std::filesystem::path path;
  bool legacy_image = false;
};

// A parsed SVG document, ready to render.
class SvgTree {
 public:
  ~SvgTree();
  SvgTree(SvgTree&&) noexcept;
  SvgTree& operator=(SvgTree&&) noexcept;
  // The document size in px as the renderer resolves it.
  double width() const { return width_; }
  double height() const { return height_; }
  // Renders into a transparent canvas of cw x ch with the transform
  // scale, then translate (tx, ty); straight-alpha RGBA out.
  Result<RgbaPicture> render(std::uint32_t cw, std::uint32_t ch, double scale, double tx, double ty) const;

 private:
  friend Result<SvgTree> parse_svg_tree(std::string_view text);
  SvgTree() = default;
  void* handle_ = nullptr;
  double width_ = 0;
  double height_ = 0;
};

Result<RgbaPicture> load_logo(const LogoFile& logo, std::uint32_t size);
Result<RgbaPicture> render_svg(const std::filesystem::path& path, std::uint32_t size);

// Parses SVG text; nothing outside the document is ever loaded through it.
Result<SvgTree> parse_svg_tree(std::string_view text);

// The acceptance checks on SVG text alone (UTF-8, XML within limits, no
// animation, text, raster content, outside references or style imports).
Status check_svg(std::string_view bytes);

std::optional<PixelRect> visible_bounds(const RgbaPicture& pic);

}  // namespace logos
}  // namespace palvoro
