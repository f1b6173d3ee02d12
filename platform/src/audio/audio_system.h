#pragma once
// The sound system as the media layer sees it: endpoints (outputs and
// inputs) found through an enumerator, a stream client activated on an
// endpoint, and the capture or render client through which packets are read
// or written. The shape follows the shared-mode stream model: a stream is
// initialised with a format, a buffer length and flags, started and stopped;
// captured data is taken one packet at a time and released; output space is
// asked for, filled and released.
//
// `system()` is the sound system of the process (the sound server on Linux);
// tests install a scripted one with `install_system`.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "platform/src/audio/event.h"

namespace palvoro::platform::audio {

enum class Flow { Render, Capture };

// Stream flags, as the stream client takes them.
inline constexpr uint32_t kStreamLoopback = 0x00020000;
inline constexpr uint32_t kStreamEventCallback = 0x00040000;
inline constexpr uint32_t kStreamSrcDefaultQuality = 0x08000000;
inline constexpr uint32_t kStreamAutoConvertPcm = 0x80000000;

// Packet flags.
inline constexpr uint32_t kPacketDataDiscontinuity = 0x1;
inline constexpr uint32_t kPacketSilent = 0x2;

inline constexpr uint16_t kFormatTagIeeeFloat = 3;
inline constexpr uint16_t kFormatTagExtensible = 0xFFFE;

// A stream format. The extensible form carries the valid bits, the channel
// mask and the sub-format (which must say IEEE float here).
struct WaveFormat {
  uint16_t tag = kFormatTagIeeeFloat;
  uint16_t channels = 2;
  uint32_t sample_rate = 48000;
  uint32_t avg_bytes_per_second = 384000;
  uint16_t block_align = 8;
  uint16_t bits_per_sample = 32;
  uint16_t extra_size = 0;
  // Extensible part (extra_size 22).
  uint16_t valid_bits = 0;
  uint32_t channel_mask = 0;
  bool float_subformat = false;
};

struct CapturePacket {
  const uint8_t* data = nullptr;  // frames × block_align bytes; zeros when silent
  uint32_t frames = 0;
  uint32_t flags = 0;               // kPacket* bits
  uint64_t device_position = 0;     // frames captured on this stream before this packet
  int64_t clock_position = 0;       // capture time of the first frame, steady clock, 100 ns
};

class CaptureClient {
 public:
  virtual ~CaptureClient() = default;
  // Frames in the next packet; 0 when none is ready.
  virtual Result<uint32_t> next_packet_size() = 0;
  // The next packet; frames is 0 when none is ready. It stays valid until
  // `release_buffer`.
  virtual Result<CapturePacket> get_buffer() = 0;
  virtual Status release_buffer(uint32_t frames) = 0;
};

class RenderClient {
 public:
  virtual ~RenderClient() = default;
  // Room for `frames` frames to fill; fails when more is asked than the
  // buffer has free.
  virtual Result<uint8_t*> get_buffer(uint32_t frames) = 0;
  // Hands `frames` filled frames to the output (silence with kPacketSilent).
  virtual Status release_buffer(uint32_t frames, uint32_t flags) = 0;
};

class AudioClient {
 public:
  virtual ~AudioClient() = default;
  // Shared mode only. `buffer_duration` and `periodicity` are in 100 ns.
  virtual Status initialize(uint32_t stream_flags, int64_t buffer_duration, int64_t periodicity,
                            const WaveFormat& format) = 0;
  virtual Status set_event_handle(std::shared_ptr<Event> event) = 0;
  virtual Result<uint32_t> buffer_size() = 0;       // frames
  virtual Result<int64_t> stream_latency() = 0;     // 100 ns
  virtual Result<uint32_t> current_padding() = 0;   // frames queued, not yet played or read
  virtual Status start() = 0;
  virtual Status stop() = 0;
  virtual Result<std::unique_ptr<CaptureClient>> capture_client() = 0;
  virtual Result<std::unique_ptr<RenderClient>> render_client() = 0;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual Result<std::string> id() = 0;
  virtual Result<std::string> friendly_name() = 0;
  virtual Result<std::unique_ptr<AudioClient>> activate() = 0;
};

// Called once when an asynchronous activation completes, on any thread.
using ActivationHandler = std::function<void(Result<std::unique_ptr<AudioClient>>)>;

class DeviceEnumerator {
 public:
  virtual ~DeviceEnumerator() = default;
  // The default endpoint of a flow in the console role.
  virtual Result<std::unique_ptr<Endpoint>> default_endpoint(Flow flow) = 0;
  virtual Result<std::unique_ptr<Endpoint>> device(const std::string& id) = 0;
  // Active endpoints of a flow.
  virtual Result<std::vector<std::unique_ptr<Endpoint>>> endpoints(Flow flow) = 0;
  // Starts opening a stream of the sound of process `pid` and its child
  // processes. A refusal is returned at once; otherwise `handler` is called
  // once with the outcome (possibly before this returns).
  virtual Status activate_process_loopback(uint32_t pid, ActivationHandler handler) = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  virtual Result<std::unique_ptr<DeviceEnumerator>> create_enumerator() = 0;
};

// The sound system in use (the sound server, unless a test installed one).
AudioSystem& system();
// Installs `sys` for the whole process (nullptr returns to the sound server)
// and gives back the one it replaces.
std::shared_ptr<AudioSystem> install_system(std::shared_ptr<AudioSystem> sys);

// The sound-server system, whatever is installed.
std::shared_ptr<AudioSystem> pulse_system();

}  // namespace palvoro::platform::audio
