// The program as a blind person meets it: Debian's own screen reader, Orca,
// started on the tests' accessibility bus beside the program, and what it
// says read from its debug output ("SPEECH OUTPUT" lines), with its speech
// going through speech-dispatcher into the tests' sound server.

#include <atspi/atspi.h>

#include <cmath>
#include <cstring>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "app/tests/app/program_fixture.h"
#include "platform/testing/accessibility_bus.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/testing/export_fixture.h"
#include "recording-format/src/folder.h"

namespace palvoro::app {
namespace {

// Orca started as a person starts it, with settings of its own and its
// debug output kept line by line. Two copies of Orca of one user refuse to
// run beside each other, and other tests may run one at the same time: the
// launcher is Orca's own, with that one check left out.
constexpr const char* kOrcaLauncher = R"PY(
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)
source = open("/usr/bin/orca").read()
cli = {"__name__": "orca_cli", "__file__": "/usr/bin/orca"}
exec(compile(source, "/usr/bin/orca", "exec"), cli)
cli["otherOrcas"] = lambda: []
cli["setProcessName"] = lambda name: None
sys.argv = ["orca", "-u", sys.argv[2]]
sys.exit(cli["main"]())
)PY";

class Orca {
 public:
  Orca(const fs::path& folder, std::vector<std::string> env)
      : log_(folder / "orca-debug.txt"), speech_pid_(folder / "runtime" / "speech-dispatcher" / "pid" / "speech-dispatcher.pid") {
    fs::create_directories(folder / "orca-settings");
    std::vector<std::string> args{"/usr/bin/python3", "-c", kOrcaLauncher, log_.string(), (folder / "orca-settings").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = (folder / "orca-output.txt").string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::posix_spawn(&pid_, "/usr/bin/python3", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Orca() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(50ms);
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // The speech server Orca started in this test's own runtime folder
    // ends with it.
    pid_t speech = 0;
    std::ifstream(speech_pid_) >> speech;
    if (speech > 0) ::kill(speech, SIGTERM);
  }

  static bool installed() { return fs::exists("/usr/bin/orca"); }

  // Every utterance since the start (or since `forget`).
  std::vector<std::string> said(bool all = false) const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    std::size_t n = 0;
    for (std::string l; std::getline(in, l);) {
      const auto at = l.find("SPEECH OUTPUT: '");
      if (at == std::string::npos) continue;
      if (n++ < forgotten_ && !all) continue;
      const std::string rest = l.substr(at + 16);
      // The words end at the quote before the voice's description.
      auto end = rest.find("'{");
      if (end == std::string::npos) end = rest.find("' voice=");
      if (end == std::string::npos) end = rest.rfind('\'');
      out.push_back(end == std::string::npos ? rest : rest.substr(0, end));
    }
    return out;
  }
  std::string said_text(bool all = true) const {
    std::string out;
    for (const auto& s : said(all)) out += "  \"" + s + "\"\n";
    return out;
  }
  // Waits until an utterance holds `words`.
  bool says(const std::string& words, std::chrono::seconds limit = 30s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (const auto& s : said())
        if (s.find(words) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  // Waits until Orca said anything at all since the last `forget`.
  bool says_anything(std::chrono::seconds limit = 20s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      if (!said().empty()) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  void forget() {
    std::ifstream in(log_);
    std::size_t n = 0;
    for (std::string l; std::getline(in, l);)
      if (l.find("SPEECH OUTPUT: '") != std::string::npos) ++n;
    forgotten_ = n;
  }
  // Lines of Orca's debug output that hold both `first` and `second`.
  std::size_t lines_with(const std::string& first, const std::string& second) const {
    std::size_t n = 0;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);)
      if (l.find(first) != std::string::npos && l.find(second) != std::string::npos) ++n;
    return n;
  }
  // What Orca's debug output says of the events it was told of: queued and
  // taken from its queue, presentations begun and ended, and the queued
  // ones that give an object the focus.
  struct Tally {
    std::size_t queued = 0, dequeued = 0, begun = 0, ended = 0, gains = 0;
    bool operator==(const Tally&) const = default;
  };
  Tally tally() const {
    Tally t;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) {
      if (l.find("EVENT MANAGER: Queueing ") != std::string::npos) {
        ++t.queued;
        if (l.find("object:state-changed:focused") != std::string::npos && l.find("] (1,") != std::string::npos) ++t.gains;
      } else if (l.find("EVENT MANAGER: Dequeued ") != std::string::npos) {
        ++t.dequeued;
      } else if (l.rfind("vvvvv PROCESS OBJECT EVENT", 0) == 0) {
        ++t.begun;
      } else if (l.rfind("^^^^^ PROCESS OBJECT EVENT", 0) == 0) {
        ++t.ended;
      }
    }
    return t;
  }
  // Waits until Orca has dealt with every event it was told of (the same
  // tally twice, a moment apart, with nothing queued or being presented),
  // and, with `gains` given, was told of more focus gains than that.
  bool settles(std::optional<std::size_t> gains = std::nullopt, std::chrono::seconds limit = 20s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto settled = [&](const Tally& t) {
      return t.queued == t.dequeued && t.begun == t.ended && (!gains || t.gains > *gains);
    };
    do {
      const Tally first = tally();
      if (settled(first)) {
        std::this_thread::sleep_for(100ms);
        if (tally() == first) return true;
      } else {
        std::this_thread::sleep_for(50ms);
      }
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  // Orca's own account of the windows that took and gave up the keyboard:
  // each such event as it came, and Orca's verdicts on them (a window it
  // found inactive, one whose state it could not read, an event it took for
  // a key grab's echo), the last `most` lines. What a test prints when a
  // window went unheard, to tell a window never activated from one Orca
  // set aside.
  std::string window_account(std::size_t most = 80) const {
    static const char* const kWords[] = {"Queueing window:",
                                         "Queueing object:state-changed:active",
                                         "can be active window",
                                         "lacks state active",
                                         "is not active and showing",
                                         "Likely from key grab",
                                         "Updating active window",
                                         "Event is for active window",
                                         "defunct",
                                         "Exception getting state"};
    std::deque<std::string> kept;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) {
      if (std::none_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return l.find(w) != std::string::npos; }))
        continue;
      kept.push_back(l.size() > 240 ? l.substr(0, 240) : l);
      if (kept.size() > most) kept.pop_front();
    }
    std::string out = "Orca's account of the windows' activity:\n";
    for (const auto& l : kept) out += "  " + l + "\n";
    return out;
  }
  // Whether Orca came to a window's activation only after the window had
  // closed: the window's deactivation was already in Orca's queue when Orca
  // took the activation from it. Orca takes its events in order, so it was
  // then behind by more than the window's whole life, and finds it gone.
  bool came_after_it_closed(const std::string& title) const {
    const std::string of = "(0,0," + title + ")";
    bool activated = false, closed = false;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) {
      if (l.find(of) == std::string::npos) continue;
      if (l.find("EVENT MANAGER: Queueing window:activate ") != std::string::npos) activated = true;
      else if (activated && l.find("EVENT MANAGER: Queueing window:deactivate ") != std::string::npos) closed = true;
      else if (l.find("EVENT MANAGER: Dequeued window:activate ") != std::string::npos) return activated && closed;
    }
    return false;
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  const fs::path& log() const { return log_; }

