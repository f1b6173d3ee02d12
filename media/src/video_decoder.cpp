#include "media/src/video_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace palvoro {

namespace media = platform::media;

namespace {

constexpr size_t kMaxPending = 65;
// Inputs whose picture comes out within this distance (100 ns) match it.
constexpr int64_t kTimeMatch = 5000;

Error context_error(const media::PlatformError& e, std::string context) {
  return media_runtime::platform_error(e).context(std::move(context));
}

// Spare pixel buffers kept for the next pictures. While playing, pictures
// come back as the player's cache makes room for a step of six, all at
// once before the step decodes them: eight serve a whole step (and the
// buffer lent to the transform for the ask that ends it), where three left
// half of each step to fresh buffers, cleared and faulted in.
constexpr size_t kSpareBlocks = 8;

}  // namespace

// Pixel buffers that come back from the pictures this decoder gave out (and
// from output samples it is done with), for the next pictures: the decoder
// transform and the copy below write every byte, so a buffer of the right
// length is used as it is, without being cleared first. A few are kept, the
// newest first; the decoder going away frees them, and a picture let go
// after that frees its own.
struct VideoDecoder::SpareBlocks {
  std::mutex mutex;
  std::deque<std::vector<uint8_t>> blocks;

  // A spare buffer of exactly `length` bytes, its content left as it was;
  // empty when there is none.
  std::vector<uint8_t> take(size_t length) {
    std::lock_guard lock(mutex);
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->size() == length) {
        std::vector<uint8_t> b = std::move(*it);
        blocks.erase(it);
        return b;
      }
    }
    return {};
  }

  void give_back(std::vector<uint8_t>&& b) {
    if (b.empty()) return;
    std::vector<uint8_t> dropped;
    std::lock_guard lock(mutex);
    if (blocks.size() >= kSpareBlocks) {
      dropped = std::move(blocks.back());  // freed outside the lock
      blocks.pop_back();
    }
    blocks.push_front(std::move(b));
  }

  // Hands a picture's bytes back when its last holder lets go.
  struct GiveBack {
    std::weak_ptr<SpareBlocks> home;
    void operator()(std::vector<uint8_t>* v) const {
      std::unique_ptr<std::vector<uint8_t>> owned(v);
      try {
        if (auto spare = home.lock()) spare->give_back(std::move(*owned));
      } catch (...) {
        // No room to keep it: freed here.
      }
    }
  };

  // The bytes shared as a picture's, coming back here in the end.
  static std::shared_ptr<const std::vector<uint8_t>> share(const std::shared_ptr<SpareBlocks>& self,
                                                          std::vector<uint8_t> bytes) {
    return std::shared_ptr<std::vector<uint8_t>>(new std::vector<uint8_t>(std::move(bytes)), GiveBack{self});
  }
};

size_t VideoDecoder::spare_buffers() const {
  if (!spare_) return 0;
  std::lock_guard lock(spare_->mutex);
  return spare_->blocks.size();
}

size_t VideoDecoder::most_spare_buffers() { return kSpareBlocks; }

VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;

VideoDecoder& VideoDecoder::operator=(VideoDecoder&& other) noexcept {
  if (this != &other) {
    close();
    parameter_sets_ = std::move(other.parameter_sets_);
    length_size_ = other.length_size_;
    scratch_ = std::move(other.scratch_);
    ready_ = std::move(other.ready_);
    matrix_ = other.matrix_;
    pending_ = std::move(other.pending_);
    history_ = std::move(other.history_);
    history_bytes_ = other.history_bytes_;
    history_limit_ = other.history_limit_;
    history_complete_ = other.history_complete_;
    transform_ = std::move(other.transform_);
    spare_ = std::move(other.spare_);
    frame_width_ = other.frame_width_;
    frame_height_ = other.frame_height_;
    allocate_output_ = other.allocate_output_;
    output_size_ = other.output_size_;
    output_alignment_ = other.output_alignment_;
    nominal_width_ = other.nominal_width_;
    nominal_height_ = other.nominal_height_;
    codec_ = other.codec_;
    ten_bit_ = other.ten_bit_;
    prefer_ten_bit_ = other.prefer_ten_bit_;
    drained_ = other.drained_;
  }
  return *this;
}

