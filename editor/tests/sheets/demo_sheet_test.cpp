#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "compositor/src/scene/scene.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sheets/demo_sheet.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/tests/sheets/fake_share_server.h"
#include "editor/tests/sheets/sheet_fixture.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
namespace phase = demo_export::phase;
using demo_export::DemoExportSheet;
using demo_export::DemoSteps;

DemoStep step(StepKind kind, std::string key, double at_ms, bool caption = true, std::uint64_t clicks = 1) {
  DemoStep s;
  s.kind = kind;
  s.key = std::move(key);
  s.output_ms = at_ms;
  s.picture_ms = at_ms;
  s.caption = "Words of " + s.key;
  s.has_caption = caption;
  s.clicks = clicks;
  return s;
}

class DemoSheet : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    // Three clicks far apart, each its own step.
    for (double t : {0.3, 0.9, 1.5}) editor.project->recording.clicks.push_back({0.25 + t / 4, 0.5, t});
    ++editor.project->edit_revision;
    frame();
  }
  DemoExportSheet& sheet() { return exporting().demo; }
  void command(CommandTag tag) { workflow::guard_command(editor, script.host, EditorCommand::of(tag)); }
  // The last control of the role with the label: the sheet's, drawn over
  // the editor's own (the top bar has an "Export" button too).
  bool click_last(ui_kit::Role role, const std::string& label) {
    frame();
    frame();
    const ui_kit::AccessNode* found = nullptr;
    for (const ui_kit::AccessNode* n : script.nodes(role))
      if (n->label == label) found = n;
    if (!found) return false;
    script.click(found->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
    return true;
  }
  bool click_choice(const std::string& label) { return click_last(ui_kit::Role::RadioButton, label); }
  bool click_sheet_button(const std::string& label) { return click_last(ui_kit::Role::Button, label); }
};

TEST_F(DemoSheet, TheFormatRowHandsOverAndTheDemoIsWrittenAsAFolder) {
  // Offered unless the person turned interactive demos off.
  EXPECT_TRUE(Editor{}.interactive_demos);
  // Turned off, the row offers the video formats alone.
  editor.interactive_demos = false;
  command(CommandTag::Export);
  frame();
  EXPECT_FALSE(click_choice("Interactive demo"));
  EXPECT_TRUE(script.host.find_access("GIF"));
  editor.interactive_demos = true;
  ASSERT_TRUE(click_choice("Interactive demo"));
  frame();
  ASSERT_TRUE(std::holds_alternative<phase::Settings>(sheet().phase));
  EXPECT_TRUE(std::holds_alternative<export_sheet::phase::Closed>(exporting().phase));
  frame();
  EXPECT_TRUE(has_text("Demo \u00b7 interactive demo"));
  EXPECT_TRUE(has_text("3 steps"));
  EXPECT_TRUE(has_text("Step 1 \u00b7 0:00"));
  EXPECT_TRUE(has_text(" / Demo - Interactive demo"));
  // A step's note follows its heading on the heading's line.
  {
    const ui_kit::Shape* heading = nullptr;
    const ui_kit::Shape* note = nullptr;
    for (const ui_kit::Shape& sh : script.host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Text) continue;
      if (!heading && sh.text == "Step 1 \u00b7 0:00") heading = &sh;
      if (heading && !note && sh.text == "\u00b7 no speech here") note = &sh;
    }
    ASSERT_TRUE(heading && note);
    EXPECT_NEAR(note->rect.center().y, heading->rect.center().y, 3);
    EXPECT_GT(note->rect.min.x, heading->rect.max.x);
  }
  // The format row names the interactive demo with its icon, as the others.
  EXPECT_TRUE(has_text("\xee\x9f\x88"));
  // Each step's picture arrives from its thread.
  frames_while([&] { return sheet().thumbnails.size() < 3; }, std::chrono::seconds(60));
  EXPECT_EQ(sheet().thumbnails.size(), 3u);
  frame();
  picture("demo-settings");

  sheet().settings.title = "Try the theme picker";
  sheet().settings.stills_only = true;  // the page and its pictures; the video has its own tests
  ASSERT_TRUE(click_sheet_button("Export"));
  ASSERT_TRUE(std::holds_alternative<phase::Running>(sheet().phase));
  frames_while([&] { return sheet().running(); }, std::chrono::seconds(120));
  const auto* done = std::get_if<phase::Exported>(&sheet().phase);
  ASSERT_TRUE(done) << (std::holds_alternative<phase::Failed>(sheet().phase)
                            ? std::get<phase::Failed>(sheet().phase).message
                            : std::string("not exported"));
  const fs::path folder = dir / "Demo - Interactive demo";
  EXPECT_EQ(done->result.folder, folder);
  EXPECT_TRUE(fs::is_regular_file(folder / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(folder / "guide.md"));
  EXPECT_EQ(done->result.steps, 3u);
  frame();
  frame();
  EXPECT_TRUE(has_text("Demo exported"));
  EXPECT_TRUE(has_text("3 steps \u00b7 index.html, guide.md and"));
  picture("demo-exported");
  // The settings were kept beside the project when the job started.
  EXPECT_EQ(DemoSettings::load(project_folder).title, "Try the theme picker");

  // The next export does not write over the first.
  EXPECT_EQ(demo_export::output_path(sheet(), *editor.project), dir / "Demo - Interactive demo 2");
  ASSERT_TRUE(click_button("Done"));
  EXPECT_TRUE(sheet().is_closed());
}

