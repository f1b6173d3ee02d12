#include "recorder/src/camera.h"

#include <cstdio>

#include "base/src/fsutil.h"
#include "recorder/src/screen_capture.h"
#include "media/src/camera_sharing.h"
#include "media/src/segment_writer.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace {

constexpr auto kWait = std::chrono::milliseconds(100);

// The frame's bytes. The shared camera hands out frames that are const for
// every subscriber, so they are copied, also when this is the last holder.
std::vector<std::uint8_t> take_bytes(const std::shared_ptr<const CameraFrame>& frame) { return frame->bytes; }

}  // namespace

void camera_frame_pump(CameraSubscription& feed, const CancelFlag& stop, CaptureShared& shared) {
  if (stop.is_cancelled()) return;
  for (;;) {
    auto next = feed.next_frame(kWait);
    if (!next) {
      shared.report_camera_error(next.error().to_string());
      return;
    }
    if (next->kind == NextFrame::Kind::Ended) {
      shared.report_camera_error("the camera stopped");
      return;
    }
    if (next->kind == NextFrame::Kind::Frame) {
      CameraFrame frame{{}, next->frame->time, next->frame->width, next->frame->height};
      frame.bytes = take_bytes(next->frame);
      shared.add_camera_frame(std::move(frame));
    }
    if (stop.is_cancelled()) return;
  }
}

Result<std::unique_ptr<CameraRecording>> CameraRecording::start(const std::optional<std::string>& id,
                                                                 std::uint32_t max_height,
                                                                 std::shared_ptr<CaptureShared> shared) {
  PV_TRY_ASSIGN(CameraSubscription feed, camera_share::open(id, true, max_height));
  palvoro::log::print("recorder: camera %s\n", feed.description().c_str());
  std::unique_ptr<CameraRecording> recording(new CameraRecording());
  auto thread = Thread::spawn("camera-recording", [feed = std::move(feed), stop = recording->stop_,
                                                   shared = std::move(shared)]() mutable {
    camera_frame_pump(feed, stop, *shared);
  });
  if (!thread) return fail(std::move(thread.error()));
  recording->thread_ = std::move(*thread);
  return recording;
}

CameraRecording::~CameraRecording() {
  stop_.cancel();
  thread_.join();
}

std::uint32_t preview_target_width(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
  return width > h ? static_cast<std::uint32_t>(w * 360 / h) : 360;
}

Nv12Picture preview_frame(const std::vector<std::uint8_t>& nv12, std::uint32_t width, std::uint32_t height,
                          std::uint32_t target_width) {
  Nv12Picture out;
  if (width < 2 || height < 2 || target_width == 0) return out;
  if (nv12.size() < static_cast<std::size_t>(width) * height * 3 / 2) return out;
  std::uint32_t step = (std::max(width, height) + target_width - 1) / target_width;
  if (step > 1) step &= ~1u;
  if (step == 0) step = 1;
  out.width = (width / step) & ~1u;
  out.height = (height / step) & ~1u;
  if (out.width == 0 || out.height == 0) return Nv12Picture{};
  out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 3 / 2);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      out.bytes[static_cast<std::size_t>(y) * out.width + x] = nv12[static_cast<std::size_t>(y) * step * width + x * step];
    }
  }
  const std::uint8_t* chroma = nv12.data() + static_cast<std::size_t>(width) * height;
  std::uint8_t* out_chroma = out.bytes.data() + static_cast<std::size_t>(out.width) * out.height;
  for (std::uint32_t y = 0; y < out.height / 2; ++y) {
    for (std::uint32_t x = 0; x < out.width / 2; ++x) {
      const std::size_t from = static_cast<std::size_t>(y) * step * width + static_cast<std::size_t>(x) * step * 2;
      out_chroma[static_cast<std::size_t>(y) * out.width + x * 2] = chroma[from];
      out_chroma[static_cast<std::size_t>(y) * out.width + x * 2 + 1] = chroma[from + 1];
    }
  }
  return out;
}

struct CameraTakeRecorder::State {
  std::mutex mutex;
  std::optional<std::int64_t> first_frame_time;
  std::optional<std::int64_t> last_frame_time;
  std::optional<SegmentWriter> writer;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> error;
  std::uint32_t recorded_width = 0;
  std::uint32_t recorded_height = 0;
  std::shared_ptr<const CameraPreviewFrame> preview;
  std::uint64_t frames_seen = 0;
};

CameraTakeRecorder::CameraTakeRecorder() : state_(std::make_shared<State>()) {}

CameraTakeRecorder::~CameraTakeRecorder() {
  stop_.cancel();
  thread_.join();
}

