/*
 * Wraps a real FFmpeg encoder in a transform that follows a script: it refuses, delays, fails or
 * changes chosen steps and logs what it is asked, so a test can check how its caller copes. In
 * synchronous mode output is fetched straight from the inner encoder. In asynchronous mode each
 * accepted input is followed by draining the inner encoder into a queue, with events telling the
 * caller when to fetch output or send more. The registration at the end carries a factory that
 * builds such an encoder on activation.
 */
#include "platform/testing/test_transforms.h"

#include <algorithm>
#include <deque>
#include <thread>

#include <fmt/format.h>

#include "platform/src/media/ffmpeg_encoder.h"

namespace palvoro::platform::media::testing {

void CallLog::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

// Returns a copy, so a test can walk it while other threads go on logging.
std::vector<std::string> CallLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Compares whole lines: "input type" does not match "input type refused".
bool CallLog::contains(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

namespace {

// A private mark on the types offered here, by which set_input_type() tells a type handed back
// from one the caller made up.
constexpr Key kOfferedIndex{"scripted: offered index"};

// `header` is the first byte of a NAL unit. HEVC keeps the type in bits 1 to 6, so 0x40 gives 32,
// a VPS; H.264 keeps it in the low five bits, so 0x67 gives 7, an SPS. Any codec other than HEVC
// is read as H.264.
bool is_parameter_set(const Guid& codec, std::uint8_t header) {
  if (codec == guid::hevc) {
    const unsigned type = (header >> 1) & 0x3F;
    return type >= 32 && type <= 34;
  }
  const unsigned type = header & 0x1F;
  return type == 7 || type == 8;
}

// Splits Annex-B bytes into (parameter sets, everything else), both Annex-B.
std::pair<Bytes, Bytes> split_parameter_sets(const Guid& codec, const Bytes& au) {
  std::vector<std::size_t> starts;  // positions of 00 00 01
  for (std::size_t i = 0; i + 3 <= au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      starts.push_back(i);
      i += 2;
    }
  }
  Bytes sets, rest;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t begin = starts[k] + 3;
    // A four-byte start code is found at its second zero, which leaves the first one at the end of
    // the unit before. The loop below trims it; a NAL unit never ends in a zero byte, so nothing
    // of the unit is lost.
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] : au.size();
    while (end > begin && au[end - 1] == 0) --end;
    // Skips a start code with nothing behind it, which also keeps au[begin] within the data.
    if (end <= begin) continue;
    Bytes& to = is_parameter_set(codec, au[begin]) ? sets : rest;
    static constexpr std::uint8_t kStart[] = {0, 0, 0, 1};
    to.insert(to.end(), std::begin(kStart), std::end(kStart));
    to.insert(to.end(), au.begin() + static_cast<std::ptrdiff_t>(begin), au.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return {sets, rest};
}

// One object plays all three interfaces, so the codec API and event pointers it hands out live
// only as long as the transform does.
class ScriptedTransform final : public Transform, public CodecApi, public EventGenerator {
 public:
  ScriptedTransform(ScriptedEncoder script, std::unique_ptr<Transform> inner)
      : s_(std::move(script)), inner_(std::move(inner)) {
    if (s_.async) (void)attributes_.set_u32(attr::transform_async, 1);
  }

  Attributes* attributes() override { return &attributes_; }
  CodecApi* codec_api() override { return s_.no_codec_api ? nullptr : this; }
  EventGenerator* event_generator() override { return s_.async ? this : nullptr; }
  bool shutdown() override {
    s_.log->add("shutdown");
    return inner_->shutdown();
  }

  // Logged before any refusal, so a test sees the attempt too. When the inner encoder has no codec
  // API, the value is accepted and dropped.
  PStatus set_value(Key property, const PropValue& value) override {
    s_.log->add(fmt::format("set {}={}", property.name, value.value));
    if (property == codecapi::rate_control_mode && value.value == rate_mode::quality && s_.refuse_constant_quality) {
      return pfail(code::invalid_arg);
    }
    if (property == codecapi::quality && s_.refuse_quality_value) return pfail(code::invalid_arg);
    if (CodecApi* api = inner_->codec_api()) return api->set_value(property, value);
    return {};
  }

  PStatus set_output_type(std::uint32_t stream, const MediaType& type) override {
    s_.log->add("output type");
    if (s_.fail_output_type) return pfail(*s_.fail_output_type);
    return inner_->set_output_type(stream, type);
  }

  PStatus set_input_type(std::uint32_t stream, const MediaType& type) override {
    // With an index scripted, only a type that came from input_available_type() is accepted. The
    // mark is removed before the inner encoder sees the type.
    if (s_.nv12_input_index) {
      auto offered = type.get_u32(kOfferedIndex);
      if (!offered) {
        s_.log->add("input type refused");
        return pfail(code::invalid_media_type);
      }
      s_.log->add(fmt::format("input type index {}", *offered));
      MediaType plain = type;
      plain.erase(kOfferedIndex);
      return inner_->set_input_type(stream, plain);
    }
    s_.log->add("input type");
    return inner_->set_input_type(stream, type);
  }

  // With NV12 at index 2 the offers are I420, YUY2, NV12 and then no more types. With
  // `offer_no_nv12` index 2 is I420 again, so the list has the same length but no match.
  PResult<MediaType> input_available_type(std::uint32_t stream, std::uint32_t index) override {
    if (!s_.nv12_input_index) return inner_->input_available_type(stream, index);
    if (index > *s_.nv12_input_index) return pfail(code::no_more_types);
    MediaType t;
    (void)t.set_guid(attr::major_type, guid::video);
    if (index == *s_.nv12_input_index && !s_.offer_no_nv12) {
      (void)t.set_guid(attr::subtype, guid::nv12);
    } else {
      (void)t.set_guid(attr::subtype, index % 2 ? guid::yuy2 : guid::i420);
    }
    (void)t.set_u32(kOfferedIndex, index);
    return t;
  }

  PResult<MediaType> output_available_type(std::uint32_t stream, std::uint32_t index) override {
    return inner_->output_available_type(stream, index);
  }

  PResult<MediaType> output_current_type(std::uint32_t stream) override {
    auto t = inner_->output_current_type(stream);
    if (!t) return t;
    // The header is known only after an output with parameter sets has been stripped, so the type
    // asked for before that lacks it.
    if (s_.headers_out_of_band && !sequence_header_.empty()) {
      (void)t->set_blob(attr::mpeg_sequence_header, sequence_header_);
    }
    if (s_.user_data) (void)t->set_blob(attr::user_data, *s_.user_data);
    return t;
  }

  PResult<OutputStreamInfo> output_stream_info(std::uint32_t stream) override {
    if (s_.fail_stream_info) return pfail(*s_.fail_stream_info);
    auto info = inner_->output_stream_info(stream);
    // Tells the caller not to bring a sample of its own: take_pending() puts the queued one in its
    // place.
    if (info && s_.async) info->flags |= stream_flags::provides_samples;
    // After the stream change the size differs, so a caller that asks again gets a larger figure
    // than before.
    if (info && s_.stream_change_after && changed_) info->size += 4096;
    return info;
  }

  PStatus process_message(Message message) override {
    // Indexed by the value of Message, so the order has to follow that enum.
    static constexpr const char* kNames[] = {"begin streaming", "end streaming", "start of stream",
                                             "end of stream",   "drain",         "flush"};
    s_.log->add(std::string("message ") + kNames[static_cast<int>(message)]);
    if (locked()) return pfail(code::async_locked);
    auto r = inner_->process_message(message);
    if (!r) return r;
    if (!s_.async) return {};
    if (message == Message::NotifyStartOfStream) {
      // Each event allows one input, so this is how many the caller may send before any has been
      // taken.
      for (std::uint32_t i = 0; i < s_.initial_credits; ++i) events_.push_back({event::need_input, 0});
    } else if (message == Message::CommandDrain) {
      // All remaining output is queued first, so its events come before the one that ends the
      // drain.
      if (auto p = pull_inner(); !p) return p;
      if (!s_.drain_never_completes) events_.push_back({event::drain_complete, 0});
    }
    return {};
  }

  // The delay applies to refused inputs too, and `inputs_` counts only accepted ones. With
  // `fail_input_after` at 3, three inputs pass and the fourth fails.
  PStatus process_input(std::uint32_t stream, const SamplePtr& sample) override {
    if (locked()) return pfail(code::async_locked);
    s_.log->add(fmt::format("input time={} duration={} bytes={}", sample->time().value_or(-1),
                            sample->duration().value_or(-1), sample->total_length()));
    if (s_.input_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(s_.input_delay_ms));
    if (s_.takes_no_input) return pfail(code::not_accepting);
    if (s_.fail_input_after && inputs_ >= *s_.fail_input_after) return pfail(code::fail);
    if (!s_.async) {
      auto r = inner_->process_input(stream, sample);
      if (r) ++inputs_;
      return r;
    }
    if (auto r = inner_->process_input(stream, sample); !r) return r;
    ++inputs_;
    if (auto p = pull_inner(); !p) return p;
    // With `silent_after` at 2, the first input still earns a new request and the second does not.
    // Requests queued earlier stay valid.
    if (!s_.silent_after || inputs_ < *s_.silent_after) events_.push_back({event::need_input, 0});
    return {};
  }

  PStatus process_output(std::uint32_t flags, std::span<OutputDataBuffer> buffers) override {
    if (locked()) return pfail(code::async_locked);
    if (buffers.size() != 1) return pfail(code::invalid_arg);
    OutputDataBuffer& out = buffers[0];
    // Reported once, before anything is taken from the queue or the inner encoder, so no output is
    // lost by it.
    if (s_.stream_change_after && !changed_ && outputs_ >= *s_.stream_change_after) {
      changed_ = true;
      s_.log->add("stream change");
      return pfail(code::stream_change);
    }
    // Puts one empty sample ahead of each real output: the flag set here is cleared only when a
    // real one goes out.
    if (s_.empty_outputs && !gave_empty_) {
      if (!has_output()) return pfail(code::need_more_input);
      gave_empty_ = true;
      SamplePtr sample = out.sample;
      if (!sample) {
        sample = std::make_shared<Sample>();
        auto b = create_memory_buffer(0);
        sample->add_buffer(*b);
        out.sample = sample;
      }
      sample->buffers().front()->bytes.clear();
      sample->set_time(0);
      return {};
    }
    PStatus r = s_.async ? take_pending(out) : inner_->process_output(flags, buffers);
    // Drops the first outputs of a synchronous encoder, counted over its whole life. If the inner
    // encoder runs dry meanwhile, its error goes to the caller and the dropping goes on at a later
    // call. Dropped outputs do not count in `outputs_`.
    while (r && !s_.async && discarded_ < s_.discard_outputs) {
      ++discarded_;
      r = inner_->process_output(flags, buffers);
    }
    if (r) {
      ++outputs_;
      gave_empty_ = false;
      if (s_.headers_out_of_band && out.sample) strip_headers(*out.sample);
    }
    return r;
  }

  PResult<MediaEvent> get_event(std::uint32_t flags) override {
    if (events_.empty()) {
      if (flags & event_flags::no_wait) return pfail(code::no_events_available);
      return pfail(code::no_events_available);
    }
    MediaEvent e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  // An asynchronous transform refuses messages, input and output until the caller sets the unlock
  // attribute; while that is missing it counts as 0. A synchronous one is never locked.
  bool locked() const {
    return s_.async && attributes_.get_u32(attr::transform_async_unlock).value_or(0) == 0;
  }

  bool has_output() {
    if (s_.async) return !pending_.empty();
    return true;
  }

  // Moves everything the inner encoder has ready into the pending queue, one
  // have-output event each.
  PStatus pull_inner() {
    // Each round needs a new sample, as the queue keeps the last one. Needing more input is the
    // normal end of the loop; any other error goes to the caller.
    auto info = inner_->output_stream_info(0);
    if (!info) return tl::unexpected(info.error());
    for (;;) {
      OutputDataBuffer b;
      auto buffer = create_memory_buffer(info->size);
      b.sample = std::make_shared<Sample>();
      b.sample->add_buffer(*buffer);
      auto r = inner_->process_output(0, std::span<OutputDataBuffer>(&b, 1));
      if (!r) {
        if (r.error().code == code::need_more_input) return {};
        return r;
      }
      pending_.push_back(b.sample);
      events_.push_back({event::have_output, 0});
    }
  }

  PStatus take_pending(OutputDataBuffer& out) {
    if (pending_.empty()) return pfail(code::need_more_input);
    out.sample = pending_.front();
    pending_.pop_front();
    out.status = 0;
    return {};
  }

  void strip_headers(Sample& sample) {
    if (sample.buffers().empty()) return;
    Bytes& bytes = sample.buffers().front()->bytes;
    auto [sets, rest] = split_parameter_sets(s_.output, bytes);
    // Frames without parameter sets leave the last header found in place. Only the sample's first
    // buffer is looked at.
    if (!sets.empty()) sequence_header_ = sets;
    bytes = rest;
  }

  ScriptedEncoder s_;
  std::unique_ptr<Transform> inner_;
  Attributes attributes_;
  std::deque<MediaEvent> events_;
  std::deque<SamplePtr> pending_;
  Bytes sequence_header_;
  std::uint32_t inputs_ = 0;
  std::uint32_t outputs_ = 0;
  bool changed_ = false;
  bool gave_empty_ = false;
  std::uint32_t discarded_ = 0;
};

}  // namespace

PResult<std::unique_ptr<Transform>> make_scripted_encoder(const ScriptedEncoder& script) {
  // Logged even when the script makes activation fail, so a test can count the attempts.
  script.log->add("activate");
  if (script.fail_activation) return pfail(*script.fail_activation);
  auto inner = script.output == guid::aac ? make_ffmpeg_aac_encoder() : make_ffmpeg_video_encoder(script.output);
  if (!inner) return tl::unexpected(inner.error());
  return std::unique_ptr<Transform>(std::make_unique<ScriptedTransform>(script, std::move(*inner)));
}

Registration scripted_registration(const ScriptedEncoder& script) {
  const bool audio = script.output == guid::aac;
  Registration r;
  r.category = audio ? guid::audio_encoder : guid::video_encoder;
  r.kind = (script.hardware ? enum_flags::hardware : 0) | (script.async ? enum_flags::async : enum_flags::sync);
  r.inputs = {audio ? TypeInfo{guid::audio, guid::pcm} : TypeInfo{guid::video, guid::nv12}};
  r.outputs = {TypeInfo{audio ? guid::audio : guid::video, script.output}};
  // Both lambdas hold the script by value, so the registration does not depend on the caller's
  // object. The encoder is built only when the inner one is called.
  r.make = [script] {
    Attributes a;
    if (!script.unnamed) (void)a.set_string(attr::friendly_name, script.name);
    return std::make_shared<FactoryActivate>(a, [script] { return make_scripted_encoder(script); });
  };
  return r;
}

}  // namespace palvoro::platform::media::testing
