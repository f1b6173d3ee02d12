/*
 * Drives the editor without a window: it opens a project, draws frames through the script, clicks
 * buttons by label and reads back the shapes that were drawn. Background work reports through wake
 * callbacks, which raise the counter wakes under mutex; frames_while draws a frame and then sleeps
 * until that counter moves. The destructor ends running jobs first, then drops the sheets and the
 * project, and last waits for the project's writes.
 */
#include "editor/tests/sheets/sheet_fixture.h"

#include <cstdlib>

#include "compositor/testing/scene_recording.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {

namespace fs = std::filesystem;

SheetFixture::SheetFixture() {
  ui_kit::install(script.host);
  script.in.screen = {1280, 800};
  script.step = 1.0 / 60;
  editor.panels.stage = [](Editor&, ui_kit::Ui&) {};  // no preview workers in these tests
  // Jobs may call this from their own threads, hence the lock. It counts instead of setting a
  // flag, so a waiter can compare with the number it saw earlier.
  exporting().wake = [this] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  };
}

void SheetFixture::open_recording_project() {
  const fs::path rec = dir / "Demo recording";
  auto scene = write_scene_recording(rec, 320, 180, 30, 60);
  ASSERT_TRUE(scene) << scene.error().to_string();
  auto opened = EditorState::open(rec);
  ASSERT_TRUE(opened) << opened.error().to_string();
  // The style is changed before save_to, so the copy on disk and the project in memory agree.
  opened->style.width = 320;
  opened->style.height = 180;
  opened->style.fps = 30;
  opened->style.background.choice = Background::Solid{};
  auto saved = opened->save_to(dir / "Demo");
  ASSERT_TRUE(saved) << saved.error().to_string();
  project_folder = *saved;
  // Done last, so editor.project is set only when every step above succeeded.
  editor.project.emplace(std::move(*opened));
}

void SheetFixture::frame() {
  script.frame([&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
}

void SheetFixture::run_until_export_ends(std::chrono::seconds limit) {
  run_export_while([] { return true; }, limit);
}

SheetFixture::~SheetFixture() {
  if (editor.sheets) {
    // A run still going at a case's end is told to stop and given time to
    // end: nothing else waits for it.
    sheets::EditorSheets& s = *editor.sheets;
    // Plain pointers; the sheets still own the jobs. A set that was never made is null and is
    // skipped.
    for (WindowJobs* set : {s.exporting.run_jobs.get(), s.exporting.launch.run_jobs.get(),
                            s.exporting.demo.run_jobs.get(), s.share.run_jobs.get()}) {
      if (!set) continue;
      set->begin_quit();
      EXPECT_TRUE(set->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(2)))
          << "a sheet's run still went at the case's end";
    }
  }
  editor.sheets.reset();
  // A project let go of is still written behind the window: its writes end
  // before the case's folder goes.
  editor.project.reset();
  ProjectWriter::wait_for_every_write();
}

void SheetFixture::run_until_frames_come(std::chrono::seconds limit) {
  // std::get throws unless the phase is a RunRecord. run_export_while asks busy() first, so this
  // isn't reached once the run has ended.
  run_export_while([this] { return std::get<export_sheet::RunRecord>(exporting().phase).frames_done == 0; }, limit);
}

void SheetFixture::run_export_while(const std::function<bool()>& keep_going, std::chrono::seconds limit) {
  frames_while([&] { return exporting().busy() && keep_going(); }, limit);
}

// Draws at least one frame, and asks keep_going only after drawing. The limit covers the whole
// wait and not each pause.
void SheetFixture::frames_while(const std::function<bool()>& keep_going, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex);
      // Read before the frame is drawn. If wakes is 4 here and a job raises it to 5 during the
      // drawing, the wait below returns at once instead of missing that wake.
      seen = wakes;
    }
    frame();
    if (!keep_going()) return;
    std::unique_lock lock(mutex);
    if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
      // Marks the test as failed but doesn't stop it, so the caller's next assertions still run.
      ADD_FAILURE() << "the work sent nothing in time";
      return;
    }
  }
}

bool SheetFixture::click_button(const std::string& label, bool and_escape) {
  // A sheet centres itself on its height of the frame before: let it settle.
  frame();
  frame();
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button)) {
    if (n->label != label) continue;
    const auto draw = [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); };
    // Three frames follow: pointer over the button, pressed, released. With and_escape the key
    // arrives in the same frame as the release.
    script.in.pointer = n->rect.center();
    script.frame(draw);
    script.in.primary_down = true;
    script.frame(draw);
    script.in.primary_down = false;
    if (and_escape) script.press(ui_kit::Key::Escape);
    script.frame(draw);
    return true;
  }
  return false;
}

// Raises the same counter as the export's wake, so frames_while then answers to both.
void SheetFixture::count_editor_wakes() {
  editor.wake = [this] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  };
}

// Looks inside one text shape at a time, so a phrase split over two shapes isn't found.
bool SheetFixture::has_text(std::string_view text) const {
  for (const ui_kit::Shape& s : script.host.shapes())
    if (s.kind == ui_kit::ShapeKind::Text && s.text.find(text) != std::string::npos) return true;
  return false;
}

// Reads the queue and not the drawn shapes; without a queue the list is empty.
std::vector<std::string> SheetFixture::toast_titles() {
  std::vector<std::string> out;
  if (auto* q = script.host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts")))
    for (const auto& e : q->entries) out.push_back(e.toast.title);
  return out;
}

void SheetFixture::picture(const std::string& name) {
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  // The size has to match the screen set in the constructor.
  EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1280, 800, (out / (name + ".png")).string()));
}

}  // namespace palvoro::test