Result<std::unique_ptr<CameraTakeRecorder>> CameraTakeRecorder::start(const std::optional<std::string>& id,
                                                                      std::uint32_t max_height) {
  auto feed = camera_share::open(id, true, max_height);
  if (!feed) {
    return fail(std::move(feed.error())
                    .context("opening the camera"));
  }
  std::unique_ptr<CameraTakeRecorder> take(new CameraTakeRecorder());
  CameraTakeRecorder* self = take.get();
  auto thread = Thread::spawn("camera-take", [feed = std::move(*feed), stop = take->stop_, self]() mutable {
    while (!stop.is_cancelled()) {
      auto next = feed.next_frame(kWait);
      if (!next) {
        std::lock_guard guard(self->state_->mutex);
        if (self->state_->folder && !self->state_->error) self->state_->error = next.error().to_string();
        return;
      }
      if (next->kind == NextFrame::Kind::Ended) return;
      if (next->kind == NextFrame::Kind::Frame) {
        const auto w = next->frame->width, h = next->frame->height;
        const auto t = next->frame->time;
        self->on_frame(take_bytes(next->frame), w, h, t);
      }
    }
  });
  if (!thread) return fail(std::move(thread.error()));
  take->thread_ = std::move(*thread);
  return take;
}

void CameraTakeRecorder::on_frame(std::vector<std::uint8_t> nv12, std::uint32_t width, std::uint32_t height,
                                  std::int64_t time) {
  Nv12Picture small = preview_frame(nv12, width, height, preview_target_width(width, height));
  State& st = *state_;
  std::lock_guard guard(st.mutex);
  if (small.width > 0 && small.height > 0) {
    ++st.frames_seen;
    st.preview = std::make_shared<const CameraPreviewFrame>(
        CameraPreviewFrame{std::move(small.bytes), small.width, small.height, st.frames_seen});
  }
  if (!st.folder || st.error) return;
  if (!st.writer) {
    SegmentWriterSettings settings;
    settings.folder = *st.folder;
    settings.codec = VideoCodec::H264;
    settings.width = width;
    settings.height = height;
    settings.frame_rate = 30;
    settings.bit_rate = 6'000'000;
    settings.segment_seconds = 1.0;
    settings.drop_when_behind = true;
    auto writer = SegmentWriter::start(settings, time);
    if (!writer) {
      st.error = writer.error().to_string();
      return;
    }
    st.writer = std::move(*writer);
    st.recorded_width = width;
    st.recorded_height = height;
    st.first_frame_time = time;
  }
  if (width != st.recorded_width || height != st.recorded_height) return;
  if (auto pushed = st.writer->push_frame(Nv12Frame{std::move(nv12)}, time); !pushed) {
    st.error = pushed.error().to_string();
    return;
  }
  st.last_frame_time = time;
}

Status CameraTakeRecorder::begin_recording(const std::filesystem::path& folder) {
  if (auto made = fsutil::create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  std::lock_guard guard(state_->mutex);
  if (state_->folder) return fail(Error("already recording"));
  state_->folder = folder;
  return ok();
}

std::shared_ptr<const CameraPreviewFrame> CameraTakeRecorder::latest_preview() {
  std::lock_guard guard(state_->mutex);
  return state_->preview;
}

std::optional<double> CameraTakeRecorder::last_frame_secs() {
  std::lock_guard guard(state_->mutex);
  if (!state_->last_frame_time) return std::nullopt;
  return static_cast<double>(*state_->last_frame_time) * 1e-7;
}

std::optional<double> CameraTakeRecorder::first_frame_secs() {
  std::lock_guard guard(state_->mutex);
  if (!state_->first_frame_time) return std::nullopt;
  return static_cast<double>(*state_->first_frame_time) * 1e-7;
}

std::optional<std::string> CameraTakeRecorder::error() {
  std::lock_guard guard(state_->mutex);
  return state_->error;
}

Result<std::optional<CameraTakeResult>> CameraTakeRecorder::stop(std::unique_ptr<CameraTakeRecorder> take) {
  take->stop_.cancel();
  take->thread_.join();
  std::optional<SegmentWriter> writer;
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> error;
  State& st = *take->state_;
  {
    std::lock_guard guard(st.mutex);
    writer = std::exchange(st.writer, std::nullopt);
    folder = std::exchange(st.folder, std::nullopt);
    error = std::exchange(st.error, std::nullopt);
  }
  if (error) return fail(Error("camera: " + *error));
  constexpr std::int64_t kOneFrame = 333'333;
  if (!writer || !folder || !st.first_frame_time || !st.last_frame_time) {
    if (writer) writer->cancel();
    return std::optional<CameraTakeResult>();
  }
  const std::int64_t end = *st.last_frame_time + kOneFrame;
  PV_TRY(writer->finish(end));
  CameraTakeResult result;
  result.folder = *folder;
  result.start_secs = static_cast<double>(*st.first_frame_time) * 1e-7;
  result.duration_ms = static_cast<double>(end - *st.first_frame_time) / 10'000.0;
  result.frames_written = writer->frames_sent();
  result.frames_seen = st.frames_seen;
  result.width = st.recorded_width;
  result.height = st.recorded_height;
  return std::optional<CameraTakeResult>(std::move(result));
}

}  // namespace palvoro
