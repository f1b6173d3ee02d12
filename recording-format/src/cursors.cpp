/*
 * Stores pointer images as PNG files named by a hash of their content, beside a JSON list of their
 * sizes and hotspots. CursorStore::open loads or starts the list; add then hashes an image,
 * returns at once if the id is listed, and otherwise encodes it, writes the file and extends the
 * list. The list in memory changes only after the one on disk was written, so the two agree after
 * a failed add.
 */
#include "recording-format/src/cursors.h"

#include <cerrno>
#include <cmath>
#include <csetjmp>

#include <png.h>

#include "base/src/hash.h"
#include "base/src/json/record.h"
#include "base/src/fsutil.h"
#include "recording-format/src/file_io.h"

namespace palvoro {

constexpr auto kCursorInfo = json::record<CursorInfo>("CursorInfo",                        //
                                                      json::req("file", &CursorInfo::file),  //
                                                      json::req("width", &CursorInfo::width),
                                                      json::req("height", &CursorInfo::height),
                                                      json::req("hotspotX", &CursorInfo::hotspot_x),
                                                      json::req("hotspotY", &CursorInfo::hotspot_y),
                                                      json::req("scale", &CursorInfo::scale),
                                                      json::opt("name", &CursorInfo::name).skip_if_none());
PV_JSON_IMPL(CursorInfo, kCursorInfo)

constexpr auto kCursorsInfo = json::record<CursorsInfo>("CursorsInfo", json::req("cursors", &CursorsInfo::cursors));
PV_JSON_IMPL(CursorsInfo, kCursorsInfo)

namespace {
// Keeps the divisor in CursorInfo::describe above zero: NaN and infinities become 1, while zero,
// negative and tiny scales become 0.1.
double usable_scale(double s) {
  if (!std::isfinite(s)) return 1.0;
  return s < 0.1 ? 0.1 : s;
}
}  // namespace

// Pixels are divided by the scale to get logical units: a 64 pixel wide image with its hotspot at
// 10 on a display of scale 2 is stored as 32 wide with the hotspot at 5.
CursorInfo CursorInfo::describe(std::string_view id, std::uint32_t width, std::uint32_t height, std::int32_t hx,
                                std::int32_t hy, double display_scale) {
  const double s = usable_scale(display_scale);
  CursorInfo c;
  c.file = std::string(id) + ".png";
  c.width = width / s;
  c.height = height / s;
  c.hotspot_x = hx / s;
  c.hotspot_y = hy / s;
  c.scale = s;
  return c;
}

Status CursorsInfo::write(const std::filesystem::path& path) const {
  return fsutil::write_atomic(path, json::to_pretty(*this));
}

namespace cursors {
namespace {

// Pointer images are small; anything larger is not a pointer.
constexpr std::uint32_t kMaxSide = 1024;

}  // namespace

// The sizes are hashed too because the same bytes could be a 2 x 8 or a 4 x 4 image, and the
// hotspot because it makes a different pointer of the same picture. The name is not part of the
// id.
std::string image_id(const CursorImage& image) {
  hash::Fnv1a64 h;
  h.write(std::span<const std::uint8_t>(image.rgba));
  h.write_f64(static_cast<double>(image.width));
  h.write_f64(static_cast<double>(image.height));
  h.write_f64(static_cast<double>(image.hotspot_x));
  h.write_f64(static_cast<double>(image.hotspot_y));
  // Sixteen hex digits, padded with zeros, and the terminator.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h.finish()));
  return buf;
}

namespace {

struct PngSink {
  std::vector<std::uint8_t>* out;
};

// libpng hands over the output in pieces, so each call appends.
void png_write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + length);
}

void png_flush_nothing(png_structp) {}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const CursorImage& image) {
  // The sides are limited and the buffer length checked before row pointers are formed from them;
  // a longer buffer passes and its tail is ignored.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail("cursor image of the wrong size");
  }
  std::vector<std::uint8_t> out;
  PngSink sink{&out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("encoding the cursor image failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("encoding the cursor image failed");
  }
  // Built before setjmp, so that a jump back on an error does not skip the vector's destructor.
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // libpng's row type is not const, hence the cast; writing only reads the rows.
    rows[y] = const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
  }
  // libpng reports errors by jumping back here, where setjmp then returns non-zero. It has to be
  // set before the calls below, as they are the ones that may jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("encoding the cursor image failed");
  }
  png_set_write_fn(png, &sink, png_write_to_vector, png_flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace cursors

Result<CursorStore> CursorStore::open(const std::filesystem::path& images_folder,
                                      const std::filesystem::path& cursors_file, double display_scale) {
  CursorStore store;
  store.folder_ = images_folder;
  store.file_ = cursors_file;
  store.scale_ = usable_scale(display_scale);
  std::error_code ec;
  fsutil::create_private_dirs(images_folder, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + images_folder.string()));
  // A list that is missing or cannot be parsed is no error: the store then starts empty.
  if (auto text = read_recording_text(cursors_file, kRecordingDocumentLimit)) {
    if (auto info = json::from_text<CursorsInfo>(*text)) store.info_ = std::move(*info);
  }
  // Written straight away, so a list file that cannot be written fails here rather than at the
  // first add.
  PV_TRY(store.info_.write(cursors_file));
  return store;
}

Result<std::string> CursorStore::add(const CursorImage& image) {
  std::string id = cursors::image_id(image);
  // A known image costs only the hash, and its entry keeps the name and scale it was first stored
  // with.
  if (info_.cursors.count(id)) return id;
  PV_TRY_ASSIGN(std::vector<std::uint8_t> png, cursors::encode_png(image));
  CursorInfo entry = CursorInfo::describe(id, image.width, image.height, image.hotspot_x, image.hotspot_y, scale_);
  if (!image.name.empty()) entry.name = image.name;
  // The image goes first, so the list never names a file that was not written. If writing the list
  // then fails, a later add of the same image writes the same file name again.
  PV_TRY(fsutil::write_atomic(folder_ / entry.file, std::span<const std::uint8_t>(png)));
  // Works on a copy, so a failed write leaves info_ without the entry and the image can be added
  // again.
  CursorsInfo next = info_;
  next.cursors.emplace(id, std::move(entry));
  PV_TRY(next.write(file_));
  info_ = std::move(next);
  return id;
}

}  // namespace palvoro
