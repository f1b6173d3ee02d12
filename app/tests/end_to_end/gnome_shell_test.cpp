// Takes on the real GNOME desktop (GNOME Shell headless with GNOME's own
// portal back end, scripts/test.d/gnome_shell.sh), as a person makes them:
// the program runs in the desktop's session, and the person at the desktop
// (its remote desktop service: a stream of the monitor, the pointer and the
// keys) starts a take, takes more than ten seconds over the desktop's
// "Screen Share" dialog before answering it, and stops the take.
// - Every frame of a Display take, begun with the projects screen and then
//   with the editor on screen, shows the bare desktop where each window of
//   ours lay (the control bar included); Stop ends the take and it opens in
//   the editor.
// - "Choose window" asks the desktop again for a second Window take.
// - Stop from the desktop's side (the shell's screen-sharing indicator) ends
//   the take and keeps it.
// - The first-run guide says nothing is on that this desktop does not give
//   (no input devices are readable here).
// - Given up on once, the desktop's dialog asks again for the next take,
//   begun from the projects screen's "New recording", and that take records.
// - An agent's Window take: the desktop's dialog takes the person's one
//   answer and the take records that window; a native Wayland window, which
//   the desktop lists to no app, is offered to the agent as "window": "ask".
// - An Area take over the control bar's usual place shows the bar outside
//   the area and records the area.
// - An agent's Display take asks the person once, in the desktop's Remote
//   desktop dialog (nothing of ours over it), for the screen and the
//   pointer and keyboard; its click and typed line act in a terminal with
//   no question again, the click is in the timeline with its zoom and the
//   line in the frames.
// - Outside a take an agent's look at a window asks the person once, and
//   the agent hears so; the next look asks nothing.
// - An agent's looks between its clicks in a Display take answer at once
//   from the take's own stream: the desktop asks nothing more, and no frame
//   shows its dialog.
// - An agent's find {"text"} reads each of a plain window's button labels,
//   side by side on one row, where it lies.
// - An agent's Display take types into a native Wayland terminal by its
//   app's name once its click put the terminal in front (refused, with the
//   reason, before that), and with no app named as well; the typed lines
//   run there and in the frames.
// - An agent's Window take of a terminal by its app keeps a cue and a click
//   as two clicks in the take's own places.
// Pictures of the steps are kept in PALVORO_GNOME_PICTURES when it names a
// folder, else in the test's own folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/src/settings/settings.h"
#include "app/tests/support/mcp_process.h"
#include "app/tests/end_to_end/outside_checks.h"
#include "app/tests/end_to_end/xdotool_output.h"
#include "app/tests/end_to_end/take_settings.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "platform/src/text/text_recognizer.h"
#include "platform/testing/gnome_desktop.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using output_folders::folders;
using output_folders::slurp;
using platform::testing::DesktopPicture;
using platform::testing::GnomeDesktop;
using platform::testing::Person;
using platform::testing::Rect;
using platform::testing::ShareDialog;

// A person takes this long over the desktop's dialog: longer than the
// recorder once waited for the first picture.
constexpr auto kThinking = 11s;
// The top bar of the shell, whose clock and screen-sharing indicator change
// on their own.
constexpr int kTopBar = 34;
// The title of the window the Window takes record.
constexpr const char* kTerminalTitle = "notes for the take";

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return check();
}

struct Named {
  std::string name;
  Rect box;
};

// The frames of a movie, scaled to a small size, one at a time.
class FrameReader {
 public:
  FrameReader(const fs::path& movie, int width, int height) : width_(width), height_(height) {
    const std::string cmd = "ffmpeg -v error -i '" + movie.string() + "' -vf scale=" + std::to_string(width) + ":" +
                            std::to_string(height) + ":flags=area -f rawvideo -pix_fmt bgra -";
    pipe_ = ::popen(cmd.c_str(), "r");
  }
  ~FrameReader() {
    if (pipe_) ::pclose(pipe_);
  }
  std::optional<DesktopPicture> next() {
    if (!pipe_) return std::nullopt;
    DesktopPicture p;
    p.width = width_;
    p.height = height_;
    p.bgra.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    if (std::fread(p.bgra.data(), 1, p.bgra.size(), pipe_) != p.bgra.size()) return std::nullopt;
    return p;
  }

 private:
  int width_, height_;
  FILE* pipe_ = nullptr;
};

// The share of the pixels inside `r` (in `a`'s own scale) that differ
// plainly between two pictures of one size.
double changed_share(const DesktopPicture& a, const DesktopPicture& b, Rect r) {
  if (a.width != b.width || a.height != b.height) return 1;
  int n = 0, changed = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, a.height); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, a.width); ++x) {
      const std::uint8_t* p = a.at(x, y);
      const std::uint8_t* q = b.at(x, y);
      const int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      changed += d > 48;
      ++n;
    }
  }
  return n ? double(changed) / n : 0;
}

Rect scaled(Rect r, double s) {
  return {int(r.x * s), int(r.y * s), std::max(1, int(r.width * s)), std::max(1, int(r.height * s))};
}

// The words of a picture, line by line, as the recogniser reads them.
std::vector<platform::text::RecognizedLine> read_words(platform::text::TextRecognizer& ocr, const DesktopPicture& p,
                                                       Rect part) {
  part.x = std::max(part.x, 0);
  part.y = std::max(part.y, 0);
  const int w = std::min(part.width, p.width - part.x), h = std::min(part.height, p.height - part.y);
  if (w <= 0 || h <= 0) return {};
  // The recogniser reads dark words on a light ground best, and small words
  // better larger: the part in grey, dark grounds turned light, twice the
  // size.
  long sum = 0;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) sum += p.at(part.x + x, part.y + y)[1];
  const bool dark = sum / (long(((h + 3) / 4)) * long((w + 3) / 4)) < 128;
  std::vector<std::uint8_t> big(static_cast<std::size_t>(w) * 2 * static_cast<std::size_t>(h) * 2 * 4);
  for (int y = 0; y < h * 2; ++y) {
    for (int x = 0; x < w * 2; ++x) {
      const std::uint8_t* q = p.at(part.x + x / 2, part.y + y / 2);
      int lum = (q[2] * 299 + q[1] * 587 + q[0] * 114) / 1000;
      if (dark) lum = 255 - lum;
      std::uint8_t* o = big.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 2 + static_cast<std::size_t>(x)) * 4;
      o[0] = o[1] = o[2] = static_cast<std::uint8_t>(lum);
      o[3] = 255;
    }
  }
  auto lines = ocr.recognize(big, static_cast<std::uint32_t>(w * 2), static_cast<std::uint32_t>(h * 2));
  if (!lines) return {};
  for (auto& l : *lines)
    for (auto& word : l.words) {
      word.x = word.x / 2 + part.x;
      word.y = word.y / 2 + part.y;
      word.width /= 2;
      word.height /= 2;
    }
  return std::move(*lines);
}

// Whether a second reading is of the page read first: most of the first
// reading's longer lines (a page's title and words, not those of a picture
// that moves) are read again.
bool same_page(const std::vector<platform::text::RecognizedLine>& first,
               const std::vector<platform::text::RecognizedLine>& again) {
  std::string now;
  for (const auto& l : again) now += e2e::normalized(l.text) + "\n";
  int longer = 0, found = 0;
  for (const auto& l : first) {
    const std::string line = e2e::normalized(l.text);
    if (std::count(line.begin(), line.end(), ' ') < 2) continue;
    ++longer;
    if (now.find(line) != std::string::npos) ++found;
  }
  return longer > 0 && found * 2 >= longer;
}

// The page's main button (the accent colour's largest box) inside `part`.
std::optional<Rect> main_button(const DesktopPicture& p, Rect part) {
  DesktopPicture crop;
  crop.width = std::min(part.width, p.width - part.x);
  crop.height = std::min(part.height, p.height - part.y);
  if (crop.width <= 0 || crop.height <= 0) return std::nullopt;
  crop.bgra.resize(static_cast<std::size_t>(crop.width) * static_cast<std::size_t>(crop.height) * 4);
  for (int y = 0; y < crop.height; ++y)
    std::memcpy(crop.bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(crop.width) * 4,
                p.at(part.x, part.y + y), static_cast<std::size_t>(crop.width) * 4);
  // Rows of the accent colour, grouped: the largest box of touching rows.
  std::optional<Rect> best;
  std::vector<int> run_x0(static_cast<std::size_t>(crop.height), -1), run_x1(static_cast<std::size_t>(crop.height), -1);
  auto accent = [](const std::uint8_t* c) { return c[2] > 225 && c[1] > 125 && c[1] < 180 && c[0] > 80 && c[0] < 140; };
  for (int y = 0; y < crop.height; ++y) {
    // The row's first and last accent pixel, the words between them.
    int x0 = -1, x1 = -1, n = 0;
    for (int x = 0; x < crop.width; ++x) {
      if (!accent(crop.at(x, y))) continue;
      if (x0 < 0) x0 = x;
      x1 = x + 1;
      ++n;
    }
    if (x0 >= 0 && x1 - x0 >= 60 && n * 5 >= (x1 - x0) * 2)
      run_x0[static_cast<std::size_t>(y)] = x0, run_x1[static_cast<std::size_t>(y)] = x1;
  }
  for (int y = 0; y < crop.height;) {
    if (run_x0[static_cast<std::size_t>(y)] < 0) {
      ++y;
      continue;
    }
    int y1 = y, x0 = run_x0[static_cast<std::size_t>(y)], x1 = run_x1[static_cast<std::size_t>(y)];
    while (y1 < crop.height && run_x0[static_cast<std::size_t>(y1)] >= 0) {
      x0 = std::min(x0, run_x0[static_cast<std::size_t>(y1)]);
      x1 = std::max(x1, run_x1[static_cast<std::size_t>(y1)]);
      ++y1;
    }
    const Rect r{part.x + x0, part.y + y, x1 - x0, y1 - y};
    if (r.height >= 20 && r.height <= 70 && (!best || r.width * r.height > best->width * best->height)) best = r;
    y = y1;
  }
  return best;
}

// The first row of the dialog whose words name one of `names` (any case).
Result<std::size_t> row_naming(platform::text::TextRecognizer& ocr, const DesktopPicture& p,
                               const platform::testing::ShareDialog& d, const std::vector<std::string>& names) {
  std::string read;
  for (std::size_t i = 0; i < d.rows.size(); ++i) {
    const Rect whole{d.window.x + 2, d.rows[i].y, d.window.width - 4, d.rows[i].height};
    std::string text;
    for (const auto& l : read_words(ocr, p, whole)) text += l.text + " ";
    const std::string words = e2e::normalized(text);
    for (const std::string& n : names)
      if (words.find(n) != std::string::npos) return i;
    read += "\n  row " + std::to_string(i) + ": " + text;
  }
  return fail(Error("no row of the dialog names the window to record; its rows read:" + read));
}

