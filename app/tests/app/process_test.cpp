// The program itself, started as a person's desktop starts it, under a
// private X server with a window manager: one running copy, the hand-over
// of a second start, the crash record, and a quiet start.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "agent/src/setup/setup.h"
#include "agent/src/wire/identity.h"
#include "app/src/app/problem.h"
#include "app/src/settings/settings.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/style/style.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/session/editor_prefs.h"
#include "project/src/document.h"
#include "project/src/presets/presets.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/testing/xvfb_server.h"
#include "app/tests/app/program_fixture.h"

extern char** environ;

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(Program, ABackgroundStartNeverMapsTheWindowAndSecondStartsHandOver) {
  const pid_t first = start({"--background"});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(false); })) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(windows(true).empty()) << "a background start showed its window";
  const std::string before = windows(false);

  // A second start with a link exits 0 at once, and the running copy asks
  // the link's question in its link panel.
  const pid_t second = start({"palvoro://record"});
  EXPECT_EQ(wait_exit(second, 10s), 0);
  EXPECT_TRUE(eventually([&] { return !windows(true).empty(); })) << "the link was not handed over";
  // A second start with nothing shows the window as well; it has no window
  // of its own.
  const pid_t third = start({});
  EXPECT_EQ(wait_exit(third, 10s), 0);
  (void)before;

  // SIGTERM quits through the quit flow: exit 0, settings written.
  ::kill(first, SIGTERM);
  EXPECT_EQ(wait_exit(first, 30s), 0);
  EXPECT_TRUE(fs::exists(data() / "settings.json"));
}

// Started from the build folder as scripts/run starts it, the program finds
// palvoro-mcp beside itself: the Connect agent sheet offers every agent with
// its Connect button enabled and without the note of a missing palvoro-mcp.
TEST_F(Program, TheConnectAgentSheetFindsPalvoroMcpBesideTheProgram) {
  ASSERT_TRUE(fs::is_regular_file(fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp"));
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  const pid_t link = start({"palvoro://connect-agent"});
  EXPECT_EQ(wait_exit(link, 10s), 0);
  // The sheet's rows: one Connect (or Open) button for each agent.
  struct Button {
    std::string label, states;
  };
  const auto buttons = [&] {
    std::vector<Button> out;
    std::istringstream in(output_folders::slurp(access));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
      if (fields.size() >= 2 && fields[0] == "button" && (fields[1] == "Connect" || fields[1] == "Open"))
        out.push_back({fields[1], fields.size() >= 5 ? fields[4] : std::string()});
    }
    return out;
  };
  ASSERT_TRUE(eventually([&] { return buttons().size() >= 2; }, 30s)) << output_folders::slurp(access);
  picture("connect-agent-sheet");
  for (const Button& b : buttons()) EXPECT_EQ(b.states.find("disabled"), std::string::npos) << b.label;
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(Program, ACrashIsRecordedAndToldOnceAtTheNextStart) {
  const pid_t first = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  ::kill(first, SIGSEGV);
  EXPECT_EQ(wait_exit(first, 20s), 128 + SIGSEGV);
  auto problem = Problem::read(data());
  ASSERT_TRUE(problem) << test::read_text(dir() / "stderr.txt");
  EXPECT_FALSE(problem->told);
  EXPECT_NE(problem->message.find("SIGSEGV"), std::string::npos);
  EXPECT_NE(test::read_text(dir() / "stderr.txt").find("Palvoro hit a bug on thread"), std::string::npos);

  // The next start shows the notice and marks the record as told.
  const pid_t next = start({});
  EXPECT_TRUE(eventually([&] {
    auto p = Problem::read(data());
    return p && p->told;
  }));
  ::kill(next, SIGTERM);
  EXPECT_EQ(wait_exit(next, 30s), 0);
}

using output_folders::folders;
constexpr auto recording_has_session = output_folders::some_recording_has_session;

// The take became exactly one project with its document.
bool one_project_made(const fs::path& out) {
  auto p = folders(out, true);
  return p.size() == 1 && fs::exists(p[0] / "project.json");
}

// The take's project starts with the look the presets library gives new
// projects: here its default preset.
TEST_F(Program, TheStopShortcutRecordsAndStopsIntoAProjectWithTheDefaultLook) {
  Style warm = Style::defaults();
  warm.padding = 0.21f;
  ASSERT_TRUE(presets::save(data() / "presets", "Warm", warm.to_value(), std::nullopt));
  ASSERT_TRUE(presets::set_default(data() / "presets", "Warm"));
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  const fs::path out = dir() / "Videos";
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return recording_has_session(out); }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return one_project_made(out); }, 60s)) << test::read_text(dir() / "stderr.txt");
  // The recording stays beside its project; the project is the newest recent.
  EXPECT_EQ(folders(out, false).size(), 1u);
  // The look is applied to the project once it is saved, and saved again.
  const auto padding = [&]() -> std::optional<float> {
    auto project = Project::load(folders(out, true)[0]);
    if (!project) return std::nullopt;
    auto look = compositor::load_project_style(project->style);
    if (!look) return std::nullopt;
    return look->padding;
  };
  EXPECT_TRUE(eventually([&] { return padding() == 0.21f; }, 30s))
      << padding().value_or(-1) << "\n" << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
  auto s = settings::Settings::deserialize(test::read_text(data() / "settings.json"));
  ASSERT_TRUE(s);
  ASSERT_FALSE(s->recent.empty());
  EXPECT_EQ(s->recent.front().extension(), ".palvoro");
}

TEST_F(Program, QuittingMidTakeKeepsItAndAKilledTakeIsRecovered) {
  const fs::path out = dir() / "Videos";
  // SIGTERM while recording: the take is finished into a project.
  pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return recording_has_session(out); }, 30s)) << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 60s), 0);
  ASSERT_EQ(folders(out, true).size(), 1u);
  EXPECT_TRUE(fs::exists(folders(out, true)[0] / "project.json"));

  // kill -9 while recording: the next start recovers it into a project.
  const fs::path first_recording = folders(out, false).at(0);
  app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  // The new take has written video before it is cut short.
  auto new_take_has_video = [&] {
    for (const fs::path& f : folders(out, false)) {
      if (f == first_recording) continue;
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(f, ec))
        if (e.path().extension() == ".m4s" && e.is_regular_file() && e.file_size() > 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually(new_take_has_video, 30s)) << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGKILL);
  EXPECT_EQ(wait_exit(app, 10s), 128 + SIGKILL);
  app = start({});
  EXPECT_TRUE(eventually([&] { return folders(out, true).size() == 2; }, 60s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(eventually([&] { return test::read_text(dir() / "stderr.txt").find("Recovered ") != std::string::npos; }));
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0);
}

TEST_F(Program, ThePauseShortcutEndsTheTakeAndResumingBeginsTheNext) {
  const fs::path out = dir() / "Videos";
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return recording_has_session(out); }, 30s)) << test::read_text(dir() / "stderr.txt");
  // The pause shortcut is the program's own while the take runs (the
  // recorder grabs nothing): a pause ends the take, a resume begins the next.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+p"}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+p"}));
  ASSERT_TRUE(eventually([&] {
    auto f = folders(out, false);
    return f.size() == 1 && output_folders::session_count(f[0]) >= 2;
  }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return one_project_made(out); }, 60s)) << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0);
}

class TwoDisplays : public Program {
 protected:
  platform::testing::XvfbOptions server_options() const override {
    platform::testing::XvfbOptions o;
    o.monitors = {{0, 0, 640, 480, true}, {640, 0, 640, 480, false}};
    return o;
  }
};

