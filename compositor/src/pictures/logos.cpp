/*
 * Draws a logo file as RGBA pixels scaled to a requested side. render_svg reads the file under a
 * byte cap and splits on the extension: SVG text must pass check_svg before render_svg_text draws
 * it, and other files go to render_bitmap. An SVG is drawn once to find its visible part and, if
 * there is empty space around it, again so that this part fills the side. load_logo sits on top
 * and sends legacy images through images::load_picture instead.
 */
#include "compositor/src/pictures/logos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pugixml.hpp>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "compositor/src/pictures/codecs.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/render_worker.h"

namespace palvoro::logos {

namespace {

// The message in read_logo_file spells this limit out as 8 MB, so the two must change together.
constexpr std::uint64_t kMaxLogoBytes = 8ull << 20;
// check_svg repeats this number in its error text; keep them equal.
constexpr std::size_t kMaxNodes = 50000;
// Filters cost a pass over the whole canvas each, and every reuse of a shape
// draws it again: a logo needs a handful of either. These bounds keep the
// worst drawing of an accepted logo to seconds.
constexpr std::size_t kMaxFilterEffects = 64;
constexpr std::size_t kMaxFilteredElements = 64;
constexpr std::size_t kMaxUses = 2000;
// A drawing that takes longer than this is given up.
constexpr std::chrono::milliseconds kDrawDeadline{30000};

// A request of 0 becomes 16 and one of 10000 becomes 4096. The upper end matches the canvas cap in
// render_svg_text.
std::uint32_t side_of(std::uint32_t size) { return std::clamp<std::uint32_t>(size, 16, 4096); }

// Whole pixels from a positive float, saturating, at least 1.
std::uint32_t px_ceil(double v) {
  // Written as a negation so that NaN, which fails every comparison, also gives 1. A value of 12.2
  // gives 13.
  if (!(v > 1)) return 1;
  if (v >= 4294967295.0) return UINT32_MAX;
  return std::uint32_t(std::ceil(v));
}

// Anything but a regular file is refused without blocking, and no more is
// read than a logo may hold.
Result<std::string> read_logo_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The order matters: file_size returns a huge value when it fails, so `ec` is tested after it to
  // avoid calling such a file too large. Missing or irregular files fall through to read_file for
  // their error, and max_bytes still holds if the file grows after this test.
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > kMaxLogoBytes && !ec) {
    return fail("Logos must be smaller than 8 MB");
  }
  fsutil::ReadOptions options;
  options.max_bytes = kMaxLogoBytes;
  return fsutil::read_file(path, options);
}

// Counts the descendants of `n` but not `n` itself: a document holding one svg element with one
// empty child gives 2.
std::size_t count_nodes(const pugi::xml_node& n) {
  std::size_t c = 0;
  for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) c += 1 + count_nodes(k);
  return c;
}

// Drops a namespace prefix, so "svg:use" is checked as "use" and "xlink:href" as "href" whatever
// prefix the document chose. The result points into the caller's text.
std::string_view local_name(std::string_view name) {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// The capital third letter separates "feBlend" from ordinary words such as "feed". Helper elements
// such as "feFuncR" and "feMergeNode" match too and count towards the limit.
bool is_filter_effect(std::string_view name) {
  return name.size() > 2 && name[0] == 'f' && name[1] == 'e' && name[2] >= 'A' && name[2] <= 'Z';
}

// Errs towards counting: a filter attribute of exactly "none" is ignored, but any mention of the
// word in a style attribute counts, even "filter:none".
bool applies_filter(const pugi::xml_node& n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = local_name(a.name());
    if (name == "filter" && std::string_view(a.value()) != "none") return true;
    if (name == "style" && unicode::to_lower(a.value()).find("filter") != std::string::npos) return true;
  }
  return false;
}

Status too_complex(std::size_t limit, std::string_view what) {
  return fail(Error(fmt::format("more than {} {}", limit, what)).context("The SVG logo is too complex to draw"));
}