 private:
  fs::path log_;
  fs::path speech_pid_;
  pid_t pid_ = -1;
  std::size_t forgotten_ = 0;
};

class OrcaHears : public Program {
 protected:
  // Orca hears every program on its bus: each test has a desktop's
  // accessibility of its own (a session bus, its accessibility bus and
  // registry), which the program and Orca both join, as on a desktop.
  void SetUp() override {
    if (!Orca::installed()) GTEST_SKIP() << "Orca is not installed (scripts/deps installs it)";
    // Orca waits on its speech, which goes to the tests' sound server.
    const char* sound = std::getenv("PULSE_SERVER");
    if (!sound || !*sound) GTEST_SKIP() << "no sound server for Orca's speech (scripts/test.d/pulseaudio.sh starts one)";
    if (auto why = bus_.start()) GTEST_SKIP() << *why;
    Program::SetUp();
  }
  void start_orca() {
    orca_ = std::make_unique<Orca>(dir(), env());
    // It greets the person once it reads the desktop.
    ASSERT_TRUE(orca_->says("Screen reader on", 60s)) << orca_->said_text() << test::read_text(dir() / "orca-output.txt");
  }
  void TearDown() override {
    // Orca's whole account of the test, beside the pictures when asked for.
    if (const char* folder = std::getenv("PALVORO_TEST_PICTURES"); folder && *folder && orca_) {
      std::error_code ec;
      fs::copy_file(orca_->log(),
                    fs::path(folder) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                        "-orca-debug.txt"),
                    fs::copy_options::overwrite_existing, ec);
    }
    orca_.reset();
    Program::TearDown();
  }

  // What Orca said, kept beside the test's pictures when asked for.
  void keep(const std::string& name) {
    if (const char* folder = std::getenv("PALVORO_TEST_PICTURES"); folder && *folder) {
      std::ofstream(fs::path(folder) / (name + ".txt")) << orca_->said_text();
      std::error_code ec;
      fs::copy_file(orca_->log(), fs::path(folder) / (name + ".orca-debug.txt"), fs::copy_options::overwrite_existing, ec);
      picture(name);
    }
  }
  // Presses Tab `n` times, each heard as something (a name and a role
  // or a value): what was said, one utterance a line. Each Tab waits until
  // Orca has presented the focus the one before it gave: pressed while Orca
  // still holds that one in its queue, the next would make Orca drop it
  // unsaid, and words said late would be taken for the next Tab's.
  std::string tab_through(int n) {
    std::string heard;
    for (int i = 0; i < n; ++i) {
      (void)orca_->settles();
      const std::size_t gains = orca_->tally().gains;
      orca_->forget();
      if (!key("Tab")) return heard + "(xdotool failed)\n";
      if (!orca_->settles(gains) || orca_->said().empty())
        return heard + "(Tab " + std::to_string(i) + " was silent)\n";
      for (const auto& s : orca_->said()) heard += s + "\n";
    }
    return heard;
  }
  bool key(const std::string& k) { return x_->run({"xdotool", "key", k}).has_value(); }
  // Presses `k` once Orca has said what came before it: what it says of
  // the press, one utterance a line. With `moves_focus`, it waits for the
  // focus the key gives; otherwise for what Orca makes of the key.
  std::string press_heard(const std::string& k, bool moves_focus = true) {
    (void)orca_->settles();
    const std::size_t gains = orca_->tally().gains;
    orca_->forget();
    if (!key(k)) return "(xdotool failed)\n";
    if (moves_focus) (void)orca_->settles(gains);
    else (void)orca_->says_anything(5s), (void)orca_->settles();
    std::string out;
    for (const auto& said : orca_->said()) out += said + "\n";
    return out;
  }
  // Tabs until a stop holds `words` (at most `most` Tabs): that stop's
  // words, or everything heard on the way.
  std::pair<bool, std::string> tab_until(const std::string& words, int most) {
    std::string all;
    for (int i = 0; i < most; ++i) {
      const std::string stop = tab_through(1);
      if (stop.find(words) != std::string::npos) return {true, stop};
      all += "--- Tab\n" + stop;
      if (stop.find("was silent") != std::string::npos) break;
    }
    return {false, all};
  }

  // The program on its projects screen, Orca beside it, the window with
  // the keyboard and heard.
  void open_projects_with_orca(pid_t& app) {
    app = start({});
    ASSERT_TRUE(eventually([&] { return named("^Projects$") > 0; }, 30s)) << test::read_text(dir() / "stderr.txt");
    ASSERT_NO_FATAL_FAILURE(start_orca());
    ASSERT_TRUE(give_keyboard_to("^Projects$"));
    ASSERT_TRUE(orca_->says("Projects frame")) << orca_->said_text();
  }
  // The program on a saved project, Orca beside it, the editor's window
  // with the keyboard and heard.
  void open_editor_with_orca(pid_t& app) {
    app = start_on_project(dir() / "access.txt");
    ASSERT_TRUE(eventually([&] { return named("Alpha") > 0; }, 30s)) << test::read_text(dir() / "stderr.txt");
    ASSERT_NO_FATAL_FAILURE(start_orca());
    ASSERT_TRUE(give_keyboard_to("Alpha"));
    ASSERT_TRUE(orca_->says("frame")) << orca_->said_text();
  }

  // Presses the control named `name` of the program `pid` through the
  // accessibility bus, as a person's switch device or an agent would.
  bool press_on_bus(pid_t pid, const std::string& name) {
    atspi_init();
    auto text = [](gchar* s) {
      std::string out = s ? s : "";
      g_free(s);
      return out;
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      AtspiAccessible* desktop = atspi_get_desktop(0);
      bool done = false;
      std::vector<AtspiAccessible*> todo;
      const gint n = atspi_accessible_get_child_count(desktop, nullptr);
      for (gint i = 0; i < n; ++i)
        if (AtspiAccessible* a = atspi_accessible_get_child_at_index(desktop, i, nullptr)) {
          if (pid_t(atspi_accessible_get_process_id(a, nullptr)) == pid) {
            atspi_accessible_set_cache_mask(a, ATSPI_CACHE_NONE);
            todo.push_back(a);
          } else {
            g_object_unref(a);
          }
        }
      g_object_unref(desktop);
      while (!todo.empty()) {
        AtspiAccessible* a = todo.back();
        todo.pop_back();
        if (!done && text(atspi_accessible_get_name(a, nullptr)) == name)
          if (AtspiAction* act = atspi_accessible_get_action_iface(a)) {
            done = atspi_action_do_action(act, 0, nullptr);
            g_object_unref(act);
          }
        const gint k = done ? 0 : atspi_accessible_get_child_count(a, nullptr);
        for (gint i = 0; i < k; ++i)
          if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr)) todo.push_back(c);
        g_object_unref(a);
      }
      if (done) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  platform::testing::AccessibilityBus bus_;  // outlives the program and Orca
  std::unique_ptr<Orca> orca_;
};