TEST_F(TwoDisplays, ADisplayRemovedMidTakeEndsTheTakeIntoAProject) {
  const fs::path out = dir() / "Videos";
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  // The shortcut records the display under the pointer: the second one.
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "900", "200"}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return recording_has_session(out); }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xrandr", "--delmonitor", "PV-2"}));
  EXPECT_TRUE(eventually([&] { return one_project_made(out); }, 60s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(folders(out, false).size(), 1u);
  // The project opens and says why the take ended.
  EXPECT_TRUE(eventually([&] {
    return output_folders::slurp(access).find(
               "status\tThe recording stopped early\tScreen capture stopped: the display was disconnected") !=
           std::string::npos;
  })) << output_folders::slurp(access);
  picture("display-removed-mid-take");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

TEST_F(TwoDisplays, ADisplayRemovedWhileChoosingGoesBackToTheLauncher) {
  settings::Settings s = base_settings();
  s.target = settings::TargetKind::window;
  write_settings(s);
  const fs::path out = dir() / "Videos";
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  // Recording a window starts with the picker over both displays.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return named("^Palvoro picker$") >= 2; })) << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(named("^Palvoro launcher$"), 0u);
  ASSERT_TRUE(x_->run({"xrandr", "--delmonitor", "PV-2"}));
  // The picker goes; the launcher asks again ("Your displays changed.
  // Choose what to record again.").
  EXPECT_TRUE(eventually([&] { return named("^Palvoro picker$") == 0 && named("^Palvoro launcher$") == 1; }))
      << test::read_text(dir() / "stderr.txt");
  picture("display-removed-while-choosing");
  EXPECT_TRUE(folders(out, false).empty());
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// One record of the program's accessibility log: role, label, value, rectangle.
struct Shown {
  std::string role, label, value;
  int x = 0, y = 0, w = 0, h = 0;
};

std::vector<Shown> shown_in(const fs::path& log) {
  std::vector<Shown> out;
  std::istringstream in(output_folders::slurp(log));
  for (std::string line; std::getline(in, line);) {
    std::istringstream cols(line);
    Shown s;
    std::string rect;
    if (!std::getline(cols, s.role, '\t') || !std::getline(cols, s.label, '\t') || !std::getline(cols, s.value, '\t') ||
        !std::getline(cols, rect))
      continue;
    std::istringstream r(rect);
    r >> s.x >> s.y >> s.w >> s.h;
    out.push_back(s);
  }
  return out;
}

std::optional<Shown> find_shown(const fs::path& log, const std::string& role, const std::string& label) {
  for (const Shown& s : shown_in(log))
    if (s.role == role && s.label == label) return s;
  return std::nullopt;
}

std::optional<Shown> find_text(const fs::path& log, const std::string& part) {
  for (const Shown& s : shown_in(log))
    if (s.label.find(part) != std::string::npos) return s;
  return std::nullopt;
}

// Where a window's content lies on the screen, as xwininfo tells it.
struct Placed {
  int x = 0, y = 0, width = 0, height = 0;
};
Placed placed(const platform::testing::XvfbServer& x, const fs::path& scratch, const std::string& window) {
  const fs::path out = scratch / "xwininfo.txt";
  (void)x.run({"sh", "-c", "xwininfo -id " + window + " > '" + out.string() + "' 2>/dev/null; true"});
  Placed p;
  std::istringstream in(fs::exists(out) ? test::read_text(out) : std::string());
  for (std::string line; std::getline(in, line);) {
    const auto value = [&] { return std::stoi(line.substr(line.find(':') + 1)); };
    if (line.find("Absolute upper-left X:") != std::string::npos) p.x = value();
    if (line.find("Absolute upper-left Y:") != std::string::npos) p.y = value();
    if (line.find("Width:") != std::string::npos) p.width = value();
    if (line.find("Height:") != std::string::npos) p.height = value();
  }
  return p;
}

// A window's picture above its bottom `skip` rows, as xwd gives it (its
// header dropped); empty when it could not be taken.
std::string window_rows(const platform::testing::XvfbServer& x, const fs::path& scratch, const std::string& window,
                        int skip) {
  const fs::path out = scratch / "window.xwd";
  std::error_code ec;
  fs::remove(out, ec);
  if (!x.run({"xwd", "-silent", "-id", window, "-out", out.string()})) return {};
  const std::string bytes = output_folders::slurp(out);
  const auto field = [&](std::size_t i) -> std::uint32_t {
    if (bytes.size() < 4 * (i + 1)) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  const std::size_t start = std::size_t(field(0)) + std::size_t(field(19)) * 12;
  const std::size_t height = field(5), per_row = field(12);
  if (height <= std::size_t(skip) || bytes.size() < start + height * per_row) return {};
  return bytes.substr(start, (height - std::size_t(skip)) * per_row);
}

// Points from the launcher's top edge to the middle of its microphone row.
constexpr int kLauncherMicrophoneRowY = 196;

// A capture panel's menu opens in the program's popup window: a click on
// the launcher's microphone row shows its list of microphones.

TEST_F(Program, TheLaunchersMicrophoneRowOpensItsMenu) {
  const pid_t app = start({"palvoro://new-recording"});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(false) && named("^Palvoro launcher$") == 1; }, 30s))
      << test::read_text(dir() / "stderr.txt");
  const fs::path ids = dir() / "launcher.txt";
  (void)x_->run({"sh", "-c", "xdotool search --onlyvisible --name '^Palvoro launcher$' > '" + ids.string() +
                                 "' 2>/dev/null; true"});
  std::string launcher;
  std::istringstream(test::read_text(ids)) >> launcher;
  ASSERT_FALSE(launcher.empty());
  const Placed at = placed(*x_, dir(), launcher);
  ASSERT_GT(at.width, 0);
  EXPECT_EQ(named("^Palvoro menu$"), 0u);
  // The microphone row is the first of the sources, under the choice of
  // what to record.
  const int x = at.x + at.width / 2, y = at.y + kLauncherMicrophoneRowY;
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}));
  ASSERT_TRUE(x_->run({"xdotool", "click", "1"}));
  EXPECT_TRUE(eventually([&] { return named("^Palvoro menu$") >= 1; })) << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(test::read_text(dir() / "stderr.txt").find("no popup window"), std::string::npos);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A new person's first start, driven as they drive it: after each click
// that moves the guide on, the first picture of the window that differs
// from the one before the click already is the picture the page settles
// on (above the footer, whose button under the pointer lights up later):
// the new page whole, its column where it stays, its check marks drawn and
// the progress dot its own. A page used to show for a second under the dot
// of the page it replaced, then laid its column out unseen for a frame.
TEST_F(Program, EachPageOfTheGuideShowsSettledWithItsOwnDotInItsFirstPicture) {
  // The check page's meter listens to the shared test microphone: no other
  // test plays into it meanwhile, so that the meter stays still.
  platform::testing::SoundServerLock quiet_microphone;
  settings::Settings first = settings::Settings::defaults();
  first.output_dir = dir() / "Videos";
  write_settings(first);
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return named("^Welcome to Palvoro$") > 0; }, 30s))
      << test::read_text(dir() / "stderr.txt");
  const std::string window = first_window();
  ASSERT_FALSE(window.empty());
  constexpr int kFooter = 80;  // the footer strip and the margin under it
  // The page's own button to go on, until the ready page; the check of the
  // camera and microphone shows only where a microphone answers.
  const auto next_button = [&](std::optional<Shown>& button) {
    for (const char* l : {"Set up permissions", "Looks good", "Continue"})
      if ((button = find_shown(access, "button", l))) return true;
    return false;
  };
  // The welcome page's picture moves on its own: the road is judged from
  // the page after it.
  std::optional<Shown> start_button;
  ASSERT_TRUE(eventually([&] { return (start_button = find_shown(access, "button", "Get started")).has_value(); }, 20s))
      << output_folders::slurp(access);
  // The window manager places and sizes the window in its first moments:
  // the button is looked up again after them.
  std::this_thread::sleep_for(2s);
  start_button = find_shown(access, "button", "Get started");
  ASSERT_TRUE(start_button);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window,
                       std::to_string(start_button->x + start_button->w / 2),
                       std::to_string(start_button->y + start_button->h / 2), "click", "1"}));
  const bool moved_on = eventually([&] { return find_shown(access, "button", "Set up permissions").has_value(); }, 20s);
  picture("guide-0-after-Get started");
  ASSERT_TRUE(moved_on) << output_folders::slurp(access);
  int step = 0;
  while (!find_shown(access, "button", "Record my first video") && step < 8) {
    std::optional<Shown> button;
    ASSERT_TRUE(eventually([&] { return next_button(button); }, 20s)) << output_folders::slurp(access);
    const std::string label = button->label;
    // The page as it stands before the click, once it is still.
    std::string before;
    ASSERT_TRUE(eventually([&] {
      const std::string a = window_rows(*x_, dir(), window, kFooter);
      std::this_thread::sleep_for(100ms);
      before = window_rows(*x_, dir(), window, kFooter);
      return !before.empty() && a == before;
    }, 20s));
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(button->x + button->w / 2),
                         std::to_string(button->y + button->h / 2), "click", "1"}));
    std::string first_change;
    ASSERT_TRUE(eventually([&] {
      first_change = window_rows(*x_, dir(), window, kFooter);
      return !first_change.empty() && first_change != before;
    }, 20s)) << "nothing changed after " << label;
    // Long enough for a page that settles a frame or a second later.
    std::this_thread::sleep_for(1500ms);
    const std::string settled = window_rows(*x_, dir(), window, kFooter);
    picture("guide-" + std::to_string(++step) + "-after-" + label);
    EXPECT_TRUE(first_change == settled) << "the first picture after " << label << " is not the page it settles on";
  }
  EXPECT_TRUE(find_shown(access, "button", "Record my first video")) << output_folders::slurp(access);
  EXPECT_GE(step, 3);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// Two projects play one recording that lies inside the first; the first is
