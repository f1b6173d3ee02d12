// The take recorder against scripted helpers (each a small shell script that
// plays one way a helper can behave) and against the real helper program
// recording into a real folder, judged with ffprobe.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "base/src/retire.h"
#include "base/testing/testing.h"
#include "editor/src/takes/take_recorder.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::take_recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The reader's repaint requests, so that a test waits for the next line
// rather than for a time.
struct Wakes {
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m. Waiters compare it with a value read earlier, so a wake that comes before the
  // wait begins is not lost.
  std::uint64_t count = 0;
  // The callback holds a plain pointer to this object, so the Wakes must outlive each reader that
  // may still call it.
  std::function<void()> fn() {
    return [this] {
      std::lock_guard g(m);
      ++count;
      cv.notify_all();
    };
  }
  void wait_next(std::uint64_t seen) {
    std::unique_lock g(m);
    // Returns at once if the count has already moved. The 50 ms limit covers changes that come
    // without a wake, such as a test moving its own clock.
    cv.wait_for(g, 50ms, [&] { return count != seen; });
  }
};

// Polls until `done` holds, waiting on the reader between polls; the last
// answer is kept in `last`. False after 20 s.
bool poll_until(TakeRecorder& take, Wakes& wakes, TakePoll& last, const std::function<bool()>& done) {
  // Measured in real time, even when the test has replaced take.now with a clock of its own.
  const auto until = Clock::now() + 20s;
  while (Clock::now() < until) {
    std::uint64_t seen;
    {
      std::lock_guard g(wakes.m);
      // Read before poll(), so a line that arrives during the poll changes the count and makes
      // wait_next() return at once. Read afterwards, that line could go unnoticed until the
      // timeout.
      seen = wakes.count;
    }
    last = poll(take);
    // Checked before the Finished test below, so a caller that waits for Finished itself gets
    // true.
    if (done()) return true;
    // Nothing more will come from a finished take, so waiting out the 20 s is pointless. The
    // caller can still look at `last` to see how it ended.
    if (last.kind == TakePoll::Kind::Finished) return false;
    wakes.wait_next(seen);
  }
  return false;
}

// Signal 0 sends nothing and just asks whether the process exists. A child that has ended but was
// not waited for still exists in this sense, so false also shows that the take collected its
// helper.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class TakeRecorderTest : public test::TempDirTest {
 protected:
  // Writes the script into the test's folder and makes it executable, since start_program() runs
  // it like any other helper program.
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path p = path(name);
    test::write_text(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  RecorderConfig config() {
    RecorderConfig c = RecorderConfig::defaults();
    c.output_dir = dir() / "rec";
    return c;
  }
  // A member, so it outlives the takes that the tests hold as locals.
  Wakes wakes;
};

TEST_F(TakeRecorderTest, TheStagesFollowTheHelpersLinesAndTheClock) {
  // A helper that answers each command the way the real one does.
  const fs::path seen = path("commands.txt");
  // The first line read is the configuration. The line that is no status must be skipped without
  // harm, and each command is written to a file so that the test can compare exactly what was
  // sent. Here n counts the sessions, as the helper would.
  const fs::path helper = script("helper.sh", R"(IFS= read -r config
echo 'not a status line'
echo '{"type":"recordingPrepared","outputDir":"/r","display":{"displayId":1,"bounds":{"x":0,"y":0,"width":8,"height":8},"scaleFactor":1,"refreshRate":60,"pixelWidth":8,"pixelHeight":8}}'
n=0
while IFS= read -r c; do
  echo "$c" >> ")" + seen.string() + R"("
  case "$c" in
    resume|next|retake) n=$((n+1)); echo "{\"type\":\"recordingResumed\",\"session\":$n,\"unixMs\":1,\"processMs\":1}" ;;
    pause) echo "{\"type\":\"recordingPaused\",\"session\":$n,\"unixMs\":1,\"processMs\":1}" ;;
    stop) echo '{"type":"recordingStopped","outputDir":"/r","sessions":2}'; exit 0 ;;
  esac