VideoDecoder::~VideoDecoder() { close(); }

void VideoDecoder::close() {
  if (!transform_) return;
  (void)transform_->process_message(media::Message::CommandFlush);
  (void)transform_->process_message(media::Message::NotifyEndStreaming);
  transform_.reset();
  ready_.clear();
}

Result<VideoDecoder> VideoDecoder::open(VideoCodec codec, ByteView config, uint32_t nominal_width,
                                        uint32_t nominal_height, bool prefer_ten_bit) {
  PV_TRY(media_runtime::ensure_started());
  PV_TRY_ASSIGN(ConfigRecord record, nal::parse_config_record(codec, config));
  const media::Guid subtype = codec == VideoCodec::Hevc ? media::guid::hevc : media::guid::h264;
  PV_TRY_ASSIGN(auto candidates, media_runtime::enum_transforms({media::guid::video_decoder,
                                                      media::enum_flags::sync | media::enum_flags::sort_and_filter,
                                                      subtype, std::nullopt}));
  std::vector<std::string> failures;
  for (const auto& activate : candidates) {
    const std::string name = media_runtime::transform_name(*activate);
    VideoDecoder d;
    d.parameter_sets_ = record.annex_b;
    d.length_size_ = record.nal_length_size;
    d.nominal_width_ = nominal_width;
    d.nominal_height_ = nominal_height;
    d.frame_width_ = nominal_width;
    d.frame_height_ = nominal_height;
    d.codec_ = codec;
    d.prefer_ten_bit_ = prefer_ten_bit;
    d.spare_ = std::make_shared<SpareBlocks>();
    auto attempt = [&]() -> Status {
      auto transform = activate->activate();
      if (!transform) return fail(context_error(transform.error(), "activating"));
      d.transform_ = std::move(*transform);
      if (auto* attributes = d.transform_->attributes()) (void)attributes->set_u32(media::attr::low_latency, 1);
      if (auto* api = d.transform_->codec_api()) {
        (void)api->set_value(media::codecapi::low_latency_mode, media::PropValue::boolean(true));
      }
      PV_TRY_ASSIGN(auto input, media_runtime::video_type(subtype, nominal_width, nominal_height, 0));
      if (auto st = d.transform_->set_input_type(0, input); !st) {
        return fail(context_error(st.error(), "setting the input type"));
      }
      PV_TRY(d.choose_output());
      (void)d.transform_->process_message(media::Message::NotifyBeginStreaming);
      (void)d.transform_->process_message(media::Message::NotifyStartOfStream);
      return ok();
    };
    if (auto st = attempt(); !st) {
      // Released without the messages of a working decoder.
      d.transform_.reset();
      failures.push_back(name + ": " + st.error().to_string());
      continue;
    }
    return d;
  }
  if (!failures.empty()) {
    std::string text = "no decoder could open the video: ";
    for (size_t i = 0; i < failures.size(); ++i) {
      if (i) text += "; ";
      text += failures[i];
    }
    return fail(std::move(text));
  }
  if (codec == VideoCodec::Hevc) {
    return fail("this computer has no HEVC decoder (FFmpeg here has none for HEVC)");
  }
  return fail("this computer has no H.264 decoder");
}