// moved to the Trash from its card as a person would (its menu, then the
// sheet's button). The sheet warns that the other loses its footage, and
// that is what happens; the second project and the Trash are then checked
// from outside.
TEST_F(Program, TrashingAProjectThatHoldsAnothersRecordingWarnsWhatTheOtherLoses) {
  const fs::path videos = dir() / "Videos";
  const fs::path alpha = videos / "Alpha.palvoro", beta = videos / "Beta.palvoro";
  const fs::path recording = alpha / "recording";
  test::RecordingFixture::one_session(2).write(recording);
  ASSERT_TRUE(Project::save(Project::create(recording, 2000, {}), alpha));
  ASSERT_TRUE(Project::save(Project::create(recording, 2000, {}), beta));
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  const std::string window = first_window();
  ASSERT_FALSE(window.empty());
  std::optional<Shown> card;
  ASSERT_TRUE(eventually([&] { return (card = find_shown(access, "button", "Alpha")) && find_shown(access, "button", "Beta"); }, 30s))
      << output_folders::slurp(access);
  // The card's own Trash button shows while the pointer rests over the card,
  // its hover fading in with no further input. The pointer goes where the
  // last frame drew the card, and again only when the card is no longer
  // under it (a window settling into its place lays the cards out anew).
  const auto warned = [&] {
    return find_text(access, "Its recording is inside the project and \u201cBeta\u201d also uses it: they lose their "
                             "footage while it is in the Trash.")
        .has_value();
  };
  const auto inside = [](const Shown& box, int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
  };
  std::optional<Shown> trash;
  int aim_x = -1, aim_y = -1;
  ASSERT_TRUE(eventually([&] {
    card = find_shown(access, "button", "Alpha");
    if (!card) return false;
    if (!inside(*card, aim_x, aim_y)) {
      aim_x = card->x + card->w / 2;
      aim_y = card->y + card->h / 3;
      (void)x_->run({"xdotool", "mousemove", "--window", window, std::to_string(aim_x), std::to_string(aim_y)});
      return false;
    }
    trash = find_shown(access, "button", "Move project to Trash\u2026");
    return trash && inside(*card, trash->x + trash->w / 2, trash->y + trash->h / 2);
  }, 20s)) << "no Trash button on the card under the pointer\n" << output_folders::slurp(access);
  // A quick click, as on the card's hover buttons: a slow press there is
  // the start of dragging the card.
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(trash->x + trash->w / 2),
                       std::to_string(trash->y + trash->h / 2), "click", "1"}));
  // The sheet says what happens to the other project's footage.
  ASSERT_TRUE(eventually(warned, 10s)) << output_folders::slurp(access);
  EXPECT_FALSE(find_text(access, "Its recording stays")) << output_folders::slurp(access);
  picture("trash-shared-recording");
  // A sheet is centred by the height its last frame had: its button is
  // clicked once the sheet stands in the middle of the window.
  std::optional<Shown> move;
  ASSERT_TRUE(eventually([&] {
    const auto sheet = find_shown(access, "dialog", "Move \u201cAlpha\u201d to the Trash?");
    move = find_shown(access, "button", "Move to Trash");
    if (!sheet || !move) return false;
    const int height = placed(*x_, dir(), window).height;
    return height > 0 && std::abs(sheet->y - std::max(16, (height - sheet->h) / 2)) <= 1;
  }, 15s)) << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(move->x + move->w / 2),
                       std::to_string(move->y + move->h / 2), "click", "1"}));
  eventually([&] { return !fs::exists(alpha); }, 15s);
  picture("trash-after-move");
  ASSERT_FALSE(fs::exists(alpha)) << test::read_text(dir() / "stderr.txt") << output_folders::slurp(access);
  // As the sheet said: Beta's file stays, its footage went with Alpha.
  EXPECT_TRUE(fs::exists(beta / "project.json"));
  EXPECT_FALSE(fs::exists(recording));
  const fs::path trash_files = dir() / "share" / "Trash" / "files";
  EXPECT_TRUE(fs::exists(trash_files / "Alpha.palvoro" / "recording")) << "the footage is in the Trash, to be put back";
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A right click on a project's card opens its menu; "Copy as ZIP" there
// packs the project and puts the package on the clipboard, which another
// program then reads as a file list.
TEST_F(Program, TheCardMenusCopyAsZipPutsThePackageOnTheClipboard) {
  const fs::path alpha = dir() / "Videos" / "Alpha.palvoro";
  test::RecordingFixture::one_session(2).write(alpha / "recording");
  ASSERT_TRUE(Project::save(Project::create(alpha / "recording", 2000, {}), alpha));
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  // Packages go to the temporary folder: this test's own.
  fs::create_directories(dir() / "tmp");
  extra_env_.push_back("TMPDIR=" + (dir() / "tmp").string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  const std::string window = first_window();
  ASSERT_FALSE(window.empty());
  std::optional<Shown> card;
  ASSERT_TRUE(eventually([&] { return (card = find_shown(access, "button", "Alpha")).has_value(); }, 30s))
      << output_folders::slurp(access);
  const auto copied = [&] { return find_text(access, "Copied the project as a ZIP").has_value(); };
  // The window may still be settling into place: the card is right-clicked
  // where the last frame drew it until its menu shows, and the entry is
  // clicked until the package is made.
  for (int attempt = 0; attempt < 6 && !copied(); ++attempt) {
    if ((card = find_shown(access, "button", "Alpha"))) {
      ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(card->x + card->w / 2),
                           std::to_string(card->y + card->h / 3), "click", "3"}));
    }
    std::optional<Shown> entry;
    if (!eventually([&] { return (entry = find_shown(access, "menuitem", "Copy as ZIP")).has_value(); }, 10s)) continue;
    picture("card-menu");
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(entry->x + entry->w / 2),
                         std::to_string(entry->y + entry->h / 2), "click", "1"}));
    eventually(copied, 20s);
  }
  ASSERT_TRUE(copied()) << test::read_text(dir() / "stderr.txt") << output_folders::slurp(access);
  picture("card-zip-copied");

  // What a file manager pastes: one file, the package, holding the project.
  const fs::path uris = dir() / "clipboard.txt";
  ASSERT_TRUE(x_->run({"sh", "-c", "xclip -selection clipboard -o -t text/uri-list > '" + uris.string() + "'"}));
  std::string uri = test::read_text(uris);
  while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
  ASSERT_EQ(uri.rfind("file://", 0), 0u) << uri;
  std::string path;
  for (std::size_t i = 7; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  const fs::path zip = path;
  EXPECT_EQ(zip, dir() / "tmp" / ("Palvoro-" + std::to_string(::getuid())) / "Project Zips" / "Alpha.zip");
  ASSERT_TRUE(fs::exists(zip)) << zip;
  const fs::path listing = dir() / "listing.txt";
  ASSERT_TRUE(x_->run({"sh", "-c", "unzip -l '" + zip.string() + "' > '" + listing.string() + "'"}));
  EXPECT_NE(test::read_text(listing).find("Alpha.palvoro/project.json"), std::string::npos) << test::read_text(listing);
  EXPECT_NE(test::read_text(listing).find("Alpha.palvoro/recording/"), std::string::npos);
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// The person connects an agent on the Connect agent sheet and quits at once,
// the setup still under way (held until the quit has begun): the quit lets it
// end, and the settings it saves record the agent, so that the sheet shows it
// connected at the next start.
TEST_F(Program, AnAgentConnectedRightBeforeTheQuitIsRecordedInTheSettings) {
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  extra_env_.push_back("PALVORO_TEST_HELD_TO_QUIT=agent-setup");
  // Cursor is on this computer (its folder is there) and no other agent is:
  // its row alone offers Connect.
  fs::create_directories(dir() / ".cursor");
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  // The main window, by its title (the program's small windows come and go).
  const auto main_window = [&] {
    const fs::path ids = dir() / "main-window.txt";
    (void)x_->run({"sh", "-c", "xdotool search --onlyvisible --name 'Projects' > '" + ids.string() + "' 2>/dev/null; true"});
    std::string id;
    std::istringstream(test::read_text(ids)) >> id;
    return id;
  };
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = main_window()).empty(); }, 30s)) << windows(true);
  const pid_t link = start({"palvoro://connect-agent"});
  EXPECT_EQ(wait_exit(link, 10s), 0);
  // The sheet may still be sliding in: Connect is clicked where the last
  // frame drew it until the sheet says the setup is under way.
  const auto adding = [&] { return find_text(access, "Adding Palvoro to Cursor").has_value(); };
  for (int attempt = 0; attempt < 6 && !adding(); ++attempt) {
    std::optional<Shown> connect;
    if (!eventually([&] { return (connect = find_shown(access, "button", "Connect")).has_value(); }, 20s)) continue;
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(connect->x + connect->w / 2),
                         std::to_string(connect->y + connect->h / 2), "click", "1"}));
    eventually(adding, 5s);
  }
  ASSERT_TRUE(adding()) << output_folders::slurp(access);
  picture("agent-being-added");
  EXPECT_FALSE(fs::exists(setup::config_path(setup::Client::Cursor, dir()))) << "the setup went on before the quit";
  // The person quits from the keyboard, in the program's window.
  ASSERT_TRUE(give_keyboard_to("Projects"));
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+q"}));
  ASSERT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");

  const auto token = setup::configured_token(setup::Client::Cursor, dir());
  ASSERT_TRUE(token) << "the setup did not end with the quit\n" << test::read_text(dir() / "stderr.txt");
  const auto saved = settings::Settings::deserialize(test::read_text(data() / "settings.json"));
  ASSERT_TRUE(saved) << saved.error().to_string();
  ASSERT_EQ(saved->connected_agents.size(), 1u) << test::read_text(data() / "settings.json");
  EXPECT_EQ(saved->connected_agents[0].client, "cursor");
  EXPECT_EQ(std::optional<std::string>(saved->connected_agents[0].fingerprint), credential_fingerprint(*token));
}

// The window's properties as xprop prints them ("" when it cannot tell).
std::string window_property(const platform::testing::XvfbServer& x, const fs::path& scratch, const std::string& window,
                            const std::string& property) {
  const fs::path out = scratch / "xprop.txt";
  (void)x.run({"sh", "-c", "xprop -id " + window + " " + property + " > '" + out.string() + "' 2>/dev/null; true"});
  return fs::exists(out) ? test::read_text(out) : std::string();
}

bool maximised(const std::string& state) {
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The person maximises the editor with a double click on its title bar,
// quits and starts the program on the project again: the editor opens
// maximised, and what was written for the next start is the size it had
// before, so that restoring it gives that size back. Started a third time
// from the desktop, the projects screen it shows first opens maximised.
// A desktop of the common size, 1920 by 1080, with a panel along its top
// edge (the tray, 24 pixels high).
class FullHdDesktop : public Program {
 protected:
  platform::testing::XvfbOptions server_options() const override {
    platform::testing::XvfbOptions o;
    o.width = 1920;
    o.height = 1080;
    o.tray = true;
    return o;
  }
  // The id of the shown window whose title holds `name`; empty when none.
  std::string shown_named(const std::string& name) {
    const fs::path out = dir() / "named-window.txt";
    (void)x_->run({"sh", "-c", "xdotool search --onlyvisible --name '" + name + "' > '" + out.string() + "' 2>/dev/null; true"});
    std::istringstream ids(fs::exists(out) ? test::read_text(out) : std::string());
    std::string id;
    ids >> id;
    return id;
  }
  // Stops the window manager at a moment it holds no grab of the server:
  // one stopped inside a grab would stop every other client with it, the
  // test's own tools among them, for as long as it stays stopped. Once it
  // is stopped, the server answering another client says it is free; else
  // it goes on and is stopped again a moment later.
  bool stop_manager_outside_a_grab(pid_t manager) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (::kill(manager, SIGSTOP) != 0) return false;
      // The signal is taken at the manager's next step: stopped, "T".
      for (int i = 0; i < 200 && process_state(manager) != 'T'; ++i) std::this_thread::sleep_for(5ms);
      if (x_->run({"timeout", "3", "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})) return true;
      ::kill(manager, SIGCONT);
      (void)x_->run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    }
    return false;
  }
  static char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
  }
  // A double click on the title bar, the frame above the window's content,
  // until the window manager says the window is maximised.
  void maximise_by_its_title_bar(const std::string& window) {
    for (int attempt = 0; attempt < 6 && !maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); ++attempt) {
      const Placed at = placed(*x_, dir(), window);
      ASSERT_TRUE(x_->run({"xdotool", "mousemove", std::to_string(at.x + at.width / 2), std::to_string(std::max(at.y - 8, 1)),
                           "sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"}));
      eventually([&] { return maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); }, 5s);
    }
  }
};

