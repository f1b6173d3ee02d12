// Sound capture and output: the error texts and stream set-up against a
// scripted sound system, and real capture of a tone through the sound server
// (skipped when no server answers; scripts/test starts one).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/testing/testing.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/test_audio.h"
#include "platform/testing/test_tones.h"
#include "media/src/audio_capture.h"
#include "media/src/audio_output.h"
#include "media/src/media_clock.h"


namespace palvoro {
namespace {

namespace pa = platform::audio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Installs a scripted sound system for one test.
pa::TestAudioScript base_script() {
  pa::TestAudioScript s;
  // Tests reach these devices by position: 0 is the default microphone, 1 a microphone with an
  // empty name, 2 the speakers. Another order would put their scripted errors on the wrong device.
  s.devices = {
      {"mic-1", "Desk microphone", pa::Flow::Capture, {}, {}},
      {"mic-2", "", pa::Flow::Capture, {}, {}},
      {"out-1", "Speakers", pa::Flow::Render, {}, {}},
  };
  s.default_capture = "mic-1";
  s.default_render = "out-1";
  return s;
}

// Puts a scripted sound system in place of the installed one for the length of a test. The test
// keeps its own pointer to it, so it can change the script between calls and read back which
// streams were opened.
class ScriptedSound : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_ = std::make_shared<pa::TestAudioSystem>();
    sys_->edit([](pa::TestAudioScript& s) { s = base_script(); });
    previous_ = pa::install_system(sys_);
  }
  // Without this, later tests in the same process that install nothing themselves, such as those
  // of SoundServer, would open scripted devices.
  void TearDown() override { pa::install_system(previous_); }

  std::shared_ptr<pa::TestAudioSystem> sys_;
  std::shared_ptr<pa::AudioSystem> previous_;
};

TEST_F(ScriptedSound, OpenFailuresCarryTheirSentences) {
  const Error denied("access denied", ErrorKind::PermissionDenied);
  // Expected only behind a PermissionDenied error. The "device in use" case below fails at the
  // same step with another kind of error and must come without the hint.
  const std::string hint = " (check that the sound server lets Palvoro use the microphone)";
  struct Case {
    const char* what;
    std::function<void(pa::TestAudioScript&)> script;
    CaptureSource source;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no default microphone", [](auto& s) { s.default_capture.reset(); }, capture_source::DefaultMicrophone{},
       "this computer has no microphone: element not found"},
      {"chosen microphone gone", [](auto&) {}, capture_source::Microphone{"mic-9"},
       "the chosen microphone isn't connected: element not found"},
      {"no output to record", [](auto& s) { s.default_render.reset(); }, capture_source::SystemSound{},
       "this computer has no sound output to record: element not found"},
      {"microphone blocked", [&](auto& s) { s.devices[0].initialize_error = denied; },
       capture_source::DefaultMicrophone{}, "opening the microphone failed: access denied" + hint},
      {"system sound blocked", [&](auto& s) { s.devices[2].initialize_error = denied; },
       capture_source::SystemSound{}, "opening system audio failed: access denied" + hint},
      {"system sound refused otherwise", [](auto& s) { s.devices[2].initialize_error = Error("device in use"); },
       capture_source::SystemSound{}, "opening system audio failed: device in use"},
      {"app sound refused", [](auto& s) { s.loopback = pa::LoopbackScript::Refused; },
       capture_source::AppSound{42}, "the sound server can't record one app's sound: refused"},
      {"app sound activation failed", [](auto& s) { s.loopback = pa::LoopbackScript::Fails; },
       capture_source::AppSound{42}, "opening the app's sound: refused"},
      {"app sound stream refused", [](auto& s) { s.loopback_initialize_error = Error("bad format"); },
       capture_source::AppSound{42}, "opening the app's sound: bad format"},
      {"no device list", [](auto& s) { s.enumerator_error = Error("no server"); },
       capture_source::DefaultMicrophone{}, "opening the audio device list: no server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts again from the base script, so that one case's missing device or error does not carry
    // over into the next.
    sys_->edit([&](pa::TestAudioScript& s) {
      s = base_script();
      c.script(s);
    });
    auto capture = AudioCapture::open(c.source);
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().to_string(), c.message);
  }
}