// The demo's Format row offers what the export sheet's does, the sound
// alone too, and picking it hands over to that sheet with it chosen.
TEST_F(DemoSheet, TheFormatRowOffersTheSoundAloneAsTheExportSheetDoes) {
  command(CommandTag::Export);
  frame();
  ASSERT_TRUE(click_choice("Interactive demo"));
  frame();
  frame();
  ASSERT_TRUE(std::holds_alternative<phase::Settings>(sheet().phase));
  for (const char* format : {"MP4 video", "GIF", "Interactive demo", "M4A sound"})
    EXPECT_TRUE(script.host.find_access(format)) << format;
  ASSERT_TRUE(click_choice("M4A sound"));
  frame();
  frame();
  EXPECT_TRUE(sheet().is_closed());
  EXPECT_TRUE(std::holds_alternative<export_sheet::phase::Settings>(exporting().phase));
  EXPECT_TRUE(exporting().sound_chosen);
}

// The progress line says what is being done and the bar how long the rest
// takes, never the same words twice.
TEST(DemoProgress, TheBarTellsTheTimeLeft) {
  using std::chrono::seconds;
  struct Case {
    float fraction;
    seconds elapsed;
    bool cancelling;
    const char* text;
  } cases[] = {
      {0.0f, seconds(5), false, "Estimating time left\u2026"},
      {0.5f, seconds(0), false, "Estimating time left\u2026"},
      {0.5f, seconds(10), false, nullptr},
      {0.25f, seconds(10), true, "Cancelling\u2026"},
  };
  for (const Case& c : cases) {
    const std::string got = demo_export::time_left_text(c.fraction, c.elapsed, c.cancelling);
    if (c.text) EXPECT_EQ(got, c.text) << c.fraction;
    else EXPECT_EQ(got.rfind("About ", 0), 0u) << got;
    EXPECT_EQ(got.find("Rendering"), std::string::npos);
  }
}