// Maximised and quit from the editor at once (Ctrl+Q): the next start opens
// the editor maximised, and restores to the size it had before. Also on a
// loaded machine, where the window manager shows the window late and the
// program's next frame comes after the person's double click: the window is
// maximised before the program has read it at its first size.
TEST_F(FullHdDesktop, AnEditorQuitRightAfterMaximisingStartsMaximised) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  test::RecordingFixture::one_session(2).write(project / "recording");
  ASSERT_TRUE(Project::save(Project::create(project / "recording", 2000, {}), project));
  const fs::path prefs = data() / "editor-preferences.json";
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "shown late, frames held" : "on time");
    std::error_code gone;
    fs::remove(prefs, gone);
    const pid_t manager = x_->window_manager_pid();
    const std::size_t env_before = extra_env_.size();
    if (loaded) {
      ASSERT_GT(manager, 0);
      ASSERT_TRUE(stop_manager_outside_a_grab(manager));
      extra_env_.push_back("PALVORO_TEST_FRAME_DELAY_MS=1500-1500");
    }
    const pid_t app = start({project.string()});
    extra_env_.resize(env_before);
    if (loaded) {
      // The window is made, not shown: the stopped manager maps it once it
      // goes on.
      const fs::path made = dir() / "made-window.txt";
      const bool window_made = eventually([&] {
        (void)x_->run({"sh", "-c", "xdotool search --name 'Alpha' > '" + made.string() + "' 2>/dev/null; true"});
        return !test::read_text(made).empty();
      }, 30s);
      ASSERT_EQ(::kill(manager, SIGCONT), 0);
      ASSERT_TRUE(window_made) << test::read_text(dir() / "stderr.txt");
    }
    std::string window;
    ASSERT_TRUE(eventually([&] { return !(window = shown_named("Alpha")).empty(); }, 30s))
        << test::read_text(dir() / "stderr.txt");
    maximise_by_its_title_bar(window);
    ASSERT_TRUE(maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")));
    ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+q"}));
    ASSERT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
    const auto written = editor::load_prefs(prefs).window;
    ASSERT_TRUE(written) << output_folders::slurp(prefs);
    EXPECT_TRUE(written->maximized) << output_folders::slurp(prefs);
    EXPECT_LT(written->width, 1900) << "the size to restore to, not the screen's";

    const pid_t again = start({project.string()});
    ASSERT_TRUE(eventually([&] { return !(window = shown_named("Alpha")).empty(); }, 30s))
        << test::read_text(dir() / "stderr.txt");
    EXPECT_TRUE(eventually([&] { return maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); }, 15s))
        << window_property(*x_, dir(), window, "_NET_WM_STATE");
    picture(loaded ? "editor-maximised-after-quit-shown-late" : "editor-maximised-after-quit");
    ::kill(again, SIGTERM);
    EXPECT_EQ(wait_exit(again, 30s), 0) << test::read_text(dir() / "stderr.txt");
  }
}

// A window manager that answers late (stopped while the editor opens): the
// frame it draws is not known when the editor is put back at its saved
// corner. Once the manager tells it, the window's frame, not its content,
// stands at that corner, and the corner written at the end is the same.
TEST_F(FullHdDesktop, TheSavedCornerHoldsWhenTheWindowManagerTellsItsFrameLate) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  test::RecordingFixture::one_session(2).write(project / "recording");
  ASSERT_TRUE(Project::save(Project::create(project / "recording", 2000, {}), project));
  const fs::path prefs = data() / "editor-preferences.json";
  editor::EditorPrefs saved;
  saved.window = editor::WindowBounds{200, 150, 1300, 800, false};
  ASSERT_TRUE(editor::save_prefs(prefs, saved));
  const pid_t manager = x_->window_manager_pid();
  ASSERT_GT(manager, 0);
  ASSERT_TRUE(stop_manager_outside_a_grab(manager));
  const pid_t app = start({project.string()});
  // The program's window is made (not shown: the manager maps it), and the
  // window system's wait for the manager's frame runs out meanwhile.
  const fs::path made = dir() / "made-window.txt";
  const bool window_made = eventually([&] {
    (void)x_->run({"sh", "-c", "xdotool search --name 'Palvoro' > '" + made.string() + "' 2>/dev/null; true"});
    return !test::read_text(made).empty();
  }, 30s);
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(::kill(manager, SIGCONT), 0);
  ASSERT_TRUE(window_made) << test::read_text(dir() / "stderr.txt");
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = shown_named("Alpha")).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  int left = -1, right = -1, top = -1, bottom = -1;
  ASSERT_TRUE(eventually([&] {
    const std::string e = window_property(*x_, dir(), window, "_NET_FRAME_EXTENTS");
    const auto at = e.find('=');
    return at != std::string::npos &&
           std::sscanf(e.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) == 4 && top > 0;
  }, 10s));
  Placed at;
  EXPECT_TRUE(eventually([&] {
    at = placed(*x_, dir(), window);
    return at.x == 200 + left && at.y == 150 + top;
  }, 10s)) << "the content at " << at.x << "," << at.y << " with a frame of " << left << "," << top << "\n"
      << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(at.width, 1300);
  EXPECT_EQ(at.height, 800);
  ::kill(app, SIGTERM);
  ASSERT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(editor::load_prefs(prefs).window, saved.window) << output_folders::slurp(prefs);
}

