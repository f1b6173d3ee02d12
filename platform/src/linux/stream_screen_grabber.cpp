// The screen grabber over the desktop's stream (Wayland), and the restore
// tokens that spare the person the desktop's question at every take.

#include <algorithm>
#include <chrono>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "platform/src/linux/portal_session.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro::platform::screen {

struct ScreenGrabber::Stream {
  std::shared_ptr<ScreenStream> stream;
  // The newest picture seen: read from the stream only when grabbed.
  std::uint64_t sequence = 0;
  std::uint32_t width = 0, height = 0;
  bool changed = false;

  // Notes the newest picture when a newer one came.
  Status refresh(std::chrono::milliseconds wait) {
    PV_TRY_ASSIGN(std::optional<ScreenStream::Frame> frame, stream->wait_frame(sequence, wait));
    changed = frame.has_value();
    if (frame) seen(*frame);
    return ok();
  }

  void seen(const ScreenStream::Frame& frame) {
    sequence = frame.sequence;
    width = frame.width;
    height = frame.height;
  }

  // Reads `part` of the newest picture; one newer than the wait saw counts
  // as a change.
  std::optional<ScreenStream::Frame> read(const display::PixelRect& part, std::vector<std::uint8_t>& out) {
    std::optional<ScreenStream::Frame> got = stream->read_newest(part, out);
    if (got) {
      if (got->sequence != sequence) changed = true;
      seen(*got);
    }
    return got;
  }
};

Result<std::unique_ptr<ScreenGrabber>> ScreenGrabber::open(const CaptureRequest& request) {
  if (!portal::wayland_session()) return open();
  StreamRequest asked;
  asked.source = request.source;
  asked.pointer_in_pictures = request.pointer_in_pictures;
  asked.restore_token = request.restore_token;
  asked.cancel = request.cancel;
  asked.with_input = request.with_input;
  PV_TRY_ASSIGN(std::unique_ptr<ScreenStream> opened, ScreenStream::open(asked));
  auto state = std::make_shared<Stream>();
  state->stream = std::move(opened);
  // A take begins with a picture: the desktop sends its first one as soon as
  // the stream runs (and the stream asks again while none comes).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (state->sequence == 0) {
    if (request.cancel && request.cancel->load()) return fail("cancelled", ErrorKind::Interrupted);
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("the desktop sent no picture of the screen", ErrorKind::TimedOut);
    }
    PV_TRY(state->refresh(std::chrono::milliseconds(100)));
  }
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(state)));
}

std::unique_ptr<ScreenGrabber> ScreenGrabber::over(std::shared_ptr<ScreenStream> stream) {
  auto state = std::make_shared<Stream>();
  state->stream = std::move(stream);
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(state)));
}

std::shared_ptr<ScreenStream> ScreenGrabber::stream() const { return stream_ ? stream_->stream : nullptr; }

bool ScreenGrabber::last_grab_changed() const { return !stream_ || stream_->changed; }

display::PixelRect ScreenGrabber::stream_bounds() const {
  display::PixelRect r = stream_->stream->bounds();
  if (stream_->width > 0) {
    r.width = stream_->width;
    r.height = stream_->height;
  }
  return r;
}

Status ScreenGrabber::grab_stream(const display::PixelRect& rect, std::vector<std::uint8_t>& out) {
  PV_TRY(stream_->refresh(std::chrono::milliseconds(0)));
  const display::PixelRect b = stream_bounds();
  const std::int64_t x = std::int64_t{rect.x} - b.x, y = std::int64_t{rect.y} - b.y;
  if (rect.width == 0 || rect.height == 0 || x < 0 || y < 0 || x + rect.width > b.width ||
      y + rect.height > b.height) {
    return fail(fmt::format("the rectangle {}x{} at ({}, {}) is not inside the {}x{} stream at ({}, {})", rect.width,
                            rect.height, rect.x, rect.y, b.width, b.height, b.x, b.y),
                ErrorKind::InvalidInput);
  }
  const display::PixelRect part{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rect.width, rect.height};
  if (!stream_->read(part, out)) {
    return fail("the desktop's picture changed size while it was read", ErrorKind::InvalidData);
  }
  return ok();
}

Result<std::optional<display::PixelRect>> ScreenGrabber::grab_stream_window(std::vector<std::uint8_t>& out) {
  PV_TRY(stream_->refresh(std::chrono::milliseconds(0)));
  const std::optional<ScreenStream::Frame> read = stream_->read({}, out);
  if (!read) return std::optional<display::PixelRect>();
  return std::optional(display::PixelRect{0, 0, read->width, read->height});
}

bool pictures_from_stream() { return portal::wayland_session(); }

void give_up_asking() { portal::give_up_waiting_requests(); }

namespace {

std::filesystem::path tokens_path() { return app_data_dir() / "screen-cast.json"; }
std::string source_key(StreamSource source, bool with_input) {
  return std::string(source == StreamSource::Window ? "window" : "monitor") + (with_input ? "-with-input" : "");
}

std::atomic<bool> g_input_wanted{false};

}  // namespace

void want_input_with_streams(bool wanted) { g_input_wanted.store(wanted); }
bool input_wanted_with_streams() { return g_input_wanted.load(); }

std::string stored_restore_token(StreamSource source, bool with_input) {
  auto text = fsutil::read_file(tokens_path());
  if (!text) return {};
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return {};
  auto it = doc.find(source_key(source, with_input));
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Status store_restore_token(StreamSource source, const std::string& token, bool with_input) {
  nlohmann::json doc = nlohmann::json::object();
  if (auto text = fsutil::read_file(tokens_path())) {
    nlohmann::json old = nlohmann::json::parse(*text, nullptr, false);
    if (old.is_object()) doc = std::move(old);
  }
  const std::string key = source_key(source, with_input);
  if (doc.value(key, std::string()) == token) return ok();
  doc[key] = token;
  PV_TRY(open_app_data_dir());
  return fsutil::write_atomic(tokens_path(), doc.dump(2) + "\n");
}

}  // namespace palvoro::platform::screen