TEST_F(OrcaHears, TabThroughTheProjectsScreen) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  const std::string heard = tab_through(4);
  EXPECT_EQ(heard.find("was silent"), std::string::npos) << heard;
  EXPECT_NE(heard.find("Blank project push button"), std::string::npos) << heard;
  keep("orca-projects");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(OrcaHears, TheGuideIsReadPageByPage) {
  settings::Settings st = base_settings();
  st.onboarded = false;
  write_settings(st);
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return !windows(true).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(start_orca());
  ASSERT_TRUE(give_keyboard_to("Palvoro"));
  EXPECT_TRUE(orca_->says("Welcome to Palvoro frame")) << orca_->said_text();
  const std::string welcome = tab_through(1);
  EXPECT_NE(welcome.find("Get started push button"), std::string::npos) << welcome;
  // The next page, from the keyboard, each of its controls heard as Tab
  // reaches it.
  (void)orca_->settles();
  const std::size_t gains = orca_->tally().gains;
  orca_->forget();
  ASSERT_TRUE(key("Return"));
  // The page turned by Return gives the keyboard to its first control,
  // which is heard with no other key pressed.
  (void)orca_->settles(gains);
  EXPECT_TRUE(orca_->says("push button")) << "after Return turned the page: " << orca_->said_text(false);
  // The next page shows (the first one's button is gone) before Tab goes
  // through it: a Tab taken while the first page still shows moves to its
  // next control, which goes with it.
  ASSERT_TRUE(eventually([&] {
    const std::string shown = fs::exists(access) ? test::read_text(access) : std::string();
    return !shown.empty() && shown.find("button\tGet started\t") == std::string::npos;
  }, 30s)) << test::read_text(access);
  const std::string next = tab_through(4);
  keep("orca-guide");
  EXPECT_EQ(next.find("was silent"), std::string::npos) << next << orca_->said_text();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// Orca running before the program, as on a person's desktop: the window
// is heard as it comes up with no key pressed, and Orca's own keys work in
// it. Where am I (the keypad's Enter) names the focused button and is not
// taken as the button's Enter; flat review (the keypad's 7 and 8) reads the
// guide's words line by line.
TEST_F(OrcaHears, OrcasOwnKeysWorkInAProgramStartedAfterIt) {
  settings::Settings st = base_settings();
  st.onboarded = false;
  write_settings(st);
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  ASSERT_NO_FATAL_FAILURE(start_orca());
  orca_->forget();
  const pid_t app = start({});
  EXPECT_TRUE(orca_->says("Welcome to Palvoro frame", 60s)) << "the window as it came up: " << orca_->said_text();
  ASSERT_TRUE(give_keyboard_to("Palvoro"));
  ASSERT_NE(tab_through(1).find("Get started push button"), std::string::npos) << orca_->said_text();
  const std::size_t entered = orca_->lines_with("vvvvv PROCESS", "'KP_Enter'");
  (void)orca_->settles();
  orca_->forget();
  ASSERT_TRUE(key("KP_Enter"));
  EXPECT_TRUE(orca_->says("Get started")) << "where am I: " << orca_->said_text(false);
  EXPECT_GT(orca_->lines_with("vvvvv PROCESS", "'KP_Enter'"), entered);
  // Flat review from the button up to the paragraph above it.
  std::string reviewed;
  for (int i = 0; i < 8 && reviewed.find("Record your screen") == std::string::npos; ++i) {
    (void)orca_->settles();
    orca_->forget();
    ASSERT_TRUE(key("KP_Home"));
    if (!orca_->says_anything(10s)) break;
    for (const auto& s : orca_->said()) reviewed += s + "\n";
  }
  keep("orca-own-keys");
  EXPECT_NE(reviewed.find("Record your screen"), std::string::npos) << reviewed << orca_->said_text();
  orca_->forget();
  ASSERT_TRUE(key("KP_Up"));
  EXPECT_TRUE(orca_->says_anything(10s)) << "the current line: " << orca_->said_text();
  // None of Orca's keys reached the guide: its first page still shows.
  EXPECT_NE(test::read_text(access).find("button\tGet started\t"), std::string::npos) << test::read_text(access);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(OrcaHears, ATakeFromTheLauncherItsCountdownAndItsStopAreHeardAndTheEditorAfterIt) {
  settings::Settings st = base_settings();
  st.countdown = true;
  st.countdown_secs = 3;
  write_settings(st);
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  // The launcher, asked for as a link asks for it, takes the keyboard:
  // Orca is in it and hears its controls.
  orca_->forget();
  const pid_t second = start({"palvoro://new-recording"});
  EXPECT_EQ(wait_exit(second, 30s), 0);
  EXPECT_TRUE(orca_->says("frame")) << orca_->said_text(false);
  const std::string launcher = tab_through(4);
  keep("orca-launcher");
  EXPECT_EQ(launcher.find("was silent"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("button"), std::string::npos) << launcher;
  // The choice of target is heard with its group's name as the focus comes
  // into it, then the chosen one.
  const auto group = launcher.find("What to record");
  ASSERT_NE(group, std::string::npos) << launcher;
  EXPECT_NE(launcher.find("Display", group), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("radio button", group), std::string::npos) << launcher;
  // The launcher's own window hands Orca its keys too: where am I names
  // the control the keys are on.
  const std::size_t entered = orca_->lines_with("vvvvv PROCESS", "'KP_Enter'");
  (void)orca_->settles();
  orca_->forget();
  ASSERT_TRUE(key("KP_Enter"));
  EXPECT_TRUE(orca_->says("button")) << "where am I in the launcher: " << orca_->said_text(false);
  EXPECT_GT(orca_->lines_with("vvvvv PROCESS", "'KP_Enter'"), entered);
  // Orca takes a window's activation that follows a key it consumed (where
  // am I) for the echo of a key grab and says nothing of it, and the stop
  // shortcut below, grabbed by the program, never reaches Orca: the editor
  // that opens after the take would be heard by its frame's active state
  // alone. A key that Orca hears and leaves to the launcher (a Shift, which
  // nothing acts on), as a person's next key would, keeps both ways open.
  const std::size_t shifts = orca_->lines_with("event_string=(Shift_L)", "(");
  ASSERT_TRUE(key("shift"));
  ASSERT_TRUE(eventually([&] { return orca_->lines_with("event_string=(Shift_L)", "(") > shifts; }, 20s))
      << "Orca did not hear the Shift";
  // Started from it: the countdown says its seconds, then the take starts.
  orca_->forget();
  ASSERT_TRUE(press_on_bus(app, "Start recording"));
  EXPECT_TRUE(orca_->says("Recording starts in 3 seconds")) << orca_->said_text(false);
  EXPECT_TRUE(orca_->says("Recording started", 40s)) << orca_->said_text(false);
  // The countdown's window is heard as it takes the keyboard by a reader
  // that keeps up; by the take's start Orca has come to it, taking its
  // events in order. A reader more than the countdown's seconds behind
  // finds the window closed when it comes to it and says nothing of it: a
  // person then hears the count's start and the take's start alone.
  if (!orca_->came_after_it_closed("Palvoro countdown")) {
    EXPECT_TRUE(orca_->says("countdown frame", 0s)) << orca_->said_text(false) << orca_->window_account();
  }
  keep("orca-countdown");
  // A marker dropped by its shortcut is heard.
  orca_->forget();
  ASSERT_TRUE(key("ctrl+alt+shift+m"));
  EXPECT_TRUE(orca_->says("Marker added")) << orca_->said_text(false);
  // Stopped by its shortcut: heard, and the editor that opens is read.
  orca_->forget();
  ASSERT_TRUE(key("ctrl+alt+shift+2"));
  EXPECT_TRUE(orca_->says("Recording stopped", 40s)) << orca_->said_text(false);
  // The toast that says the take is kept.
  EXPECT_TRUE(orca_->says("notification Saved", 40s)) << orca_->said_text(false);
  EXPECT_TRUE(orca_->says("Palvoro frame", 60s)) << orca_->said_text(false) << orca_->window_account()
                                                 << "the keyboard on the active window: "
                                                 << keyboard_on_active_program_window() << "\n"
                                                 << test::read_text(dir() / "active-focus.txt");
  // The editor has the keyboard itself: the first Tab is heard.
  EXPECT_TRUE(eventually([&] { return keyboard_on_active_program_window(); }, 10s))
      << test::read_text(dir() / "active-focus.txt");
  orca_->forget();
  ASSERT_TRUE(key("Tab"));
  EXPECT_TRUE(orca_->says("push button")) << "the first Tab in the editor after the take: " << orca_->said_text(false);
  keep("orca-after-take");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(OrcaHears, TheEditorsHeaderAndThePaletteAreHeardControlByControl) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  const std::string editor = tab_through(6);
  EXPECT_EQ(editor.find("was silent"), std::string::npos) << editor;
  // The header is heard from its left end on, each control by name and role.
  const auto projects = editor.find("Projects push button");
  const auto crop = editor.find("Crop push button");
  EXPECT_NE(projects, std::string::npos) << editor;
  EXPECT_NE(crop, std::string::npos) << editor;
  EXPECT_LT(projects, crop) << "the header is heard left to right: " << editor;
  // The palette: each command said as the arrows reach it, as a menu's
  // items are (by name).
  orca_->forget();
  ASSERT_TRUE(key("ctrl+k"));
  EXPECT_TRUE(orca_->says("Play / Pause")) << orca_->said_text(false);
  std::vector<std::string> commands;
  for (int i = 0; i < 3; ++i) {
    orca_->forget();
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(orca_->says_anything()) << "Down " << i << " was silent\n" << orca_->said_text();
    commands.push_back(orca_->said().front());
  }
  EXPECT_NE(commands[0], commands[1]);
  EXPECT_NE(commands[1], commands[2]);
  keep("orca-palette");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A popup opened by Return takes the keyboard, so its rows are heard as the
// arrows walk them, and Escape gives the keyboard back to the button that
// opened it; a segmented control's segments are heard as radio buttons and
// Right is heard choosing the next one; a slider is heard changing by its
// keys.
TEST_F(OrcaHears, APopupIsWalkedByTheArrowsAndASegmentAndASliderChangeByKeys) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  // Tab until Orca says `words`.
  auto tab_until = [&](const std::string& words) {
    for (int i = 0; i < 40; ++i) {
      (void)orca_->settles();
      const std::size_t gains = orca_->tally().gains;
      orca_->forget();
      if (!key("Tab") || !orca_->settles(gains)) return false;
      for (const auto& said : orca_->said())
        if (said.find(words) != std::string::npos) return true;
    }
    return false;
  };
  auto press = [&](const std::string& k, const std::string& heard) {
    (void)orca_->settles();
    orca_->forget();
    return key(k) && orca_->says(heard, 20s);
  };
  ASSERT_TRUE(tab_until("Add push button")) << orca_->said_text(false);
  ASSERT_TRUE(press("Return", "Zoom")) << orca_->said_text(false);
  EXPECT_TRUE(press("Down", "Callout")) << orca_->said_text(false);
  EXPECT_TRUE(press("Escape", "Add")) << orca_->said_text(false);
  keep("orca-popup");
  ASSERT_TRUE(tab_until("Simple")) << orca_->said_text(false);
  EXPECT_TRUE(orca_->says("radio button", 5s)) << orca_->said_text(false);
  EXPECT_TRUE(press("Right", "All tracks")) << orca_->said_text(false);
  // Right on the last segment stays there.
  const std::string past_the_end = press_heard("Right", false);
  EXPECT_EQ(past_the_end.find("Simple"), std::string::npos) << past_the_end;
  keep("orca-segment");
  // A slider's value is heard as the arrows change it, once a step and as
  // the slider reads it, and its number box is the next stop, a spin
  // button of the same name.
  ASSERT_TRUE(tab_until("Corners")) << orca_->said_text(false);
  EXPECT_TRUE(press("End", "64")) << orca_->said_text(false);
  const std::string home = press_heard("Home", false);
  EXPECT_EQ(home, "0px\n") << home;
  const std::string step = press_heard("Right", false);
  EXPECT_EQ(step, "1px\n") << step;
  EXPECT_TRUE(press("Tab", "spin button")) << orca_->said_text(false);
  keep("orca-slider");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// An edit run from the palette is heard by its toast, and an Undo run from
// the palette by its notice: each command typed by name and run with Return
// once Orca reads it as the highlighted row, as a person listening does.
TEST_F(OrcaHears, AnEditsToastAndAnUndoByThePaletteAreHeard) {
  const pid_t app = start_on_project(dir() / "access.txt");
  ASSERT_TRUE(eventually([&] { return named("Alpha") > 0; }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(start_orca());
  ASSERT_TRUE(give_keyboard_to("Alpha"));
  ASSERT_TRUE(orca_->says("frame")) << orca_->said_text();
  auto run = [&](const std::string& name) {
    orca_->forget();
    if (!key("ctrl+k") || !orca_->says("Play / Pause")) return false;
    return x_->run({"xdotool", "type", "--delay", "0", name}).has_value() && orca_->says(name) && key("Return");
  };
  ASSERT_TRUE(run("Add highlight mask")) << orca_->said_text(false);
  EXPECT_TRUE(orca_->says("Highlight added")) << orca_->said_text(false);
  ASSERT_TRUE(run("Undo")) << orca_->said_text(false);
  // The notice names the edit taken back: Undo ran, and nothing else.
  EXPECT_TRUE(orca_->says("Undid “Add mask”")) << orca_->said_text(false);
  keep("orca-palette-undo");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// The area picker from the launcher, by the keyboard alone: the first
// arrow starts an area and Orca says its size, Ctrl with an arrow sizes it
// and Orca says the new size.
TEST_F(OrcaHears, TheAreaPickersSizeIsHeardAsTheArrowsChangeIt) {
  settings::Settings st = base_settings();
  st.target = settings::TargetKind::area;
  st.last_area.reset();
  write_settings(st);
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  orca_->forget();
  const pid_t second = start({"palvoro://new-recording"});
  EXPECT_EQ(wait_exit(second, 30s), 0);
  ASSERT_TRUE(orca_->says("frame")) << orca_->said_text(false);
  (void)orca_->settles();
  const std::size_t gains = orca_->tally().gains;
  orca_->forget();
  ASSERT_TRUE(press_on_bus(app, "Select area"));
  // The picker takes the keyboard as it opens.
  ASSERT_TRUE(orca_->says("Palvoro picker")) << orca_->said_text(false);
  (void)orca_->settles(gains);
  const std::string started = press_heard("Right", false);
  const std::regex size("(\\d+) \u00d7 (\\d+), \\d+ \u00d7 \\d+ px");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(started, first, size)) << started;
  const std::string wider = press_heard("ctrl+Right", false);
  keep("orca-area-picker");
  const std::string expected = std::to_string(std::stoi(first[1].str()) + 1) + " \u00d7 " + first[2].str();
  EXPECT_NE(wider.find(expected), std::string::npos) << expected << "\n" << wider;
  ASSERT_TRUE(key("Escape"));
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A row of choices is heard with the row's label as the focus comes into
// it, once ("Format panel", then "MP4 video", selected, a radio button).
TEST_F(OrcaHears, TheExportSheetsChoicesAreHeardWithTheirRowsLabel) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  // The keyboard is the window's once a Tab is heard; the sheet opens by
  // its shortcut and Tab goes through it.
  ASSERT_EQ(tab_through(1).find("was silent"), std::string::npos) << orca_->said_text();
  // The sheet opens without taking the focus: the first Tab in it is heard
  // with the sheet's name. It is in once Orca was told the window holds it.
  auto sheets = [&] { return orca_->lines_with("Queueing object:children-changed:add", "[dialog | Export])"); };
  const std::size_t before = sheets();
  ASSERT_TRUE(key("ctrl+e"));
  ASSERT_TRUE(eventually([&] { return sheets() > before; }, 30s)) << orca_->said_text();
  std::string heard;
  for (int i = 0; i < 8 && heard.find("radio button") == std::string::npos; ++i) heard += tab_through(1);
  keep("orca-export-sheet");
  const auto format = heard.find("Format");
  const auto mp4 = heard.find("MP4 video");
  ASSERT_NE(mp4, std::string::npos) << heard;
  EXPECT_NE(format, std::string::npos) << heard;
  EXPECT_LT(format, mp4) << heard;
  EXPECT_EQ(heard.find("Format", format + 1), std::string::npos) << "said once: " << heard;
  EXPECT_NE(heard.find("radio button", mp4), std::string::npos) << heard;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}


// An export run to its end with Orca listening: the progress is one bar
// whose value changes, so no percent is said twice over, and the end is
// said once, with the keyboard in the sheet that tells it.
TEST_F(OrcaHears, AnExportsProgressAndItsEndAreHeardOnce) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  ASSERT_EQ(tab_through(1).find("was silent"), std::string::npos) << orca_->said_text();
  auto sheets = [&] { return orca_->lines_with("Queueing object:children-changed:add", "[dialog | Export])"); };
  const std::size_t before = sheets();
  ASSERT_TRUE(key("ctrl+e"));
  ASSERT_TRUE(eventually([&] { return sheets() > before; }, 30s)) << orca_->said_text();
  (void)orca_->settles();
  orca_->forget();
  ASSERT_TRUE(press_on_bus(app, "Export"));
  EXPECT_TRUE(orca_->says("Export complete", 120s)) << orca_->said_text(false);
  EXPECT_TRUE(orca_->says("Done push button")) << orca_->said_text(false);
  (void)orca_->settles();
  keep("orca-export-to-the-end");
  std::size_t ends = 0;
  std::map<std::string, int> percents;
  for (const auto& s : orca_->said()) {
    if (s.find("Export complete") != std::string::npos) ++ends;
    if (s.find("percent") != std::string::npos) ++percents[s];
  }
  EXPECT_EQ(ends, 1u) << orca_->said_text(false);
  for (const auto& [words, times] : percents) EXPECT_EQ(times, 1) << words << "\n" << orca_->said_text(false);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// The first change of screen renames the window, and Orca hears the
// editor's name once the projects screen gave way to it.
TEST_F(OrcaHears, TheFirstChangeOfScreenIsHeardByTheWindowsNewName) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  orca_->forget();
  ASSERT_TRUE(press_on_bus(app, "Blank project"));
  EXPECT_TRUE(orca_->says("\u2014 Palvoro", 40s)) << orca_->said_text(false);
  keep("orca-first-screen-change");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app

namespace palvoro::app {
namespace {

// A saved project of 8 s whose recording has a microphone track (a tone)
// and a steady burst of typing, so the timeline shows its sound lane,
// the mixer's button and the typing pill.
void write_project_with_sound_and_typing(const fs::path& project) {
  auto f = test::one_session_of_size(320, 180, 8);
  auto& s = f.meta.sessions[0];
  AudioTrackInfo mic;
  mic.kind = AudioKind::Microphone;
  mic.dir = s.dir + "/audio-mic";
  mic.sample_rate = 48000;
  mic.channels = 1;
  mic.frames = 8 * 48000;
  s.audio_tracks = {mic};
  for (int i = 0; i < 14; ++i) f.key(1000 + 2000 + i * 200, "a");
  f.write(project / "recording");
  test::write_test_recording(project / "recording" / s.dir, 320, 180, 30, 240);
  std::string bytes(std::size_t(mic.frames) * 4, '\0');
  for (std::size_t i = 0; i < std::size_t(mic.frames); ++i) {
    const float v = 0.3f * float(std::sin(double(i) * 2 * 3.141592653589793 * 440 / 48000));
    std::memcpy(bytes.data() + 4 * i, &v, 4);
  }
  fs::create_directories(project / "recording" / mic.dir);
  test::write_text(project / "recording" / mic.dir / audio_chunk_file_name(0), bytes);
  ASSERT_TRUE(Project::save(Project::create(project / "recording", 8000, {}), project));
}

// The editor's whole Tab round on a project with sound and typing: every
// stop is heard, each within the part of the window it lies in (the
// timeline's controls never inside the Frame page's sections, which run
// on below the sidebar's end), and the project only opened is not said to
// be saved.
TEST_F(OrcaHears, TheEditorsTabRoundIsHeardStopByStopInItsOwnPlaces) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  ASSERT_NO_FATAL_FAILURE(write_project_with_sound_and_typing(project));
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + (dir() / "access.txt").string());
  const pid_t app = start({project.string()});
  ASSERT_TRUE(eventually([&] { return named("Alpha") > 0; }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(start_orca());
  ASSERT_TRUE(give_keyboard_to("Alpha"));
  ASSERT_TRUE(orca_->says("frame")) << orca_->said_text();
  std::vector<std::string> stops;
  std::string heard;
  for (int i = 0; i < 45; ++i) {
    stops.push_back(tab_through(1));
    heard += "--- Tab " + std::to_string(i + 1) + "\n" + stops.back();
    if (stops.back().find("was silent") != std::string::npos) break;
    // Round once, to the header's first control again.
    if (i > 0 && stops.back().find("Projects push button") != std::string::npos) break;
  }
  keep("orca-editor-tab-round");
  EXPECT_EQ(heard.find("was silent"), std::string::npos) << heard;
  EXPECT_GT(stops.size(), 30u) << heard;
  for (const char* stop : {"Sound mixer push button", "Typing \u00b7 3\u00d7 push button", "Timeline zoom slider",
                           "Corners slider", "More settings push button", "Loop playback toggle button"})
    EXPECT_NE(heard.find(stop), std::string::npos) << stop << "\n" << heard;
  for (const std::string& said : stops) {
    if (said.find("Timeline zoom") != std::string::npos || said.find("End \u00b7 no move") != std::string::npos) {
      EXPECT_EQ(said.find("What sits around your screen"), std::string::npos) << said;
    }
  }
  EXPECT_EQ(orca_->said_text().find("notification Saved"), std::string::npos) << orca_->said_text();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// What closes by Escape gives the keyboard back to the control that
// opened it, and Orca says that control: the typing menu its pill, the
// sound mixer its button, and the export's end the control that had the
// keyboard as the sheet opened. The mixer's rows are heard by their
// tracks, and its volume as a percent.
TEST_F(OrcaHears, EscapeLeavesTheKeyboardOnTheOpenerAndOrcaSaysIt) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  ASSERT_NO_FATAL_FAILURE(write_project_with_sound_and_typing(project));
  // The export only has to end: the sheet remembers the smallest video it
  // offers, which two busy cores make in seconds, not minutes at full HD.
  exporting::Remembered small = exporting::sheet_starting_values();
  small.mp4.height = 720;
  small.mp4.fps = 10;
  test::write_text(data() / "export-settings.json", small.serialize());
  const pid_t app = start({project.string()});
  ASSERT_TRUE(eventually([&] { return named("Alpha") > 0; }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(start_orca());
  ASSERT_TRUE(give_keyboard_to("Alpha"));
  ASSERT_TRUE(orca_->says("frame")) << orca_->said_text();

  const auto [mixer_found, mixer] = tab_until("Sound mixer push button", 45);
  ASSERT_TRUE(mixer_found) << mixer;
  const std::string opened = press_heard("Return");
  EXPECT_NE(opened.find("Mute Microphone"), std::string::npos) << opened;
  const std::string label = press_heard("Down");
  EXPECT_NE(label.find("Microphone volume"), std::string::npos) << label;
  EXPECT_NE(label.find("100 %"), std::string::npos) << label;
  const std::string back = press_heard("Escape");
  EXPECT_NE(back.find("Sound mixer push button"), std::string::npos) << "Escape from the mixer: " << back;

  const auto [typing_found, typing] = tab_until("Typing \u00b7 3\u00d7 push button", 45);
  ASSERT_TRUE(typing_found) << typing;
  const std::string menu = press_heard("Return");
  EXPECT_NE(menu.find("radio button"), std::string::npos) << menu;
  // The arrows choose the next factor as they move onto it.
  const std::string faster = press_heard("Right");
  EXPECT_NE(faster.find("4\u00d7"), std::string::npos) << faster;
  EXPECT_NE(faster.find("selected"), std::string::npos) << faster;
  EXPECT_EQ(faster.find("not selected"), std::string::npos) << faster;
  const std::string pill = press_heard("Escape");
  keep("orca-escape-to-the-opener");
  EXPECT_NE(pill.find("Typing \u00b7 3\u00d7 push button"), std::string::npos) << "Escape from the typing menu: " << pill;

  // An export to its end, opened by its shortcut from the typing pill.
  auto sheets = [&] { return orca_->lines_with("Queueing object:children-changed:add", "[dialog | Export])"); };
  const std::size_t before = sheets();
  ASSERT_TRUE(key("ctrl+e"));
  ASSERT_TRUE(eventually([&] { return sheets() > before; }, 30s)) << orca_->said_text();
  (void)orca_->settles();
  orca_->forget();
  ASSERT_TRUE(press_on_bus(app, "Export"));
  ASSERT_TRUE(orca_->says("Done push button", 120s)) << orca_->said_text(false);
  const std::string after = press_heard("Escape");
  keep("orca-escape-from-the-export");
  EXPECT_NE(after.find("push button"), std::string::npos) << "Escape from the export's end: " << after;
  EXPECT_EQ(after.find("Done"), std::string::npos) << after;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app

namespace palvoro::app {
namespace {

// The settings' Shortcuts page from the keyboard: its tab reached by the
// arrows in the named page list, then each row's field heard by the row's
// name with the row's second line, within its section's named group, which
// is said once as the focus comes into it, never as a heap of its rows'
// lines.
TEST_F(OrcaHears, TheShortcutsPageIsHeardRowByRowInItsSections) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  orca_->forget();
  ASSERT_TRUE(key("ctrl+comma"));
  ASSERT_TRUE(orca_->says("Settings", 30s)) << orca_->said_text();
  std::string heard = tab_through(1);
  for (int i = 0; i < 8 && heard.find("Shortcuts page tab") == std::string::npos; ++i) {
    (void)orca_->settles();
    const std::size_t gains = orca_->tally().gains;
    orca_->forget();
    ASSERT_TRUE(key("Down"));
    (void)orca_->settles(gains);
    for (const auto& said : orca_->said()) heard += said + "\n";
  }
  ASSERT_NE(heard.find("Shortcuts page tab"), std::string::npos) << heard;
  std::vector<std::string> stops;
  for (int i = 0; i < 8; ++i) stops.push_back(tab_through(1));
  heard.clear();
  for (const auto& st : stops) heard += "--- Tab\n" + st;
  keep("orca-shortcuts-page");
  EXPECT_EQ(heard.find("was silent"), std::string::npos) << heard;
  struct Row {
    const char* title;
    const char* line;
    const char* section;  // said as the focus comes into it, or ""
  };
  const Row rows[] = {
      {"Start / stop recording text", "Starts with your last choices", "Recording panel"},
      {"Pause / resume text", "Pauses the recording", ""},
      {"Notes back a line text", "Moves your speaker notes back one line", "Speaker notes panel"},
  };
  for (const Row& r : rows) {
    const auto stop = std::find_if(stops.begin(), stops.end(), [&](const std::string& st) { return st.find(r.title) != std::string::npos; });
    ASSERT_NE(stop, stops.end()) << r.title << "\n" << heard;
    EXPECT_NE(stop->find(r.line), std::string::npos) << *stop;
    if (*r.section) {
      EXPECT_NE(stop->find(r.section), std::string::npos) << *stop;
    }
    // The group's name alone, not the lines of the other rows in it.
    for (const Row& other : rows) {
      if (&other != &r) {
        EXPECT_EQ(stop->find(other.line), std::string::npos) << *stop;
      }
    }
  }
  for (const auto& st : stops) EXPECT_EQ(("\n" + st).find("\npanel."), std::string::npos) << "an unnamed group: " << st;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app


namespace palvoro::app {
namespace {

// A transition's card from its chip, by the keyboard alone: the card takes
// the keyboard on its Play button, Tab goes onto the chosen move, heard
// with the card's title, and Right chooses the next move, heard selected.
TEST_F(OrcaHears, ATransitionsCardIsWalkedAndAMoveChosen) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  std::string heard;
  for (int i = 0; i < 45 && heard.find("Start \u00b7") == std::string::npos; ++i) {
    heard = tab_through(1);
    ASSERT_EQ(heard.find("was silent"), std::string::npos) << heard;
  }
  ASSERT_NE(heard.find("Start \u00b7"), std::string::npos) << orca_->said_text();
  auto press = [&](const std::string& k) {
    (void)orca_->settles();
    const std::size_t gains = orca_->tally().gains;
    orca_->forget();
    std::string out;
    if (!key(k)) return std::string("(xdotool failed)");
    (void)orca_->settles(gains);
    for (const auto& said : orca_->said()) out += said + "\n";
    return out;
  };
  const std::string opened = press("Return");
  EXPECT_NE(opened.find("Play push button"), std::string::npos) << opened;
  const std::string move = tab_through(1);
  EXPECT_NE(move.find("How the video opens"), std::string::npos) << move;
  EXPECT_NE(move.find("radio button"), std::string::npos) << move;
  const std::string next = press("Right");
  keep("orca-transition-card");
  EXPECT_NE(next.find("radio button"), std::string::npos) << next;
  EXPECT_NE(next.find("selected"), std::string::npos) << next;
  EXPECT_EQ(next.find("not selected"), std::string::npos) << next;
  // The move chosen was the next one along the row.
  bool another = false;
  for (const char* m : {"Cut", "Dissolve", "Float", "Push", "Zoom"})
    if (next.find(m) != std::string::npos && move.find(m) == std::string::npos) another = true;
  EXPECT_TRUE(another) << move << "---\n" << next;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A clip of the timeline reached by Tab is an item that can be chosen, not
// a button, and Space choosing it is heard as the item becoming selected,
// as in a desktop toolkit's list: Orca speaks that change only for a key
// it is told of as "space".
TEST_F(OrcaHears, AClipChosenBySpaceReachesOrcaAsSelected) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_editor_with_orca(app));
  const auto [found, stop] = tab_until("Clip 1", 45);
  ASSERT_TRUE(found) << stop;
  EXPECT_EQ(stop.find("push button"), std::string::npos) << stop;
  (void)orca_->settles();
  orca_->forget();
  ASSERT_TRUE(key("space"));
  const std::string event = "object:state-changed:selected for [list item | Clip 1";
  const bool told = eventually([&] { return test::read_text(orca_->log()).find(event) != std::string::npos; }, 20s);
  const bool heard = eventually([&] {
    const auto said = orca_->said();
    return std::find(said.begin(), said.end(), "selected") != said.end();
  }, 20s);
  keep("orca-clip-chosen");
  EXPECT_TRUE(told) << orca_->said_text();
  EXPECT_TRUE(heard) << orca_->said_text(false);
  EXPECT_GT(orca_->lines_with("event_string=(space)", "("), 0u) << "Space reached Orca by another name";
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app

namespace palvoro::app {
namespace {

// Settings' rows of segmented choices from the keyboard: the focus coming
// into a row's choices is heard with the row's name ("Cursor" with
// "Medium"), on the General page and on the Recording page.
TEST_F(OrcaHears, SettingsSegmentedChoicesAreHeardWithTheirRowsName) {
  pid_t app = 0;
  ASSERT_NO_FATAL_FAILURE(open_projects_with_orca(app));
  orca_->forget();
  ASSERT_TRUE(key("ctrl+comma"));
  ASSERT_TRUE(orca_->says("Settings", 30s)) << orca_->said_text();
  const auto [cursor_found, cursor] = tab_until("radio button", 30);
  ASSERT_TRUE(cursor_found) << cursor;
  keep("orca-settings-general");
  EXPECT_NE(cursor.find("Cursor"), std::string::npos) << cursor;
  EXPECT_NE(cursor.find("Medium"), std::string::npos) << cursor;
  // Back to the page list and down to the Recording page.
  std::string heard;
  for (int i = 0; i < 30 && heard.find("page tab") == std::string::npos; ++i) {
    (void)orca_->settles();
    const std::size_t gains = orca_->tally().gains;
    orca_->forget();
    ASSERT_TRUE(key("shift+Tab"));
    (void)orca_->settles(gains);
    heard.clear();
    for (const auto& said : orca_->said()) heard += said + "\n";
  }
  for (int i = 0; i < 8 && heard.find("Recording page tab") == std::string::npos; ++i) {
    (void)orca_->settles();
    const std::size_t gains = orca_->tally().gains;
    orca_->forget();
    ASSERT_TRUE(key("Down"));
    (void)orca_->settles(gains);
    for (const auto& said : orca_->said()) heard += said + "\n";
  }
  ASSERT_NE(heard.find("Recording page tab"), std::string::npos) << heard;
  // Each row of choices met on the way is heard with its row's name.
  struct Row {
    const char* choice;
    const char* row;
  };
  const Row rows[] = {{"fps", "Frame rate"}, {"H.26", "Codec"}, {"Square", "Shape"}, {"Circle", "Shape"}, {"Off", "Countdown"}, {"3 s", "Countdown"}};
  std::size_t rows_met = 0;
  std::string walked;
  for (int i = 0; i < 30 && rows_met < 2; ++i) {
    const std::string stop = tab_through(1);
    walked += "--- Tab\n" + stop;
    if (stop.find("radio button") == std::string::npos) continue;
    for (const Row& r : rows)
      if (stop.find(r.choice) != std::string::npos) {
        ++rows_met;
        EXPECT_NE(stop.find(r.row), std::string::npos) << stop;
        break;
      }
  }
  keep("orca-settings-recording");
  EXPECT_GE(rows_met, 2u) << walked;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app