Status VideoDecoder::choose_output() {
  std::optional<media::MediaType> nv12, p010;
  for (uint32_t i = 0;; ++i) {
    auto t = transform_->output_available_type(0, i);
    if (!t) break;
    const media::Guid sub = t->subtype_or_none();
    if (sub == media::guid::nv12 && !nv12) nv12 = std::move(*t);
    else if (sub == media::guid::p010 && !p010) p010 = std::move(*t);
  }
  std::optional<media::MediaType> chosen;
  bool ten = false;
  if (p010 && prefer_ten_bit_) {
    chosen = std::move(p010);
    ten = true;
  } else if (nv12) {
    chosen = std::move(nv12);
  } else if (p010) {
    chosen = std::move(p010);
    ten = true;
  } else {
    return fail("the decoder offers neither NV12 nor P010");
  }
  if (auto st = transform_->set_output_type(0, *chosen); !st) {
    return fail(context_error(st.error(), "setting the output type"));
  }
  ten_bit_ = ten;
  if (auto size = chosen->get_u64(media::attr::frame_size)) {
    const uint32_t w = media::high32(*size), h = media::low32(*size);
    if (w != 0 && h != 0) {
      frame_width_ = w;
      frame_height_ = h;
    }
  }
  auto info = transform_->output_stream_info(0);
  if (!info) return fail(context_error(info.error(), "reading the output"));
  if (info->flags & (media::stream_flags::provides_samples | media::stream_flags::can_provide_samples)) {
    allocate_output_ = false;
  } else {
    allocate_output_ = true;
    const uint64_t picture = uint64_t{frame_width_} * frame_height_ * 3 / 2 * (ten_bit_ ? 2 : 1);
    output_size_ = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(info->size, picture), UINT32_MAX));
    output_alignment_ = info->alignment;
  }
  return ok();
}

Status VideoDecoder::decode(ByteView sample, int64_t time, bool key, bool wanted) {
  scratch_.clear();
  if (key) scratch_.insert(scratch_.end(), parameter_sets_.begin(), parameter_sets_.end());
  PV_TRY(nal::to_annex_b(sample, length_size_, scratch_));
  if (key) {
    history_.clear();
    history_bytes_ = 0;
    history_complete_ = true;
    drained_ = false;
  } else if (drained_) {
    drained_ = false;
    if (history_complete_) {
      // The drain cost the decoder its reference pictures: feed the group of
      // pictures again, delivering none of it a second time.
      for (const auto& [bytes, t] : history_) PV_TRY(push_access_unit(bytes, t, false));
    }
  }
  PV_TRY(push_access_unit(scratch_, time, wanted));
  if (history_complete_) {
    history_bytes_ += scratch_.size();
    if (history_bytes_ > history_limit_) {
      history_.clear();
      history_.shrink_to_fit();
      history_complete_ = false;
    } else {
      history_.emplace_back(scratch_, time);
    }
  }
  return ok();
}

Status VideoDecoder::push_access_unit(ByteView bytes, int64_t time, bool wanted) {
  PV_TRY_ASSIGN(auto sample, media_runtime::sample_from_bytes(bytes, time, 0));
  if (pending_.size() >= kMaxPending) pending_.pop_front();
  pending_.push_back({time, wanted});
  for (;;) {
    auto st = transform_->process_input(0, sample);
    if (st) {
      PV_TRY_ASSIGN(bool gave, collect_output());
      (void)gave;
      return ok();
    }
    if (st.error().code != media::code::not_accepting) {
      return fail("decoding a frame failed: " + st.error().display());
    }
    PV_TRY_ASSIGN(bool gave, collect_output());
    if (!gave) return fail("the decoder takes no input and gives no output");
  }
}