// True when a style sheet of the document sets a filter: its selectors may
// reach any element.
bool style_sheet_sets_filter(const pugi::xml_node& root) {
  // The visiting order is irrelevant for a yes or no answer, so children go straight onto the
  // stack, unlike in check_elements.
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() == pugi::node_element && local_name(n.name()) == "style" &&
        unicode::to_lower(n.child_value()).find("filter") != std::string::npos) {
      return true;
    }
    for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) stack.push_back(k);
  }
  return false;
}

// Stops at the first offending element in document order, so that is the one the user hears about.
// The three counters run over the whole document, not per branch.
Status check_elements(const pugi::xml_node& root) {
  // Once a sheet mentions a filter, every element counts as filtered, so such a logo may hold at
  // most 64 elements.
  const bool every_element_filtered = style_sheet_sets_filter(root);
  std::size_t effects = 0, filtered = 0, uses = 0;
  // Document order, iteratively: a deep document does not deepen the stack.
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() == pugi::node_element) {
      const std::string_view name = local_name(n.name());
      // The count is raised before the comparison, so the 64th effect passes and the 65th is
      // refused.
      if (is_filter_effect(name) && ++effects > kMaxFilterEffects) return too_complex(kMaxFilterEffects, "filter effects");
      if ((every_element_filtered || applies_filter(n)) && ++filtered > kMaxFilteredElements) {
        return too_complex(kMaxFilteredElements, "filtered elements");
      }
      if (name == "use" && ++uses > kMaxUses) return too_complex(kMaxUses, "reused elements");
      if (name == "set" || name == "animate" || name == "animateMotion" || name == "animateTransform" ||
          name == "script") {
        return fail("Use a static SVG; animate the logo with its Animation control");
      }
      if (name == "text" || name == "tspan" || name == "textPath") {
        return fail("Convert SVG text to outlines before importing the logo");
      }
      if (name == "image" || name == "foreignObject") return fail("Use a vector-only SVG, or export this logo as PNG");
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        // Holds for every element, and only references inside the document pass: "#shape" is
        // accepted, while a file name, a data URI or an empty value is refused.
        if (iequals_ascii(local_name(a.name()), "href")) {
          const std::string_view v = a.value();
          if (v.empty() || v[0] != '#') return fail("SVG logos must not reference external files");
        }
      }
    }
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) kids.push_back(k);
    // Pushed in reverse so that the first child ends on top of the stack: A, B, C go on as C, B, A
    // and come off as A, B, C.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return ok();
}

// Searches the raw text, comments included, after removing white space and folding case, so "@
// Import" and "animation :" are found as well. The text must already be valid UTF-8, which
// check_svg tests first.
Status check_text(std::string_view text) {
  std::string squeezed;
  squeezed.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next_code_point(text, pos);
    if (!unicode::is_white_space(c)) unicode::append_utf8(squeezed, c);
  }
  const std::string low = unicode::to_lower(squeezed);
  // The colons limit the match to declarations: an id that merely reads "animation" is accepted.
  for (const char* bad : {"@import", "@font-face", "animation:", "animation-name:"}) {
    if (low.find(bad) != std::string::npos) return fail("SVG logos must be static and self-contained");
  }
  std::size_t at = low.find("url(");
  while (at != std::string::npos) {
    const std::size_t start = at + 4;
    const std::size_t next = low.find("url(", start);
    // The piece runs to the next "url(" or the end, but only its first character after any quotes
    // decides. `url( "#g" )` has been squeezed to `url("#g")`, and so passes.
    std::string_view piece(low.data() + start, (next == std::string::npos ? low.size() : next) - start);
    while (!piece.empty() && (piece.front() == '\'' || piece.front() == '"')) piece.remove_prefix(1);
    if (piece.empty() || piece.front() != '#') return fail("SVG logos must be static and self-contained");
    at = next;
  }
  return ok();
}

