// "Editor settings" drawn headless: rows edit the preferences in place, the
// presets folder through a scripted chooser, the zoom limit, and what the
// sheet reports as changed.

#include "editor/src/prefs/settings_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "base/testing/testing.h"
#include "project/src/presets/presets.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using settings_sheet::Changes;
using settings_sheet::SettingsSheetState;

// Runs the sheet frame by frame against a scripted folder chooser. The chooser answers on its own
// thread, so asked, answer and wakes are shared with the test under the mutex, and the condition
// variable signals each change to them.
class SettingsSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_kit::install(host);
    choosers::set_backend([this](const choosers::ChooserRequest& r, const std::atomic<bool>& stop) {
      // Records the request, then holds the chooser open until the test answers or the chooser is
      // told to stop. The stop flag does not signal the condition variable, so the wait wakes
      // every 5 ms to look at it.
      std::unique_lock lock(mutex);
      asked.push_back(r);
      cv.notify_all();
      while (!answer && !stop.load()) cv.wait_for(lock, std::chrono::milliseconds(5));
      // A chooser stopped without an answer returns empty paths, the same as a cancel. The answer
      // is used up here, so the next chooser waits for one of its own.
      choosers::ChosenPaths a = answer ? *answer : choosers::ChosenPaths();
      answer.reset();
      return a;
    });
  }
  void TearDown() override {
    // The backend captures this fixture, so the pending choice is dropped, the choosers closed and
    // the backend replaced before the mutex and the other members are destroyed.
    state.pending_folder.reset();
    choosers::close_all();
    choosers::set_backend({});
  }
  void answer_with(choosers::ChosenPaths a) {
    std::lock_guard lock(mutex);
    answer = std::move(a);
    cv.notify_all();
  }
  // Waits for the chooser's thread (a signal; the bound only keeps a broken
  // build from hanging).
  bool wait_asked(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return asked.size() >= n; });
  }
  bool wait_wakes(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return wakes >= n; });
  }
  // Frames until the sheet has come in.
  void settle() {
    // Thirty frames are half a second of the fixture's own clock; no real time is waited for.
    for (int i = 0; i < 30; ++i) frame();
  }
  Changes frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {1000, 800};
    time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    // The last argument is the wake function. It takes the mutex because the chooser's thread can
    // call it while the test waits in wait_wakes.
    Changes c = settings_sheet::show(state, ui, prefs, has_path, presets_folder, effects, [this] {
      std::lock_guard lock(mutex);
      ++wakes;
      cv.notify_all();
    });
    host.end_frame();
    return c;
  }
  // The control named `label` (a row's control shares its row's name; the
  // control is the later node).
  const ui_kit::AccessNode* node(std::string_view label) {
    // Keeps overwriting the match so that the last one wins. The pointer belongs to the host's
    // current nodes, so look it up again after drawing another frame.
    const ui_kit::AccessNode* n = nullptr;
    for (const auto& a : host.access_nodes())
      if (a.label == label) n = &a;
    EXPECT_TRUE(n) << "nothing named " << label;
    return n;
  }
  // A click needs two frames, the press and then the release at the same point. Either one may
  // report a change, so the results are joined.
  Changes click(std::string_view label) {
    const auto* n = node(label);
    if (!n) return {};
    ui_kit::FrameInput down;
    down.pointer = n->rect.center();
    down.primary_down = true;
    Changes a = frame(down);
    ui_kit::FrameInput up;
    up.pointer = down.pointer;
    Changes b = frame(up);
    return {a.prefs || b.prefs, a.presets_folder || b.presets_folder};
  }
  std::vector<std::string> toast_titles() const {
    std::vector<std::string> out;
    for (const auto& e : effects) out.push_back(e.title);
    return out;
  }

  TempDir dir{"edsettings"};
  // Sends the stored presets location into the temporary folder, away from the person's own
  // settings. It is built from dir and so has to be declared after it.
  ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  ui_kit::Host host;
  double time = 1;
  SettingsSheetState state{std::nullopt, true, {}};
  editor::EditorPrefs prefs;
  bool has_path = true;
  std::optional<fs::path> presets_folder;
  std::vector<EditorEffect> effects;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<choosers::ChooserRequest> asked;
  std::optional<choosers::ChosenPaths> answer;
  int wakes = 0;
};