Result<bool> VideoDecoder::collect_output() {
  bool gave = false;
  for (;;) {
    media::SamplePtr out;
    if (allocate_output_) {
      PV_TRY_ASSIGN(out, media_runtime::output_sample(output_size_, output_alignment_));
      // The transform writes its picture over the bytes of an earlier one.
      const uint64_t length = uint64_t{frame_width_} * frame_height_ * 3 / 2 * (ten_bit_ ? 2 : 1);
      if (length <= output_size_) out->buffers().front()->bytes = spare_->take(static_cast<size_t>(length));
    }
    media::OutputDataBuffer slot;
    slot.sample = out;
    auto st = transform_->process_output(0, std::span<media::OutputDataBuffer>(&slot, 1));
    if (!st) {
      // No picture was written into the buffer lent to the transform: it
      // goes back with the spares rather than being freed with the sample
      // (every call that ends asking for more input would otherwise cost
      // the next picture a fresh buffer).
      if (out) {
        for (const auto& b : out->buffers()) spare_->give_back(std::move(b->bytes));
      }
      if (st.error().code == media::code::stream_change) {
        PV_TRY(choose_output());
        gave = true;
        continue;
      }
      if (st.error().code == media::code::need_more_input) return gave;
      return fail(context_error(st.error(), "taking a decoded frame"));
    }
    gave = true;
    if (!slot.sample) continue;
    const int64_t t = slot.sample->has_time() ? *slot.sample->time() : 0;

    // Which input this picture belongs to.
    int64_t time = t;
    bool wanted = true;
    if (!pending_.empty()) {
      size_t match = 0;
      bool found = false;
      for (size_t i = 0; i < pending_.size(); ++i) {
        const int64_t d = pending_[i].time > t ? pending_[i].time - t : t - pending_[i].time;
        if (d <= kTimeMatch) {
          match = i;
          found = true;
          break;
        }
      }
      if (!found) match = 0;
      time = pending_[match].time;
      wanted = pending_[match].wanted;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(match) + 1);
    }
    if (!wanted) {
      // Never copied: its bytes go to the next picture.
      for (const auto& b : slot.sample->buffers()) spare_->give_back(std::move(b->bytes));
      continue;
    }

    // A tightly packed picture of the nominal size cut to even.
    const uint64_t b = ten_bit_ ? 2 : 1;
    const uint64_t row_bytes = uint64_t{nominal_width_ & ~1u} * b;
    const uint64_t rows = nominal_height_ & ~1u;
    const uint64_t total = row_bytes * rows * 3 / 2;
    PV_TRY_ASSIGN(auto buffer, media_runtime::plain(slot.sample->contiguous_buffer()));
    const uint64_t length = buffer->bytes.size();
    const uint64_t stride = uint64_t{frame_width_} * b;
    const uint64_t plane_rows = std::max(frame_height_, nominal_height_);
    const uint64_t needed = rows == 0 ? 0 : (plane_rows + rows / 2 - 1) * stride + row_bytes;
    if (length < needed || stride < row_bytes) {
      return fail("decoded frame is smaller than expected (" + std::to_string(length) + " < " +
                  std::to_string(needed) + " bytes)");
    }
    std::vector<uint8_t> data;
    if (stride == row_bytes && plane_rows == rows) {
      // The transform's picture already has this layout: its bytes become
      // the picture's (anything past the chroma plane cut off).
      data = std::move(buffer->bytes);
      data.resize(static_cast<size_t>(total));
    } else {
      // Wider rows or rows past the nominal height: copied once.
      data = spare_->take(static_cast<size_t>(total));
      data.resize(static_cast<size_t>(total));
      const uint8_t* src = buffer->bytes.data();
      for (uint64_t r = 0; r < rows; ++r) {
        std::memcpy(data.data() + r * row_bytes, src + r * stride, static_cast<size_t>(row_bytes));
      }
      uint8_t* uv = data.data() + rows * row_bytes;
      for (uint64_t r = 0; r < rows / 2; ++r) {
        std::memcpy(uv + r * row_bytes, src + (plane_rows + r) * stride, static_cast<size_t>(row_bytes));
      }
      for (const auto& sb : slot.sample->buffers()) spare_->give_back(std::move(sb->bytes));
    }
    ready_.push_back(yuv420_picture(SpareBlocks::share(spare_, std::move(data)), nominal_width_ & ~1u,
                                    nominal_height_ & ~1u, ten_bit_, matrix_, static_cast<double>(time) / 1e7));
  }
}

std::optional<Picture> VideoDecoder::take_frame() {
  if (ready_.empty()) return std::nullopt;
  Picture f = std::move(ready_.front());
  ready_.pop_front();
  return f;
}

Status VideoDecoder::drain() {
  PV_TRY_ASSIGN(bool gave, collect_output());
  (void)gave;
  if (pending_.empty()) return ok();
  if (auto st = transform_->process_message(media::Message::CommandDrain); !st) {
    return fail(context_error(st.error(), "draining the decoder"));
  }
  PV_TRY_ASSIGN(gave, collect_output());
  pending_.clear();
  drained_ = true;
  return ok();
}

void VideoDecoder::discard_frames() { ready_.clear(); }

}  // namespace palvoro