done
)");
  auto started = start_program(helper, config(), {}, wakes.fn());
  ASSERT_TRUE(started) << started.error().to_string();
  TakeRecorder& take = *started;
  // Moved by hand from here on, so the countdown's limits can be tested to the millisecond.
  Clock::time_point clock = Clock::now();
  take.now = [&] { return clock; };
  EXPECT_EQ(take.stage(), TakeStage::Preparing);

  TakePoll last;
  // The countdown starts with the helper's word that it is prepared, not with the launch, so this
  // has to wait for a real line from the script.
  ASSERT_TRUE(poll_until(take, wakes, last, [&] { return take.stage() == TakeStage::Countdown; }));
  // The countdown lasts three seconds, the window then has half a second.
  clock += 2999ms;
  EXPECT_EQ(poll(take), TakePoll::idle());
  clock += 1ms;
  // 2999 ms gave nothing and exactly 3000 ms starts the take: the limit itself belongs to the next
  // stage.
  EXPECT_EQ(poll(take), TakePoll::started());
  EXPECT_EQ(take.stage(), TakeStage::Starting);
  clock += 499ms;
  (void)poll(take);
  EXPECT_EQ(take.stage(), TakeStage::Starting);
  clock += 1ms;
  (void)poll(take);
  // 499 ms after the start it was still Starting; at 500 ms it is Recording, whether or not the
  // helper's answer has been read.
  EXPECT_EQ(take.stage(), TakeStage::Recording);
  // Parts are counted from the helper's recordingResumed lines, not from the commands sent, so
  // this waits for the answer.
  ASSERT_TRUE(poll_until(take, wakes, last, [&] { return take.parts() == 1; }));

  send_next(take);
  ASSERT_TRUE(poll_until(take, wakes, last, [&] { return take.parts() == 2; }));
  EXPECT_EQ(take.stage(), TakeStage::Recording);
  send_stop(take);
  // The stage changes with the command itself, before the helper has answered.
  EXPECT_EQ(take.stage(), TakeStage::Finishing);
  ASSERT_TRUE(poll_until(take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; }) ||
              last.kind == TakePoll::Kind::Finished);
  EXPECT_EQ(last, TakePoll::finished());
  // The take sent "resume" by itself when the countdown ran out. The file is complete by now,
  // because the script writes each command before it answers.
  EXPECT_EQ(test::read_text(seen), "resume\nnext\nstop\n");
}

// A take stopped while its helper still prepares (the stop shortcut right
// after the start) stays stopped when the helper's late word that it is
// prepared comes: no countdown runs and no take starts.
TEST_F(TakeRecorderTest, AStopWhileTheHelperPreparesIsNotUndoneByItsLateWord) {
  // The script reads one command before it says it is prepared, so that line is certain to come
  // after the stop.
  const fs::path helper = script("late.sh", R"(IFS= read -r config
IFS= read -r c
echo '{"type":"recordingPrepared","outputDir":"/r","display":{"displayId":1,"bounds":{"x":0,"y":0,"width":8,"height":8},"scaleFactor":1,"refreshRate":60,"pixelWidth":8,"pixelHeight":8}}'
echo '{"type":"recordingStopped","outputDir":"/r","sessions":0}'
)");
  auto started = start_program(helper, config(), {}, wakes.fn());
  ASSERT_TRUE(started) << started.error().to_string();
  TakeRecorder& take = *started;
  Clock::time_point clock = Clock::now();
  take.now = [&] { return clock; };
  ASSERT_EQ(take.stage(), TakeStage::Preparing);
  send_stop(take);
  EXPECT_EQ(take.stage(), TakeStage::Finishing);
  TakePoll last;
  bool began = false;
  EXPECT_TRUE(poll_until(take, wakes, last, [&] {
    // Each look is past any countdown.
    clock += 4s;
    // `last` is the result of the poll made just before this check, and each poll is looked at, so
    // a start can't slip by between two of them.
    began = began || last == TakePoll::started();
    EXPECT_NE(take.stage(), TakeStage::Countdown);
    return last.kind == TakePoll::Kind::Finished;
  }) || last.kind == TakePoll::Kind::Finished);
  EXPECT_FALSE(began) << "a stopped take started";
}