class GnomeShell : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    desktop_ = GnomeDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << GnomeDesktop::skip_message();
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    for (const char* program : {"xdotool", "ffmpeg", "ffprobe", "nsenter", "setpriv"}) {
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    }
    lock_ = desktop_->lock();
    x_env_.push_back(std::make_unique<test::ScopedEnv>("DISPLAY", desktop_->x_display));
    x_env_.push_back(std::make_unique<test::ScopedEnv>("XAUTHORITY", desktop_->x_authority));
    const char* folder = std::getenv("PALVORO_GNOME_PICTURES");
    pictures_ = folder && *folder ? fs::path(folder) : dir() / "pictures";
    fs::create_directories(pictures_);
    fs::create_directories(scratch());
    fs::create_directories(dir() / "data" / "Palvoro");
    fs::create_directories(videos());
    auto person = Person::sit_down(*desktop_);
    ASSERT_TRUE(person) << person.error().to_string();
    person_ = std::move(*person);
    close_leftover_dialog();
    // The bare desktop, before anything of ours shows: what every frame of a
    // take must show where our windows lay. The shell may still be closing
    // its overview or a dialog: the bare desktop is the picture that holds
    // still below the top bar (whose clock may tick).
    auto bare = person_->look();
    ASSERT_TRUE(bare) << bare.error().to_string();
    for (int tries = 0; tries < 10; ++tries) {
      std::this_thread::sleep_for(600ms);
      auto again = person_->look();
      ASSERT_TRUE(again) << again.error().to_string();
      const Rect below_bar{0, kTopBar + 1, again->width, again->height - kTopBar - 1};
      const bool still = changed_share(*again, *bare, below_bar) < 0.0005;
      bare = std::move(again);
      if (still) break;
    }
    bare_ = std::move(*bare);
    keep(bare_, "gnome-0-bare-desktop");
  }
  void TearDown() override {
    for (pid_t p : running_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    if (person_ && !person_->closed()) close_leftover_dialog();
    person_.reset();
    // What the program said and the pictures the person saw stay for a
    // failed test.
    if (HasFailure()) {
      keep_dir();
      std::fprintf(stderr, "the test's files are kept in %s\n", dir().c_str());
    }
  }

  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }
  fs::path err() const { return dir() / "palvoro-stderr.txt"; }
  // The end of what the program said on its standard error, each run of
  // one repeated line said once, for a test's message.
  std::string said() const {
    std::istringstream in(slurp(err()));
    std::vector<std::string> kept;
    std::string previous;
    for (std::string line; std::getline(in, line);) {
      const std::string key = line.substr(0, std::min<std::size_t>(line.size(), 60));
      if (line.empty() || key == previous) continue;
      previous = key;
      kept.push_back(line);
    }
    std::string out = "the program said:";
    for (std::size_t i = kept.size() > 30 ? kept.size() - 30 : 0; i < kept.size(); ++i) out += "\n  " + kept[i];
    return out;
  }

  void keep(const DesktopPicture& p, const std::string& name) {
    (void)platform::testing::write_png(p, (pictures_ / (name + ".png")).string());
  }

  settings::Settings base_settings() const {
    settings::Settings s = e2e::quiet_take_settings(videos());
    return s;
  }

  // Runs the program (or another command) in the desktop's session, as its
  // user, with folders of its own under the test's folder.
  pid_t spawn(const std::vector<std::string>& argv) {
    const std::string root = dir().string();
    std::vector<std::string> cmd = desktop_->inside(
        argv, {"APPDATA=" + root + "/data", "USERPROFILE=" + root, "HOME=" + root, "XDG_DATA_HOME=" + root + "/share",
               "XDG_CONFIG_HOME=" + root + "/config", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"});
    std::vector<char*> args;
    for (auto& a : cmd) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  // The program with these settings, its projects screen showing.
  pid_t start_program(const settings::Settings& s, const std::string& first_window = "^Projects$") {
    test::write_text(dir() / "data" / "Palvoro" / "settings.json", *s.serialize());
    auto given = desktop_->give(dir().string());
    EXPECT_TRUE(given) << given.error().to_string();
    const pid_t pid = spawn({PALVORO_PROGRAM});
    EXPECT_TRUE(window_named(first_window, 60s)) << said();
    return pid;
  }
  // A link, as the desktop passes it to the program when the person uses
  // one of its actions or a shortcut they bound.
  void link(const std::string& url) {
    const pid_t pid = spawn({PALVORO_PROGRAM, url});
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s);
    EXPECT_TRUE(ended) << "passing " << url << " did not end";
    if (ended) std::erase(running_, pid);
  }
  // Ends the program as the desktop does at logout; true when it ended.
  bool quit(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s);
    if (ended) std::erase(running_, pid);
    return ended;
  }

  e2e::ProgramRun xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return e2e::run_bounded(args, scratch(), 10s);
  }
  // The visible X windows (XWayland's, where ours are) whose name matches.
  std::vector<Named> windows(const std::string& pattern) {
    std::vector<Named> found;
    std::istringstream ids(xdo({"search", "--onlyvisible", "--name", pattern}).out);
    for (std::string id; ids >> id;) {
      Named w;
      w.name = xdo({"getwindowname", id}).out;
      while (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
      const e2e::WindowBox g = e2e::window_geometry(xdo({"getwindowgeometry", "--shell", id}).out);
      w.box.x = g.x, w.box.y = g.y, w.box.width = g.width, w.box.height = g.height;
      if (w.box.width > 1 && w.box.height > 1) found.push_back(w);
    }
    return found;
  }
  std::optional<Rect> window_named(const std::string& pattern, std::chrono::milliseconds limit = 20s) {
    std::optional<Rect> found;
    eventually([&] {
      auto w = windows(pattern);
      if (!w.empty()) found = w.front().box;
      return found.has_value();
    }, limit);
    return found;
  }
  // Every window of ours on screen now, kept by name (the latest place).
  void note_ours() {
    for (const Named& w : windows("^Palvoro|^Projects$| \u2014 Palvoro$|^Welcome")) {
      auto at = std::find_if(ours_.begin(), ours_.end(), [&](const Named& o) { return o.name == w.name; });
      if (at == ours_.end()) ours_.push_back(w);
      else at->box = w.box;
    }
  }

  // The recordings with a session, the newest first.
  std::vector<fs::path> recordings() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), false))
      if (output_folders::session_count(f) > 0) out.push_back(f);
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
      std::error_code ea, eb;
      return fs::last_write_time(a / "metadata.json", ea) > fs::last_write_time(b / "metadata.json", eb);
    });
    return out;
  }
  std::vector<fs::path> projects() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), true))
      if (fs::exists(f / "project.json")) out.push_back(f);
    return out;
  }
  static std::string editor_title(const fs::path& project) { return "^" + project.stem().string() + " \u2014 Palvoro$"; }

  // The person opens the launcher (the program's "New Recording" action)
  // and presses its Start button ("Choose window" for a Window take).
  void press_start() {
    link("palvoro://new-recording");
    const auto launcher = window_named("^Palvoro launcher$", 30s);
    ASSERT_TRUE(launcher) << "the launcher did not show (the program does not answer?)\n" << said();
    note_ours();
    if (auto seen = person_->look()) keep(*seen, "gnome-launcher");
    const int lm = (launcher->width - 340) / 2;
    const int x = launcher->x + lm + 170, y = launcher->y + launcher->height - lm - 38;
    PV_ASSERT_OK(person_->click(x, y));
    // The take starts: the launcher goes, or the desktop asks first.
    std::optional<DesktopPicture> last;
    const bool started = eventually([&] {
      if (!window_named("^Palvoro launcher$", 200ms)) return true;
      last = person_->look_until([](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); },
                                 300ms);
      return last.has_value();
    }, 15s);
    if (!started)
      if (auto seen = person_->look()) keep(*seen, "gnome-launcher-after-start");
    ASSERT_TRUE(started) << "the launcher's Start (pressed at " << x << "," << y << ") did not start the take\n"
                         << said();
  }

  // A dialog of the desktop's left open (by a test that failed before it was
  // answered) is closed, as a person would, so that the next take may ask.
  void close_leftover_dialog() {
    for (int i = 0; i < 3; ++i) {
      auto seen = person_->look_until(
          [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 1s);
      if (!seen) return;
      const auto d = platform::testing::find_share_dialog(*seen);
      (void)person_->click(d->cancel.cx(), d->cancel.cy());
    }
  }

  // The person answers the desktop's dialog (see Person); the dialog as the
  // person saw it last is kept as a picture.
  static Person::RowChoice row(std::size_t n) {
    return [n](const DesktopPicture&, const ShareDialog&) -> Result<std::size_t> { return n; };
  }
  Status answer_dialog(const Person::RowChoice& choose, std::chrono::milliseconds think,
                       std::chrono::milliseconds limit, const std::string& name) {
    Status s = person_->answer_share_dialog(choose, think, limit);
    if (!person_->last_dialog_picture().bgra.empty()) keep(person_->last_dialog_picture(), name + "-dialog");
    if (!s)
      if (auto now = person_->look()) keep(*now, name + "-dialog-failed");
    return s;
  }

  // The desktop's Remote desktop dialog, which asks for what to record and
  // for the pointer and keyboard at once: the person turns "Allow remote
  // interaction" on, picks the row whose words name one of `names` (the
  // first row for none) and presses Share. The dialog as asked and as
  // answered is kept.
  Status answer_remote_dialog(platform::text::TextRecognizer& ocr, const std::vector<std::string>& names,
                              const std::string& name) {
    auto seen = person_->look_until(
        [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 60s);
    if (!seen) return fail("the desktop's dialog did not show");
    std::this_thread::sleep_for(1500ms);  // a person reads it
    seen = person_->look_until(
        [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 10s);
    if (!seen) return fail("the desktop's dialog closed while the person read it");
    keep(*seen, name + "-dialog-asked");
    ShareDialog d = *platform::testing::find_share_dialog(*seen);
    std::string rows;
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
      const Rect whole{d.window.x + 2, d.rows[i].y, d.window.width - 4, d.rows[i].height};
      std::string text;
      for (const auto& l : read_words(ocr, *seen, whole)) text += l.text + " ";
      rows += "\n  row " + std::to_string(i) + " (" + std::to_string(d.rows[i].y) + "): " + text;
    }
    std::fprintf(stderr, "the dialog's rows:%s\n", rows.c_str());
    // The switch sits at the right end of the line that names it.
    std::optional<int> switch_y;
    std::optional<Rect> named;
    std::string read;
    // (The dialog's body reaches below the rows the picture finds.)
    const Rect body{d.window.x, d.window.y, d.window.width, std::max(d.window.height, d.window.width * 2 / 3)};
    for (const auto& l : read_words(ocr, *seen, body)) {
      read += "\n  " + l.text;
      if (!switch_y && !l.words.empty() && e2e::normalized(l.text).find("remote interaction") != std::string::npos)
        switch_y = int(l.words.front().y + l.words.front().height / 2);
      for (const std::string& n : names)
        if (!named && !l.words.empty() && e2e::normalized(l.text).find(n) != std::string::npos &&
            e2e::normalized(l.text).find("select") == std::string::npos)
          named = Rect{int(l.words.front().x), int(l.words.front().y), int(l.words.back().x + l.words.back().width -
                                                                             l.words.front().x),
                       int(l.words.front().height)};
    }
    if (!switch_y) return fail(Error("the dialog offers no remote interaction; it reads:" + read));
    PV_TRY(person_->click(d.window.x + d.window.width - 72, *switch_y));
    if (!names.empty()) {
      if (!named) return fail(Error("no row of the dialog names what to record; it reads:" + read));
      PV_TRY(person_->click(named->cx(), named->cy()));
    } else {
      if (d.rows.empty()) return fail(Error("the dialog shows no row to record; it reads:" + read));
      PV_TRY(person_->click(d.rows[0].cx(), d.rows[0].cy()));
    }
    auto chosen = person_->look_until(
        [](const DesktopPicture& p) {
          auto again = platform::testing::find_share_dialog(p);
          // Focused as well: this dialog may show Share pressable for
          // an earlier choice until the clicks above reach it.
          return again && again->share_enabled && again->focused;
        },
        10s);
    if (!chosen) return fail("Share did not become pressable after choosing a row");
    keep(*chosen, name + "-dialog-answered");
    d = *platform::testing::find_share_dialog(*chosen);
    return person_->click(d.share.cx(), d.share.cy());
  }

  // A terminal for an agent's hands, its words large enough to read back.
  std::optional<Rect> open_terminal() {
    spawn({"xterm", "-geometry", "60x12+240+260", "-fa", "Monospace", "-fs", "14", "-title", kTerminalTitle});
    return window_named(std::string("^") + kTerminalTitle + "$", 30s);
  }

  // A native Wayland terminal (X knows nothing of its window), black words
  // on white, large enough to read back: its place as the desktop shows
  // it, once two pictures in a row show it the same.
  std::optional<Rect> open_native_terminal() {
    spawn({"foot", "-T", "native notes", "-f", "monospace:size=14", "-W", "60x12", "-o", "colors.background=ffffff",
           "-o", "colors.foreground=000000", "/bin/sh"});
    return native_window_shown();
  }

  // A native GTK 4 text editor of its own (not a window of an instance
  // already running), on the accessibility bus as a person's would be.
  std::optional<Rect> open_native_editor() {
    spawn({"env", "-u", "NO_AT_BRIDGE", "gnome-text-editor", "--standalone", "--ignore-session"});
    return native_window_shown();
  }

  // The place of the native window that just opened, as the desktop shows
  // it, once two pictures in a row show it the same.
  std::optional<Rect> native_window_shown() {
    std::optional<DesktopPicture> before;
    std::optional<Rect> box;
    const bool shown = person_->look_until([&](const DesktopPicture& p) {
      int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
      for (int y = kTopBar + 1; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
          const std::uint8_t *a = p.at(x, y), *b = bare_.at(x, y);
          if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 96) continue;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      const std::optional<Rect> now =
          x1 - x0 > 200 && y1 - y0 > 100 ? std::optional(Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}) : std::nullopt;
      const bool same = before && now && box && now->x == box->x && now->y == box->y &&
                        changed_share(p, *before, *now) < 0.001;
      before = p;
      box = now;
      return same;
    }, 30s).has_value();
    if (!shown) return std::nullopt;
    return box;
  }

  // The launcher's main button (Start, or Give up while the desktop asks).
  void press_launcher_button() {
    const auto launcher = window_named("^Palvoro launcher$", 30s);
    ASSERT_TRUE(launcher) << "the launcher did not show\n" << said();
    const int lm = (launcher->width - 340) / 2;
    PV_ASSERT_OK(person_->click(launcher->x + lm + 170, launcher->y + launcher->height - lm - 38));
  }

  // Waits until the window of ours named `pattern` shows and two pictures in
  // a row show it the same: drawn, and ready for the person's hand.
  ::testing::AssertionResult holds_still(const std::string& pattern) {
    const auto shown = window_named(pattern, 30s);
    if (!shown) return ::testing::AssertionFailure() << pattern << " did not show\n" << said();
    std::optional<DesktopPicture> before;
    const bool still = person_->look_until([&](const DesktopPicture& p) {
      const bool same = before && changed_share(p, *before, *shown) < 0.001;
      before = p;
      return same;
    }, 30s).has_value();
    if (!still) return ::testing::AssertionFailure() << pattern << " never held still\n" << said();
    return ::testing::AssertionSuccess();
  }

  // palvoro-mcp in the desktop's session, as an agent the person allowed to
  // record (`agent_settings`).
  static constexpr const char* kAgentToken = "5b1d9e3c7a0f2e4d6c8b0a1f3e5d7c9b2a4f6e8d0c1b3a5f7e9d2c4b6a8f0e1d";
  static constexpr const char* kAgentClient = "gnome-shell-test";
  settings::Settings agent_settings() const {
    settings::Settings s = base_settings();
    const std::string label = AgentInfo{kAgentClient, "1.0", kAgentToken}.installation_label().value_or("");
    s.allowed_agents = {label};
    s.recording_agents = {label};
    return s;
  }
  std::unique_ptr<mcp_process::Mcp> start_agent() {
    const fs::path program = fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp";
    const std::string root = dir().string();
    std::vector<std::string> args = desktop_->inside(
        {program.string()}, {"APPDATA=" + root + "/data", "USERPROFILE=" + root, "HOME=" + root,
                             std::string("PALVORO_AGENT_TOKEN=") + kAgentToken, "PALVORO_AGENT_NO_LAUNCH=1"});
    args[0] = "/usr/bin/" + args[0];
    auto mcp = std::make_unique<mcp_process::Mcp>(args, std::vector<std::string>{"PATH=/usr/bin:/bin"},
                                                  dir() / "mcp-stderr.txt");
    EXPECT_TRUE(mcp->started());
    EXPECT_TRUE(mcp->initialize(kAgentClient)) << slurp(dir() / "mcp-stderr.txt");
    return mcp;
  }

  // The person's own shortcut for the stop link (the road on a desktop
  // without a tray or a shortcut portal): the take stops at once. A
  // "Stop recording?" question instead is a fault of its own (the person's
  // shortcut was their answer, and on this desktop the question may not
  // show); it is answered, so that the rest of the test still shows.
  void stop_by_link() {
    link("palvoro://stop-recording");
    const auto question = window_named("^Palvoro request$", 3s);
    if (!question) return;
    ADD_FAILURE() << "the stop link asked \u201cStop recording?\u201d instead of stopping the take";
    note_ours();
    // Its Stop button: the right one of the two at the panel's foot.
    const int m = std::max(0, (question->width - 400) / 2);
    const int x = question->x + m + 400 - 16 - 30, y = question->y + question->height - m - 31;
    const bool gone = eventually([&] {
      (void)person_->click(x, y);
      return !window_named("^Palvoro request$", 500ms);
    }, 10s);
    EXPECT_TRUE(gone) << "the stop link's question could not be answered";
  }

  // The control bar's Stop button, where the bar shows (outside what a
  // Window or Area take records).
  void stop_with_the_bar() {
    const auto bar = window_named("^Palvoro control bar$", 10s);
    ASSERT_TRUE(bar) << "no control bar shows during the take";
    note_ours();
    const int m = std::max(0, (bar->width - 388) / 2);
    const int x = bar->x + m + 388 - 84 + 38, y = bar->y + bar->height / 2;
    const bool gone = eventually([&] {
      (void)person_->click(x, y);
      return !window_named("^Palvoro control bar$", 1s);
    }, 15s);
    ASSERT_TRUE(gone) << "the control bar's Stop did not end the take";
  }

  static int segment_count(const fs::path& recording) {
    auto m = Metadata::read(recording);
    if (!m || m->sessions.empty()) return 0;
    const fs::path session = recording / m->sessions.back().dir;
    int n = 0;
    while (fs::exists(session / video_segment_file_name(static_cast<std::uint64_t>(n)))) ++n;
    return n;
  }

  // The projects screen's main button ("New recording") once the window
  // holds still where it stands (it is drawn anew at its size, and may be
  // placed again, as it shows): the picture that showed it, the window's
  // place then and the button's.
  struct SeenButton {
    DesktopPicture picture;
    Rect window, button;
  };
  std::optional<SeenButton> projects_button(std::chrono::milliseconds limit) {
    std::optional<DesktopPicture> before;
    std::optional<Rect> placed, button;
    auto seen = person_->look_until([&](const DesktopPicture& p) {
      const auto now = window_named("^Projects$", 1s);
      const bool still = now && placed && same_place(*now, *placed) && before &&
                         changed_share(p, *before, *now) < 0.001 && drawn_at_its_size(p, *now);
      before = p;
      placed = now;
      button = now ? main_button(p, *now) : std::nullopt;
      return still && button.has_value();
    }, limit);
    if (!seen || !button || !placed) return std::nullopt;
    return SeenButton{std::move(*seen), *placed, *button};
  }
  static bool same_place(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
  // Presses the main button of the window named `pattern` where it stands
  // when pressed, until `answered`: a window held still in two pictures may
  // still be moved by the desktop, or drawn anew at a size it took a moment
  // before, so the button is found again on a picture taken just before the
  // press, and pressed again where it then stands if it stands elsewhere by
  // the time nothing answered. A press that met the button is never
  // repeated. The place last pressed goes into `pressed`.
  Status press_main_button(const std::string& pattern, const Rect& seen,
                           const std::function<bool(std::chrono::milliseconds)>& answered, std::string& pressed) {
    // Where the button stands now, on a new picture (where it stood last
    // when none is found).
    auto where_now = [&](const Rect& last) {
      const auto window = window_named(pattern, 5s);
      auto picture = person_->look();
      if (!window || !picture) return last;
      return main_button(*picture, *window).value_or(last);
    };
    Rect at = where_now(seen);
    for (int press = 0; press < 4; ++press) {
      pressed = std::to_string(at.cx()) + "," + std::to_string(at.cy());
      PV_TRY(person_->click(at.cx(), at.cy()));
      bool moved = false;
      for (auto end = Clock::now() + 60s; Clock::now() < end && !moved;) {
        if (answered(2s)) return ok();
        const Rect now = where_now(at);
        moved = std::abs(now.cx() - at.cx()) > 4 || std::abs(now.cy() - at.cy()) > 4;
        if (moved) at = now;
      }
      if (answered(2s)) return ok();
      if (!moved) break;
    }
    return fail(Error("nothing answered the press at " + pressed));
  }

  // Whether a window shows a picture drawn at its size. A window the
  // desktop has made larger shows, until the program draws at the new size,
  // the last picture drawn at the old one, with black for the rest (X still
  // tells the old size meanwhile): still as well, with its buttons not
  // where they will be.
  static bool drawn_at_its_size(const DesktopPicture& p, const Rect& w) {
    const auto black = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
      const std::uint8_t* c = p.at(x, y);
      return c[0] == 0 && c[1] == 0 && c[2] == 0;
    };
    const int right = w.x + w.width, bottom = w.y + w.height;
    return !black(right - 8, bottom - 8) && !black(right + 8, w.y + w.height / 2) &&
           !black(w.x + w.width / 2, bottom + 8);
  }

  // The shell's screen-sharing indicator: the amber pill at the right of
  // the top bar.
  static std::optional<Rect> sharing_indicator(const DesktopPicture& p) {
    const int y = 15;
    int x0 = -1, x1 = -1;
    for (int x = p.width / 2; x < p.width; ++x) {
      const std::uint8_t* c = p.at(x, y);
      const bool amber = std::abs(c[2] - 205) < 30 && std::abs(c[1] - 147) < 30 && c[0] < 60;
      if (amber) {
        if (x0 < 0) x0 = x;
        x1 = x;
      }
    }
    if (x0 < 0 || x1 - x0 < 30) return std::nullopt;
    return Rect{x0, 3, x1 - x0 + 1, 24};
  }

  // The whole last session of a recording as one movie.
  fs::path session_movie(const fs::path& recording, const std::string& name) {
    auto m = Metadata::read(recording);
    if (!m || m->sessions.empty()) return {};
    const fs::path session = recording / m->sessions.back().dir;
    std::string bytes = slurp(session / std::string(kInitSegmentFile));
    for (std::uint64_t i = 0; fs::exists(session / video_segment_file_name(i)); ++i)
      bytes += slurp(session / video_segment_file_name(i));
    const fs::path movie = scratch() / (name + ".mp4");
    test::write_text(movie, bytes);
    return movie;
  }

  // Checks every frame of the recording's last session for each window of
  // ours seen during the test (and the control bar's place, bottom centre):
  // where it lay the frame must show the bare desktop. Keeps the first, a
  // middle and the last frame as pictures.
  void expect_nothing_of_ours(const fs::path& recording, const std::string& name) {
    const fs::path movie = session_movie(recording, name);
    ASSERT_FALSE(movie.empty()) << "the recording has no session";
    constexpr int kW = 960, kH = 540;
    const double s = double(kW) / bare_.width;
    DesktopPicture bare;
    {
      const fs::path png = scratch() / "bare.png";
      PV_ASSERT_OK(platform::testing::write_png(bare_, png.string()));
      FrameReader r(png, kW, kH);
      auto b = r.next();
      ASSERT_TRUE(b);
      bare = std::move(*b);
    }
    std::vector<Named> places = ours_;
    // Where the control bar sits (top centre below the shell's bar, or
    // bottom centre where the person put it), whether it was seen or not.
    places.push_back({"the control bar's place, top", {bare_.width / 2 - 220, kTopBar + 16, 440, 80}});
    places.push_back({"the control bar's place, bottom", {bare_.width / 2 - 260, bare_.height - 130, 520, 120}});
    std::vector<DesktopPicture> frames;
    FrameReader reader(movie, kW, kH);
    std::vector<std::string> seen;
    int count = 0;
    for (auto f = reader.next(); f; f = reader.next(), ++count) {
      for (const Named& w : places) {
        Rect r = scaled(w.box, s);
        const int top = int(kTopBar * s) + 1;
        if (r.y < top) {
          r.height -= top - r.y;
          r.y = top;
        }
        if (r.height <= 0) continue;
        const double share = changed_share(*f, bare, r);
        if (share > 0.08 && seen.empty()) keep(*f, name + "-frame-with-ours");
        if (share > 0.08 && seen.size() < 12)
          seen.push_back("frame " + std::to_string(count) + ": " + w.name + " (" + std::to_string(int(share * 100)) +
                         "% of its place)");
      }
      if (frames.size() < 2) frames.push_back(*f);
      else frames[1] = *f;  // the last so far
      if (count == 0) keep(*f, name + "-frame-first");
    }
    ASSERT_GT(count, 0) << "no frame could be read from " << movie;
    // A middle frame, read again.
    {
      FrameReader again(movie, kW, kH);
      std::optional<DesktopPicture> f;
      for (int i = 0; i <= count / 2; ++i) f = again.next();
      if (f) keep(*f, name + "-frame-middle");
    }
    keep(frames.back(), name + "-frame-last");
    std::string all;
    for (const auto& line : seen) all += "\n  " + line;
    EXPECT_TRUE(seen.empty()) << count << " frames, and ours shows in them:" << all;
  }

  // After Stop: the take ends, the program answers, and the take opens in
  // the editor.
  fs::path expect_take_in_editor(std::size_t projects_before) {
    const bool made = eventually([&] { return projects().size() > projects_before; }, 90s);
    EXPECT_TRUE(made) << "no project was made of the take (the program hangs?)\n" << said();
    if (!made) return {};
    fs::path newest;
    for (const fs::path& p : projects()) {
      std::error_code a, b;
      if (newest.empty() || fs::last_write_time(p, a) > fs::last_write_time(newest, b)) newest = p;
    }
    EXPECT_TRUE(window_named(editor_title(newest), 60s)) << "the take did not open in the editor\n" << said();
    return newest;
  }

  // The agent starts a Display take of the main display: the person lets
  // it on Palvoro's question (in the window titled as `window` says) and
  // then on the desktop's one dialog (the screen, the pointer and the
  // keyboard), and the take records.
  ::testing::AssertionResult begin_agents_display_take(mcp_process::Mcp& agent, platform::text::TextRecognizer& ocr,
                                                       const std::string& name,
                                                       const std::string& window = "^Projects$") {
    const int call = agent.send_call_with_progress("record_start", {{"display", "main"}, {"countdown", 1}}, "start");
    const auto projects = window_named(window, 10s);
    if (!projects) return ::testing::AssertionFailure() << "no window " << window << " shows\n" << said();
    std::optional<Rect> record_button;
    std::string question;
    const bool asked_first = person_->look_until([&](const DesktopPicture& p) {
      question.clear();
      record_button.reset();
      for (const auto& l : read_words(ocr, p, *projects)) {
        question += l.text + "\n";
        if (l.words.size() == 1 && e2e::edits_to_find("record", e2e::normalized(l.text)) == 0 &&
            e2e::normalized(l.text).size() <= 7)
          record_button = Rect{int(l.words[0].x), int(l.words[0].y), int(l.words[0].width), int(l.words[0].height)};
      }
      return record_button.has_value() && e2e::normalized(question).find("every time") != std::string::npos;
    }, 30s).has_value();
    if (!asked_first)
      return ::testing::AssertionFailure() << "the agent's question did not show; the window reads:\n" << question;
    if (Status clicked = person_->click(record_button->cx(), record_button->cy()); !clicked)
      return ::testing::AssertionFailure() << clicked.error().to_string();
    if (Status answered = answer_remote_dialog(ocr, {}, name); !answered)
      return ::testing::AssertionFailure() << answered.error().to_string() << "\n" << said();
    mcp_process::Json reply;
    for (auto end = Clock::now() + 90s; Clock::now() < end;) {
      reply = agent.next_message(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
      if (!reply.is_object() || reply.value("id", 0) == call) break;
    }
    if (!reply.is_object() || reply.value("id", 0) != call)
      return ::testing::AssertionFailure() << "record_start did not answer\n" << said();
    const auto started = mcp_process::Mcp::result_of(reply);
    if (started.error) return ::testing::AssertionFailure() << "record_start: " << started.text << "\n" << said();
    if (!eventually([&] { return !recordings().empty() && segment_count(recordings().front()) > 0; }, 30s))
      return ::testing::AssertionFailure() << "the take records nothing\n" << said();
    return ::testing::AssertionSuccess();
  }

  // The frames of the recording's last session that show the desktop's
  // dialog, by number (the first of them kept as a picture).
  std::vector<int> frames_with_a_dialog(const fs::path& recording, const std::string& name) {
    std::vector<int> found;
    FrameReader reader(session_movie(recording, name), bare_.width, bare_.height);
    int n = 0;
    for (auto f = reader.next(); f; f = reader.next(), ++n) {
      if (!platform::testing::find_share_dialog(*f)) continue;
      if (found.empty()) keep(*f, name + "-frame-with-a-dialog");
      found.push_back(n);
    }
    EXPECT_GT(n, 0) << "no frame could be read of " << recording;
    return found;
  }

  std::optional<GnomeDesktop> desktop_;
  std::unique_ptr<GnomeDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> x_env_;
  std::unique_ptr<Person> person_;
  DesktopPicture bare_;
  std::vector<Named> ours_;
  std::vector<pid_t> running_;
  fs::path pictures_;
};

TEST_F(GnomeShell, ADisplayTakeShowsNothingOfOursAndOpensInTheEditor) {
  const pid_t app = start_program(base_settings());
  note_ours();

  // The first take, begun from the projects screen: the desktop asks, the
  // person takes their time, then shares the monitor.
  press_start();
  if (HasFatalFailure()) return;
  const Status answered = answer_dialog(row(0), kThinking, 60s, "gnome-display-1");
  ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  if (auto d = person_->look()) keep(*d, "gnome-display-1-after-share");
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s))
      << "the take did not start after the dialog\n" << said();
  // A few seconds of take, the program's windows noted as they show.
  const auto until = Clock::now() + 4s;
  while (Clock::now() < until) {
    note_ours();
    if (auto d = person_->look()) keep(*d, "gnome-display-1-during-take");
  }
  stop_by_link();
  const fs::path first = expect_take_in_editor(0);
  ASSERT_FALSE(first.empty());
  expect_nothing_of_ours(recordings().front(), "gnome-display-1");

  // The second take, begun with the editor on screen: the desktop kept the
  // answer, so it may not ask again; if it does, the person answers.
  // Counted before Start: with the answer kept the take may begin before
  // press_start has seen the launcher go.
  note_ours();
  const std::size_t before = recordings().size();
  press_start();
  if (HasFatalFailure()) return;
  // Until the take starts, the person watches for the desktop's question
  // and answers it when it shows: under load its dialog takes many seconds.
  bool asked = false;
  ASSERT_TRUE(eventually([&] {
    if (recordings().size() > before) return true;
    if (!asked && person_->look_until([](const DesktopPicture& p) {
                    return platform::testing::find_share_dialog(p).has_value();
                  }, 300ms)) {
      asked = true;
      const Status answered = answer_dialog(row(0), 0s, 10s, "gnome-display-2");
      EXPECT_TRUE(answered) << answered.error().to_string() << "\n" << said();
    }
    return false;
  }, 40s)) << "the second take did not start\n" << said();
  const auto until2 = Clock::now() + 4s;
  while (Clock::now() < until2) {
    note_ours();
    if (auto d = person_->look()) keep(*d, "gnome-display-2-during-take");
  }
  stop_by_link();
  ASSERT_FALSE(expect_take_in_editor(1).empty());
  expect_nothing_of_ours(recordings().front(), "gnome-display-2");
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// The launcher opened by a link is the active window with the keyboard,
// over the projects screen that came up a moment before; it is one of the
// desktop's windows: once another window has the keyboard, Alt+Tab brings it
// back to the front with the keyboard, where it stood.
TEST_F(GnomeShell, AltTabBringsTheLauncherBackWithTheKeyboard) {
  const pid_t app = start_program(base_settings());
  link("palvoro://new-recording");
  const auto launcher = window_named("^Palvoro launcher$", 30s);
  ASSERT_TRUE(launcher) << "the launcher did not show\n" << said();
  auto active = [&] {
    const std::string id = xdo({"getactivewindow"}).out;
    std::string name = id.empty() ? std::string() : xdo({"getwindowname", id.substr(0, id.find('\n'))}).out;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  };
  ASSERT_TRUE(eventually([&] { return active() == "Palvoro launcher"; }, 20s)) << "active: " << active();
  if (auto seen = person_->look()) keep(*seen, "gnome-alt-tab-0-launcher");
  ASSERT_TRUE(open_terminal()) << said();
  ASSERT_TRUE(eventually([&] { return active() == kTerminalTitle; }, 30s)) << "active: " << active();
  if (auto seen = person_->look()) keep(*seen, "gnome-alt-tab-1-terminal");
  constexpr std::uint32_t kAlt = 0xffe9, kTab = 0xff09;
  PV_ASSERT_OK(person_->press_chord({kAlt, kTab}));
  EXPECT_TRUE(eventually([&] { return active() == "Palvoro launcher"; }, 20s)) << "active: " << active();
  if (auto seen = person_->look()) keep(*seen, "gnome-alt-tab-2-launcher");
  const auto again = window_named("^Palvoro launcher$", 5s);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::pair(again->x, again->y), std::pair(launcher->x, launcher->y)) << "where it stood";
  // The keyboard is the launcher's: Escape closes it.
  constexpr std::uint32_t kEscape = 0xff1b;
  PV_ASSERT_OK(person_->press_key(kEscape));
  EXPECT_TRUE(eventually([&] { return windows("^Palvoro launcher$").empty(); }, 20s)) << "Escape did not close it";
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