// Opens each kind of source in turn and compares the stream the sound system was asked for with
// the table: which device, which flags, whether an event is used and which sample format.
TEST_F(ScriptedSound, StreamsAreSetUpPerSource) {
  struct Case {
    CaptureSource source;
    std::string name;
    std::string device;
    uint32_t flags;
    bool event;
    uint16_t format_tag;
  };
  // The flags differ in two bits: 0x00040000 is set in the rows that use an event, and 0x00020000
  // in the two rows that record what is being played. One app's sound has both, hence 0x88060000.
  // The microphone with the empty name is shown as "Audio device".
  const std::vector<Case> cases = {
      {capture_source::DefaultMicrophone{}, "Desk microphone", "mic-1", 0x88040000, true, 0xFFFE},
      {capture_source::Microphone{"mic-2"}, "Audio device", "mic-2", 0x88040000, true, 0xFFFE},
      {capture_source::SystemSound{}, "Speakers", "out-1", 0x88020000, false, 0xFFFE},
      {capture_source::AppSound{4242}, "process 4242", "process 4242", 0x88060000, true, 3},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    auto capture = AudioCapture::open(c.source);
    ASSERT_TRUE(capture) << capture.error().to_string();
    EXPECT_EQ(capture->name(), c.name);
    EXPECT_EQ(capture->uses_event(), c.event);
    ASSERT_TRUE(capture->start());
    // Each turn opens exactly one stream, so stream i belongs to case i. The log is read after
    // start(), or `started` would not be set yet.
    const auto log = sys_->streams().at(i);
    EXPECT_EQ(log.device, c.device);
    EXPECT_EQ(log.flags, c.flags);
    EXPECT_EQ(log.event_set, c.event);
    EXPECT_TRUE(log.started);
    // In units of 100 ns: a buffer of one second.
    EXPECT_EQ(log.buffer_duration, 10'000'000);
    EXPECT_EQ(log.format.tag, c.format_tag);
    EXPECT_EQ(log.format.channels, 2);
    EXPECT_EQ(log.format.sample_rate, 48000u);
    // Two channels of 4-byte samples make 8 bytes a frame, and 8 * 48000 is 384000 bytes a second.
    // Tag 0xFFFE brings 22 extra bytes of format, tag 3 none.
    EXPECT_EQ(log.format.block_align, 8);
    EXPECT_EQ(log.format.avg_bytes_per_second, 384000u);
    EXPECT_EQ(log.format.extra_size, c.format_tag == 3 ? 0 : 22);
  }
}

TEST_F(ScriptedSound, StartFailureNamesTheStep) {
  // The error sits on start alone, so opening has to succeed and the sentence has to name the
  // later step.
  sys_->edit([](auto& s) { s.devices[0].start_error = Error("device busy"); });
  auto capture = AudioCapture::open(capture_source::DefaultMicrophone{});
  ASSERT_TRUE(capture);
  auto st = capture->start();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(), "starting audio capture: device busy");
}

// Opening an app's sound waits for an answer that this script never gives. The wait ends after
// about five seconds with an error of kind TimedOut, which makes this test as slow as that wait.
TEST_F(ScriptedSound, AppSoundThatNeverOpensTimesOut) {
  sys_->edit([](auto& s) { s.loopback = pa::LoopbackScript::NeverAnswers; });
  const auto t0 = Clock::now();
  auto capture = AudioCapture::open(capture_source::AppSound{7});
  ASSERT_FALSE(capture);
  EXPECT_GE(Clock::now() - t0, 4900ms);
  EXPECT_EQ(capture.error().message(), "the sound server didn't open the app's sound");
  EXPECT_EQ(capture.error().kind(), ErrorKind::TimedOut);
  // The sound system still holds the handler after open has returned, so the handler must not
  // depend on anything that ended with that call.
  EXPECT_EQ(sys_->held_handlers(), 1u);
}