TEST_F(TakeRecorderTest, HowAHelperEndsDecidesTheTakesError) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> error;
  };
  // The last error line wins over earlier ones, and over the exit status too. Without such a line,
  // a failing exit code or a signal makes the message, and exit 0 means no error even after
  // garbage. A last line without a line end still counts when the output closes.
  const std::vector<Case> cases = {
      {"clean", "read c\necho garbage\necho '{}'\nexit 0\n", std::nullopt},
      {"two-errors", "read c\necho '{\"type\":\"error\",\"message\":\"first\"}'\n"
                     "echo '{\"type\":\"error\",\"message\":\"second\"}'\nexit 0\n",
       "second"},
      {"error-then-exit-3", "read c\necho '{\"type\":\"error\",\"message\":\"no screen\"}'\nexit 3\n", "no screen"},
      {"exit-3", "read c\nexit 3\n", "the recorder exited with exit code: 3"},
      {"killed", "read c\nkill -9 $$\n", "the recorder exited with signal: 9"},
      {"last-line-unended", "read c\nprintf '{\"type\":\"error\",\"message\":\"cut\"}'\nexit 0\n", "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Named after the case, so each script is a file of its own.
    auto take = start_program(script(std::string(c.name) + ".sh", c.body), config(), {}, wakes.fn());
    ASSERT_TRUE(take) << take.error().to_string();
    TakePoll last;
    (void)poll_until(*take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; });
    // Waited for above with the answer dropped; this is the check that the take really ended and
    // didn't just run into the time limit.
    ASSERT_EQ(last.kind, TakePoll::Kind::Finished);
    EXPECT_EQ(last.error, c.error);
  }
}

TEST_F(TakeRecorderTest, AHelperThatWillNotEndIsEndedWhenTheTakeIsDropped) {
  struct Case {
    const char* name;
    std::string body;
  };
  // The first script ignores SIGTERM and goes on after its input closes, so only SIGKILL can end
  // it. The second doesn't read its commands but has the default response to SIGTERM.
  const std::vector<Case> cases = {
      // Reads "stop" and goes on.
      {"ignores-stop", "trap '' TERM\nread c\nwhile read l; do :; done\nwhile :; do sleep 0.05; done\n"},
      // Ends on SIGTERM only.
      {"ends-on-term", "read c\nwhile :; do sleep 0.05; done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = -1;
    const auto before = Clock::now();
    {
      auto take = start_program(script(std::string(c.name) + ".sh", c.body), config(), {}, wakes.fn());
      ASSERT_TRUE(take);
      // Shortens the waits used when a take is dropped, so that both cases stay well under the
      // five seconds checked below.
      take->drop_bounds = {200ms, 200ms};
      // Noted while the take exists; after the scope closes there is nothing left to ask.
      pid = take->pid();
      EXPECT_EQ(poll(*take), TakePoll::idle());
    }
    // Leaving the scope destroyed the take, and its destructor must not return before the helper
    // is gone.
    EXPECT_FALSE(alive(pid));
    EXPECT_LT(Clock::now() - before, 5s);
  }
}

// The window's wake belongs to whoever started the take, and may go with
// it: once the take is dropped, its reader wakes nobody, even while the
// helper's own child still holds the helper's output open and the reader
// ends later, behind the window.
TEST_F(TakeRecorderTest, ADroppedTakeWakesNoMore) {
  // The background sleep inherits the helper's output. When the helper exits on "stop", the pipe
  // stays open for up to three more seconds, and the reader sees no end until then. The paused
  // line tells the test that the child has been launched.
  const fs::path helper = script("child-holds-output.sh",
                                 "read c\n(sleep 3) &\n"
                                 "echo '{\"type\":\"recordingPaused\",\"session\":0,\"unixMs\":1,\"processMs\":1}'\n"
                                 "while read l; do [ \"$l\" = stop ] && exit 0; done\n");
  struct Late {
    std::mutex m;
    bool dropped = false;
    int wakes_after = 0;
  };
  // Shared with the callback, so it stays valid however long the reader keeps the callback.
  auto late = std::make_shared<Late>();
  {
    auto take = start_program(helper, config(), {}, [late, wake = wakes.fn()] {
      std::lock_guard g(late->m);
      // Counts calls made after the take was gone. The flag and the count share one mutex, because
      // the reader calls this from its own thread.
      if (late->dropped) ++late->wakes_after;
      wake();
    });
    ASSERT_TRUE(take) << take.error().to_string();
    TakePoll last;
    // Shows that the wake worked while the take lived, so a count of zero later isn't just a
    // callback that was never connected.
    ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->paused(); }));
  }
  {
    std::lock_guard g(late->m);
    // Set only after the take's destructor has returned, so a wake during the drop itself is not
    // counted.
    late->dropped = true;
  }
  // Without this wait the count would be read while the reader could still add to it.
  retire::process().drain();  // the reader has ended
  std::lock_guard g(late->m);
  EXPECT_EQ(late->wakes_after, 0);
}