TEST_F(GnomeShell, ASecondWindowTakeAsksTheDesktopAgain) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog's rows (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  // The window to record: a terminal of the desktop's XWayland, whose size
  // X tells.
  spawn({"xterm", "-geometry", "72x20+90+120", "-title", kTerminalTitle});
  const auto terminal = window_named(std::string("^") + kTerminalTitle + "$", 30s);
  ASSERT_TRUE(terminal) << "the terminal did not show";
  settings::Settings s = base_settings();
  s.target = settings::TargetKind::window;
  const pid_t app = start_program(s);
  const auto choose_terminal = [&](const DesktopPicture& p, const ShareDialog& d) {
    return row_naming(**ocr, p, d, {"notes for the take", "xterm"});
  };

  for (std::size_t take = 0; take < 2; ++take) {
    SCOPED_TRACE(take == 0 ? "the first Window take" : "the second Window take");
    // "Choose window": the desktop lists the windows; the person takes their
    // time the first time and picks the terminal. The second time the person
    // chose "Choose window" again, so the desktop asks again, whatever answer
    // it kept.
    const std::size_t before = recordings().size();
    press_start();
    if (HasFatalFailure()) return;
    const Status asked = answer_dialog(choose_terminal, take == 0 ? kThinking : 1s, 30s,
                                       "gnome-window-" + std::to_string(take + 1));
    if (auto d = person_->look()) keep(*d, "gnome-window-" + std::to_string(take + 1) + "-after-choose");
    if (take == 0) {
      ASSERT_TRUE(asked) << asked.error().to_string() << "\n" << said();
    } else {
      EXPECT_TRUE(asked) << "the second \u201cChoose window\u201d did not ask the desktop: " << asked.error().to_string();
    }
    ASSERT_TRUE(eventually([&] { return recordings().size() > before; }, 30s))
        << "the Window take did not start\n" << said();
    ASSERT_TRUE(eventually([&] { return segment_count(recordings().front()) > 0; }, 30s)) << said();
    stop_with_the_bar();
    ASSERT_FALSE(expect_take_in_editor(take).empty());

    // Recorded at the window's own size (its frame, the title bar the
    // desktop draws on it included), not stretched to the monitor's.
    const fs::path movie = session_movie(recordings().front(), "window-take-" + std::to_string(take + 1));
    auto probe = e2e::probe(movie, scratch());
    ASSERT_TRUE(probe) << probe.error().to_string();
    ASSERT_FALSE(probe->streams.empty());
    const e2e::Stream& v = probe->streams[0];
    EXPECT_TRUE(std::abs(v.width - terminal->width) <= 64 && std::abs(v.height - terminal->height) <= 64)
        << "the take of a " << terminal->width << "\u00d7" << terminal->height << " window is " << v.width
        << "\u00d7" << v.height;
  }
  EXPECT_TRUE(quit(app)) << "the program did not end";
  // Bus names change hands around each take: the accessibility bus is still
  // read cleanly after the second, with no GLib critical about an
  // application the bus library dropped.
  const std::string told = slurp(err());
  std::size_t criticals = 0;
  for (auto at = told.find("GLib-CRITICAL"); at != std::string::npos; at = told.find("GLib-CRITICAL", at + 1))
    ++criticals;
  EXPECT_EQ(criticals, 0u) << said();
}