TEST_F(FullHdDesktop, AMaximisedEditorOpensMaximisedAtTheNextStart) {
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  test::RecordingFixture::one_session(2).write(project / "recording");
  ASSERT_TRUE(Project::save(Project::create(project / "recording", 2000, {}), project));
  const auto editor_window = [&] { return shown_named("Alpha"); };
  const fs::path prefs = data() / "editor-preferences.json";
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  // The editor lays itself out over the whole width: its Export button near
  // the right edge of the screen.
  const auto laid_out_wide = [&] {
    const auto b = find_shown(access, "button", "Export");
    return b && b->x > 1700;
  };
  const pid_t app = start({project.string()});
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = editor_window()).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_FALSE(maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")));
  // The editor, grown from the size the window opened at, stays clear of
  // the panel and of the screen's bottom edge, its title bar included.
  EXPECT_TRUE(eventually([&] {
    const Placed at = placed(*x_, dir(), window);
    return at.height >= 680 && at.y - 20 >= 24 && at.y + at.height <= 1080;
  }, 10s)) << test::read_text(dir() / "xwininfo.txt");
  picture("editor-placed");
  maximise_by_its_title_bar(window);
  eventually(laid_out_wide, 10s);
  picture("editor-maximised");
  ASSERT_TRUE(maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")))
      << test::read_text(dir() / "xwininfo.txt") << window_property(*x_, dir(), window, "");
  {
    // What the screen shows once maximised is what a whole repaint shows:
    // no piece of the layout from before stays where later frames changed
    // nothing. xrefresh uncovers every window, which then paints anew.
    const auto screen_bytes = [&](const std::string& name) {
      const fs::path out = dir() / (name + ".xwd");
      (void)x_->run({"xwd", "-root", "-silent", "-out", out.string()});
      return fs::exists(out) ? test::read_text(out) : std::string();
    };
    std::this_thread::sleep_for(1s);
    const std::string shown = screen_bytes("maximised-shown");
    ASSERT_TRUE(x_->run({"xrefresh"}));
    std::this_thread::sleep_for(1s);
    const std::string repainted = screen_bytes("maximised-repainted");
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.size(), repainted.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differ += shown[i] != repainted[i];
    EXPECT_LT(double(differ) / double(shown.size()), 0.01) << "the maximised window kept pieces of its old layout";
  }
  ASSERT_TRUE(eventually([&] { return output_folders::slurp(prefs).find("\"maximized\": true") != std::string::npos; }, 20s))
      << output_folders::slurp(prefs);
  const auto written = editor::load_prefs(prefs).window;
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width, 1280) << "the size before maximising, not the screen's";
  EXPECT_EQ(written->height, 820);
  ::kill(app, SIGTERM);
  ASSERT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");

  const pid_t again = start({project.string()});
  ASSERT_TRUE(eventually([&] { return !(window = editor_window()).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(eventually([&] { return maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); }, 15s))
      << window_property(*x_, dir(), window, "_NET_WM_STATE");
  EXPECT_TRUE(eventually(laid_out_wide, 15s)) << output_folders::slurp(access);
  // The picture only: the window's content catches up with its new size a
  // few frames later.
  std::this_thread::sleep_for(2s);
  picture("editor-maximised-again");
  ::kill(again, SIGTERM);
  EXPECT_EQ(wait_exit(again, 30s), 0) << test::read_text(dir() / "stderr.txt");
  // The editor, seen maximised only, kept the bounds to restore to.
  EXPECT_EQ(editor::load_prefs(prefs).window, written) << output_folders::slurp(prefs);

  // Started from the desktop with no project, the program shows its projects
  // screen first: maximised too, over the editor's bounds (set apart here
  // from where the window manager places a new window), so that the project
  // opened from there is maximised and restores to them.
  editor::EditorPrefs apart = editor::load_prefs(prefs);
  apart.window = editor::WindowBounds{200, 150, 1300, 800, true};
  ASSERT_TRUE(editor::save_prefs(prefs, apart));
  const pid_t third = start({});
  ASSERT_TRUE(eventually([&] { return !(window = shown_named("Projects")).empty(); }, 30s))
      << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(eventually([&] { return maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); }, 15s))
      << window_property(*x_, dir(), window, "_NET_WM_STATE");
  EXPECT_TRUE(eventually([&] {
    const auto b = find_shown(access, "button", "Connect agent");
    return b && b->x > 1700;
  }, 15s)) << "the projects screen lays itself out over the whole width\n" << output_folders::slurp(access);
  std::this_thread::sleep_for(2s);  // the picture only, as above
  picture("projects-maximised");
  const pid_t hand_over = start({project.string()});
  EXPECT_EQ(wait_exit(hand_over, 30s), 0) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(eventually([&] { return !(window = editor_window()).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(eventually(laid_out_wide, 15s)) << output_folders::slurp(access);
  EXPECT_TRUE(maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")))
      << window_property(*x_, dir(), window, "_NET_WM_STATE");
  std::this_thread::sleep_for(2s);
  picture("editor-from-projects");
  EXPECT_EQ(editor::load_prefs(prefs).window, apart.window) << output_folders::slurp(prefs);
  // A double click on the title bar restores it to the editor's bounds: the
  // content inside the frame's corner.
  for (int attempt = 0; attempt < 6 && maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); ++attempt) {
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "960", "6", "sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"}));
    eventually([&] { return !maximised(window_property(*x_, dir(), window, "_NET_WM_STATE")); }, 5s);
  }
  Placed restored;
  EXPECT_TRUE(eventually([&] {
    restored = placed(*x_, dir(), window);
    return restored.width == 1300 && restored.height == 800;
  }, 10s)) << test::read_text(dir() / "xwininfo.txt");
  EXPECT_GE(restored.x, 200);
  EXPECT_LE(restored.x, 210);
  EXPECT_GE(restored.y, 150);
  EXPECT_LE(restored.y, 190);
  picture("editor-restored");
  ::kill(third, SIGTERM);
  EXPECT_EQ(wait_exit(third, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// What the export sheet counts of its work ("Frame 12 of 60", or the share
// of a step before the first frame), without its clock, which runs on
// whatever the export does; empty while no count shows.
std::string export_count(const fs::path& access) {
  for (const Shown& s : shown_in(access)) {
    if (s.label.find(" elapsed") == std::string::npos) continue;
    return s.label.substr(0, s.label.find(" \u00b7 "));
  }
  return {};
}

// Longer than the slowest step of an export seen on two cores beside eight
// busy loops (a drawing worker's first frame at full HD, about 45 s).
constexpr auto kExportStandsStill = std::chrono::seconds(120);

// An export from the editor, as a person runs it: the top bar's Export, the
// sheet's Export, and one click on "Done" of "Export complete" closes it.
TEST_F(Program, OneClickOnDoneClosesTheFinishedExport) {
  const fs::path access = dir() / "access.txt";
  // The export only has to end: the sheet remembers the smallest video it
  // offers. At full HD two busy cores beside eight busy loops took up to
  // three and a half minutes for this second of video, all of it moving.
  exporting::Remembered small = exporting::sheet_starting_values();
  small.mp4.height = 720;
  small.mp4.fps = 10;
  test::write_text(data() / "export-settings.json", small.serialize());
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << test::read_text(dir() / "stderr.txt");
  const auto click_on = [&](const Shown& s) {
    return x_->run({"xdotool", "mousemove", "--window", window, std::to_string(s.x + s.w / 2),
                    std::to_string(s.y + s.h / 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
  };
  // A button of that name below the top bar (the top bar has an Export of
  // its own), once it stays put: sheets slide in as they open.
  const auto settled = [&](const std::string& label) {
    const auto below_bar = [&]() -> std::optional<Shown> {
      for (const Shown& s : shown_in(access))
        if (s.role == "button" && s.label == label && s.y > 80) return s;
      return std::nullopt;
    };
    std::optional<Shown> seen;
    int unmoved = 0;
    eventually([&] {
      const auto now = below_bar();
      unmoved = now && seen && now->x == seen->x && now->y == seen->y ? unmoved + 1 : 0;
      seen = now;
      return unmoved >= 20;
    }, 20s);
    return seen;
  };
  std::optional<Shown> exporting;
  for (int attempt = 0; attempt < 5 && !exporting; ++attempt) {
    std::optional<Shown> top;
    ASSERT_TRUE(eventually([&] { return (top = find_shown(access, "button", "Export")).has_value(); }, 20s))
        << output_folders::slurp(access);
    ASSERT_TRUE(click_on(*top));
    exporting = settled("Export");
  }
  ASSERT_TRUE(exporting) << output_folders::slurp(access);
  picture("export-sheet");
  ASSERT_TRUE(click_on(*exporting));
  // A busy machine lets the export draw as slowly as it likes, so what is
  // waited for is its moving: the case fails when the sheet's count stands
  // still, saying when each count showed first.
  const auto began = std::chrono::steady_clock::now();
  auto moved_at = began;
  std::string said, counts;
  bool stood_still = false;
  eventually([&] {
    if (find_text(access, "Export complete")) return true;
    const auto now = std::chrono::steady_clock::now();
    // A log caught half written shows no count: that is no move.
    if (const std::string count = export_count(access); !count.empty() && count != said) {
      said = count;
      moved_at = now;
      std::ostringstream line;
      line.precision(1);
      line << std::fixed << "[" << std::chrono::duration<double>(now - began).count() << " s] " << count << "\n";
      counts += line.str();
    }
    stood_still = now - moved_at > kExportStandsStill;
    return stood_still;
  }, 600s);
  ASSERT_TRUE(find_text(access, "Export complete"))
      << (stood_still ? "the export stood still" : "the export was still moving when the case's time ran out")
      << "; its counts as they showed:\n" << counts << output_folders::slurp(access) << test::read_text(dir() / "stderr.txt");
  const std::optional<Shown> done = settled("Done");
  ASSERT_TRUE(done);
  picture("export-complete");
  // A quick click, as a hand that goes straight for the button.
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(done->x + done->w / 2),
                       std::to_string(done->y + done->h / 2), "click", "1"}));
  EXPECT_TRUE(eventually([&] { return !find_text(access, "Export complete"); }, 10s))
      << "the first click on Done left the sheet open";
  picture("export-done-closed");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// The whole screen (the server's 1280 × 720 unless told) as RGB rows; empty
// when no picture of it could be taken.
std::string screen_rgb(const platform::testing::XvfbServer& x, const fs::path& scratch, int width = 1280,
                       int height = 720) {
  const fs::path xwd = scratch / "screen.xwd", raw = scratch / "screen.rgb";
  std::error_code ec;
  fs::remove(raw, ec);
  if (!x.run({"xwd", "-root", "-silent", "-out", xwd.string()})) return {};
  if (!x.run({"ffmpeg", "-v", "error", "-y", "-i", xwd.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()}))
    return {};
  const std::string bytes = fs::exists(raw) ? test::read_text(raw) : std::string();
  return bytes.size() == std::size_t(width) * std::size_t(height) * 3 ? bytes : std::string();
}

std::array<int, 3> pixel(const std::string& rgb, int px, int py, int width = 1280) {
  const std::size_t at = (std::size_t(py) * std::size_t(width) + std::size_t(px)) * 3;
  return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
          static_cast<unsigned char>(rgb[at + 2])};
}

// The Background control's Color choice, clicked as a person clicks it,
// shows on the stage: the wallpaper around the recording turns the dark
// grey the choice sets.
TEST_F(Program, TheColorChoiceShowsOnTheStage) {
  const fs::path access = dir() / "access.txt";
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << test::read_text(dir() / "stderr.txt");
  std::optional<Shown> color;
  ASSERT_TRUE(eventually([&] { return (color = find_shown(access, "radio", "Color")).has_value(); }, 30s))
      << output_folders::slurp(access);
  // Across the stage just below the top bar, in the padding above the
  // recording: the wallpaper's coloured run, then the choice's grey run. The
  // window is kept in the work area once the window manager has shown it,
  // so where it stands is read at each look.
  ASSERT_TRUE(eventually([&] { return placed(*x_, dir(), window).width >= 1080; }, 30s));
  const auto longest_run = [&](const std::function<bool(const std::array<int, 3>&)>& fits) {
    const Placed at = placed(*x_, dir(), window);
    const int sy = at.y + 80;
    const std::string rgb = screen_rgb(*x_, dir());
    if (sy < 0 || sy >= 720) return 0;
    int best = 0, run = 0;
    for (int x = std::max(at.x, 0); !rgb.empty() && x < std::min(at.x + at.width, 1280); ++x) {
      run = fits(pixel(rgb, x, sy)) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  // The wallpaper there is coloured (a dark purple at the top of the
  // gallery's first one), unlike the window's greys and the choice's.
  const auto wallpaper = [](const std::array<int, 3>& px) {
    return std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) >= 20 || px[0] + px[1] + px[2] > 180;
  };
  const auto chosen_grey = [](const std::array<int, 3>& px) {
    return std::abs(px[0] - 30) <= 4 && std::abs(px[1] - 30) <= 4 && std::abs(px[2] - 30) <= 4;
  };
  const auto grey = [&] { return longest_run(chosen_grey) >= 100; };
  ASSERT_TRUE(eventually([&] { return longest_run(wallpaper) >= 100; }, 30s)) << "the stage never showed its wallpaper";
  picture("stage-before-color");
  EXPECT_FALSE(grey());
  for (int attempt = 0; attempt < 4 && !grey(); ++attempt) {
    // Where the last frame drew it: the window may have grown since.
    color = find_shown(access, "radio", "Color");
    ASSERT_TRUE(color);
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(color->x + color->w / 2),
                         std::to_string(color->y + color->h / 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.1",
                         "mouseup", "1"}));
    eventually(grey, 10s);
  }
  picture("stage-color");
  EXPECT_TRUE(grey()) << "the stage kept its wallpaper";
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// Where a slide's headline stands on the stage, in screen pixels, from a
// picture of the 1920 × 1080 screen: the slide is the light card in the
// window (the longest run of rows light across a quarter of the window, as
// wide as the light stretch along its top), and its headline the tallest
// band of rows with darker text on it.
std::optional<Shown> headline_on_stage(const std::string& rgb, const Placed& window) {
  constexpr int kWidth = 1920, kHeight = 1080;
  const auto light = [&](int x, int y) {
    const auto px = pixel(rgb, x, y, kWidth);
    return std::min({px[0], px[1], px[2]}) >= 225;
  };
  const int x0 = std::max(window.x, 0), x1 = std::min(window.x + window.width, kWidth);
  const int y0 = std::max(window.y, 0), y1 = std::min(window.y + window.height, kHeight);
  if (rgb.empty() || x1 <= x0 || y1 <= y0) return std::nullopt;
  int top = -1, rows = 0;
  for (int y = y0, run = 0; y < y1; ++y) {
    int count = 0;
    for (int x = x0; x < x1; ++x) count += light(x, y);
    run = count >= window.width / 4 ? run + 1 : 0;
    if (run > rows) {
      rows = run;
      top = y - run + 1;
    }
  }
  if (rows < 40) return std::nullopt;
  int left = -1, right = -1;
  for (int x = x0, start = -1; x < x1; ++x) {
    const int y = top + 2;
    if (light(x, y)) {
      if (start < 0) start = x;
      if (x - start > right - left) left = start, right = x;
    } else {
      start = -1;
    }
  }
  std::optional<Shown> best;
  std::optional<Shown> band;
  for (int y = top + 4; y < top + rows; ++y) {
    int first = -1, last = -1;
    for (int x = left + 4; x < right - 4; ++x) {
      if (light(x, y)) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) {
      if (!band) band = Shown{"headline", "", "", first, y, 0, 0};
      band->w = std::max(band->x + band->w, last + 1) - std::min(band->x, first);
      band->x = std::min(band->x, first);
      band->h = y - band->y + 1;
      continue;
    }
    if (band && (!best || band->h > best->h)) best = band;
    band.reset();
  }
  return best;
}

// A Title slide is made with Shift+T and the panel's Insert button; a
// double-click on its headline on the stage opens a box over the words with
// the keyboard in it: the words typed there and Enter reach the slide, as
// its side panel's Headline field shows.
TEST_F(FullHdDesktop, TypingReachesASlideHeadlineOpenedByADoubleClick) {
  const fs::path access = dir() / "access.txt";
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(eventually([&] { return find_shown(access, "button", "Export").has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "shift+t"}));
  std::optional<Shown> insert;
  ASSERT_TRUE(eventually([&] { return (insert = find_shown(access, "button", "Insert Title")).has_value(); }, 20s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(insert->x + insert->w / 2),
                       std::to_string(insert->y + insert->h / 2), "click", "1"}));
  const auto headline_field = [&] { return find_shown(access, "textfield", "Headline"); };
  ASSERT_TRUE(eventually([&] { return headline_field().has_value(); }, 20s)) << output_folders::slurp(access);
  EXPECT_EQ(headline_field()->value, "") << "a new slide shows its placeholder words";

  // The pointer goes to the headline, and once a frame has seen it there,
  // the double-click.
  std::optional<Shown> headline;
  ASSERT_TRUE(eventually([&] {
    return (headline = headline_on_stage(screen_rgb(*x_, dir(), 1920, 1080), placed(*x_, dir(), window))).has_value();
  }, 20s)) << "no slide on the stage";
  picture("slide-on-stage");
  std::error_code ec;
  const auto drawn_before = fs::last_write_time(access, ec);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", std::to_string(headline->x + headline->w / 2),
                       std::to_string(headline->y + headline->h / 2)}));
  EXPECT_TRUE(eventually([&] {
    std::error_code now;
    return fs::last_write_time(access, now) != drawn_before;
  }, 10s)) << "no frame saw the pointer over the headline";
  ASSERT_TRUE(x_->run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(eventually([&] { return find_shown(access, "textfield", "Slide words").has_value(); }, 10s))
      << "the double-click opened no box over the headline at " << headline->x << "," << headline->y << " "
      << headline->w << "x" << headline->h << "\n" << output_folders::slurp(access);
  picture("slide-words-open");

  ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "40", "Launch day"}));
  ASSERT_TRUE(eventually([&] {
    const auto box = find_shown(access, "textfield", "Slide words");
    return box && box->value == "Launch day";
  }, 10s)) << "the keys did not reach the box\n" << output_folders::slurp(access);
  picture("slide-words-typed");
  ASSERT_TRUE(x_->run({"xdotool", "key", "Return"}));
  EXPECT_TRUE(eventually([&] {
    const auto field = headline_field();
    return field && field->value == "Launch day" && !find_shown(access, "textfield", "Slide words");
  }, 10s)) << "Enter did not put the words on the slide\n" << output_folders::slurp(access);
  picture("slide-words-done");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A Title slide made from the editor's keys, as a person makes it: the