TEST_F(TakeRecorderTest, AFloodedLineFailsTheTakeAndTheDropEndsTheHelper) {
  // A megabyte and more without a line end, then it keeps writing.
  const fs::path helper =
      script("flood.sh", "read c\nhead -c 3000000 /dev/zero | tr '\\0' 'x'\nwhile :; do echo y; sleep 0.05; done\n");
  pid_t pid = -1;
  {
    auto take = start_program(helper, config(), {}, wakes.fn());
    ASSERT_TRUE(take);
    // The script goes on writing and won't end by itself, so the drop has to end it; short waits
    // keep that quick.
    take->drop_bounds = {200ms, 200ms};
    pid = take->pid();
    TakePoll last;
    (void)poll_until(*take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; });
    ASSERT_EQ(last.kind, TakePoll::Kind::Finished);
    // The take gives up once a line passes the limit and doesn't gather the rest, so a helper
    // without line ends can't fill the memory.
    EXPECT_EQ(last.error, "the recorder wrote a line longer than 64 KiB");
  }
  EXPECT_FALSE(alive(pid));
}

TEST_F(TakeRecorderTest, StartsThatCannotWorkFailBeforeAnyHelperRuns) {
  // A recording folder to append to.
  const fs::path rec = path("rec");
  fs::create_directories(rec);
  Metadata m;
  // Appending needs the metadata of an existing recording, so an empty one is written first.
  ASSERT_TRUE(m.write(rec));
  {
    test::ScopedEnv env("PALVORO_RECORDER", (dir() / "missing-helper").string());
    // The folder is fine here, so what fails is the launch, and the error has to say so.
    auto take = start({}, rec, {}, std::nullopt, false, false);
    ASSERT_FALSE(take);
    EXPECT_NE(take.error().to_string().find("launching the recorder"), std::string::npos)
        << take.error().to_string();
  }
  {
    test::ScopedEnv env("PALVORO_RECORDER", script("never.sh", "touch ran\n").string());
    // This folder was never made, so there is no recording to append to.
    auto gone = start({}, path("gone"), {}, std::nullopt, false, false);
    EXPECT_FALSE(gone);
    // Root may write whatever the permission bits say, so the check means nothing when the tests
    // run as root.
    if (::geteuid() != 0) {
      fs::permissions(rec, fs::perms::owner_read | fs::perms::owner_exec);
      auto read_only = start({}, rec, {}, std::nullopt, false, false);
      // Given back before the assertions, so that a failed one doesn't leave a folder behind that
      // the test can't clean up.
      fs::permissions(rec, fs::perms::owner_all);
      ASSERT_FALSE(read_only);
      EXPECT_NE(read_only.error().to_string().find("can't be written to"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir() / "ran"));
  }
}

TEST(TakeConfig, AppendsWithTheRecordingsOwnChoices) {
  Metadata m;
  m.fps = 30;
  m.codec = VideoCodec::Hevc;
  Session s;
  // A microphone track is the one kind of sound in this recording, and that decides below that
  // system sound stays off.
  AudioTrackInfo mic;
  mic.kind = AudioKind::Microphone;
  s.audio_tracks.push_back(mic);
  m.sessions.push_back(s);
  CaptureChoices choices{{"org.example.Player"}, 1080};
  const DeviceChoices devices{"mic-2", "cam-1"};
  // Frame rate and codec come from the recording, so that the new part matches what is there.
  // Devices, apps and the camera height come from the choices passed in.
  const RecorderConfig c = build_config("/rec", m, choices, devices, 4, false, true);
  EXPECT_EQ(c.output_dir, fs::path("/rec"));
  EXPECT_EQ(c.fps, 30u);
  EXPECT_EQ(c.codec, VideoCodec::Hevc);
  EXPECT_TRUE(c.append);
  EXPECT_EQ(c.retake_of, 4u);
  EXPECT_FALSE(c.capture_system_audio);  // no session had system sound
  EXPECT_EQ(c.microphone_device_id, "mic-2");
  EXPECT_EQ(c.camera_device_id, std::nullopt);  // the camera is not captured
  // The editor leaves its own process out of what is captured.
  EXPECT_EQ(c.exclude_process_ids, std::vector<std::int32_t>{static_cast<std::int32_t>(::getpid())});
  EXPECT_EQ(c.system_audio_apps, std::vector<std::string>{"org.example.Player"});
  EXPECT_EQ(c.camera_max_height, 1080u);

  // Without any audio track the default holds, unless a device was recorded.
  Metadata silent;
  silent.sessions.push_back(Session{});
  // With no audio track in any session there is nothing to go by, so the default for system sound
  // is kept.
  EXPECT_EQ(build_config("/rec", silent, {}, {}, {}, false, false).capture_system_audio,
            RecorderConfig::defaults().capture_system_audio);
  silent.external_device = ExternalDeviceInfo{};
  EXPECT_FALSE(build_config("/rec", silent, {}, {}, {}, false, false).capture_system_audio);
  EXPECT_EQ(capture_flags(silent).kind, 3);
}

// A part records what the take before it recorded (the take recorded again,
// else the last): a window's or an area's bounds on its display, else the
// whole screen; a device recording keeps its device.
TEST(TakeConfig, APartRecordsThePartOfTheScreenOfTheTakeBeforeIt) {
  const Rect window{100, 80, 640, 480};
  Metadata m;
  // Three takes on display 7, of which just the middle one, index 1, has bounds of its own. The
  // last is a whole-screen take unless the case sets area_last.
  for (std::uint64_t i = 0; i < 3; ++i) {
    Session s;
    s.index = i;
    s.display.display_id = 7;
    if (i == 1) s.capture_bounds = window;
    m.sessions.push_back(s);
  }
  struct Case {
    const char* name;
    std::optional<std::uint64_t> retake_of;
    bool area_last;
    CaptureTarget expected;
  };
  // The take looked at is the one named by retake_of, else the last. In the fourth case the last
  // take has bounds but take 0 is recorded again, so the whole screen is right.
  const std::vector<Case> cases = {
      {"next part after a whole-screen take", std::nullopt, false, capture_target::Display{}},
      {"next part after a window take", std::nullopt, true, capture_target::Area{window}},
      {"the window take recorded again", 1, false, capture_target::Area{window}},
      {"a whole-screen take recorded again", 0, true, capture_target::Display{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Metadata meta = m;
    if (c.area_last) meta.sessions.back().capture_bounds = window;
    const RecorderConfig got = build_config("/rec", meta, {}, {}, c.retake_of, false, false);
    EXPECT_EQ(got.capture, c.expected);
    if (std::holds_alternative<capture_target::Area>(c.expected)) {
      // The bounds are relative to a display, so an area needs the display it was taken from.
      EXPECT_EQ(got.display_id, 7u);
    }
  }
  Metadata device = m;
  device.external_device = ExternalDeviceInfo{};
  // Session 1 has bounds, but a device recording has no part of a screen to repeat, so they are
  // ignored.
  EXPECT_EQ(build_config("/rec", device, {}, {}, 1, false, false).capture, CaptureTarget(capture_target::Display{}));
}

TEST(TakeConfig, DeviceChoicesKeepOnlyNamedDevices) {
  EXPECT_EQ(device_choices_from(R"({"microphoneId":"m1","cameraId":"c1"})"), (DeviceChoices{"m1", "c1"}));
  // A value that isn't a string counts as no choice, and text that isn't JSON gives no choices
  // instead of an error.
  EXPECT_EQ(device_choices_from(R"({"microphoneId":"","cameraId":7})"), DeviceChoices{});
  EXPECT_EQ(device_choices_from("not json"), DeviceChoices{});
}

// ---- the real helper

std::optional<fs::path> built_helper() {
#ifdef PALVORO_RECORDER_PROGRAM
  // Set when the helper is built along with the tests. Without it the tests against the real
  // helper are skipped.
  return fs::path(PALVORO_RECORDER_PROGRAM);
#else
  return std::nullopt;
#endif
}

// ffprobe reads a segment with its track's initialisation part before it.
bool segment_plays(const fs::path& session, const fs::path& segment, const fs::path& scratch) {
  {
    // A media segment has no track description of its own, so it can't be read alone. The inner
    // scope closes the file, which writes it out in full before ffprobe opens it.
    std::ofstream out(scratch, std::ios::binary);
    out << std::ifstream(session / "init.mp4", std::ios::binary).rdbuf();
    out << std::ifstream(segment, std::ios::binary).rdbuf();
  }
  // Counting frames makes ffprobe decode them, so a segment with a sound header but broken
  // pictures is found too. Output and error text both go to the .txt file.
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" + scratch.string() + "' > '" + scratch.string() + ".txt' 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  const std::string frames = test::read_text(scratch.string() + ".txt");
  // A message instead of a number is read as 0 by atoi and so counts as not playing.
  return !frames.empty() && std::atoi(frames.c_str()) > 0;
}

TEST_F(TakeRecorderTest, TakesAreAppendedToARecordingWithTheRealHelper) {
  const auto helper = built_helper();
  if (!helper) GTEST_SKIP() << "the helper program is not built with these tests";
  // Held until the end of the test, since the helper records this screen.
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  // start() finds its helper through this variable, unlike start_program(), which is given the
  // path.
  test::ScopedEnv env("PALVORO_RECORDER", helper->string());

  // The recording that the takes join: one part made by the helper itself.
  const fs::path rec = path("rec");
  RecorderConfig first = config();
  first.fps = 15;
  first.capture_system_audio = false;
  first.capture_microphone = false;
  TakePoll last;
  {
    auto take = start_program(*helper, first, {}, wakes.fn());
    ASSERT_TRUE(take) << take.error().to_string();
    Clock::time_point clock = Clock::now();
    take->now = [&] { return clock; };
    ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->stage() == TakeStage::Countdown; }));
    // Three seconds end the countdown and half a second more ends the Starting stage, without any
    // real waiting. The helper itself runs in real time, so its files are still polled for.
    clock += 3s;
    (void)poll(*take);
    clock += 500ms;
    (void)poll(*take);
    ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->parts() == 1; }));
    // A stop sent earlier could leave a session without a segment to append to.
    ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return fs::exists(rec / "session-0" / "seg-00000.m4s"); }));
    send_stop(*take);
    (void)poll_until(*take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; });
    ASSERT_EQ(last, TakePoll::finished());
  }
  ASSERT_EQ(Metadata::read(rec)->sessions.size(), 1u);

  // Two takes through the editor's start, the second one by "next".
  auto take = start(wakes.fn(), rec, TakeContext{rec, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt}, std::nullopt, false, false);
  ASSERT_TRUE(take) << take.error().to_string();
  Clock::time_point clock = Clock::now();
  take->now = [&] { return clock; };
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->stage() == TakeStage::Countdown; }));
  clock += 3s;
  EXPECT_EQ(poll(*take), TakePoll::started());
  clock += 500ms;
  (void)poll(*take);
  EXPECT_EQ(take->stage(), TakeStage::Recording);
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->parts() == 1; }));
  // Each take holds a written segment before the next command.
  auto segment_of = [&](int i) { return fs::exists(rec / fmt::format("session-{}", i) / "seg-00000.m4s"); };
  // This take counts its parts from one, while folders go on from the recording: session-0 is the
  // first recording, so part 1 is in session-1.
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return segment_of(1); }));
  send_next(*take);
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->parts() == 2; }));
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return segment_of(2); }));
  // "retake" ends the running take and records it again.
  send_retake(*take);
  // A retake is a further part. The take it replaces stays on disk, and the metadata ties the two
  // together.
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return take->parts() == 3; }));
  ASSERT_TRUE(poll_until(*take, wakes, last, [&] { return segment_of(3); }));
  send_stop(*take);
  EXPECT_EQ(take->stage(), TakeStage::Finishing);
  (void)poll_until(*take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; });
  ASSERT_EQ(last, TakePoll::finished());

  auto metadata = Metadata::read(rec);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  ASSERT_EQ(metadata->sessions.size(), 4u);
  // Session 2, begun by "next", was running when the retake was sent.
  EXPECT_EQ(metadata->sessions[3].retake_of, 2u);
  for (const Session& s : metadata->sessions) {
    SCOPED_TRACE(s.dir);
    EXPECT_TRUE(s.finalized);
    EXPECT_GE(s.frame_count, 2u);
    std::size_t segments = 0;
    for (const auto& entry : fs::directory_iterator(rec / s.dir)) {
      // The folder also holds files that aren't segments, such as init.mp4.
      if (entry.path().extension() != ".m4s") continue;
      ++segments;
      EXPECT_TRUE(segment_plays(rec / s.dir, entry.path(), path("probe.mp4"))) << entry.path();
    }
    EXPECT_GE(segments, 1u);
  }
}