TEST_F(SettingsSheet, OpeningAndClosingWithoutTouchingChangesNothing) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame().prefs);
  ASSERT_TRUE(node("Editor settings"));
  ui_kit::FrameInput esc;
  // Escape closes the sheet within the frame that receives it, and closing alone does not count as
  // a change.
  esc.keys.push_back({ui_kit::Key::Escape});
  const Changes c = frame(esc);
  EXPECT_FALSE(c.prefs);
  EXPECT_FALSE(state.open);
  EXPECT_EQ(prefs, editor::EditorPrefs{});
}

TEST_F(SettingsSheet, SegmentsStoreTheirOptionsAndReportTheChange) {
  settle();
  // The cases share one set of preferences and are not reset between them, so "75 %" is chosen
  // over the "50 %" just stored. The last three are toggles: one click has to flip each away from
  // its default.
  struct Case {
    const char* name;
    const char* label;
    std::function<bool(const editor::EditorPrefs&)> holds;
  } cases[] = {
      {"50 %", "50 %", [](const auto& p) { return p.preview_size == editor::PreviewSize::Medium; }},
      {"75 %", "75 %", [](const auto& p) { return p.preview_size == editor::PreviewSize::Large; }},
      {"quarter", "Quarter", [](const auto& p) { return p.preview_quality == editor::Quality::Quarter; }},
      {"autosave off", "Autosave", [](const auto& p) { return !p.autosave; }},
      {"caches", "Keep caches inside projects", [](const auto& p) { return p.cache_in_project; }},
      {"look picture off", "Save a preview image in the project", [](const auto& p) { return !p.quicklook_preview; }},
  };
  for_each_case(cases, [&](const Case& c) {
    EXPECT_TRUE(click(c.label).prefs);
    EXPECT_TRUE(c.holds(prefs));
  });
}

TEST_F(SettingsSheet, FolderButtonsFollowWhatIsKnown) {
  // Choosing needs a preferences path. Going back to the standard folder needs that and a custom
  // folder in use. The checkbox depends only on there being a presets folder, so it stays enabled
  // in the first case, where both buttons are disabled.
  struct Case {
    const char* name;
    bool has_path;
    bool custom;
    bool folder;
    bool choose_enabled, standard_enabled, checkbox_enabled;
  } cases[] = {
      {"no home folder", false, true, true, false, false, true},
      {"standard location", true, false, true, true, false, true},
      {"custom location", true, true, true, true, true, true},
      {"no presets folder", true, false, false, true, false, false},
  };
  for_each_case(cases, [&](const Case& c) {
    has_path = c.has_path;
    // Forgets the custom folder an earlier case recorded, so the standard location case does not
    // depend on the order of the cases.
    fs::remove_all(dir / "appdata");
    if (c.custom) PV_ASSERT_OK(presets::set_presets_folder(dir / "mine"));
    presets_folder = c.folder ? std::optional<fs::path>(dir / "mine") : std::nullopt;
    if (c.folder) fs::create_directories(dir / "mine");
    settle();
    EXPECT_EQ(node("Choose…")->disabled, !c.choose_enabled);
    EXPECT_EQ(node("Use the standard folder")->disabled, !c.standard_enabled);
    EXPECT_EQ(node("Use the last project’s look")->disabled, !c.checkbox_enabled);
    if (!c.folder) {
      EXPECT_TRUE(host.find_access("—"));
    }
  });
  // Without a home folder the rows still change the preferences in memory.
  has_path = false;
  EXPECT_TRUE(click("Half").prefs);
  EXPECT_EQ(prefs.preview_quality, editor::Quality::Half);
}