TEST_F(GnomeShell, StopFromTheDesktopEndsAndKeepsTheTake) {
  const pid_t app = start_program(base_settings());
  press_start();
  if (HasFatalFailure()) return;
  const Status answered = answer_dialog(row(0), kThinking, 60s, "gnome-stop-from-desktop");
  ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << said();
  ASSERT_TRUE(eventually([&] { return segment_count(recordings().front()) > 0; }, 30s)) << said();

  // The shell's screen-sharing indicator in the top bar: its stop button
  // (the cross at its right end) ends every sharing of the screen.
  auto seen = person_->look_until([](const DesktopPicture& p) { return sharing_indicator(p).has_value(); }, 20s);
  ASSERT_TRUE(seen) << "the shell shows no screen-sharing indicator";
  keep(*seen, "gnome-stop-from-desktop-1-indicator");
  const Rect indicator = *sharing_indicator(*seen);
  // It stops the person's own remote desktop session as well, at the press:
  // the release may find no session left, and the person sits down again.
  (void)person_->click(indicator.x + indicator.width - indicator.height / 2 - 2, indicator.cy());
  ASSERT_TRUE(eventually([&] { return person_->closed(); }, 10s)) << "the indicator's stop did not stop the sharing";
  auto again = Person::sit_down(*desktop_);
  ASSERT_TRUE(again) << again.error().to_string();
  person_ = std::move(*again);

  // The take ends as Stop ends it, is kept and opens in the editor.
  const fs::path project = expect_take_in_editor(0);
  ASSERT_FALSE(project.empty());
  ASSERT_FALSE(recordings().empty());
  const fs::path movie = session_movie(recordings().front(), "stopped-from-desktop");
  auto probe = e2e::probe(movie, scratch(), true);
  ASSERT_TRUE(probe) << probe.error().to_string();
  ASSERT_FALSE(probe->streams.empty());
  EXPECT_GT(probe->streams[0].frames, 0);
  EXPECT_EQ(e2e::decode_errors(movie, scratch()), "");
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// The first-run guide on this desktop, read from the screen: the person goes
// through its first pages to the permissions page, which must not say On
// for what this desktop does not give (no input device is readable here,
// so no click and no key is recorded).
TEST_F(GnomeShell, TheGuideSaysOnlyWhatThisDesktopGives) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the guide (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  settings::Settings s = base_settings();
  s.onboarded = false;
  const pid_t app = start_program(s, "Palvoro|Welcome");
  const auto guide = window_named("Palvoro|Welcome", 30s);
  ASSERT_TRUE(guide);

  std::string page;
  // Each page as it was read, for the message of a test that went past the
  // permissions page.
  std::string pages;
  std::vector<platform::text::RecognizedLine> lines;
  bool found = false;
  for (int step = 0; step < 8 && !found; ++step) {
    // The page once its words are drawn.
    const auto where = window_named("Palvoro|Welcome", 5s).value_or(*guide);
    auto seen = person_->look_until(
        [&](const DesktopPicture& p) {
          lines = read_words(**ocr, p, where);
          return lines.size() >= 2;
        },
        30s);
    ASSERT_TRUE(seen) << "the guide showed no words within 30 s";
    page.clear();
    for (const auto& l : lines) page += l.text + "\n";
    if (e2e::normalized(page).find("keys on screen") != std::string::npos) {
      keep(*seen, "gnome-guide-permissions");
      found = true;
      break;
    }
    keep(*seen, "gnome-guide-step-" + std::to_string(step));
    pages += "\n  page " + std::to_string(step) + ":";
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i) pages += " " + lines[i].text + " /";
    // The page's button forward: its main button, the accent colour's, where
    // two pictures in a row show it (the window's first picture may still be
    // drawn at the size it had before it was placed).
    std::optional<Rect> forward, placed;
    (void)person_->look_until([&](const DesktopPicture& p) {
      const std::optional<Rect> now = main_button(p, where);
      const bool same = now && placed && now->x == placed->x && now->y == placed->y && now->width == placed->width;
      placed = now;
      if (same) forward = now;
      return same;
    }, 10s);
    const bool pressed = forward.has_value();
    if (forward) PV_ASSERT_OK(person_->click(forward->cx(), forward->cy()));
    ASSERT_TRUE(pressed) << "no way forward on the guide's page:\n" << page;
    // The next page: its words are another page's. Its pixels say nothing
    // (the first page's picture moves by itself), and a picture taken at
    // once may still show the page the click was on.
    const auto before = lines;
    (void)person_->look_until([&](const DesktopPicture& p) {
      const auto now = read_words(**ocr, p, window_named("Palvoro|Welcome", 1s).value_or(where));
      return now.size() >= 2 && !same_page(before, now);
    }, 20s);
  }
  ASSERT_TRUE(found) << "the guide's permissions page did not show; the pages began:" << pages
                     << "\nthe last page read:\n" << page;

  // The rows for keys and for clicks: no state word of theirs (beside the
  // title or under it) says On. Words, not lines: the recogniser joins
  // words of two columns into one line.
  struct Word {
    std::string text;
    platform::text::WordBox box;
  };
  std::vector<Word> words;
  for (const auto& l : lines) {
    std::istringstream in(l.text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) {
      std::string clean;
      for (char c : t)
        if (std::isalnum(static_cast<unsigned char>(c))) clean += static_cast<char>(std::tolower(c));
      tokens.push_back(clean);
    }
    if (tokens.size() != l.words.size()) continue;
    for (std::size_t i = 0; i < tokens.size(); ++i) words.push_back({tokens[i], l.words[i]});
  }
  int rows = 0;
  for (const std::vector<std::string>& title : {std::vector<std::string>{"keys", "on", "screen"},
                                                std::vector<std::string>{"names", "of", "what", "you", "click"}}) {
    for (std::size_t i = 0; i + title.size() <= words.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < title.size() && match; ++k) match = words[i + k].text == title[k];
      if (!match) continue;
      ++rows;
      const auto& first = words[i].box;
      const auto& last = words[i + title.size() - 1].box;
      const double h = first.height;
      for (std::size_t j = 0; j < words.size(); ++j) {
        if ((j >= i && j < i + title.size()) || words[j].text != "on") continue;
        const auto& b = words[j].box;
        const bool beside = b.y < first.y + h && b.y + b.height > first.y && b.x > last.x && b.x < last.x + last.width + 240;
        const bool under = b.y > first.y + h * 0.6 && b.y < first.y + h * 3.2 && std::abs(b.x - first.x) < 24;
        EXPECT_FALSE(beside || under) << "the row \u201c" << title.front() << " \u2026 " << title.back()
                                      << "\u201d says On on a desktop that records no clicks and no keys";
      }
    }
  }
  EXPECT_GT(rows, 0) << "no row for keys or clicks was read on the permissions page:\n" << page;
  EXPECT_EQ(e2e::normalized(page).find("clicks and zooms work without it"), std::string::npos)
      << "the guide promises clicks and zooms this desktop does not record:\n" << page;
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// The person gives up on the desktop's dialog (the launcher's Give up, which
// withdraws the desktop's question) and starts again: the desktop asks again
// at once, and that take records. Both starts come from the projects
// screen's "New recording", which opens the launcher rather than a take.
TEST_F(GnomeShell, AfterGivingUpOnTheDialogTheNextTakeRecords) {
  const pid_t app = start_program(base_settings());
  const auto projects = window_named("^Projects$", 10s);
  ASSERT_TRUE(projects);
  // "New recording", the projects screen's main button: the launcher, and
  // no take until the person presses Start.
  const auto seen = projects_button(60s);
  if (!seen)
    if (auto now = person_->look()) keep(*now, "gnome-give-up-0-projects-failed");
  ASSERT_TRUE(seen) << "the projects screen shows no New recording button"
                    << (window_named("^Projects$", 1s) ? "" : " (no window named Projects shows)") << "\n"
                    << said();
  keep(seen->picture, "gnome-give-up-0-projects");
  std::string pressed;
  const Status launcher = press_main_button("^Projects$", seen->button, [&](std::chrono::milliseconds wait) {
    return window_named("^Palvoro launcher$", wait).has_value();
  }, pressed);
  if (!launcher)
    if (auto now = person_->look()) keep(*now, "gnome-give-up-0-no-launcher");
  ASSERT_TRUE(launcher) << "\u201cNew recording\u201d (pressed at " << pressed << ") opened no launcher: "
                        << launcher.error().to_string() << "\n" << said();
  EXPECT_FALSE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 2s))
      << "\u201cNew recording\u201d started a take at once";
  EXPECT_TRUE(recordings().empty());
  if (auto now = person_->look()) keep(*now, "gnome-give-up-0-launcher");

  // Start; the desktop asks; the person gives up with the launcher's button.
  press_launcher_button();
  if (HasFatalFailure()) return;
  auto asked = person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 60s);
  ASSERT_TRUE(asked) << "the desktop did not ask\n" << said();
  keep(*asked, "gnome-give-up-1-dialog");
  // The launcher comes back while the desktop asks, offering to give up.
  ASSERT_TRUE(holds_still("^Palvoro launcher$")) << "the launcher did not offer to give up";
  press_launcher_button();
  if (HasFatalFailure()) return;
  const bool withdrawn = eventually([&] {
    return !person_->look_until(
        [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 300ms);
  }, 20s);
  if (auto now = person_->look()) keep(*now, "gnome-give-up-2-after");
  ASSERT_TRUE(withdrawn) << "Give up left the desktop's dialog on screen\n" << said();

  // Start again, from the launcher that stayed: the desktop asks again and
  // the take records.
  ASSERT_TRUE(holds_still("^Palvoro launcher$"));
  press_launcher_button();
  if (HasFatalFailure()) return;
  const Status answered = answer_dialog(row(0), 1s, 60s, "gnome-give-up-3");
  ASSERT_TRUE(answered) << "after giving up once, the desktop did not ask for the next take: "
                        << answered.error().to_string() << "\n" << said();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << "the next take did not start\n" << said();
  ASSERT_TRUE(eventually([&] { return segment_count(recordings().front()) > 0; }, 30s)) << said();
  stop_by_link();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent records a window on this desktop: the desktop's dialog takes the
// person's answer (the only question: the agent was allowed before) and the
// take records that window at its size. A native Wayland window is missing
// from the desktop's list of windows: the agent is told, and "window": "ask"
// records the one the person picks in the dialog.
TEST_F(GnomeShell, AnAgentsWindowTakeTakesThePersonsAnswerAndRecordsTheWindow) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog's rows (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  spawn({"xterm", "-geometry", "72x20+90+120", "-title", kTerminalTitle});
  const auto terminal = window_named(std::string("^") + kTerminalTitle + "$", 30s);
  ASSERT_TRUE(terminal) << "the terminal did not show";
  // A window of the desktop's own, not of its XWayland.
  constexpr const char* kNative = "native notes";
  spawn({"env", "GDK_BACKEND=wayland", "zenity", "--info", "--title", kNative, "--text", "Shown as Wayland shows it",
         "--width", "420", "--height", "160"});
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());

  const auto listed = agent->call("list_targets", mcp_process::Json::object(), 30s);
  ASSERT_FALSE(listed.error) << listed.text;
  EXPECT_EQ(listed.data.value("window_ask", false), true) << listed.text;
  EXPECT_NE(listed.text.find("\"window\": \"ask\""), std::string::npos) << listed.text;

  struct Take {
    mcp_process::Json target;
    std::vector<std::string> row_names;
    std::string name;
  };
  const Take takes[] = {
      {{{"app", "XTerm"}}, {"notes for the take", "xterm"}, "gnome-agent-xterm"},
      {"ask", {"native notes", "zenity"}, "gnome-agent-ask"},
  };
  for (std::size_t n = 0; n < std::size(takes); ++n) {
    const Take& take = takes[n];
    SCOPED_TRACE(take.name);
    const std::size_t before = recordings().size();
    const int call = agent->send_call("record_start", {{"window", take.target}, {"countdown", 1}});
    // The person answers the desktop's dialog, the launcher showing or not.
    const auto choose = [&](const DesktopPicture& p, const ShareDialog& d) { return row_naming(**ocr, p, d, take.row_names); };
    const Status answered = answer_dialog(choose, 2s, 60s, take.name);
    ASSERT_TRUE(answered) << "the desktop's dialog did not take the person's answer: " << answered.error().to_string()
                          << "\n" << said();
    const mcp_process::Json reply = agent->next_answer(90s);
    ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == call) << "record_start did not answer\n" << said();
    const auto started = mcp_process::Mcp::result_of(reply);
    ASSERT_FALSE(started.error) << "record_start: " << started.text << "\n" << said();
    ASSERT_TRUE(eventually([&] { return recordings().size() > before; }, 30s)) << said();
    ASSERT_TRUE(eventually([&] { return segment_count(recordings().front()) > 0; }, 30s)) << said();
    const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
    ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
    const fs::path movie = session_movie(recordings().front(), take.name);
    auto probe = e2e::probe(movie, scratch());
    ASSERT_TRUE(probe) << probe.error().to_string();
    ASSERT_FALSE(probe->streams.empty());
    const e2e::Stream& v = probe->streams[0];
    if (n == 0) {
      EXPECT_TRUE(std::abs(v.width - terminal->width) <= 64 && std::abs(v.height - terminal->height) <= 64)
          << "the agent's take of a " << terminal->width << "\u00d7" << terminal->height << " window is " << v.width
          << "\u00d7" << v.height;
    } else {
      EXPECT_TRUE(v.width < bare_.width / 2 && v.height < bare_.height / 2)
          << "the window picked in the dialog was recorded at " << v.width << "\u00d7" << v.height;
    }
    if (n == 0) {
      // By its title the native window is not found, and the agent hears
      // how to record it.
      const auto refused = agent->call("record_start", {{"window", kNative}}, 30s);
      EXPECT_TRUE(refused.error);
      EXPECT_NE(refused.text.find("\"window\": \"ask\""), std::string::npos) << refused.text;
    }
  }
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// The desktop's window dialog never offers a window of ours: an agent's
// "ask" take, started while the person has the launcher open from the
// projects screen's "New recording", and again after it, lists the person's
// windows and no Palvoro window.
TEST_F(GnomeShell, TheWindowDialogOffersNoWindowOfOurs) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog's rows (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  spawn({"xterm", "-geometry", "72x20+90+120", "-title", kTerminalTitle});
  ASSERT_TRUE(window_named(std::string("^") + kTerminalTitle + "$", 30s)) << "the terminal did not show";
  settings::Settings settings = agent_settings();
  settings.target = settings::TargetKind::window;
  const pid_t app = start_program(settings);
  const auto projects = window_named("^Projects$", 10s);
  ASSERT_TRUE(projects);
  // What the dialog offers: the person's windows, none of ours.
  const auto check_rows = [&](const std::string& name) {
    std::optional<DesktopPicture> asked;
    std::optional<ShareDialog> dialog;
    // The dialog as it holds still with its rows.
    const bool shown = person_->look_until([&](const DesktopPicture& p) {
      auto d = platform::testing::find_share_dialog(p);
      const bool same = d && dialog && d->rows.size() == dialog->rows.size() && !d->rows.empty();
      dialog = d;
      asked = p;
      return same;
    }, 60s).has_value();
    EXPECT_TRUE(shown) << "the desktop did not ask\n" << said();
    if (!shown) return;
    keep(*asked, name);
    const auto ours = row_naming(**ocr, *asked, *dialog, {"projects", "palvoro"});
    EXPECT_FALSE(ours) << "the desktop's dialog offers a window of ours: row " << (ours ? *ours : 0);
    const auto theirs = row_naming(**ocr, *asked, *dialog, {"notes for the take", "xterm"});
    EXPECT_TRUE(theirs) << theirs.error().to_string();
    close_leftover_dialog();
  };
  const auto seen = projects_button(60s);
  ASSERT_TRUE(seen) << "the projects screen shows no New recording button\n" << said();
  keep(seen->picture, "gnome-no-own-window-projects-clicked");
  std::string pressed;
  const Status launcher = press_main_button("^Projects$", seen->button, [&](std::chrono::milliseconds wait) {
    return window_named("^Palvoro launcher$", wait).has_value();
  }, pressed);
  if (!launcher)
    if (auto d = person_->look()) keep(*d, "gnome-no-own-window-no-launcher");
  ASSERT_TRUE(launcher) << "\u201cNew recording\u201d opened no launcher (at " << pressed << "): "
                        << launcher.error().to_string() << "\n" << said();
  // The person's own window take from that launcher.
  ASSERT_TRUE(holds_still("^Palvoro launcher$"));
  press_launcher_button();
  if (HasFatalFailure()) return;
  check_rows("gnome-no-own-window-person");
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const int call = agent->send_call("record_start", {{"window", "ask"}, {"countdown", 1}});
    check_rows("gnome-no-own-window-" + std::to_string(n));
    const mcp_process::Json reply = agent->next_answer(90s);
    ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == call) << "record_start did not answer\n" << said();
    EXPECT_TRUE(mcp_process::Mcp::result_of(reply).error);
  }
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An Area take over the control bar's usual place (the bottom centre): the
// bar shows outside the area, where the person stops the take with it, and
// the recording is the area, an odd side taking in one more row.
TEST_F(GnomeShell, AnAreaTakeOverTheBarsPlaceShowsTheBarOutsideIt) {
  settings::Settings s = base_settings();
  s.target = settings::TargetKind::area;
  const pid_t app = start_program(s);
  press_start();
  if (HasFatalFailure()) return;
  // The picker covers the monitor; the person draws the area and records it.
  // Drawn and holding still before the person drags on it.
  ASSERT_TRUE(holds_still("^Palvoro picker$"));
  const Rect area{660, 700, 600, 375};
  PV_ASSERT_OK(person_->drag(area.x, area.y, area.x + area.width, area.y + area.height));
  // Its "Record area", the accent button beside the area, where it stands
  // once the picker has drawn the whole drag.
  ASSERT_TRUE(holds_still("^Palvoro picker$"));
  std::optional<Rect> record;
  auto drawn = person_->look_until([&](const DesktopPicture& p) {
    record = main_button(p, Rect{0, kTopBar + 1, p.width, p.height - kTopBar - 1});
    return record.has_value();
  }, 10s);
  ASSERT_TRUE(drawn) << "the picker shows no Record area button";
  keep(*drawn, "gnome-area-1-drawn");
  PV_ASSERT_OK(person_->click(record->cx(), record->cy()));
  // The desktop may ask for the monitor first: whichever comes, its dialog
  // or the take, is waited for.
  bool asked = false;
  ASSERT_TRUE(eventually([&] {
    asked = person_->look_until(
        [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 300ms).has_value();
    return asked || !recordings().empty();
  }, 60s)) << "the area take did not start and the desktop did not ask\n" << said();
  if (asked) {
    const Status answered = answer_dialog(row(0), 0s, 30s, "gnome-area");
    ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  }
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << "the area take did not start\n" << said();
  ASSERT_TRUE(eventually([&] { return segment_count(recordings().front()) > 0; }, 30s)) << said();
  const auto bar = window_named("^Palvoro control bar$", 15s);
  if (auto now = person_->look()) keep(*now, "gnome-area-2-recording");
  if (!bar) {
    // Where the bar is, shown or not.
    std::string where;
    std::istringstream ids(xdo({"search", "--name", "^Palvoro control bar$"}).out);
    for (std::string id; ids >> id;) where += "\n  " + id + ": " + xdo({"getwindowgeometry", id}).out;
    ADD_FAILURE() << "no control bar shows during the area take; its windows:" << where << "\n" << said();
    return;
  }
  const bool apart = bar->x + bar->width <= area.x || bar->x >= area.x + area.width ||
                     bar->y + bar->height <= area.y || bar->y >= area.y + area.height;
  EXPECT_TRUE(apart) << "the control bar (" << bar->x << "," << bar->y << " " << bar->width << "\u00d7"
                     << bar->height << ") lies over the area";
  stop_with_the_bar();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  const fs::path movie = session_movie(recordings().front(), "area-take");
  auto probe = e2e::probe(movie, scratch());
  ASSERT_TRUE(probe) << probe.error().to_string();
  ASSERT_FALSE(probe->streams.empty());
  EXPECT_EQ(probe->streams[0].width, area.width);
  EXPECT_EQ(probe->streams[0].height, area.height + 1);
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent's Display take drives a terminal on this desktop: the person
// answers one question of the desktop's for the take (what to record and
// the pointer and keyboard, in one dialog, nothing of ours over it), the
// agent's click and typing act, a second action asks nothing, and the click
// is in the take with its zoom and the typed line in its frames.
TEST_F(GnomeShell, AnAgentsDisplayTakeAsksOnceAndItsClickAndTypingAct) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  const auto terminal = open_terminal();
  ASSERT_TRUE(terminal) << "the terminal did not show";
  // Its first lines, where the typed line and its echo show (with room
  // above: XWayland's place for a framed window may lie below its top).
  const Rect first_lines{terminal->x - 20, std::max(kTopBar + 1, terminal->y - 60), terminal->width + 40, 150};
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());

  const int call = agent->send_call_with_progress("record_start", {{"display", "main"}, {"countdown", 1}}, "start");
  // Palvoro's own question first, in its window's corner: it says that the
  // desktop asks next.
  const auto projects = window_named("^Projects$", 10s);
  ASSERT_TRUE(projects);
  std::optional<Rect> record_button;
  std::string question;
  auto asked_first = person_->look_until([&](const DesktopPicture& p) {
    question.clear();
    record_button.reset();
    for (const auto& l : read_words(**ocr, p, *projects)) {
      question += l.text + "\n";
      // The toast's button: a line of its own.
      if (l.words.size() == 1 && e2e::edits_to_find("record", e2e::normalized(l.text)) == 0 &&
          e2e::normalized(l.text).size() <= 7)
        record_button = Rect{int(l.words[0].x), int(l.words[0].y), int(l.words[0].width), int(l.words[0].height)};
    }
    return record_button.has_value() && e2e::normalized(question).find("every time") != std::string::npos;
  }, 30s);
  if (auto now = person_->look()) keep(*now, "gnome-hands-0-question");
  ASSERT_TRUE(asked_first) << "the agent's question did not show; the window reads:\n"
                           << question << "the agent heard: " << agent->next_message(1s).dump() << "\n" << said();
  EXPECT_LE(e2e::edits_to_find("allow remote interaction", e2e::normalized(question)), 3u)
      << "the question does not say that the desktop asks to allow remote interaction:\n" << question;
  // The first take of the run already says how long that answer holds.
  EXPECT_LE(e2e::edits_to_find("for this take", e2e::normalized(question)), 2u)
      << "the question does not say how long the desktop's answer holds:\n" << question;
  PV_ASSERT_OK(person_->click(record_button->cx(), record_button->cy()));
  // The desktop asks once for the take; nothing of ours lies over it.
  auto asked = person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 60s);
  ASSERT_TRUE(asked) << "the desktop did not ask\n" << said();
  const ShareDialog shown = *platform::testing::find_share_dialog(*asked);
  for (const std::string& title : {std::string("^Palvoro control bar$"), std::string("^Palvoro launcher$"),
                                   std::string("^Palvoro request$")}) {
    for (const Named& w : windows(title)) {
      const bool apart = w.box.x + w.box.width <= shown.window.x || w.box.x >= shown.window.x + shown.window.width ||
                         w.box.y + w.box.height <= shown.window.y || w.box.y >= shown.window.y + shown.window.height;
      EXPECT_TRUE(apart) << w.name << " lies over the desktop's dialog";
    }
  }
  // The agent hears what its start waits for.
  bool progress = false;
  const Status answered = answer_remote_dialog(**ocr, {}, "gnome-hands-1");
  ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  mcp_process::Json reply;
  for (auto end = Clock::now() + 90s; Clock::now() < end;) {
    reply = agent->next_message(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!reply.is_object()) break;
    if (reply.value("method", std::string()) == "notifications/progress") {
      progress = progress || reply["params"].value("message", std::string()).find("remote interaction") != std::string::npos;
      continue;
    }
    if (reply.value("id", 0) == call) break;
  }
  EXPECT_TRUE(progress) << "no progress said that the desktop asks to allow remote interaction";
  ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == call) << "record_start did not answer\n" << said();
  const auto started = mcp_process::Mcp::result_of(reply);
  ASSERT_FALSE(started.error) << "record_start: " << started.text << "\n" << said();
  ASSERT_TRUE(eventually([&] { return !recordings().empty() && segment_count(recordings().front()) > 0; }, 30s))
      << said();

  // A click into the terminal, then a line typed: no dialog comes again.
  const double cx = terminal->x + terminal->width / 2.0, cy = terminal->y + terminal->height / 2.0;
  const auto clicked = agent->call("click", {{"target", {cx, cy}}}, 60s);
  if (auto now = person_->look()) keep(*now, "gnome-hands-2-clicked");
  ASSERT_FALSE(clicked.error) << "click: " << clicked.text << "\n" << said();
  EXPECT_FALSE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 1500ms))
      << "the desktop asked again for the agent's click";
  constexpr const char* kLine = "echo typed by the agent";
  const auto typed = agent->call("type", {{"text", kLine}, {"enter", true}, {"app", "XTerm"}}, 90s);
  ASSERT_FALSE(typed.error) << "type: " << typed.text << "\n" << said();
  EXPECT_FALSE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 1500ms))
      << "the desktop asked again for the agent's typing";
  // A second click, and the person's hand moves while its glide runs (to
  // and fro near the screen's foot, far from the glide): the click does not
  // happen, and the agent hears that the person took over.
  const int second = agent->send_call("click", {{"target", {terminal->x + 40.0, terminal->y + 40.0}}});
  mcp_process::Json second_reply;
  for (int i = 0; i < 1000 && !(second_reply.is_object() && second_reply.value("id", 0) == second); ++i) {
    PV_ASSERT_OK(person_->move(bare_.width / 2 + (i % 2 ? 60 : -60), bare_.height - 120));
    second_reply = agent->next_answer(20ms);
  }
  ASSERT_TRUE(second_reply.is_object() && second_reply.value("id", 0) == second) << "the second click did not answer";
  const auto took_over = mcp_process::Mcp::result_of(second_reply);
  EXPECT_TRUE(took_over.error) << "the click went ahead while the person's hand moved: " << took_over.text;
  EXPECT_EQ(took_over.code(), "person_took_over") << took_over.text;
  // The desktop sends a picture as the screen changes: the person's hand
  // moves aside, now that the agent is done, so that one comes.
  PV_ASSERT_OK(person_->move(bare_.width - 200, bare_.height - 200));
  std::string read_back;
  auto shows_line = person_->look_until([&](const DesktopPicture& p) {
    read_back.clear();
    for (const auto& l : read_words(**ocr, p, first_lines)) read_back += l.text + "\n";
    return e2e::normalized(read_back).find("echo typed by the agent") != std::string::npos;
  }, 20s);
  const bool on_screen = shows_line.has_value();
  if (shows_line) keep(*shows_line, "gnome-hands-3-typed");
  else if (auto now = person_->look()) keep(*now, "gnome-hands-3-not-typed");
  EXPECT_TRUE(on_screen) << "the typed line does not show in the terminal; type answered: " << typed.text
                         << "\nthe terminal (" << terminal->x << "," << terminal->y << " " << terminal->width << "\u00d7"
                         << terminal->height << ") reads:\n" << read_back << said();

  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  // The agent's click is in the take, where it clicked, with its zoom.
  const auto timeline = agent->call("get_timeline", mcp_process::Json::object(), 60s);
  ASSERT_FALSE(timeline.error) << timeline.text;
  const mcp_process::Json clicks = timeline.data.value("clicks", mcp_process::Json::array());
  EXPECT_EQ(clicks.size(), 1u) << stopped.text << "\n" << timeline.data.dump().substr(0, 1500);
  EXPECT_FALSE(timeline.data.value("zooms", mcp_process::Json::array()).empty())
      << "the agent's click got no zoom: " << timeline.data.dump().substr(0, 1500);
  // The typed line in the take's frames.
  const fs::path movie = session_movie(recordings().front(), "gnome-hands-take");
  bool in_frames = false;
  std::string last_read;
  {
    FrameReader reader(movie, bare_.width, bare_.height);
    std::optional<DesktopPicture> last;
    for (auto f = reader.next(); f; f = reader.next()) last = std::move(f);
    ASSERT_TRUE(last) << "no frame could be read from " << movie;
    // The take's last frame: the line typed, and the shell's answer to it.
    for (const auto& l : read_words(**ocr, *last, first_lines)) last_read += l.text + "\n";
    in_frames = e2e::normalized(last_read).find("echo typed by the agent") != std::string::npos;
    keep(*last, "gnome-hands-4-frame-last");
  }
  EXPECT_TRUE(in_frames) << "the take's last frame does not show the typed line; it reads:\n" << last_read;
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent's Display take that looks between its clicks: each look is a
// picture of the take's own stream, answered at once, and the desktop asks
// nothing more; no frame of the take shows a dialog of the desktop's.
TEST_F(GnomeShell, AnAgentsLooksDuringItsDisplayTakeAskNothingMore) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  const auto terminal = open_terminal();
  ASSERT_TRUE(terminal) << "the terminal did not show";
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  ASSERT_TRUE(begin_agents_display_take(*agent, **ocr, "gnome-look-1"));

  const double cx = terminal->x + terminal->width / 2.0, cy = terminal->y + terminal->height / 2.0;
  for (int round = 0; round < 2; ++round) {
    const auto clicked = agent->call("click", {{"target", {cx + 40 * round, cy}}}, 60s);
    ASSERT_FALSE(clicked.error) << "click: " << clicked.text << "\n" << said();
    const auto asked = Clock::now();
    const auto looked = agent->call("look", mcp_process::Json::object(), 30s);
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    if (auto now = person_->look()) keep(*now, "gnome-look-2-after-look-" + std::to_string(round));
    ASSERT_FALSE(looked.error) << "look: " << looked.text << "\n" << said();
    EXPECT_LT(took, 15.0) << "look answered after " << took << " s";
    const auto size = looked.data.value("size", mcp_process::Json::array());
    EXPECT_EQ(size, mcp_process::Json::array({bare_.width, bare_.height})) << looked.text;
    EXPECT_FALSE(person_->look_until(
        [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 1500ms))
        << "the desktop asked again for the agent's look";
  }

  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  const std::vector<int> with_dialog = frames_with_a_dialog(recordings().front(), "gnome-look-take");
  EXPECT_TRUE(with_dialog.empty()) << with_dialog.size() << " frames of the take show the desktop's dialog, the first "
                                   << (with_dialog.empty() ? 0 : with_dialog.front());
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// During an agent's Display take, find {"text"} reads each label of a plain
// window where it lies: its buttons side by side on one row are found one
// by one.
// Ten agent takes in one run, each asked about, recorded and stopped: the
// program's log holds no GLib critical (the accessibility bus's names change
// hands around every take).
TEST_F(GnomeShell, TenAgentTakesLeaveNoGLibCritical) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  std::string window = "^Projects$";
  for (std::size_t take = 0; take < 10; ++take) {
    SCOPED_TRACE("take " + std::to_string(take + 1));
    const std::size_t before = projects().size();
    ASSERT_TRUE(begin_agents_display_take(*agent, **ocr, "gnome-ten-" + std::to_string(take + 1), window));
    const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
    ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
    const fs::path made = expect_take_in_editor(before);
    ASSERT_FALSE(made.empty());
    window = editor_title(made);
  }
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
  const std::string told = slurp(err());
  std::size_t criticals = 0;
  for (auto at = told.find("GLib-CRITICAL"); at != std::string::npos; at = told.find("GLib-CRITICAL", at + 1))
    ++criticals;
  std::cerr << "GLib-CRITICAL lines over ten agent takes: " << criticals << "\n";
  EXPECT_EQ(criticals, 0u) << said();
}