// A recording of an area of the screen: the part the editor records next
// is of the same area, with the same bounds and picture size, not of the
// whole screen.
TEST_F(TakeRecorderTest, APartAfterAnAreaTakeRecordsTheSameArea) {
  const auto helper = built_helper();
  if (!helper) GTEST_SKIP() << "the helper program is not built with these tests";
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  test::ScopedEnv env("PALVORO_RECORDER", helper->string());

  const fs::path rec = path("rec");
  RecorderConfig first = config();
  first.fps = 15;
  first.capture_system_audio = false;
  first.capture_microphone = false;
  // Lies wholly inside the 320 by 240 screen, and differs from it in both position and size, so a
  // part of the whole screen can't pass for it.
  first.capture = capture_target::Area{Rect{40, 30, 160, 120}};
  // One take: counted in, recorded until a segment is written, stopped.
  const auto record = [&](TakeRecorder& take, int session) {
    TakePoll last;
    Clock::time_point clock = Clock::now();
    take.now = [&] { return clock; };
    ASSERT_TRUE(poll_until(take, wakes, last, [&] { return take.stage() == TakeStage::Countdown; }));
    clock += 3s;
    (void)poll(take);
    clock += 500ms;
    (void)poll(take);
    ASSERT_TRUE(poll_until(take, wakes, last, [&] { return take.parts() == 1; }));
    // Looks for this session's own first segment, so the one left by the earlier take can't
    // satisfy the wait.
    ASSERT_TRUE(poll_until(take, wakes, last, [&] {
      return fs::exists(rec / fmt::format("session-{}", session) / "seg-00000.m4s");
    }));
    send_stop(take);
    (void)poll_until(take, wakes, last, [&] { return last.kind == TakePoll::Kind::Finished; });
    ASSERT_EQ(last, TakePoll::finished());
  };
  {
    auto take = start_program(*helper, first, {}, wakes.fn());
    ASSERT_TRUE(take) << take.error().to_string();
    record(*take, 0);
    // A failed ASSERT inside the lambda leaves just the lambda, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  {
    // Nothing about the area is passed in; the new part has to find it in the recording's
    // metadata.
    auto take = start(wakes.fn(), rec, TakeContext{rec, std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt},
                      std::nullopt, false, false);
    ASSERT_TRUE(take) << take.error().to_string();
    record(*take, 1);
    if (HasFatalFailure()) return;
  }
  auto metadata = Metadata::read(rec);
  ASSERT_TRUE(metadata) << metadata.error().to_string();
  ASSERT_EQ(metadata->sessions.size(), 2u);
  const Session &area = metadata->sessions[0], &part = metadata->sessions[1];
  ASSERT_TRUE(area.capture_bounds);
  // The area is 160 wide, and at this screen's scale the video has the same number of pixels.
  EXPECT_EQ(area.video_width, 160u);
  ASSERT_TRUE(part.capture_bounds) << "the part recorded the whole screen";
  EXPECT_EQ(*part.capture_bounds, *area.capture_bounds);
  EXPECT_EQ(part.video_width, area.video_width);
  EXPECT_EQ(part.video_height, area.video_height);
}

}  // namespace
}  // namespace palvoro::take_recorder