TEST_F(SettingsSheet, AChosenFolderIsRecordedOnceAndACancelSaysNothing) {
  presets_folder = dir / "presets";
  fs::create_directories(*presets_folder);
  settle();
  click("Choose…");
  ASSERT_TRUE(wait_asked(1));
  click("Choose…");  // while the chooser shows: no second one
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Keep presets in…");
  EXPECT_EQ(asked[0].start_folder, presets_folder);

  // An empty answer is a cancel. The test waits for the wake-up before drawing, since it is the
  // next frame that collects the answer and clears the pending choice.
  answer_with(std::nullopt);
  ASSERT_TRUE(wait_wakes(1));
  frame();
  EXPECT_FALSE(state.pending_folder);
  EXPECT_TRUE(effects.empty());

  click("Choose…");
  ASSERT_TRUE(wait_asked(2));
  fs::create_directories(dir / "synced");
  answer_with(std::vector<fs::path>{dir / "synced"});
  // The wakes are a running total, so the second answer is awaited as 2.
  ASSERT_TRUE(wait_wakes(2));
  state.open = false;  // collected even after the sheet closed
  EXPECT_TRUE(frame().presets_folder);
  ASSERT_EQ(toast_titles(), std::vector<std::string>{"Presets folder changed"});
  EXPECT_EQ(effects[0].detail, (dir / "synced").string());
  // The choice is checked in the stored setting as well as in the toast, so a message without a
  // recorded folder would not pass.
  EXPECT_EQ(presets::custom_folder(), dir / "synced");
}

// The presets' files are read when the sheet first needs them and again
// only after one of them changed: the sheet's own change shows on the next
// frame, another program's within the recheck time, both read once.
TEST_F(SettingsSheet, ThePresetsFilesAreReadOnceAndAgainWhenTheyChange) {
  presets_folder = dir / "presets";
  fs::create_directories(*presets_folder);
  settle();
  const int first = state.place.reads();
  EXPECT_EQ(first, 2);  // the location and the library
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(state.place.reads(), first);
  EXPECT_TRUE(node("Use the standard folder")->disabled);

  // Another part of the program stores a folder of the person's own.
  PV_ASSERT_OK(presets::set_presets_folder(dir / "mine"));
  // The recheck time turned into frames at 60 a second, rounded up, with one more to be past it: a
  // recheck of 1 s would give 61 frames.
  const int recheck_frames = int(std::ceil(settings_sheet::PresetsPlace::kRecheckSeconds * 60)) + 1;
  for (int i = 0; i < recheck_frames; ++i) frame();
  // One more read, not two: the stored location changed but the library did not, so only the
  // location is read again.
  EXPECT_EQ(state.place.reads(), first + 1);
  EXPECT_FALSE(node("Use the standard folder")->disabled);

  // The sheet's own change to the library shows on the next frames.
  EXPECT_FALSE(node("Use the last project’s look")->checked);
  click("Use the last project’s look");
  // Read from the folder itself, to show that the click reached the disk and not just the sheet's
  // copy.
  EXPECT_TRUE(presets::use_last_look(*presets_folder));
  frame();
  EXPECT_TRUE(node("Use the last project’s look")->checked);
  // And so does its own return to the standard folder.
  click("Use the standard folder");
  frame();
  EXPECT_TRUE(node("Use the standard folder")->disabled);
  // The count is taken after the sheet's own changes have been picked up, so the ten idle frames
  // that follow must add no read.
  const int after = state.place.reads();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(state.place.reads(), after);
}

// Drawing one frame is enough to correct a stored level. Finite values move to the nearer limit,
// 0.5 to 1 and 12 to 8, while infinity and not-a-number have no sensible nearest value and become
// 2; infinity does not end at 8.
TEST_F(SettingsSheet, TheZoomLevelIsKeptWithinItsLimits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double stored, kept;
  } cases[] = {{"below", 0.5, 1}, {"above", 12, 8}, {"infinite", inf, 2}, {"not a number", nan, 2}, {"inside", 3.5, 3.5}};
  for_each_case(cases, [&](const Case& c) {
    prefs.default_zoom_level = c.stored;
    frame();
    EXPECT_EQ(prefs.default_zoom_level, c.kept);
  });
}

TEST_F(SettingsSheet, DrawnToAPicture) {
  presets_folder = dir / "presets";
  fs::create_directories(*presets_folder);
  // Lets the sheet come in fully first, so the picture does not catch it halfway.
  settle();
  // With the variable set, the picture goes to that folder to be looked at; otherwise it goes to
  // the test's temporary folder.
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1000, 800, (out / "editor-settings.png").string()));
}

}  // namespace
}  // namespace palvoro::test