TEST_F(GnomeShell, AnAgentFindsEachButtonsLabelOnTheScreen) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser (scripts/deps installs Tesseract): " << ocr.error().to_string();
  const fs::path log = scratch() / "demo-window.txt";
  test::write_text(log, "");
  auto given = desktop_->give(dir().string());
  ASSERT_TRUE(given) << given.error().to_string();
  spawn({PALVORO_DEMO_WINDOW, log.string(), "200", "200", "1280", "640"});
  const auto demo = window_named("^Palvoro test application$", 30s);
  ASSERT_TRUE(demo) << "the demo window did not show";
  ASSERT_TRUE(eventually([&] { return slurp(log).find("ready") != std::string::npos; }, 20s));
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  ASSERT_TRUE(begin_agents_display_take(*agent, **ocr, "gnome-find-1"));
  // The projects screen may lie over the window: the window comes in front.
  PV_ASSERT_OK(person_->click(demo->x + 1100, demo->y + 580));
  if (auto now = person_->look()) keep(*now, "gnome-find-2-window");

  struct Label {
    const char* text;
    Rect box;  // the button, in the window
  };
  const Label labels[] = {{"Open", {140, 190, 240, 110}}, {"Save", {520, 190, 240, 110}}, {"Share", {900, 190, 240, 110}}};
  for (const Label& l : labels) {
    const auto found = agent->call("find", {{"text", l.text}}, 60s);
    ASSERT_FALSE(found.error) << "find: " << found.text << "\n" << said();
    const auto pieces = found.data.value("text", mcp_process::Json::array());
    ASSERT_FALSE(pieces.empty()) << l.text << ": " << found.text;
    const auto& first = pieces.front();
    const double x = first.value("x", -1.0) + first.value("width", 0.0) / 2 - demo->x;
    const double y = first.value("y", -1.0) + first.value("height", 0.0) / 2 - demo->y;
    EXPECT_TRUE(x > l.box.x && x < l.box.x + l.box.width && y > l.box.y && y < l.box.y + l.box.height)
        << l.text << " found at " << first.dump() << " in a window at " << demo->x << "," << demo->y;
    EXPECT_EQ(first.value("text", std::string()), l.text) << found.text;
  }
  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent's Display take that types into a native Wayland terminal by its