// words typed into its Headline field, Tab, and the next words go into the
// field under it, "Line under it", not into the editor's one-key commands
// (T adds a callout, Z a zoom, F fills the screen, I and O mark a range).
TEST_F(FullHdDesktop, TabOutOfASlidesHeadlineTypesIntoTheLineUnderIt) {
  const fs::path access = dir() / "access.txt";
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(eventually([&] { return find_shown(access, "button", "Export").has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "shift+t"}));
  std::optional<Shown> insert;
  ASSERT_TRUE(eventually([&] { return (insert = find_shown(access, "button", "Insert Title")).has_value(); }, 20s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(insert->x + insert->w / 2),
                       std::to_string(insert->y + insert->h / 2), "click", "1"}));
  const auto field = [&](const char* label) { return find_shown(access, "textfield", label); };
  const auto focused = [&](const char* label) {
    std::istringstream lines(output_folders::slurp(access));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(std::string("textfield\t") + label + "\t", 0) == 0) return line.find("focused") != std::string::npos;
    return false;
  };
  ASSERT_TRUE(eventually([&] { return field("Headline") && field("Line under it"); }, 20s))
      << output_folders::slurp(access);
  // Clicked where two frames in a row put it, once the panel has settled.
  for (int attempt = 0; attempt < 3 && !focused("Headline"); ++attempt) {
    std::optional<Shown> headline;
    eventually([&] {
      const auto first = field("Headline");
      std::this_thread::sleep_for(200ms);
      headline = field("Headline");
      return first && headline && first->x == headline->x && first->y == headline->y;
    }, 10s);
    if (!headline) continue;
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(headline->x + headline->w / 2),
                         std::to_string(headline->y + headline->h / 2), "sleep", "0.3", "mousedown", "1", "sleep",
                         "0.1", "mouseup", "1"}));
    eventually([&] { return focused("Headline"); }, 5s);
  }
  ASSERT_TRUE(focused("Headline")) << "the click did not put the keyboard in the Headline field\n"
                                   << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "40", "Launch day"}));
  ASSERT_TRUE(eventually([&] { return field("Headline") && field("Headline")->value == "Launch day"; }, 10s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "Tab"}));
  EXPECT_TRUE(eventually([&] { return focused("Line under it"); }, 10s))
      << "Tab did not move the keyboard to the next field\n" << output_folders::slurp(access);
  picture("slide-tab-out-of-the-headline");
  const std::string sentence = "List files, open a dialog, done";
  ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "40", sentence}));
  EXPECT_TRUE(eventually([&] { return field("Line under it") && field("Line under it")->value == sentence; }, 20s))
      << "the words after Tab did not reach the next field\n" << output_folders::slurp(access);
  picture("slide-typed-after-tab");
  const auto headline = field("Headline");
  EXPECT_TRUE(headline && headline->value == "Launch day") << output_folders::slurp(access);
  // Saved and judged from the project: the slide has both lines, and no
  // letter ran a command.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+s"}));
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  std::optional<Project> saved;
  EXPECT_TRUE(eventually([&] {
    auto p = Project::load(project);
    if (!p) return false;
    for (const SlideItem& slide : p->slides)
      if (slide.title == "Launch day" && slide.body == sentence) {
        saved = std::move(*p);
        return true;
      }
    return false;
  }, 20s)) << "the slide's words were not saved\n" << output_folders::slurp(project / "project.json");
  if (saved) {
    EXPECT_TRUE(saved->callouts.empty()) << "a letter added a callout";
    EXPECT_TRUE(saved->zooms.empty()) << "a letter added a zoom";
  }
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// T adds a note and opens its box on the stage; the words typed there show
// in the side panel's "What it says" as they come, and Escape ends the
// typing with the note and its words kept (saved, they are in the project);
// Ctrl+Z takes the words back.
TEST_F(FullHdDesktop, EscapeAfterTypingANotesWordsOnTheStageKeepsThem) {
  const fs::path access = dir() / "access.txt";
  const pid_t app = start_on_project(access);
  const std::string window = first_window();
  ASSERT_FALSE(window.empty()) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(eventually([&] { return find_shown(access, "button", "Export").has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "t"}));
  ASSERT_TRUE(eventually([&] { return find_shown(access, "textfield", "Callout words").has_value(); }, 20s))
      << "T opened no box on the stage\n" << output_folders::slurp(access);
  const std::string words = "Open the menu";
  ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "40", words}));
  EXPECT_TRUE(eventually([&] {
    const auto box = find_shown(access, "textfield", "Callout words");
    const auto panel = find_shown(access, "textfield", "What it says");
    return box && box->value == words && panel && panel->value == words;
  }, 10s)) << "the panel does not show what the stage types\n" << output_folders::slurp(access);
  picture("callout-words-typed-on-the-stage");
  ASSERT_TRUE(x_->run({"xdotool", "key", "Escape"}));
  EXPECT_TRUE(eventually([&] { return !find_shown(access, "textfield", "Callout words"); }, 10s))
      << "Escape did not end the typing";
  picture("callout-words-after-escape");
  const fs::path project = dir() / "Videos" / "Alpha.palvoro";
  const auto saved_texts = [&] {
    std::vector<std::string> texts;
    if (auto p = Project::load(project))
      for (const Callout& c : p->callouts) texts.push_back(c.text);
    return texts;
  };
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+s"}));
  EXPECT_TRUE(eventually([&] { return saved_texts() == std::vector<std::string>{words}; }, 20s))
      << "the note and its words were not kept\n" << output_folders::slurp(project / "project.json");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+z"}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+s"}));
  EXPECT_TRUE(eventually([&] { return saved_texts() == std::vector<std::string>{""}; }, 20s))
      << "Ctrl+Z did not take the words back\n" << output_folders::slurp(project / "project.json");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A stand-in Secret Service on the test's own session bus, on a thread of