TEST_F(ScriptedSound, DefaultDeviceWatchChecksAtMostEveryHalfSecond) {
  auto mic = AudioCapture::open(capture_source::DefaultMicrophone{});
  auto chosen = AudioCapture::open(capture_source::Microphone{"mic-1"});
  auto system = AudioCapture::open(capture_source::SystemSound{});
  ASSERT_TRUE(mic && chosen && system);

  // Within half a second of opening nothing is asked.
  const int asked = sys_->default_queries();
  // The default really changes here, so the false below comes from the half-second limit and not
  // from an unchanged device. The unchanged query count shows that the sound system was not even
  // asked.
  sys_->edit([](auto& s) { s.default_capture = "mic-2"; });
  EXPECT_FALSE(mic->default_device_changed());
  EXPECT_EQ(sys_->default_queries(), asked);

  // A little over the half second, so that the next call is allowed to ask again.
  std::this_thread::sleep_for(520ms);
  EXPECT_TRUE(mic->default_device_changed());
  EXPECT_FALSE(mic->default_device_changed());  // the second call comes too soon
  // Two calls, one query. The count is compared before the other captures are checked, since their
  // checks may ask the sound system too.
  EXPECT_EQ(sys_->default_queries(), asked + 1);
  // The output did not change; a chosen microphone never follows.
  EXPECT_FALSE(system->default_device_changed());
  // This capture was opened on mic-1 by its id. Although mic-1 was the default then and no longer
  // is, the capture stays with it.
  EXPECT_FALSE(chosen->default_device_changed());

  // A default whose id cannot be read tells nothing.
  std::this_thread::sleep_for(520ms);
  // Set after the sleep, so the next check is late enough to ask and meets the unreadable id. That
  // must read as "not changed", or a passing failure would look like a switch of device.
  sys_->edit([](auto& s) { s.default_id_unreadable = true; });
  EXPECT_FALSE(mic->default_device_changed());
}

// System sound has no event to wait for, so its wait must return well before the 50 ms asked for,
// and the caller polls. A microphone waits on its event; the streams are not started and nothing
// signals it, so the wait runs its full time. The bounds of 40 and 45 ms leave room for timer
// error.
TEST_F(ScriptedSound, WaitPollsSystemSoundAndWaitsForMicrophones) {
  auto system = AudioCapture::open(capture_source::SystemSound{});
  auto mic = AudioCapture::open(capture_source::DefaultMicrophone{});
  ASSERT_TRUE(system && mic);
  auto t0 = Clock::now();
  system->wait(50);
  EXPECT_LT(Clock::now() - t0, 40ms);
  t0 = Clock::now();
  mic->wait(50);
  EXPECT_GE(Clock::now() - t0, 45ms);
}

TEST_F(ScriptedSound, DeviceListsAndNames) {
  auto inputs = audio::list_capture_devices();
  ASSERT_TRUE(inputs);
  // Devices are listed by direction, so the speakers are missing here and the microphones are
  // missing from the outputs below. An empty name is replaced by "Audio device".
  EXPECT_EQ(*inputs, (std::vector<AudioDevice>{{"mic-1", "Desk microphone"}, {"mic-2", "Audio device"}}));
  auto outputs = audio::list_output_devices();
  ASSERT_TRUE(outputs);
  EXPECT_EQ(*outputs, (std::vector<AudioDevice>{{"out-1", "Speakers"}}));
  EXPECT_EQ(audio::default_microphone(), (AudioDevice{"mic-1", "Desk microphone"}));
  // Both microphones are still listed; without a default the answer is nullopt, not the first
  // microphone of the list.
  sys_->edit([](auto& s) { s.default_capture.reset(); });
  EXPECT_EQ(audio::default_microphone(), std::nullopt);
}

TEST_F(ScriptedSound, OutputOpensWithA40msBuffer) {
  auto out = AudioOutput::open();
  ASSERT_TRUE(out) << out.error().to_string();
  // Taken right after the open, while the newest stream is still this output's.
  const auto log = sys_->streams().back();
  EXPECT_EQ(log.flags, 0x88040000u);
  EXPECT_EQ(log.buffer_duration, 400'000);
  EXPECT_TRUE(log.event_set);
  // 400'000 units of 100 ns are 40 ms, and 0.04 * 48000 is 1920 frames.
  EXPECT_EQ(out->buffer_frames(), 1920u);
  EXPECT_DOUBLE_EQ(out->latency_seconds(), 0.01);

  sys_->edit([](auto& s) { s.default_render.reset(); });
  auto none = AudioOutput::open();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(), "this computer has no sound output: element not found");

  // The default output comes back first; otherwise the open would stop at the missing device again
  // and never reach the scripted error.
  sys_->edit([](auto& s) {
    s.default_render = "out-1";
    s.devices[2].initialize_error = Error("exclusive use");
  });
  auto refused = AudioOutput::open();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "opening the sound output: exclusive use");
}

