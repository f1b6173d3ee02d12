#pragma once
// Scriptable encoder transforms for tests: the behaviours of encoders that
// the FFmpeg back end never shows here (asynchronous hardware encoders, ones
// that refuse constant quality or the direct input type, stream changes,
// zero-byte outputs, encoders that fall silent, parameter sets only in the
// output type). Each wraps a real FFmpeg encoder of the same codec, so what
// comes out is a real stream that files can be judged by.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/media/transform.h"

namespace palvoro::platform::media::testing {

// What the scripted transforms were asked, in order, one line per call of
// interest: "activate", "set rate control mode=3", "set quality=46", "set gop
// size=60", "output type", "input type refused", "input type index 3",
// "input time=0 duration=213333 bytes=4096", "message drain", "shutdown".
class CallLog {
 public:
  void add(std::string line);
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct ScriptedEncoder {
  std::u16string name = u"scripted encoder";
  bool unnamed = false;          // no friendly name at all
  Guid output = guid::h264;      // h264, hevc or aac
  bool hardware = false;         // listed with the hardware transforms
  bool async = false;            // driven by events; gives its own samples
  std::uint32_t initial_credits = 2;  // need-input events at the start of the stream (async)

  std::optional<std::uint32_t> fail_activation;   // activation fails with this code
  std::optional<std::uint32_t> fail_output_type;  // the output type is refused with this code
  std::optional<std::uint32_t> fail_stream_info;  // output stream information fails
  bool no_codec_api = false;
  bool refuse_constant_quality = false;  // the quality rate mode is refused
  bool refuse_quality_value = false;     // the mode is taken, the quality value is refused

  // The direct input type is refused; NV12 is offered at this index of the
  // transform's own input types (other formats before it). Past the last
  // offered index the list ends.
  std::optional<std::uint32_t> nv12_input_index;
  bool offer_no_nv12 = false;  // with nv12_input_index: offer only other formats

  std::optional<std::uint32_t> stream_change_after;  // outputs before one stream change
  bool empty_outputs = false;        // a zero-byte sample before every real output
  bool takes_no_input = false;       // sync: input never accepted, nothing comes out
  std::optional<std::uint32_t> fail_input_after;      // inputs accepted before input fails (code::fail)
  std::optional<std::uint32_t> silent_after;          // async: no need-input after this many inputs
  bool drain_never_completes = false;                 // async
  bool headers_out_of_band = false;  // parameter sets only in the output type's sequence header
  std::optional<std::vector<std::uint8_t>> user_data;  // replaces an AAC output type's user data
  std::uint32_t discard_outputs = 0;  // sync: the first outputs are swallowed (the stream starts later)
  std::uint32_t input_delay_ms = 0;   // each input takes this long (a slow encoder)

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
};

// A registration of the scripted encoder in its category (video or audio
// encoder), for testing::ScopedRegistry.
Registration scripted_registration(const ScriptedEncoder& script);

// The scripted transform itself, for tests that drive it directly.
PResult<std::unique_ptr<Transform>> make_scripted_encoder(const ScriptedEncoder& script);

}  // namespace palvoro::platform::media::testing