// app's name: before the agent's click nothing tells what has the keyboard
// and the typing is refused with the reason; after its click into the
// terminal, the typed line and a key run there, and the line's output is in
// the take's frames.
TEST_F(GnomeShell, AnAgentsDisplayTakeTypesIntoANativeTerminal) {
  if (!e2e::have_program("foot")) GTEST_SKIP() << "foot is not installed (scripts/deps installs it)";
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser (scripts/deps installs Tesseract): " << ocr.error().to_string();
  auto given = desktop_->give(dir().string());
  ASSERT_TRUE(given) << given.error().to_string();
  const auto terminal = open_native_terminal();
  if (auto now = person_->look()) keep(*now, "gnome-native-0-terminal");
  ASSERT_TRUE(terminal) << "the native terminal did not show";
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  ASSERT_TRUE(begin_agents_display_take(*agent, **ocr, "gnome-native-1"));

  const auto unclicked = agent->call("type", {{"text", "echo too soon"}, {"app", "foot"}}, 60s);
  EXPECT_TRUE(unclicked.error) << "typing before any click went through: " << unclicked.text;
  const double cx = terminal->x + terminal->width / 2.0, cy = terminal->y + terminal->height / 2.0;
  const auto clicked = agent->call("click", {{"target", {cx, cy}}}, 60s);
  ASSERT_FALSE(clicked.error) << "click: " << clicked.text << "\n" << said();
  const auto typed = agent->call("type", {{"text", "echo typed natively; echo $((6*7))x"}, {"app", "foot"}}, 90s);
  ASSERT_FALSE(typed.error) << "type: " << typed.text << "\n" << said();
  const auto pressed = agent->call("key", {{"keys", "enter"}, {"app", "foot"}}, 60s);
  ASSERT_FALSE(pressed.error) << "key: " << pressed.text << "\n" << said();
  PV_ASSERT_OK(person_->move(bare_.width - 200, bare_.height - 200));
  std::string read_back;
  const auto ran = person_->look_until([&](const DesktopPicture& p) {
    read_back.clear();
    for (const auto& l : read_words(**ocr, p, *terminal)) read_back += l.text + "\n";
    return e2e::normalized(read_back).find("42x") != std::string::npos;
  }, 20s);
  if (ran) keep(*ran, "gnome-native-2-ran");
  else if (auto now = person_->look()) keep(*now, "gnome-native-2-did-not-run");
  EXPECT_TRUE(ran) << "the typed line did not run in the terminal; it reads:\n" << read_back << said();
  EXPECT_EQ(e2e::normalized(read_back).find("too soon"), std::string::npos) << read_back;
  // With no app named, the keys go to the window the agent's click left in
  // front.
  const auto unnamed = agent->call("type", {{"text", "echo $((5*5))y"}, {"enter", true}}, 90s);
  ASSERT_FALSE(unnamed.error) << "type with no app: " << unnamed.text << "\n" << said();
  PV_ASSERT_OK(person_->move(bare_.width - 220, bare_.height - 200));
  const auto ran_unnamed = person_->look_until([&](const DesktopPicture& p) {
    read_back.clear();
    for (const auto& l : read_words(**ocr, p, *terminal)) read_back += l.text + "\n";
    return e2e::normalized(read_back).find("25y") != std::string::npos;
  }, 20s);
  if (ran_unnamed) keep(*ran_unnamed, "gnome-native-2-ran-unnamed");
  EXPECT_TRUE(ran_unnamed) << "the line typed with no app named did not run; the terminal reads:\n" << read_back;

  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  std::string last_read;
  {
    FrameReader reader(session_movie(recordings().front(), "gnome-native-take"), bare_.width, bare_.height);
    std::optional<DesktopPicture> last;
    for (auto f = reader.next(); f; f = reader.next()) last = std::move(f);
    ASSERT_TRUE(last) << "no frame could be read of the take";
    keep(*last, "gnome-native-3-frame-last");
    for (const auto& l : read_words(**ocr, *last, *terminal)) last_read += l.text + "\n";
  }
  EXPECT_NE(e2e::normalized(last_read).find("25y"), std::string::npos)
      << "the take's last frame does not show the line's output; it reads:\n" << last_read;
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent's Display take that types into a native GTK 4 text editor by
// its app's name: the editor answers no collection query and announced its
// focus before the program looked, yet after the agent's click into the
// page the line goes in, and the take's last frame shows it.
TEST_F(GnomeShell, AnAgentsDisplayTakeTypesIntoANativeTextEditor) {
  if (!e2e::have_program("gnome-text-editor"))
    GTEST_SKIP() << "gnome-text-editor is not installed (scripts/deps installs it)";
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser (scripts/deps installs Tesseract): " << ocr.error().to_string();
  auto given = desktop_->give(dir().string());
  ASSERT_TRUE(given) << given.error().to_string();
  const auto editor = open_native_editor();
  if (auto now = person_->look()) keep(*now, "gnome-editor-0-window");
  ASSERT_TRUE(editor) << "the text editor did not show\n" << said();
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  ASSERT_TRUE(begin_agents_display_take(*agent, **ocr, "gnome-editor-1"));

  // Into the page, below the header bar.
  const double cx = editor->x + editor->width / 2.0, cy = editor->y + editor->height * 0.6;
  const auto clicked = agent->call("click", {{"target", {cx, cy}}}, 60s);
  ASSERT_FALSE(clicked.error) << "click: " << clicked.text << "\n" << said();
  const auto typed =
      agent->call("type", {{"text", "Quarterly numbers look great"}, {"app", "gnome-text-editor"}}, 90s);
  ASSERT_FALSE(typed.error) << "type: " << typed.text << "\n" << said();
  PV_ASSERT_OK(person_->move(bare_.width - 200, bare_.height - 200));
  std::string read_back;
  const auto shown = person_->look_until([&](const DesktopPicture& p) {
    read_back.clear();
    for (const auto& l : read_words(**ocr, p, *editor)) read_back += l.text + "\n";
    return e2e::edits_to_find("quarterly numbers look great", e2e::normalized(read_back)) <= 2;
  }, 20s);
  if (shown) keep(*shown, "gnome-editor-2-typed");
  else if (auto now = person_->look()) keep(*now, "gnome-editor-2-not-typed");
  EXPECT_TRUE(shown) << "the typed line is not in the editor; it reads:\n" << read_back << said();

  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  std::string last_read;
  {
    FrameReader reader(session_movie(recordings().front(), "gnome-editor-take"), bare_.width, bare_.height);
    std::optional<DesktopPicture> last;
    for (auto f = reader.next(); f; f = reader.next()) last = std::move(f);
    ASSERT_TRUE(last) << "no frame could be read of the take";
    keep(*last, "gnome-editor-3-frame-last");
    for (const auto& l : read_words(**ocr, *last, *editor)) last_read += l.text + "\n";
  }
  EXPECT_LE(e2e::edits_to_find("quarterly numbers look great", e2e::normalized(last_read)), 2u)
      << "the take's last frame does not show the typed line; it reads:\n" << last_read;
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// Outside a take an agent's look at a window asks the person once, and the
// agent hears that the desktop asks; the next look asks nothing.
TEST_F(GnomeShell, AnAgentsStillOutsideATakeAsksOnceAndSaysSo) {
  const auto terminal = open_terminal();
  ASSERT_TRUE(terminal) << "the terminal did not show";
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  const int call = agent->send_call_with_progress("look", {{"app", "XTerm"}}, "look");
  const Status answered = answer_dialog(row(0), 1500ms, 60s, "gnome-still-1");
  ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  bool told = false;
  mcp_process::Json reply;
  for (auto end = Clock::now() + 60s; Clock::now() < end;) {
    reply = agent->next_message(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!reply.is_object()) break;
    if (reply.value("method", std::string()) == "notifications/progress") {
      told = told || reply["params"].value("message", std::string()).find("asks the person") != std::string::npos;
      continue;
    }
    if (reply.value("id", 0) == call) break;
  }
  EXPECT_TRUE(told) << "the agent did not hear that the desktop asks";
  ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == call) << "look did not answer\n" << said();
  const auto first = mcp_process::Mcp::result_of(reply);
  ASSERT_FALSE(first.error) << "look: " << first.text << "\n" << said();

  const int again = agent->send_call_with_progress("look", {{"app", "XTerm"}}, "look-again");
  EXPECT_FALSE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 3s))
      << "the desktop asked again for the second look";
  told = false;
  for (auto end = Clock::now() + 30s; Clock::now() < end;) {
    reply = agent->next_message(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!reply.is_object()) break;
    if (reply.value("method", std::string()) == "notifications/progress") {
      told = true;
      continue;
    }
    if (reply.value("id", 0) == again) break;
  }
  EXPECT_FALSE(told) << "the second look said that the desktop asks";
  ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == again) << "the second look did not answer\n" << said();
  const auto second = mcp_process::Mcp::result_of(reply);
  EXPECT_FALSE(second.error) << "look: " << second.text;
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