TEST(MediaClock, ConvertsCounterTicksWithoutOverflow) {
  struct Case {
    int64_t counter, frequency, expected;
  };
  // The expected value is counter * 10^7 / frequency, in units of 100 ns: 3'000'000'000 ticks at 1
  // GHz are 3 s, so 30'000'000. In the fifth row 10^7 / 3*10^9 shortens to 1/300, which gives the
  // expected value without the large product.
  const Case cases[] = {
      {123'456'789, 10'000'000, 123'456'789},                     // a 10 MHz counter is the clock itself
      {3'000'000'000, 1'000'000'000, 30'000'000},                 // nanoseconds
      {5, 0, 50'000'000},                                         // a frequency below 2 counts as 1
      {5, 1, 50'000'000},
      {INT64_MAX / 2, 3'000'000'000, INT64_MAX / 2 / 300},        // the product needs more than 64 bits
      {INT64_MAX, 1, INT64_MAX},                                  // saturates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media_clock_from_counter(c.counter, c.frequency), c.expected) << c.counter << " at " << c.frequency;
  }
  const int64_t a = media_clock_now();
  const int64_t b = media_clock_now();
  // Equal readings are fine, as the clock need not advance between two calls.
  EXPECT_LE(a, b);
}

// ---------------------------------------------------------------------------
// The sound server

// The signal's RMS and the amplitude of its component at `hz` (Goertzel).
// Other sound mixed in (tests run side by side on one sound server) changes
// the RMS but not the amplitude at the tone's frequency.
struct ToneMeasure {
  double rms = 0;
  double amplitude = 0;
};
ToneMeasure measure(const std::vector<float>& left, double hz) {
  ToneMeasure m;
  // Nothing recorded measures as zero on both counts, and the division by the size below is never
  // reached with a size of zero.
  if (left.empty()) return m;
  double sum = 0;
  for (float v : left) sum += static_cast<double>(v) * v;
  m.rms = std::sqrt(sum / left.size());
  m.amplitude = platform::testing::tone_amplitude(left, hz);
  return m;
}

// Reads the left channel of a started capture for `seconds`.
std::vector<float> record(AudioCapture& c, double seconds) {
  std::vector<float> left;
  // The time is checked between rounds only: a round that has begun waits up to its 20 ms and then
  // empties the queue.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    c.wait(20);
    for (;;) {
      auto n = c.capture_client().next_packet_size();
      // An error ends the round just as an empty queue does. A capture that keeps failing
      // therefore gives a short or empty recording, and the caller's checks on level or length
      // have to notice it.
      if (!n || *n == 0) break;
      auto p = c.capture_client().get_buffer();
      if (!p) break;
      const auto* f = reinterpret_cast<const float*>(p->data);
      for (uint32_t i = 0; i < p->frames; ++i) {
        // Packets are interleaved stereo, so the left sample of frame i is at 2 * i. In a packet
        // flagged silent the bytes are not read at all; zeros keep the recording's length right.
        left.push_back((p->flags & pa::kPacketSilent) ? 0.0f : f[2 * i]);
      }
      (void)c.capture_client().release_buffer(p->frames);
    }
  }
  return left;
}

// Waits (at most 3 s) until the capture hears something: null sinks may hold
// their first data back while they settle. Then records `seconds`.
std::vector<float> record_once_heard(AudioCapture& c, double seconds) {
  const auto deadline = Clock::now() + 3s;
  while (Clock::now() < deadline) {
    // Listens in pieces of 0.1 s that are thrown away, and for 1000 Hz only, so it suits the tone
    // file of SoundServer but not a tone of another pitch.
    if (measure(record(c, 0.1), 1000).amplitude > 0.1) break;
  }
  // Also reached when nothing was heard within the 3 s; the caller then sees the missing tone as a
  // failed amplitude check.
  return record(c, seconds);
}

