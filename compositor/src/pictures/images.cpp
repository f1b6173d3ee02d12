/*
 * Turns a path or a block of memory into RGBA pixels in fixed steps: read the whole file under a
 * size cap, recognise the format, read the header, decode under an allocation limit, and turn the
 * result by the header's orientation. load_picture sends recognised bytes to decode_builtin and
 * the rest to decode_with_fallback, which relies on system_decode. Of these two routes, only
 * system_decode applies an embedded profile and shrinks large pictures. The functions share no
 * mutable state, so calls do not depend on one another.
 */
#include "compositor/src/pictures/images.h"

#include <algorithm>
#include <cmath>

#include <lcms2.h>

#include "base/src/fsutil.h"
#include "compositor/src/pictures/codecs.h"
#include "compositor/src/pictures/logos.h"

namespace palvoro::images {

namespace {

using Bytes = std::span<const std::uint8_t>;

Bytes as_bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Picture files are read whole, never more than this: anything that is not
// a regular file (a FIFO, a device) is refused at once instead of blocking.
constexpr std::uint64_t kPictureFileLimit = fsutil::kDocumentFileLimit;

// Adds the path to whatever error the read gives. decode_with_fallback reads files itself instead,
// because it words its failures differently.
Result<std::string> read_whole(const std::filesystem::path& path) {
  fsutil::ReadOptions options;
  options.max_bytes = kPictureFileLimit;
  auto r = fsutil::read_file(path, options);
  if (!r) {
    Error e = r.error();
    return fail(std::move(e).context("opening " + path.string()));
  }
  return r;
}

// Converts pixels carrying an RGB colour profile to sRGB; any failure leaves
// the picture as decoded.
void to_srgb(RgbaPicture& pic, const std::string& icc) {
  if (icc.empty()) return;
  cmsHPROFILE src = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  if (!src) return;
  // The transform below is declared with RGB input, so a grey or CMYK profile cannot be used with
  // it.
  if (cmsGetColorSpace(src) != cmsSigRgbData) {
    cmsCloseProfile(src);
    return;
  }
  cmsHPROFILE dst = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGBA_8, dst, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  if (t) {
    for (std::uint32_t y = 0; y < pic.height; ++y) {
      // Each row is converted in place, which works because input and output share one pixel
      // layout. Alpha is an extra channel to the transform and passes through unconverted.
      std::uint8_t* row = &pic.pixels[std::size_t(y) * pic.width * 4];
      cmsDoTransform(t, row, row, pic.width);
    }
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(dst);
  cmsCloseProfile(src);
}

// In bytes. Both decode routes set it explicitly, so a change to the default in codecs::Limits
// does not reach them.
constexpr std::uint64_t kDecodeLimit = 512ull << 20;

Result<RgbaPicture> decode_builtin(codecs::Format f, Bytes bytes) {
  PV_TRY_ASSIGN(codecs::Header h, codecs::read_header(f, bytes));
  codecs::Limits limits;
  limits.max_alloc = kDecodeLimit;
  PV_TRY_ASSIGN(RgbaPicture pic, codecs::decode(f, bytes, limits));
  return picture::oriented(std::move(pic), h.orientation);
}

Result<RgbaPicture> system_decode(Bytes bytes) {
  const codecs::Format f = codecs::guess_format(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (f == codecs::Format::Unknown) return fail("no decoder for this file", ErrorKind::Unsupported);
  PV_TRY_ASSIGN(codecs::Header h, codecs::read_header(f, bytes));
  // InvalidData rather than Unsupported, so decode_with_fallback passes this error on without
  // rewording it.
  if (h.width == 0 || h.height == 0) return fail("empty image", ErrorKind::InvalidData);
  codecs::Limits limits;
  limits.max_alloc = kDecodeLimit;
  auto decoded = codecs::decode(f, bytes, limits);
  if (!decoded) return fail(std::move(decoded.error()).context("decoding the image"));
  RgbaPicture pic = std::move(*decoded);
  to_srgb(pic, h.icc_profile);
  // Capping before turning gives the same limit, since a turn does not change the longer side, and
  // leaves fewer pixels to turn.
  pic = picture::fit_within(std::move(pic), 8192);
  if (pic.pixels.size() < pic.byte_size()) return fail("pixel buffer size", ErrorKind::InvalidData);
  return picture::oriented(std::move(pic), h.orientation);
}

}  // namespace

// `ext` must be lower case and without its dot, as only the path's side is folded. "logo.SVG"
// gives ".SVG", four characters against three plus one, and then matches "svg" letter by letter.
bool has_extension(const std::filesystem::path& path, std::string_view ext) {
  const std::string e = path.extension().string();
  if (e.size() != ext.size() + 1) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = e[i + 1];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

Result<RgbaPicture> load_picture(const std::filesystem::path& path) {
  if (has_extension(path, "svg")) return logos::render_svg(path, 4096);
  if (path.empty()) return fail("no image file", ErrorKind::InvalidInput);
  PV_TRY_ASSIGN(std::string bytes, read_whole(path));
  const codecs::Format f = codecs::guess_format(as_bytes(bytes).first(std::min<std::size_t>(bytes.size(), 16)));
  if (f != codecs::Format::Unknown) return decode_builtin(f, as_bytes(bytes));
  return decode_with_fallback(PathSource{path});
}

// Only an Unsupported error is reworded as an unreadable image; damaged data keeps its own
// message. The memory behind a BytesSource must stay alive until the call returns.
Result<RgbaPicture> decode_with_fallback(const PictureSource& source) {
  if (const auto* p = std::get_if<PathSource>(&source)) {
    fsutil::ReadOptions options;
    options.max_bytes = kPictureFileLimit;
    auto bytes = fsutil::read_file(p->path, options);
    if (!bytes) return fail(std::move(bytes.error()).context(p->path.string() + " isn't an image Palvoro can read"));
    auto r = system_decode(as_bytes(*bytes));
    if (!r && r.error().kind() == ErrorKind::Unsupported) {
      return fail(std::move(r.error()).context(p->path.string() + " isn't an image Palvoro can read"));
    }
    return r;
  }
  const auto& b = std::get<BytesSource>(source);
  auto r = system_decode(b.bytes);
  if (!r && r.error().kind() == ErrorKind::Unsupported) {
    return fail(std::move(r.error()).context("not an image Palvoro can read"));
  }
  return r;
}

bool is_readable_picture(const std::filesystem::path& path) {
  // A small drawing is enough to tell whether the file renders, at far less cost than the 4096 of
  // load_picture.
  if (has_extension(path, "svg")) return logos::render_svg(path, 128).has_value();
  if (path.empty()) return false;
  auto bytes = read_whole(path);
  if (!bytes) return false;
  if (codecs::guess_format(as_bytes(*bytes)) != codecs::Format::Unknown) return true;
  return decode_with_fallback(BytesSource{as_bytes(*bytes)}).has_value();
}

Result<std::pair<std::uint32_t, std::uint32_t>> picture_size(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(std::string bytes, read_whole(path));
  const codecs::Format f = codecs::guess_format(as_bytes(bytes));
  if (f != codecs::Format::Unknown) {
    PV_TRY_ASSIGN(codecs::Header h, codecs::read_header(f, as_bytes(bytes)));
    // Orientations 5 to 8 include a quarter turn, so the sides swap: a stored 4000 by 3000 with
    // orientation 6 is shown as 3000 by 4000.
    if (h.orientation >= 5) return std::pair{h.height, h.width};
    return std::pair{h.width, h.height};
  }
  // Without a usable header the picture is fully loaded, so an SVG reports its rendered size, not
  // the size written in the document.
  PV_TRY_ASSIGN(RgbaPicture pic, load_picture(path));
  return std::pair{pic.width, pic.height};
}

}  // namespace palvoro::images