// Example with side 512 and a 200 by 100 document: s is 2.56 and the first canvas 512 by 256. If
// the visible part is 126 by 62 at (128, 64), left is 127, top 63, tw 128 and th 64. Then k is 4,
// and the second drawing is again 512 by 256, at scale 10.24 and shifted by (-508, -252).
Result<RgbaPicture> render_svg_text(std::string_view text, std::uint32_t side) {
  auto first = parse_svg_tree(text);
  if (!first) return fail(std::move(first.error()));
  const double w = first->width(), h = first->height();
  double m = std::max(w, h);
  // std::max does not reliably skip NaN, so a side that is a number is picked by hand. If neither
  // is, m stays NaN and the next test refuses the document.
  if (std::isnan(w)) m = h;
  if (std::isnan(h)) m = w;
  if (!(m > 0) || !std::isfinite(m)) {
    return fail(Error("the document has no size").context("The SVG logo could not be rendered"));
  }
  const double s = side / m;
  PV_TRY_ASSIGN(RgbaPicture pic, first->render(px_ceil(w * s), px_ceil(h * s), s, 0, 0));
  const auto b = visible_bounds(pic);
  // A drawing with nothing visible, or one that already reaches every edge, is returned from the
  // first pass.
  if (!b || (b->x == 0 && b->y == 0 && b->width == pic.width && b->height == pic.height)) return pic;
  // Keeps a pixel of margin around the visible part so that soft edges are not cut. The test for
  // zero prevents unsigned wrap-around, and the minimums below keep the area inside the canvas.
  const std::uint32_t left = b->x > 0 ? b->x - 1 : 0;
  const std::uint32_t top = b->y > 0 ? b->y - 1 : 0;
  const std::uint32_t tw = std::min(pic.width - left, b->width + 2);
  const std::uint32_t th = std::min(pic.height - top, b->height + 2);
  auto second = parse_svg_tree(text);
  if (!second) return fail(std::move(second.error()));
  const double k = double(side) / std::max(tw, th);
  // px_ceil turns the slightest rounding excess into a whole extra pixel, so at side 4096 the
  // product could otherwise give 4097.
  const std::uint32_t cw = std::min<std::uint32_t>(px_ceil(tw * k), 4096);
  const std::uint32_t ch = std::min<std::uint32_t>(px_ceil(th * k), 4096);
  // left and top are pixels of the first drawing, so they are multiplied by k to become pixels of
  // the second.
  return second->render(cw, ch, s * k, -double(left) * k, -double(top) * k);
}

// Everything that can be refused from the header is refused before decoding. Formats the codecs
// can read but a logo may not use, such as GIF or TIFF, stop at the first test.
Result<RgbaPicture> render_bitmap(std::string_view bytes_sv, std::uint32_t side) {
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(bytes_sv.data()), bytes_sv.size());
  const codecs::Format f = codecs::guess_format(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (f != codecs::Format::Png && f != codecs::Format::Jpeg && f != codecs::Format::Webp) {
    return fail("Choose a PNG, JPEG, still WebP, or static SVG logo");
  }
  PV_TRY_ASSIGN(codecs::Header h, codecs::read_header(f, bytes));
  if (h.animated && f == codecs::Format::Png) return fail("Use a still PNG; animate the logo with its Animation control");
  if (h.animated && f == codecs::Format::Webp) {
    return fail("Use a still WebP; animate the logo with its Animation control");
  }
  codecs::Limits limits;
  limits.max_width = 8192;
  limits.max_height = 8192;
  // Leaves room for the largest accepted picture: 32,000,000 pixels at 4 bytes are 128,000,000
  // bytes, below this limit of 134,217,728.
  limits.max_alloc = 128ull << 20;
  if (h.width > limits.max_width || h.height > limits.max_height) {
    return fail("Image size exceeds limit", ErrorKind::InvalidData);
  }
  // The side limits alone would admit 8192 by 8192, about 67 million pixels. A picture of 8000 by
  // 4000 is exactly at the bound and passes.
  if (std::uint64_t(h.width) * h.height > 32000000) {
    return fail("Logo resolution is too large (maximum 32 megapixels)");
  }
  PV_TRY_ASSIGN(RgbaPicture pic, codecs::decode(f, bytes, limits));
  // Turned first, so that the bounds, the ratio and the final size below all refer to the upright
  // picture.
  pic = picture::oriented(std::move(pic), h.orientation);
  bool has_alpha = false;
  for (std::size_t i = 3; i < pic.pixels.size(); i += 4) {
    if (pic.pixels[i] != 255) {
      has_alpha = true;
      break;
    }
  }
  if (has_alpha) {
    // Bounds as large as the picture leave nothing to crop. A fully transparent picture has no
    // bounds and keeps its size.
    if (auto b = visible_bounds(pic); b && !(b->width == pic.width && b->height == pic.height)) {
      pic = picture::cropped(pic, *b);
    }
  }
  // The smaller ratio makes the picture fit while keeping its proportions, and small pictures are
  // enlarged. At side 512, 2000 by 500 uses 0.256 and gives 512 by 128. A very thin side that
  // rounds to 0 is raised to 1.
  const double ratio = std::min(double(side) / pic.width, double(side) / pic.height);
  const auto dim = [&](std::uint32_t v) { return std::max<std::uint32_t>(std::uint32_t(std::lround(v * ratio)), 1); };
  return picture::resized(pic, dim(pic.width), dim(pic.height));
}

}  // namespace