// What a command prints on its standard output.
std::string output_of(const char* command) {
  std::string out;
  // Only standard output is read. A command that can't be started gives an empty text, the same as
  // one that prints nothing. Lines longer than the buffer arrive in pieces and are joined again by
  // appending.
  FILE* p = popen(command, "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Checks `done` until it holds or ten seconds have gone by.
template <class Pred>
bool wait_until(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The condition is tried before the clock is looked at, so it is checked at least once and a
  // success late in the last round still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Runs against a real sound server with the project's test devices, and skips when either is
// absent. The tests play a 1000 Hz file or a tone of their own into one of those devices and
// measure what a capture hears.
class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto e = pa::pulse_system()->create_enumerator();
    if (!e) GTEST_SKIP() << "no sound server answers (" << e.error().to_string() << "); scripts/test starts one";
    auto feed = (*e)->device("palvoro_mic_feed");
    auto mic = (*e)->default_endpoint(pa::Flow::Capture);
    // The default microphone must be the test one: the tests open the default, and on a real
    // microphone they would record the room. An id that can't be read counts as a wrong device and
    // skips too.
    if (!feed || !mic || (*mic)->id().value_or("") != "palvoro_mic") {
      GTEST_SKIP() << "the test devices of scripts/test.d/pulseaudio.sh are not loaded";
    }
    // Taken after the checks, so a skipped test never waits for the lock or holds it.
    alone_.emplace();
    tone_ = dir_ / "tone.wav";
    // The 1000 Hz here has to agree with the frequency the tests pass to measure() and with the
    // one record_once_heard listens for.
    platform::testing::write_tone_wav(tone_, 1000, 4);
  }
  // Declared first and so destroyed last: the lock is held until the temporary directory is gone.
  std::optional<platform::testing::SoundServerLock> alone_;
  test::TempDir dir_{"palvoro-sound"};
  std::filesystem::path tone_;
};

TEST_F(SoundServer, MicrophoneHearsAToneAndSilenceIsSilent) {
  auto mic = AudioCapture::open(capture_source::DefaultMicrophone{});
  ASSERT_TRUE(mic) << mic.error().to_string();
  EXPECT_EQ(mic->name(), "Palvoro-microphone");
  ASSERT_TRUE(mic->start());
  // Silence has to be measured before the player starts. It is judged by RMS, which rises with
  // sound of any pitch, while the tone below is judged by its amplitude at 1000 Hz.
  const auto quiet = measure(record(*mic, 0.3), 1000);
  EXPECT_LT(quiet.rms, 0.01);

  platform::testing::TonePlayer player(tone_, "palvoro_mic_feed");
  ASSERT_GT(player.pid(), 0);
  const auto heard = measure(record_once_heard(*mic, 0.6), 1000);
  EXPECT_NEAR(heard.amplitude, 0.49, 0.1);
  mic->stop();
}

TEST_F(SoundServer, OwnOutputIsHeardAsSystemSound) {
  auto system = AudioCapture::open(capture_source::SystemSound{});
  ASSERT_TRUE(system) << system.error().to_string();
  EXPECT_FALSE(system->uses_event());
  // Recording begins before the output is opened, so that the start of the tone is not missed.
  ASSERT_TRUE(system->start());

  auto out = AudioOutput::open();
  ASSERT_TRUE(out) << out.error().to_string();
  ASSERT_GT(out->buffer_frames(), 0u);
  ASSERT_TRUE(out->start());
  // Play 1.5 s of a 440 Hz tone, keeping the 40 ms buffer topped up.
  uint64_t written = 0;
  std::vector<float> heard;
  // In frames: 1.5 s * 48000.
  const uint64_t total = 72000;
  const auto deadline = Clock::now() + 5s;
  while (written < total && Clock::now() < deadline) {
    out->wait(20);
    auto padding = out->padding();
    ASSERT_TRUE(padding) << padding.error().to_string();
    // Padding is what still waits to be played: with 1400 of 1920 frames waiting there is room for
    // 520. The min keeps the unsigned subtraction from wrapping if more than the buffer's size is
    // ever reported.
    const uint32_t room = out->buffer_frames() - std::min(*padding, out->buffer_frames());
    // The last write is cut to what is left of the tone: with 71500 frames written, 500 at most.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, total - written));
    if (n > 0) {
      auto buf = out->render_client().get_buffer(n);
      ASSERT_TRUE(buf) << buf.error().to_string();
      auto* f = reinterpret_cast<float*>(*buf);
      for (uint32_t i = 0; i < n; ++i) {
        // The phase runs on from `written`, not from the start of each buffer. Restarting it would
        // put a jump at the buffer borders and spoil the amplitude measured at 440 Hz.
        f[2 * i] = f[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (written + i) / 48000.0));
      }
      ASSERT_TRUE(out->render_client().release_buffer(n, 0));
      written += n;
    }
    auto part = record(*system, 0.0);
    heard.insert(heard.end(), part.begin(), part.end());
  }
  // Tells a finished tone from a loop that ended on its 5 s deadline.
  EXPECT_EQ(written, total);
  // A null sink may hand its first data over late, but whole.
  const auto late = Clock::now() + 3s;
  // Stops as soon as as many frames are heard as were played, so the full 3 s pass only when some
  // are missing.
  while (heard.size() < total && Clock::now() < late) {
    auto rest = record(*system, 0.05);
    heard.insert(heard.end(), rest.begin(), rest.end());
  }
  // The tone at its level in the loudest quarter second (a loaded machine
  // may let the 40 ms buffer run dry for a moment).
  ASSERT_GT(heard.size(), 48000u);
  EXPECT_NEAR(platform::testing::loudest_tone_amplitude(heard, 440, 12000), 0.5, 0.1);
  EXPECT_FALSE(out->default_device_changed());
  out->stop();
  system->stop();
}