// Nine quick screenshots, then a slow video: the time left follows the
// video's own pace once it begins, instead of growing as the slower part
// goes on, and the line beside the bar gives no figure of its own.
TEST(DemoProgress, TheTimeLeftFollowsThePartUnderWay) {
  using std::chrono::seconds;
  phase::Running run;
  run.steps = 9;
  run.total = 9 + 40 + 1;
  run.with_video = true;
  const auto t0 = std::chrono::steady_clock::now();
  run.started = t0;
  auto at = [&](std::uint64_t done, seconds when) {
    run.done = done;
    return demo_export::pace_left_text(run, float(double(done) / double(run.total)), t0 + when);
  };
  at(0, seconds(0));  // the sheet's first frame
  EXPECT_EQ(at(4, seconds(1)), demo_export::time_left_text(4.f / 50, seconds(1), false));
  at(9, seconds(2));  // the video begins
  EXPECT_EQ(demo_export::status_line(run), "Rendering the video\u2026");
  // 4 of the video's 40 units in 9 s: 37 more units at that pace, where
  // the pace of the whole job so far would say less than half of it.
  const std::string early = at(13, seconds(11));
  EXPECT_EQ(early, "About " + export_texts::format_seconds(9.0 * 37 / 4) + " left");
  EXPECT_NE(early, demo_export::time_left_text(13.f / 50, seconds(11), false));
  EXPECT_EQ(at(23, seconds(36)), "About " + export_texts::format_seconds(34.0 * 27 / 14) + " left");
  run.done = 49;
  EXPECT_EQ(demo_export::status_line(run), "Writing the page and guide\u2026");
}

TEST_F(DemoSheet, LeftOutStepsAreNotExportedAndLeavingOutEveryStepDisablesExport) {
  demo_export::open_sheet(sheet(), *editor.project);
  frame();
  ASSERT_TRUE(sheet().steps);
  ASSERT_EQ(sheet().steps->steps.size(), 3u);
  DemoSettings::set_skipped(sheet().settings, sheet().steps->steps[1], true);
  frame();
  EXPECT_TRUE(has_text("2 of 3"));
  EXPECT_TRUE(has_text("Left out \u00b7 0:00"));
  EXPECT_TRUE(has_text("Step 2 \u00b7 0:01"));
  auto kept = demo_export::included_steps(sheet());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->steps.size(), 2u);

  for (const DemoStep& s : sheet().steps->steps) DemoSettings::set_skipped(sheet().settings, s, true);
  frame();
  EXPECT_TRUE(has_text("0 of 3"));
  ASSERT_TRUE(click_sheet_button("Export"));
  EXPECT_TRUE(std::holds_alternative<phase::Settings>(sheet().phase));  // disabled: nothing started
}

TEST_F(DemoSheet, SettingsStayForTheSameFolderAndAreReadAgainForAnother) {
  DemoSettings stored;
  stored.title = "From the folder";
  ASSERT_TRUE(DemoSettings::save(stored, project_folder));
  demo_export::open_sheet(sheet(), *editor.project);
  EXPECT_EQ(sheet().settings.title, "From the folder");
  sheet().settings.title = "Typed, not saved";
  demo_export::close_unless_running(sheet());
  demo_export::open_sheet(sheet(), *editor.project);
  EXPECT_EQ(sheet().settings.title, "Typed, not saved");
  // Every way out keeps the settings: here Cancel.
  ASSERT_TRUE(click_sheet_button("Cancel"));
  EXPECT_TRUE(sheet().is_closed());
  EXPECT_EQ(DemoSettings::load(project_folder).title, "Typed, not saved");
  demo_export::open_sheet(sheet(), *editor.project);

  editor.project->folder = dir / "elsewhere";
  fs::create_directories(*editor.project->folder);
  demo_export::open_sheet(sheet(), *editor.project);
  EXPECT_EQ(sheet().settings.title, "");
}

TEST_F(DemoSheet, ACancelledJobEndsWithCancelledAndWritesNothing) {
  Scene scene = editor.project->build_scene_at(320, 180);
  DemoSteps steps = demo_export::derive_steps(*editor.project, scene);
  ASSERT_FALSE(steps.steps.empty());
  CancelFlag cancel;
  cancel.cancel();
  const fs::path target = dir / "cancelled demo";
  const demo_export::DemoOutcome end =
      demo_export::export_job(scene, steps, target, launch::StepGuideOptions{}, cancel, [](demo_export::DemoProgress) {});
  EXPECT_TRUE(std::holds_alternative<demo_export::Cancelled>(end));
  EXPECT_FALSE(fs::exists(target));

  // The thumbnails of the same steps, at the picture size.
  CancelFlag go;
  auto thumbs = demo_export::render_thumbnails(launch::picture_scene(scene, steps.steps, 320), steps.steps, go);
  ASSERT_TRUE(thumbs);
  ASSERT_EQ(thumbs->size(), steps.steps.size());
  EXPECT_EQ((*thumbs)[0].width, 320u);
  EXPECT_EQ((*thumbs)[0].rgba.size(), std::size_t((*thumbs)[0].width) * (*thumbs)[0].height * 4);
  EXPECT_GT((*thumbs)[0].x, 0.0f);
}