// An agent's look outside a take waits for the person's answer to the
// desktop's dialog. SIGTERM while the dialog is still open ends the program
// soon, without that answer: the desktop's request is ended with it.
TEST_F(GnomeShell, SigtermWhileTheDesktopAsksForAnAgentsLookEndsSoon) {
  const auto terminal = open_terminal();
  ASSERT_TRUE(terminal) << "the terminal did not show";
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  (void)agent->send_call_with_progress("look", {{"app", "XTerm"}}, "look");
  ASSERT_TRUE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 60s))
      << "the desktop did not ask\n" << said();
  const auto sent = Clock::now();
  // Far below the request's own five minutes; above what a loaded machine
  // needs to end: a bound on a hang.
  ::kill(app, SIGTERM);
  int status = 0;
  const bool ended = eventually([&] { return ::waitpid(app, &status, WNOHANG) == app; }, 10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
  if (ended) std::erase(running_, app);
  ASSERT_TRUE(ended) << "the program did not end within 10 s of SIGTERM\n" << said();
  std::cout << "ended " << took.count() << " ms after SIGTERM with the desktop's dialog open\n";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  agent.reset();
}

// An agent's Window take of a terminal by its app: the desktop asks once
// for the window and the pointer and keyboard, and a cue and a click give
// the take two clicks, in the take's own places (from the window's
// top-left, as the desktop's stream of one window places the pointer).
TEST_F(GnomeShell, AnAgentsWindowTakeKeepsItsCueAndClickInTheTakesPlaces) {
  auto ocr = platform::text::open_text_recognizer();
  ASSERT_TRUE(ocr) << "no text recogniser to read the dialog (scripts/deps installs Tesseract): "
                   << ocr.error().to_string();
  const auto terminal = open_terminal();
  ASSERT_TRUE(terminal) << "the terminal did not show";
  const pid_t app = start_program(agent_settings());
  auto agent = start_agent();
  ASSERT_TRUE(agent && agent->started());
  const int call = agent->send_call("record_start", {{"window", {{"app", "XTerm"}}}, {"countdown", 1}});
  const Status answered = answer_remote_dialog(**ocr, {"notes for the take"}, "gnome-hands-window");
  ASSERT_TRUE(answered) << answered.error().to_string() << "\n" << said();
  const mcp_process::Json reply = agent->next_answer(90s);
  ASSERT_TRUE(reply.is_object() && reply.value("id", 0) == call) << "record_start did not answer\n" << said();
  const auto started = mcp_process::Mcp::result_of(reply);
  ASSERT_FALSE(started.error) << "record_start: " << started.text << "\n" << said();
  EXPECT_EQ(started.data.value("pointer_and_keyboard", false), true) << started.text;
  ASSERT_TRUE(eventually([&] { return !recordings().empty() && segment_count(recordings().front()) > 0; }, 30s))
      << said();

  const double cue_at[2] = {120, 80}, click_at[2] = {320, 180};
  const auto cued = agent->call("cue", {{"target", {cue_at[0], cue_at[1]}}}, 60s);
  ASSERT_FALSE(cued.error) << "cue: " << cued.text << "\n" << said();
  const auto clicked = agent->call("click", {{"target", {click_at[0], click_at[1]}}}, 60s);
  ASSERT_FALSE(clicked.error) << "click: " << clicked.text << "\n" << said();
  EXPECT_FALSE(person_->look_until(
      [](const DesktopPicture& p) { return platform::testing::find_share_dialog(p).has_value(); }, 1500ms))
      << "the desktop asked again for the agent's click";
  if (auto now = person_->look()) keep(*now, "gnome-hands-window-clicked");
  const auto stopped = agent->call("record_stop", mcp_process::Json::object(), 120s);
  ASSERT_FALSE(stopped.error) << "record_stop: " << stopped.text << "\n" << said();
  ASSERT_FALSE(expect_take_in_editor(0).empty());
  const fs::path movie = session_movie(recordings().front(), "gnome-hands-window-take");
  auto probe = e2e::probe(movie, scratch());
  ASSERT_TRUE(probe && !probe->streams.empty());
  const double w = probe->streams[0].width, h = probe->streams[0].height;
  const auto timeline = agent->call("get_timeline", mcp_process::Json::object(), 60s);
  ASSERT_FALSE(timeline.error) << timeline.text;
  const mcp_process::Json clicks = timeline.data.value("clicks", mcp_process::Json::array());
  ASSERT_EQ(clicks.size(), 2u) << stopped.text << "\n" << timeline.data.dump().substr(0, 1500);
  double at[2][2];
  for (std::size_t i = 0; i < 2; ++i) {
    const mcp_process::Json point = clicks[i].value("point", mcp_process::Json::array());
    ASSERT_EQ(point.size(), 2u) << clicks[i].dump();
    at[i][0] = point[0].get<double>();
    at[i][1] = point[1].get<double>();
    EXPECT_TRUE(at[i][0] >= 0 && at[i][0] <= w && at[i][1] >= 0 && at[i][1] <= h)
        << "click " << i << " at " << point.dump() << " lies outside the " << w << "\u00d7" << h << " take";
  }
  // Apart as the cue and the click were asked (the window's own frame may
  // shift both alike).
  EXPECT_NEAR(at[1][0] - at[0][0], click_at[0] - cue_at[0], 4.0) << clicks.dump();
  EXPECT_NEAR(at[1][1] - at[0][1], click_at[1] - cue_at[1], 4.0) << clicks.dump();
  agent.reset();
  EXPECT_TRUE(quit(app)) << "the program did not end";
}

}  // namespace
}  // namespace palvoro