TEST_F(SoundServer, OneApplicationsSoundIsTakenAndGivenBack) {
  platform::testing::TonePlayer player(tone_, "palvoro_speakers");
  ASSERT_GT(player.pid(), 0);
  // The closing quote belongs to the search: without it, process 123 would also be found in the
  // line of process 1234.
  const std::string player_stream = "application.process.id = \"" + std::to_string(player.pid()) + "\"";
  // The player's process exists before its stream does. Capturing one app's sound is tried only
  // once the server lists that stream.
  ASSERT_TRUE(wait_until([&] { return output_of("pactl list sink-inputs").find(player_stream) != std::string::npos; }))
      << "the player's stream never appeared";
  {
    auto app = AudioCapture::open(capture_source::AppSound{static_cast<uint32_t>(player.pid())});
    ASSERT_TRUE(app) << app.error().to_string();
    EXPECT_EQ(app->name(), "process " + std::to_string(player.pid()));
    EXPECT_FALSE(app->default_device_changed());
    ASSERT_TRUE(app->start());
    const auto heard = measure(record_once_heard(*app, 0.6), 1000);
    EXPECT_NEAR(heard.amplitude, 0.49, 0.1);

    // A process that is not the player's is not heard.
    auto other = AudioCapture::open(capture_source::AppSound{static_cast<uint32_t>(getpid()) + 1000000});
    // Opening succeeds for a process whose sound isn't there; the capture is simply silent.
    ASSERT_TRUE(other) << other.error().to_string();
    ASSERT_TRUE(other->start());
    // RMS rather than the 1000 Hz amplitude, because sound of any kind would mean that another
    // process is being heard.
    EXPECT_LT(measure(record(*other, 0.5), 1000).rms, 0.01);
  }
  // Once the capture is gone the player plays on the speakers again and the
  // private output is removed.
  std::string sinks;
  // Both captures ended with the block above, and the removal gets up to ten seconds to show. The
  // last listing is kept outside the lambda so that a failure prints the sinks still there.
  EXPECT_TRUE(wait_until([&] {
    sinks = output_of("pactl list short sinks");
    return sinks.find("palvoro_app_") == std::string::npos;
  })) << sinks;
}

}  // namespace
}  // namespace palvoro