TEST_F(DemoSheet, ADemoIsSharedAsALinkUpdatedInPlaceAndStopped) {
  FakeShareServer fake;
  fake.start();
  const std::string url = fake.server.url();
  editor.project->style.fps = 10;  // a link always carries the video: fewer frames to draw
  bool set_up = false;
  sheet().connect = [url] { return share::Client::make(url, "key-123"); };
  sheet().sharing_set_up = [&] { return set_up; };
  demo_export::open_sheet(sheet(), *editor.project);
  ASSERT_TRUE(click_choice("Link"));
  EXPECT_TRUE(sheet().settings.as_link);
  frame();
  EXPECT_TRUE(has_text("Sharing isn\u2019t set up yet"));
  ASSERT_TRUE(click_sheet_button("Share link"));
  EXPECT_TRUE(std::holds_alternative<phase::Settings>(sheet().phase));  // disabled until a server is set up

  set_up = true;
  sheet().last_share_check.reset();
  frame();
  EXPECT_TRUE(has_text("New link"));
  ASSERT_TRUE(click_sheet_button("Share link"));
  ASSERT_TRUE(sheet().running());
  const fs::path work = std::get<phase::Running>(sheet().phase).target;
  frames_while([&] { return sheet().running(); }, std::chrono::seconds(120));
  const auto* shared = std::get_if<phase::Shared>(&sheet().phase);
  ASSERT_TRUE(shared) << (std::holds_alternative<phase::Failed>(sheet().phase)
                              ? std::get<phase::Failed>(sheet().phase).message
                              : std::string("not shared"));
  EXPECT_EQ(shared->shared.link.url, "https://share.test/sv1");
  EXPECT_FALSE(shared->shared.same_link);
  EXPECT_TRUE(shared->shared.warnings.empty()) << shared->shared.warnings.front();
  EXPECT_EQ(shared->shared.steps, 3u);
  EXPECT_EQ(fake.posters.count("v1"), 1u);  // the first step's picture
  EXPECT_FALSE(fs::exists(work));          // the work folder went with the job
  ASSERT_TRUE(DemoSettings::load(project_folder).link);
  EXPECT_EQ(DemoSettings::load(project_folder).link->video_id, "v1");
  frame();
  EXPECT_TRUE(has_text("Your demo link is ready"));
  EXPECT_TRUE(has_text("3 steps \u00b7 it\u2019s on the clipboard."));
  ASSERT_TRUE(click_sheet_button("Done"));

  // Sharing again updates the same video and says so.
  demo_export::open_sheet(sheet(), *editor.project);
  frame();
  ASSERT_TRUE(click_sheet_button("Update link"));
  frames_while([&] { return sheet().running(); }, std::chrono::seconds(120));
  ASSERT_TRUE(std::holds_alternative<phase::Shared>(sheet().phase));
  EXPECT_TRUE(std::get<phase::Shared>(sheet().phase).shared.same_link);
  EXPECT_EQ(fake.count("PATCH", "/api/videos/v1"), 1);
  ASSERT_TRUE(click_sheet_button("Done"));

  // Stopping asks once more, then removes the video and forgets the link.
  demo_export::open_sheet(sheet(), *editor.project);
  ASSERT_TRUE(click_sheet_button("Stop sharing"));
  ASSERT_TRUE(click_sheet_button("Keep"));
  EXPECT_FALSE(sheet().stop_confirmation);
  ASSERT_TRUE(click_sheet_button("Stop sharing"));
  ASSERT_TRUE(click_sheet_button("Stop"));
  frames_while([&] { return sheet().unshare_job.running(); }, std::chrono::seconds(30));
  EXPECT_FALSE(sheet().settings.link);
  EXPECT_EQ(fake.count("DELETE", "/api/videos/v1"), 1);
  frame();
  const auto toasts = toast_titles();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "The demo\u2019s link is no longer shared"), toasts.end());
}