// its own: a plain session, no stored items, and a default collection that
// holds its answer to CreateItem until it is released, as a keyring does
// while it asks the person something in a window of its own.
class HeldSecretService {
 public:
  ~HeldSecretService() {
    release();
    if (!thread_.joinable()) return;
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }
  bool start(const std::string& address) {
    thread_ = std::thread([this, address] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      bool named = false;
      if (bus) {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        g_dbus_connection_register_object(bus, "/org/freedesktop/secrets", info->interfaces[0], &kVtable, this,
                                          nullptr, nullptr);
        for (const char* path : {"/org/freedesktop/secrets/aliases/default", "/org/freedesktop/secrets/collection/login"})
          g_dbus_connection_register_object(bus, path, info->interfaces[1], &kVtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        if (r) {
          guint32 reply = 0;
          g_variant_get(r, "(u)", &reply);
          named = reply == 1;
          g_variant_unref(r);
        }
      }
      {
        std::lock_guard lock(mutex_);
        ready_ = true;
        up_ = named;
      }
      cv_.notify_all();
      while (!stop_) g_main_context_iteration(context_, TRUE);
      if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
      }
      while (g_main_context_iteration(context_, FALSE)) {
      }
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
    return up_;
  }
  // Waits until a save was asked for; the secret it carried.
  std::optional<std::string> wait_for_save(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return held_ != nullptr || answered_; })) return std::nullopt;
    return secret_;
  }
  void release() {
    GDBusMethodInvocation* call = nullptr;
    {
      std::lock_guard lock(mutex_);
      call = std::exchange(held_, nullptr);
      answered_ = answered_ || call;
    }
    if (call)
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(oo)", "/org/freedesktop/secrets/collection/login/1", "/"));
  }

 private:
  static constexpr const char* kXml = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <property name="Collections" type="ao" access="read"/>
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <property name="Items" type="ao" access="read"/>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
  </interface>
</node>)xml";

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<HeldSecretService*>(user);
    const std::string m = method;
    if (m == "OpenSession") {
      const gchar* algorithm = nullptr;
      GVariant* input = nullptr;
      g_variant_get(params, "(&sv)", &algorithm, &input);
      const bool plain = std::string(algorithm) == "plain";
      g_variant_unref(input);
      if (!plain) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "only plain sessions here");
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
    } else if (m == "SearchItems") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@ao)", g_variant_new_objv(nullptr, 0),
                                                                      g_variant_new_objv(nullptr, 0)));
    } else if (m == "CreateItem") {
      GVariant* secret = g_variant_get_child_value(params, 1);
      GVariant* value = g_variant_get_child_value(secret, 2);
      gsize n = 0;
      const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &n, 1));
      {
        std::lock_guard lock(self->mutex_);
        self->secret_ = std::string(bytes, n);
        self->held_ = invocation;  // answered on release
      }
      g_variant_unref(value);
      g_variant_unref(secret);
      self->cv_.notify_all();
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer) {
    if (std::string(name) == "Collections") {
      const gchar* collections[] = {"/org/freedesktop/secrets/collection/login", nullptr};
      return g_variant_new_objv(collections, 1);
    }
    return g_variant_new_objv(nullptr, 0);
  }
  static constexpr GDBusInterfaceVTable kVtable{call, property, nullptr, {}};

  std::thread thread_;
  GMainContext* context_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false, up_ = false, answered_ = false;
  GDBusMethodInvocation* held_ = nullptr;
  std::string secret_;
};