SvgTree::~SvgTree() {
  // A tree owns one reference to its handle; a moved-from tree holds null and releases nothing.
  if (handle_) g_object_unref(static_cast<RsvgHandle*>(handle_));
}
SvgTree::SvgTree(SvgTree&& o) noexcept : handle_(o.handle_), width_(o.width_), height_(o.height_) { o.handle_ = nullptr; }
SvgTree& SvgTree::operator=(SvgTree&& o) noexcept {
  // Swapping leaves the previous handle with `o`, whose destructor releases it, so neither
  // reference is lost or dropped twice.
  std::swap(handle_, o.handle_);
  width_ = o.width_;
  height_ = o.height_;
  return *this;
}

Result<SvgTree> parse_svg_tree(std::string_view text) {
  GError* err = nullptr;
  // No base file: the renderer has nowhere to resolve an image or any other
  // outside reference from, so nothing but the text is ever read.
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &err);
  if (!h) {
    Error e(err ? err->message : "the document cannot be parsed");
    if (err) g_error_free(err);
    return fail(std::move(e).context("The SVG logo could not be rendered"));
  }
  SvgTree tree;
  // The tree takes over the handle at once, so returning from here on needs no separate release.
  tree.handle_ = h;
  gdouble w = 0, hh = 0;
  // Fails when the document gives no absolute size. The viewBox then stands in, so a viewBox of "0
  // 0 24 24" alone gives 24 by 24; without one the size is NaN, which render_svg_text refuses.
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh)) {
    tree.width_ = w;
    tree.height_ = hh;
  } else {
    gboolean has_w, has_h, has_vb;
    RsvgLength lw, lh;
    RsvgRectangle vb;
    rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    tree.width_ = has_vb ? vb.width : NAN;
    tree.height_ = has_vb ? vb.height : NAN;
  }
  return tree;
}