TEST(DemoShare, PreviewPicturesGoByTheirExactExtension) {
  struct Case {
    const char* file;
    std::optional<std::string> type;
  };
  const Case cases[] = {{"step-01.png", "image/png"},   {"step-01.jpg", "image/jpeg"}, {"a.jpeg", "image/jpeg"},
                        {"a.webp", "image/webp"},        {"step-01.PNG", std::nullopt}, {"a.gif", std::nullopt},
                        {"no-extension", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(demo_share::picture_type(c.file), c.type) << c.file;
}

TEST(DemoSheetLife, SheetsMovedAwayAreDestroyedSafely) {
  // The export sheet's state is made and moved when the editor first asks
  // for it; the moved-from demo sheet holds no flag of its own.
  DemoExportSheet first;
  DemoExportSheet second = std::move(first);
  export_sheet::ExportSheetState state;
  export_sheet::ExportSheetState moved = std::move(state);
  SUCCEED();
}

TEST(DemoSheetTexts, StepsSummaryLabelsNotesAndTheButtonNote) {
  DemoSteps steps;
  steps.steps = {step(StepKind::Click, "a", 1500), step(StepKind::Callout, "b", 61000),
                 step(StepKind::Slide, "c", 125900)};
  EXPECT_EQ(demo_export::steps_summary(steps, 3), "3 steps \u00b7 from your callouts");
  EXPECT_EQ(demo_export::steps_summary(steps, 1), "1 of 3 \u00b7 from your callouts");
  steps.steps.resize(1);
  steps.folded = 1;
  EXPECT_EQ(demo_export::steps_summary(steps, 1), "1 step \u00b7 1 quick click folded in");
  steps.folded = 2;
  EXPECT_EQ(demo_export::steps_summary(steps, 0), "0 of 1 \u00b7 2 quick clicks folded in");

  EXPECT_EQ(demo_export::step_label(step(StepKind::Click, "a", 61999), true, 2), "Step 2 \u00b7 1:01");
  EXPECT_EQ(demo_export::step_label(step(StepKind::Click, "a", 600000), false, 2), "Left out \u00b7 10:00");
  EXPECT_EQ(demo_export::step_note(step(StepKind::Callout, "a", 0)), "\u00b7 callout");
  EXPECT_EQ(demo_export::step_note(step(StepKind::Slide, "a", 0)), "\u00b7 slide, waits for Continue");
  EXPECT_EQ(demo_export::step_note(step(StepKind::Click, "a", 0, false)), "\u00b7 no speech here");
  EXPECT_EQ(demo_export::step_note(step(StepKind::Click, "a", 0, true)), std::nullopt);

  struct Case {
    const char* label;
    const char* url;
    std::optional<std::string> note;
  };
  const std::string bad = "That link won\u2019t open from a web page. Use a web address (https://\u2026) or mailto:.";
  const Case cases[] = {
      {"Start", "  ", std::nullopt},
      {"Start", "example.com/try", std::nullopt},
      {"Start", "https://example.com", std::nullopt},
      {"", "https://example.com", "Add a label to show the button."},
      {"Start", "ftp://example.com", bad},
      {"Start", "https://exa mple.com", bad},
  };
  for (const Case& c : cases) {
    DemoSettings s;
    s.cta_label = c.label;
    s.cta_url = c.url;
    EXPECT_EQ(demo_export::button_note(s), c.note) << c.label << " / " << c.url;
  }
}

}  // namespace
}  // namespace palvoro::test