// Saving a share key while the desktop's keyring holds its answer: the
// window keeps drawing frames (its records change as the pointer moves),
// the Sharing page says the keyring is waiting for the person, no earlier
// refusal stands under the key, and once the keyring answers the page
// shows the saved key.
TEST_F(FullHdDesktop, SavingAShareKeyNeverStopsTheWindowWhileTheKeyringAsks) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  HeldSecretService keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  // A server is set already; nothing answers there, which only fails the
  // connection test.
  test::write_text(data() / "share.json", R"({"server": "https://127.0.0.1:9"})");
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  std::string window = first_window();
  ASSERT_FALSE(window.empty());
  const auto click_on = [&](const Shown& s) {
    return x_->run({"xdotool", "mousemove", "--window", window, std::to_string(s.x + s.w / 2),
                    std::to_string(s.y + s.h / 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
  };
  ASSERT_TRUE(eventually([&] { return find_shown(access, "button", "New recording").has_value() ||
                                      find_text(access, "Projects").has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+comma"}));
  std::optional<Shown> sharing;
  ASSERT_TRUE(eventually([&] { return (sharing = find_shown(access, "tab", "Sharing")).has_value(); }, 20s))
      << output_folders::slurp(access);
  ASSERT_TRUE(click_on(*sharing));
  std::optional<Shown> field;
  ASSERT_TRUE(eventually([&] { return (field = find_shown(access, "textfield", "Key")).has_value(); }, 20s))
      << output_folders::slurp(access);
  const auto type_key = [&](const std::string& key) {
    ASSERT_TRUE(click_on(*field));
    ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+a"}));
    ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "20", key}));
    ASSERT_TRUE(x_->run({"xdotool", "key", "Return"}));
  };
  type_key("xvr_abcd1234_" + std::string(32, 'k'));
  ASSERT_TRUE(eventually([&] { return find_text(access, "That isn\u2019t a share key").has_value(); }, 20s))
      << output_folders::slurp(access);
  const std::string key = "pvr_abcd1234_" + std::string(32, 'k');
  type_key(key);
  const auto asked = keyring.wait_for_save(20s);
  ASSERT_TRUE(asked) << "the keyring was never asked to keep the key\n" << test::read_text(dir() / "stderr.txt");
  EXPECT_EQ(*asked, key);
  // The keyring holds its answer: the window still draws each move of the
  // pointer, and says what it waits for.
  const auto keyring_says = [&] {
    const auto work = find_shown(access, "status", "Key");
    return work && work->value.rfind("Saving the key in the system keyring\u2026", 0) == 0 &&
           work->value.find("The system keyring is waiting for you") != std::string::npos;
  };
  EXPECT_TRUE(eventually(keyring_says, 10s)) << output_folders::slurp(access);
  EXPECT_FALSE(find_text(access, "That isn\u2019t a share key")) << "the earlier refusal still shows";
  for (int move = 0; move < 3; ++move) {
    std::error_code ec;
    const auto before = fs::last_write_time(access, ec);
    ASSERT_TRUE(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(200 + 40 * move), "300"}));
    EXPECT_TRUE(eventually([&] {
      std::error_code now;
      return fs::last_write_time(access, now) != before;
    }, 5s)) << "no frame was drawn while the keyring held its answer";
  }
  picture("share-key-keyring-asking");
  keyring.release();
  EXPECT_TRUE(eventually([&] {
    const auto saved = find_shown(access, "label", "Key");
    return saved && saved->value == "pvr\u2026kkkk";
  }, 20s))
      << "the saved key does not show\n" << output_folders::slurp(access);
  picture("share-key-saved");
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// A PDF of `pages` blank pages, written by hand: one shared page object
// layout, offsets counted for the cross-reference table.
void write_blank_pdf(const fs::path& file, int pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 960 540] >>");
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  test::write_text(file, out);
}

// "New from PDF…" with the desktop's chooser answering a long PDF: Escape
// on the progress sheet neither closes it nor stops the import; its Cancel
// turns into "Cancelling…" and the import stops, leaving no project behind.
TEST_F(Program, EscapeLeavesAPdfImportRunningAndCancelStopsIt) {
  const fs::path videos = dir() / "Videos";
  fs::create_directories(videos);
  const fs::path deck = dir() / "Deck.pdf";
  write_blank_pdf(deck, 300);
  // No desktop portal: the chooser asks zenity, which here answers at once.
  const fs::path bin = dir() / "bin";
  fs::create_directories(bin);
  test::write_text(bin / "zenity", "#!/bin/sh\necho '" + deck.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  extra_env_.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  extra_env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string());
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  const std::string window = first_window();
  ASSERT_FALSE(window.empty());
  // As a hand does it: the pointer arrives, rests, presses and lets go, so
  // the frames see the hover before the press.
  const auto click_on = [&](const Shown& s) {
    return x_->run({"xdotool", "mousemove", "--window", window, std::to_string(s.x + s.w / 2),
                    std::to_string(s.y + s.h / 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.15",
                    "mouseup", "1"});
  };
  std::optional<Shown> from_pdf;
  ASSERT_TRUE(eventually([&] { return (from_pdf = find_shown(access, "button", "New from PDF\u2026")).has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(click_on(*from_pdf));
  std::optional<Shown> cancel;
  ASSERT_TRUE(eventually([&] { return (cancel = find_shown(access, "button", "Cancel")).has_value() &&
                                      find_text(access, "Making slides from a PDF"); }, 30s))
      << output_folders::slurp(access);
  std::optional<Shown> before;
  ASSERT_TRUE(eventually([&] { return (before = find_text(access, "Page ")).has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "Escape"}));
  // Pages keep coming after Escape, on the same sheet with its Cancel.
  EXPECT_TRUE(eventually([&] {
    const auto now = find_text(access, "Page ");
    return now && now->label != before->label;
  })) << output_folders::slurp(access);
  EXPECT_TRUE(find_text(access, "Making slides from a PDF")) << output_folders::slurp(access);
  EXPECT_TRUE(find_shown(access, "button", "Cancel"));
  EXPECT_FALSE(find_text(access, "Cancelling"));
  picture("pdf-import-after-escape");
  // Cancel is clicked where the last frame drew it until the import stops;
  // it leaves nothing behind in the projects folder.
  for (int attempt = 0; attempt < 6 && find_text(access, "Making slides from a PDF"); ++attempt) {
    // Clicked once it stays put (the sheet slides in as it opens).
    int unmoved = 0;
    std::optional<Shown> settled;
    eventually([&] {
      const auto now = find_shown(access, "button", "Cancel");
      unmoved = now && settled && now->x == settled->x && now->y == settled->y ? unmoved + 1 : 0;
      settled = now;
      return unmoved >= 20;
    }, 15s);
    if ((cancel = settled)) {
      ASSERT_TRUE(click_on(*cancel));
    }
    eventually([&] { return !find_text(access, "Making slides from a PDF"); }, 10s);
  }
  EXPECT_FALSE(find_text(access, "Making slides from a PDF")) << output_folders::slurp(access);
  EXPECT_TRUE(folders(videos, false).empty() && folders(videos, true).empty());
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
}

// What an export cut off by the end of its program left hidden in the
// videos folder goes at the next start; a person's hidden files and the
// temporaries of a writer still running stay.
TEST_F(Program, TheStartClearsWhatCutOffExportsLeftInTheVideosFolder) {
  const fs::path out = dir() / "Videos";
  fs::create_directories(out);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string gone_pid = std::to_string(dead), live_pid = std::to_string(::getpid());
  const std::vector<std::string> left = {
      ".Demo.mp4.tmp-" + gone_pid + "-4",                  // a movie being put together
      "..Demo.partial-" + gone_pid + "-0.mp4.tmp-" + gone_pid + "-7",  // the same, of a staged output
      ".Demo.partial-" + gone_pid + "-0.gif",              // a staged output
  };
  const std::vector<std::string> kept = {
      ".Demo.mp4.tmp-" + live_pid + "-1",  // a writer that still runs
      ".Demo.partial.mp4",                 // a person's own hidden file
      "Demo.mp4",
  };
  for (const auto& name : left) test::write_text(out / name, "part");
  for (const auto& name : kept) test::write_text(out / name, "kept");

  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(eventually([&] {
    for (const auto& name : left)
      if (fs::exists(out / name)) return false;
    return true;
  })) << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  ASSERT_EQ(wait_exit(app, 30s), 0);
  for (const auto& name : left) EXPECT_FALSE(fs::exists(out / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(test::read_text(out / name), "kept") << name;
}

TEST_F(Program, CancellingLeavesNoRecordingBehind) {
  const fs::path out = dir() / "Videos";
  {
    auto s = settings::Settings::deserialize(test::read_text(data() / "settings.json"));
    ASSERT_TRUE(s);
    s->countdown = true;
    s->countdown_secs = 10;
    test::write_text(data() / "settings.json", *s->serialize());
  }
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  // The stop shortcut during the countdown: the prepared recording goes.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return folders(out, false).size() == 1; }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  EXPECT_TRUE(eventually([&] { return folders(out, false).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");

  // SIGTERM during a countdown quits and leaves nothing either.
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return folders(out, false).size() == 1; }, 30s)) << test::read_text(dir() / "stderr.txt");
  ::kill(app, SIGTERM);
  ASSERT_EQ(wait_exit(app, 30s), 0);
  EXPECT_TRUE(folders(out, false).empty());
  EXPECT_TRUE(folders(out, true).empty());

  // The cancel shortcut twice in a take (the first asks on the control bar).
  {
    auto s = settings::Settings::deserialize(test::read_text(data() / "settings.json"));
    ASSERT_TRUE(s);
    s->countdown = false;
    test::write_text(data() / "settings.json", *s->serialize());
  }
  const pid_t again = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); })) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+2"}));
  ASSERT_TRUE(eventually([&] { return recording_has_session(out); }, 30s)) << test::read_text(dir() / "stderr.txt");
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+BackSpace"}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "ctrl+alt+shift+BackSpace"}));
  EXPECT_TRUE(eventually([&] { return folders(out, false).empty(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  EXPECT_TRUE(folders(out, true).empty());
  ::kill(again, SIGTERM);
  EXPECT_EQ(wait_exit(again, 30s), 0);
}

// A hand-over is heard only from this user: another user's program reaching
// the pipe gets no answer and changes nothing.
TEST_F(Program, AnotherUsersHandOverIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const pid_t app = start({"--background"});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(false); })) << test::read_text(dir() / "stderr.txt");
  const fs::path pipe = dir() / "runtime" / "palvoro-instance";
  // Let the other user reach the pipe at all: the folders on the way and the
  // socket itself.
  for (fs::path p = dir() / "runtime"; p.has_relative_path() && p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add, ec);
  }
  fs::permissions(pipe, fs::perms::all, fs::perm_options::add);
  const fs::path client = dir() / "hand_over.py";
  // A refused peer may be closed on before its message is all sent.
  test::write_text(client,
                   "import socket, struct, sys\n"
                   "s = socket.socket(socket.AF_UNIX)\n"
                   "s.connect(sys.argv[1])\n"
                   "p = b'palvoro://open-settings\\0'\n"
                   "s.settimeout(10)\n"
                   "try:\n"
                   "    s.sendall(struct.pack('<I', len(p)) + p)\n"
                   "    r = s.recv(1)\n"
                   "except Exception:\n"
                   "    r = b''\n"
                   "open(sys.argv[2], 'w').write(r.decode() or 'closed')\n");
  fs::permissions(client, fs::perms::all, fs::perm_options::add);
  const fs::path answers = dir() / "answers";
  fs::create_directories(answers);
  fs::permissions(answers, fs::perms::all, fs::perm_options::add);
  const std::string other = "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 '" + client.string() + "' '" +
                            pipe.string() + "' '" + (answers / "other").string() + "'";
  ASSERT_EQ(std::system(other.c_str()), 0);
  EXPECT_EQ(test::read_text(answers / "other"), "closed");
  EXPECT_TRUE(eventually([&] {
    return test::read_text(dir() / "stderr.txt").find("a hand-over from another user was refused") != std::string::npos;
  }));
  EXPECT_TRUE(windows(true).empty()) << "another user's link opened the settings";
  // The same client as this user is answered, and opens the settings.
  const std::string same =
      "/usr/bin/python3 '" + client.string() + "' '" + pipe.string() + "' '" + (answers / "same").string() + "'";
  ASSERT_EQ(std::system(same.c_str()), 0);
  EXPECT_EQ(test::read_text(answers / "same"), "1");
  EXPECT_TRUE(eventually([&] { return !windows(true).empty(); }));
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0);
}

// A quit while the keyring holds its answer to a save (as while it asks the
// person to unlock it): the program gives the keyring a moment, gives the
// save up and ends within the quit's bound, not with the keyring.
TEST_F(FullHdDesktop, AQuitWhileTheKeyringAsksEndsWithinItsBound) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  HeldSecretService keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  test::write_text(data() / "share.json", R"({"server": "https://127.0.0.1:9"})");
  const fs::path access = dir() / "access.txt";
  extra_env_.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t app = start({});
  ASSERT_TRUE(eventually([&] { return running_copy_ready(); }, 30s)) << test::read_text(dir() / "stderr.txt");
  std::string window = first_window();
  ASSERT_FALSE(window.empty());
  const auto click_on = [&](const Shown& s) {
    return x_->run({"xdotool", "mousemove", "--window", window, std::to_string(s.x + s.w / 2),
                    std::to_string(s.y + s.h / 2), "sleep", "0.3", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
  };
  ASSERT_TRUE(eventually([&] { return find_shown(access, "button", "New recording").has_value() ||
                                      find_text(access, "Projects").has_value(); }, 30s))
      << output_folders::slurp(access);
  ASSERT_TRUE(x_->run({"xdotool", "key", "--window", window, "ctrl+comma"}));
  std::optional<Shown> sharing;
  ASSERT_TRUE(eventually([&] { return (sharing = find_shown(access, "tab", "Sharing")).has_value(); }, 20s))
      << output_folders::slurp(access);
  ASSERT_TRUE(click_on(*sharing));
  std::optional<Shown> field;
  ASSERT_TRUE(eventually([&] { return (field = find_shown(access, "textfield", "Key")).has_value(); }, 20s))
      << output_folders::slurp(access);
  ASSERT_TRUE(click_on(*field));
  ASSERT_TRUE(x_->run({"xdotool", "type", "--delay", "20", "pvr_abcd1234_" + std::string(32, 'k')}));
  ASSERT_TRUE(x_->run({"xdotool", "key", "Return"}));
  ASSERT_TRUE(keyring.wait_for_save(20s)) << "the keyring was never asked to keep the key\n"
                                          << test::read_text(dir() / "stderr.txt");
  const auto asked = std::chrono::steady_clock::now();
  ::kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << test::read_text(dir() / "stderr.txt");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << test::read_text(dir() / "stderr.txt");
}

}  // namespace
}  // namespace palvoro::app