// Draws onto a canvas of cw by ch pixels, where a document point x lands at x * scale + tx. The
// first test keeps both sides within cairo's image size limit.
Result<RgbaPicture> SvgTree::render(std::uint32_t cw, std::uint32_t ch, double scale, double tx, double ty) const {
  if (cw > 32767 || ch > 32767) return fail("Logo allocation failed");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(cw), int(ch));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return fail("Logo allocation failed");
  }
  cairo_t* cr = cairo_create(surface);
  // Translating before scaling keeps tx and ty in output pixels; in the other order they would be
  // multiplied by the scale.
  cairo_translate(cr, tx, ty);
  cairo_scale(cr, scale, scale);
  // The viewport is in the document's own units, as the matrix above already does the enlarging.
  RsvgRectangle viewport{0, 0, width_, height_};
  GError* err = nullptr;
  const gboolean drawn = rsvg_handle_render_document(static_cast<RsvgHandle*>(handle_), cr, &viewport, &err);
  // Released before the result is examined, so the paths below have only the surface, and an error
  // if set, to free.
  cairo_destroy(cr);
  if (!drawn) {
    Error e(err ? err->message : "the document cannot be drawn");
    if (err) g_error_free(err);
    cairo_surface_destroy(surface);
    return fail(std::move(e).context("The SVG logo could not be rendered"));
  }
  // cairo requires a flush before the pixel memory is read directly, since drawing may still be
  // pending.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  RgbaPicture pic;
  pic.width = cw;
  pic.height = ch;
  if (!data || stride < int(cw) * 4) {
    cairo_surface_destroy(surface);
    return fail("Invalid logo pixels");
  }
  pic.pixels.resize(pic.byte_size());
  for (std::uint32_t y = 0; y < ch; ++y) {
    // Source rows are stepped by the stride in bytes, which may include padding, while the output
    // rows are packed at 4 bytes a pixel.
    const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* out = &pic.pixels[std::size_t(y) * cw * 4];
    for (std::uint32_t x = 0; x < cw; ++x) {
      const std::uint32_t p = row[x];  // premultiplied ARGB in a native word
      const std::uint32_t a = p >> 24;
      std::uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
      // Handled apart because the division below would be by zero; the colour of an invisible
      // pixel is set to black.
      if (a == 0) {
        c[0] = c[1] = c[2] = 0;
      } else if (a < 255) {
        // Undoes the premultiplication with rounding: a stored 10 at alpha 51 is 10 / 0.2, so 50.
        // The cap matters only if a stored colour exceeds its alpha.
        for (auto& v : c) v = std::min<std::uint32_t>(255, std::uint32_t(v / (a / 255.0) + 0.5));
      }
      out[x * 4 + 0] = std::uint8_t(c[0]);
      out[x * 4 + 1] = std::uint8_t(c[1]);
      out[x * 4 + 2] = std::uint8_t(c[2]);
      out[x * 4 + 3] = std::uint8_t(a);
    }
  }
  cairo_surface_destroy(surface);
  return pic;
}

// The order is deliberate: the encoding is settled before anything parses or decodes the text, and
// the node limit bounds the tree before check_elements walks it.
Status check_svg(std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) {
    return fail(Error("the file is not valid UTF-8", ErrorKind::InvalidData).context("SVG logos must be UTF-8"));
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed) return fail(Error(parsed.description()).context("The SVG logo could not be read"));
  if (count_nodes(doc) > kMaxNodes) {
    return fail(Error("more than 50000 nodes").context("The SVG logo could not be read"));
  }
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      return fail(Error("a document type declaration is not allowed").context("The SVG logo could not be read"));
    }
  }
  PV_TRY(check_elements(doc));
  return check_text(bytes);
}

// The name alone selects the route: SVG text under another extension is treated as a bitmap and
// refused there.
Result<RgbaPicture> render_svg(const std::filesystem::path& path, std::uint32_t size) {
  PV_TRY_ASSIGN(std::string bytes, read_logo_file(path));
  const std::uint32_t side = side_of(size);
  if (images::has_extension(path, "svg")) {
    PV_TRY(check_svg(bytes));
    // The checks have finished before `bytes` is moved away. The closure owns the text and copies
    // `side`, so it refers to nothing in this call's frame.
    return pictures::draw_with_deadline("svg logo", "The SVG logo", kDrawDeadline,
                                        [text = std::move(bytes), side](const CancelFlag&) {
                                          return render_svg_text(text, side);
                                        });
  }
  return render_bitmap(bytes, side);
}

Result<RgbaPicture> load_logo(const LogoFile& logo, std::uint32_t size) {
  const std::uint32_t side = side_of(size);
  if (logo.legacy_image) {
    PV_TRY_ASSIGN(RgbaPicture pic, images::load_picture(logo.path));
    // Asks for an exact square whatever the picture's proportions, whereas render_svg keeps them.
    return picture::resized(pic, side, side);
  }
  return render_svg(logo.path, size);
}

std::optional<PixelRect> visible_bounds(const RgbaPicture& pic) { return picture::visible_bounds(pic); }

}  // namespace palvoro::logos
