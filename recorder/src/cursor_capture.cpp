#include "recorder/src/cursor_capture.h"

#include "platform/src/cursor/cursor_source.h"
#include "platform/src/screen/screen_stream.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

namespace {

// On Wayland the pointer's shapes come with the desktop's pictures: they are
// read from the stream the take records, while one runs.
class StreamCursorSource final : public platform::cursor::CursorSource {
 public:
  Result<std::optional<std::uint64_t>> current_serial() override {
    auto stream = platform::screen::active_stream();
    if (!stream || !stream->pointer_as_metadata()) return std::optional<std::uint64_t>();
    const platform::screen::StreamPointer p = stream->pointer();
    if (!p.visible || p.shape_serial == 0) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(p.shape_serial);
  }
  Result<platform::cursor::CursorShape> current_shape() override {
    auto stream = platform::screen::active_stream();
    auto shape = stream ? stream->pointer_shape() : std::nullopt;
    if (!shape) return fail("the desktop has sent no picture of the pointer", ErrorKind::NotFound);
    return std::move(*shape);
  }
};

}  // namespace

Result<std::unique_ptr<CursorCapture>> CursorCapture::create(const std::filesystem::path& recording_folder,
                                                             std::shared_ptr<EventLog> writer, double scale) {
  if (platform::screen::pictures_from_stream()) {
    return create(recording_folder, std::move(writer), scale, std::make_unique<StreamCursorSource>());
  }
  // Without a readable pointer the shapes are not recorded; the capture
  // still keeps the files of the recording as they should be.
  auto source = platform::cursor::CursorSource::open();
  return create(recording_folder, std::move(writer), scale, source ? std::move(*source) : nullptr);
}

Result<std::unique_ptr<CursorCapture>> CursorCapture::create(
    const std::filesystem::path& recording_folder, std::shared_ptr<EventLog> writer, double scale,
    std::unique_ptr<platform::cursor::CursorSource> source) {
  std::unique_ptr<CursorCapture> capture(new CursorCapture());
  PV_TRY_ASSIGN(CursorStore store, CursorStore::open(recording_folder / std::string(kDefaultCursorFolder),
                                                     recording_folder / std::string(kDefaultCursorsFile),
                                                     scale > 0.1 ? scale : 0.1));
  capture->store_ = std::move(store);
  capture->writer_ = std::move(writer);
  capture->source_ = std::move(source);
  return capture;
}

CursorCapture::~CursorCapture() = default;

void CursorCapture::reset() {
  current_.reset();
  by_serial_.clear();
}

Status CursorCapture::poll() {
  if (!source_) return ok();
  PV_TRY_ASSIGN(std::optional<std::uint64_t> serial, source_->current_serial());
  if (!serial) return ok();  // hidden: nothing changes
  if (auto known = by_serial_.find(*serial); known != by_serial_.end()) {
    if (current_ == known->second) return ok();
    if (!store_->info().cursors.count(known->second)) {
      return fail(Error("shape " + known->second + " was not saved"));
    }
    writer_->write(input::CursorChanged{known->second});
    current_ = known->second;
    return ok();
  }
  PV_TRY_ASSIGN(platform::cursor::CursorShape shape, source_->current_shape());
  CursorImage image;
  image.width = shape.width;
  image.height = shape.height;
  image.hotspot_x = shape.hotspot_x;
  image.hotspot_y = shape.hotspot_y;
  image.rgba = std::move(shape.rgba);
  image.name = std::move(shape.name);
  if (image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail(Error("cursor image of the wrong size"));
  }
  const std::string id = cursors::image_id(image);
  if (current_ != id) {
    if (!store_->info().cursors.count(id)) PV_TRY(store_->add(image));
    writer_->write(input::CursorChanged{id});
    current_ = id;
  }
  by_serial_[shape.serial] = id;
  return ok();
}

}  // namespace palvoro
