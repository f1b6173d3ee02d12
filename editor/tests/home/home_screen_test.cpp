// The home screen drawn headless: grid, search, selection, the Trash
// confirmation and opening a project from its card.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "compositor/src/style/style.h"
#include "editor/src/home/home_presets.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/state/project_writer.h"
#include "project/src/document.h"
#include "project/src/presets/presets.h"
#include "editor/tests/home/home_fixture.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/testing/raster.h"
#include "ui-kit/testing/script.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using namespace palvoro::home;
using ui_kit::AccessNode;
using ui_kit::Role;

// The gap between cards is 20: at 500 two columns get (500 - 20) / 2 = 240 each, at 760 three get
// (760 - 40) / 3 = 240. 759 gives 369.5, cut to 369. Below 500 one card takes the whole width,
// however narrow.
TEST(HomeGrid, ColumnsFollowTheWidth) {
  struct Case {
    float w;
    int columns;
    float card;
  } cases[] = {{499, 1, 499}, {500, 2, 240}, {759, 2, 369}, {760, 3, 240}, {100, 1, 100}};
  for (const Case& c : cases) {
    const GridShape g = grid_shape(c.w);
    EXPECT_EQ(g.columns, c.columns) << c.w;
    EXPECT_EQ(g.card_width, c.card) << c.w;
  }
}

TEST(HomeSearch, MatchesNamesOnceKnownAndWholePathsBefore) {
  HomeState s;
  const std::vector<fs::path> projects = {"/videos/Launch.palvoro", "/work/Demo.palvoro", "/work/Other.palvoro"};
  struct Case {
    const char* query;
    std::size_t count;
  } before[] = {{"", 3}, {"   ", 3}, {"work", 2}, {" DEMO ", 1}, {"zzz", 0}};
  // No card has been read yet, so the query is looked for in the whole path: "work" finds the two
  // under /work. Spaces around it are dropped, case is ignored, and a blank query shows
  // everything.
  for (const Case& c : before) {
    s.search = c.query;
    EXPECT_EQ(visible_projects(s, projects).size(), c.count) << c.query;
  }
  // From here Demo is searched by its name alone, which has no "work" in it. Other has no details
  // yet, so its path still matches.
  s.card_infos[projects[1]] = ProjectCardInfo{"Demo", 0, {}, false};
  s.search = "work";
  EXPECT_EQ(visible_projects(s, projects), (std::vector<fs::path>{projects[2]}));
}

TEST(HomeCard, SubtitleSaysAgeOrProblem) {
  const auto now = fs::file_time_type::clock::now();
  ProjectCardInfo info{"Demo", 1000, now - std::chrono::seconds(120), false};
  EXPECT_EQ(card_subtitle(info, now), "2 min ago");
  // A file dated ahead of the clock must not give a negative age.
  info.modified = now + std::chrono::seconds(30);
  EXPECT_EQ(card_subtitle(info, now), "Just now");
  // Without a time the line stays empty instead of guessing an age.
  info.modified.reset();
  EXPECT_EQ(card_subtitle(info, now), "");
  info.problem = true;
  EXPECT_EQ(card_subtitle(info, now), "Recording missing");
}

// Draws the home screen without a window. The script plays the input and holds the last frame,
// while state carries what the screen remembers from one frame to the next. As members of the
// derived class they are destroyed before the fixture's temporary folder is.
class HomeScreen : public HomeFixture {
 protected:
  HomeScreen() {
    ui_kit::install(script.host);
    // The pictures written by the tests use the same 1100 by 700.
    script.in.screen = {1100, 700};
    const fs::path v = dir / "v";
    // Each project gets a recording of its own beside it: Alpha.palvoro plays v/Alpha. The Trash
    // tests build on that.
    projects = {make_project(v / "Alpha.palvoro"), make_project(v / "Beta.palvoro"), make_project(v / "Gamma.palvoro")};
    // The tests ask for names, lengths and ages; leaving the thumbnails out spares the drawing.
    state.render_thumbnails = false;
    options.can_import = true;
  }

  // One frame with the current input. The action it returns belongs to that frame alone, so a
  // caller that needs it has to take it here.
  HomeAction frame() {
    return script.frame([&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
  }
  // Frames until every card has its details.
  void settle() {
    // The first frame asks for the cards, then each round waits for the job and draws again to
    // take in the results. The 500 rounds are a limit for a job that does not finish, not an
    // expected count.
    for (int i = 0; i < 500 && state.card_infos.size() < projects.size(); ++i) {
      frame();
      // Wait for the card job's end, not on the clock: the next frame takes
      // in what it read.
      if (state.card_infos.size() < projects.size() && state.card_jobs)
        (void)state.card_jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }
    // The last details may have come in during the frame before; this one shows them.
    frame();
  }
  // Finds a card by the label a screen reader gets. The node describes the last frame drawn, so
  // callers read its rectangle before they draw another. Null when no button has that label.
  const AccessNode* card(const std::string& title) {
    for (const AccessNode* n : script.nodes(Role::Button))
      if (n->label == title) return n;
    return nullptr;
  }
  // A secondary click on the card opens its menu.
  bool open_card_menu(const std::string& title) {
    const AccessNode* n = card(title);
    if (!n) return false;
    // Hover, press and release each get a frame of their own, as they would from a real mouse. The
    // menu's entries can be read afterwards.
    script.in.pointer = n->rect.center();
    frame();
    script.in.secondary_down = true;
    frame();
    script.in.secondary_down = false;
    frame();
    return true;
  }
  HomeAction click(const std::string& title, bool shift = false, bool ctrl = false) {
    const AccessNode* n = card(title);
    EXPECT_TRUE(n) << title;
    if (!n) return {};
    script.in.shift_held = shift;
    script.in.ctrl_held = ctrl;
    // Aims 10 above the card's lower edge, not at its centre. The returned action is the one that
    // came out of the click's frames.
    auto a = script.click({n->rect.center().x, n->rect.max.y - 10},
                          [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
    // Let go at once, or the frames and clicks that follow would still count as held with Shift or
    // Ctrl.
    script.in.shift_held = script.in.ctrl_held = false;
    return a;
  }

  ui_kit::testing::Script script;
  HomeState state;
  HomeOptions options;
  std::vector<fs::path> projects;
};

TEST_F(HomeScreen, CardsShowDetailsAndAPlainClickOpens) {
  settle();
  ASSERT_EQ(state.card_infos.size(), 3u);
  EXPECT_TRUE(script.text("Recent projects"));
  EXPECT_TRUE(script.text("Just now"));
  EXPECT_TRUE(script.text("0:02"));
  // A reader hears the heading with its count, and each card with its
  // length and age.
  const auto& nodes = script.host.access_nodes();
  // Searched for by hand because the count is in the node's value, not in its label.
  const auto heading = std::find_if(nodes.begin(), nodes.end(), [](const AccessNode& n) {
    return n.role == Role::Heading && n.label == "Recent projects";
  });
  ASSERT_NE(heading, nodes.end());
  EXPECT_EQ(heading->value, "3");
  std::string about;
  // The extras run parallel to the nodes by index but may be fewer, hence the bounds check before
  // each look.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].role == Role::Button && i < script.host.access_extras().size() &&
        script.host.access_extras()[i].description.find("0:02") != std::string::npos)
      about = script.host.access_extras()[i].description;
  EXPECT_NE(about.find("Just now"), std::string::npos) << about;
  HomeAction a = click("Beta");
  EXPECT_EQ(a.kind, HomeAction::Kind::Open);
  EXPECT_EQ(a.path, projects[1]);
  // A plain click opens the project and leaves no selection behind.
  EXPECT_TRUE(state.selection.empty());
}

// The project the person moves toward is the card under the pointer or
// holding the keyboard's focus, on that frame only: the pointer elsewhere
// approaches none.
TEST_F(HomeScreen, TheApproachedProjectIsTheCardUnderThePointerOrFocused) {
  settle();
  // A corner with no card under it, used again below to leave the card.
  script.in.pointer = {4, 4};
  frame();
  EXPECT_FALSE(state.approached);
  const AccessNode* beta = card("Beta");
  ASSERT_TRUE(beta);
  script.in.pointer = beta->rect.center();
  frame();
  frame();
  EXPECT_EQ(state.approached, projects[1]);
  script.in.pointer = {4, 4};
  frame();
  EXPECT_FALSE(state.approached);
  // Tab to the first card.
  for (int i = 0; i < 40 && !state.approached; ++i) {
    // Other controls may take the focus before the cards do, so Tab is pressed until a card has
    // it, 40 times at most.
    script.press(ui_kit::Key::Tab);
    frame();
  }
  ASSERT_TRUE(state.approached) << "no card took the focus";
  // Whichever card comes first will do: the order of the focus is not what is tested here.
  EXPECT_TRUE(std::find(projects.begin(), projects.end(), *state.approached) != projects.end());
}

// With its fonts prepared the screen's frames never stop to rebuild the
// glyph atlas: not as the cards' details arrive, nor for the selection bar.
TEST_F(HomeScreen, PreparedFontsCoverTheFirstFramesAndTheSelectionBar) {
  home::prepare_fonts(script.host);  // the kit is installed, nothing drawn yet
  // Taken after the fonts are prepared and before the first frame, so a rebuild at any point from
  // here on changes the number and fails the test.
  const std::uint64_t built = script.host.font_atlas_generation();
  settle();
  ASSERT_EQ(state.card_infos.size(), projects.size());
  // Two Ctrl clicks bring up the selection bar, whose texts have to be in the atlas already.
  click("Alpha", false, true);
  click("Beta", false, true);
  frame();
  EXPECT_EQ(script.host.font_atlas_generation(), built);
}

TEST_F(HomeScreen, ModifiersSelectAndCtrlBackspaceAsksToTrash) {
  settle();
  EXPECT_FALSE(click("Alpha", false, true));  // Ctrl toggles and anchors
  EXPECT_EQ(state.selection, (std::vector<fs::path>{projects[0]}));
  EXPECT_FALSE(click("Gamma", true));  // Shift selects the range
  EXPECT_EQ(state.selection, (std::vector<fs::path>{projects[0], projects[1], projects[2]}));
  frame();
  EXPECT_TRUE(script.text("3 selected"));
  (void)click("Beta", false, true);  // Ctrl on a selected card removes it
  EXPECT_EQ(state.selection, (std::vector<fs::path>{projects[0], projects[2]}));

  // Backspace with Ctrl, the third field. This frame only sets pending_trash; the sheet's title is
  // looked for after one more.
  script.in.keys.push_back({ui_kit::Key::Backspace, false, true});
  frame();
  ASSERT_TRUE(state.pending_trash);
  EXPECT_EQ(*state.pending_trash, (std::vector<fs::path>{projects[0], projects[2]}));
  frame();
  EXPECT_TRUE(script.text("Move 2 projects to the Trash?"));
  // Each has its own recording beside it: the choice starts on.
  EXPECT_TRUE(state.also_move_recordings);
  ASSERT_TRUE(state.trash_analysis);
  // One entry for each project in question, not for each one on the screen.
  EXPECT_EQ(state.trash_analysis->size(), 2u);
  // Selection keys are off while the sheet is open.
  script.in.keys.push_back({ui_kit::Key::A, false, true});
  frame();
  // Ctrl+A would have made it three.
  EXPECT_EQ(state.selection.size(), 2u);
}

TEST_F(HomeScreen, TheCardMenuActsOnItsOwnProject) {
  settle();
  // A selection that leaves Gamma out. Its menu must act on Gamma alone and not on the two that
  // are selected.
  state.selection = {projects[0], projects[1]};
  ASSERT_TRUE(open_card_menu("Gamma"));
  const AccessNode* trash = nullptr;
  for (const AccessNode* n : script.nodes(Role::MenuItem))
    if (n->label == "Move to Trash\u2026") trash = n;
  ASSERT_TRUE(trash);
  (void)script.click(trash->rect.center(), [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
  ASSERT_TRUE(state.pending_trash);
  EXPECT_EQ(*state.pending_trash, (std::vector<fs::path>{projects[2]}));
}

TEST_F(HomeScreen, APresetChosenFromACardOrTheSelectionIsConfirmedThenApplied) {
  Style look = Style::defaults();
  look.padding = 0.2f;
  ASSERT_TRUE(presets::save(dir / "presets", "Warm", look.to_value(), std::nullopt));
  // Points the screen at the test's own presets.
  state.presets_folder = dir / "presets";
  state.presets_pinned = true;
  settle();
  // Looks among the menu entries of the last frame; null when there is none with exactly this
  // label.
  auto item = [&](const std::string& label) -> const AccessNode* {
    for (const AccessNode* n : script.nodes(Role::MenuItem))
      if (n->label == label) return n;
    return nullptr;
  };
  auto draw = [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); };

  // The card's menu offers the preset for that one project, among its
  // other entries in their order; a long library shows its first dozen.
  for (int i = 0; i < 13; ++i)
    ASSERT_TRUE(presets::save(dir / "presets", fmt::format("Zz look {:02}", i), look.to_value(), std::nullopt));
  // These presets were saved after settle, and the counts below show that the menu knows them all
  // the same.
  ASSERT_TRUE(open_card_menu("Gamma"));
  std::vector<std::string> entries;
  for (const AccessNode* n : script.nodes(Role::MenuItem)) entries.push_back(n->label);
  // Keeps begin() + 4 on the next line inside the list.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 4),
            (std::vector<std::string>{"Open", "Show in the file manager", "Copy as ZIP", "Export raw recording files\u2026"}));
  EXPECT_EQ(entries.back(), "Move to Trash\u2026");
  // Warm and the thirteen others make fourteen presets. Twelve are shown between the four entries
  // above them and the Trash below: 17 in all.
  EXPECT_EQ(entries.size(), 4u + 12u + 1u) << "twelve of the fourteen presets";
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1100, 700, (fs::path(gallery) / "home-card-menu.png").string()));
  }
  ASSERT_TRUE(item("Warm"));
  (void)script.click(item("Warm")->rect.center(), draw);
  ASSERT_TRUE(state.pending_preset);
  EXPECT_EQ(state.pending_preset->projects, (std::vector<fs::path>{projects[2]}));
  // Puts the sheet away without a click and draws once, so the second half starts from a screen
  // with nothing pending.
  state.pending_preset.reset();
  frame();

  // The selection bar's menu offers it for the selection; confirming applies it.
  state.selection = {projects[0], projects[1]};
  frame();
  const AccessNode* button = nullptr;
  for (const AccessNode* n : script.nodes(Role::Button))
    if (n->label == "Apply preset") button = n;
  ASSERT_TRUE(button);
  (void)script.click(button->rect.center(), draw);
  ASSERT_TRUE(item("Warm"));
  (void)script.click(item("Warm")->rect.center(), draw);
  ASSERT_TRUE(state.pending_preset);
  EXPECT_EQ(state.pending_preset->projects, (std::vector<fs::path>{projects[0], projects[1]}));
  // The choice in the menu only asks. The sheet with its Apply button needs this frame to appear.
  frame();
  const AccessNode* apply = nullptr;
  for (const AccessNode* n : script.nodes(Role::Button))
    if (n->label == "Apply") apply = n;
  ASSERT_TRUE(apply);
  (void)script.click(apply->rect.center(), draw);
  EXPECT_FALSE(state.pending_preset);
  // Applying runs as one job for both projects, and the sheet is closed as soon as it starts.
  ASSERT_EQ(state.jobs.size(), 1u);
  EXPECT_EQ(state.jobs.front().label, "Applying \u201cWarm\u201d to 2 projects");
  // Waits for the work itself, a minute at most. The job leaves state.jobs only in the frame
  // after, which takes in its result.
  ASSERT_TRUE(state.job_set->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  frame();
  EXPECT_TRUE(state.jobs.empty());
  // Read back from disk, since the screen's own state would not show whether the projects were
  // really saved.
  for (const fs::path& p : {projects[0], projects[1]}) {
    auto loaded = Project::load(p);
    ASSERT_TRUE(loaded);
    auto style = compositor::load_project_style(loaded->style);
    ASSERT_TRUE(style) << test::error_text(style);
    EXPECT_FLOAT_EQ(style->padding, 0.2f) << p;
  }
}

TEST_F(HomeScreen, TheCardMenuAsksTheHostWhereRawFilesGo) {
  settle();
  ASSERT_TRUE(open_card_menu("Beta"));
  const AccessNode* raw = nullptr;
  for (const AccessNode* n : script.nodes(Role::MenuItem))
    if (n->label == "Export raw recording files\u2026") raw = n;
  ASSERT_TRUE(raw);
  // The screen does not export anything yet: it remembers the project in pending_raw_export and
  // hands the question of the folder to its host.
  const HomeAction a =
      script.click(raw->rect.center(), [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
  EXPECT_EQ(a.kind, HomeAction::Kind::ExportRaw);
  EXPECT_EQ(a.path, projects[1]);
  EXPECT_EQ(state.pending_raw_export, projects[1]);

  // Called directly with a recording that does not exist. The failure comes back as an outcome to
  // show, and no half-made folder is left.
  const JobOutcome failed = export_raw_job(dir / "no such recording", dir / "out", "Beta");
  EXPECT_EQ(failed.title, "Couldn\u2019t export the raw files");
  EXPECT_EQ(failed.tone, ui_kit::feedback::Tone::Danger);
  EXPECT_FALSE(fs::exists(dir / "out" / "Beta \u2014 raw files"));
}

// Goes through analyse_trash and carry_out_trash without drawing, the same two steps whose texts
// the sheet and its result show.
TEST_F(HomeScreen, ConfirmedTrashMovesProjectsAndTheirOwnRecordings) {
  const std::vector<fs::path> pending = {projects[0], projects[2]};
  auto analysis = analyse_trash(pending, projects);
  ASSERT_EQ(analysis.size(), 2u);
  EXPECT_TRUE(analysis[0].candidate());
  EXPECT_TRUE(analysis[0].own_recording);
  // Marked after the analysis, so the refusal has to come from the move itself: a project may be
  // opened while the sheet is still showing.
  auto mark = busy_projects::mark(projects[2]);
  JobOutcome o = carry_out_trash(pending, analysis, true);
  // One refusal does not stop the others: Alpha is moved, Gamma is counted and explained in the
  // detail.
  EXPECT_EQ(o.title, "Moved 1 of 2 to the Trash");
  ASSERT_TRUE(o.detail);
  EXPECT_NE(o.detail->find("Gamma: \u201cGamma\u201d is open; close it first"), std::string::npos);
  EXPECT_FALSE(fs::exists(projects[0]));
  EXPECT_FALSE(fs::exists(dir / "v" / "Alpha"));  // its own recording went too
  EXPECT_TRUE(fs::exists(dir / "v" / "Gamma"));   // its project stayed, so does its recording
  mark.release();
  // The analysis is made again, as the earlier one was drawn up for both projects.
  o = carry_out_trash({projects[2]}, analyse_trash({projects[2]}, projects), true);
  EXPECT_EQ(o.title, "Moved the project and a recording to the Trash");
}

TEST_F(HomeScreen, SharedRecordingNotesSayWhatReallyHappensToTheRecording) {
  const fs::path v = dir / "v";
  // Shared and Third both play Alpha's recording, which lies outside all three projects.
  const fs::path shared = make_project(v / "Shared.palvoro", v / "Alpha");
  const fs::path third = make_project(v / "Third.palvoro", v / "Alpha");
  const fs::path box = dir / "w" / "Box.palvoro";
  // Inside the project's own folder, so moving Box takes the footage along, whoever else plays it.
  const fs::path inside = make_recording(box / "recording");
  make_project(box, inside);
  const fs::path user = make_project(dir / "w" / "User.palvoro", inside);
  struct Case {
    const char* name;
    std::vector<fs::path> pending, known;
    std::string note;
    bool loses;
  } cases[] = {
      {"outside, one other", {projects[0]}, {projects[0], shared},
       "Its recording stays: \u201cShared\u201d also uses it.", false},
      {"outside, two others", {projects[0]}, {projects[0], shared, third},
       "Its recording stays: \u201cShared\u201d and \u201cThird\u201d also use it.", false},
      {"outside, two trashed", {projects[0], projects[1]}, {projects[0], projects[1], shared},
       "The recording of \u201cAlpha\u201d stays: \u201cShared\u201d also uses it.", false},
      {"inside, one other", {box}, {box, user},
       "Its recording is inside the project and \u201cUser\u201d also uses it: they lose their footage while it is "
       "in the Trash.",
       true},
  };
  // The known list decides who counts as another user: Third plays the same recording throughout
  // but is named only where it is listed. With two projects pending the note has to say whose
  // recording it means; Beta's is its own and gets no note.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto analysis = analyse_trash(c.pending, c.known);
    const auto notes = shared_recording_notes(analysis, c.pending.size());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, c.note);
    EXPECT_EQ(notes[0].loses_footage, c.loses);
    // A recording that another project uses is not offered for moving.
    EXPECT_FALSE(analysis[0].candidate());
  }
  EXPECT_TRUE(shared_recording_notes(analyse_trash({projects[0]}, projects), 1).empty());
  EXPECT_EQ(trash_title({projects[0]}), "Move \u201cAlpha\u201d to the Trash?");
}

// Moving a project to the Trash from its card's sheet: what the other
// project that plays the same recording can still read afterwards is what
// the sheet said.
TEST_F(HomeScreen, WhatTheTrashSheetSaidIsWhatTheOtherProjectKeeps) {
  struct Case {
    const char* name;
    bool inside;
    const char* said;
  } cases[] = {
      {"inside", true, "they lose their footage while it is in the Trash"},
      {"outside", false, "Its recording stays: \u201cB\u201d also uses it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a folder of its own, named after it, so the second does not meet what the
    // first left behind.
    const fs::path w = dir / c.name;
    const fs::path a = w / "A.palvoro";
    // Either within A.palvoro or next to it under the same name; B plays it in both cases.
    const fs::path recording = make_recording(c.inside ? a / "recording" : w / "A");
    make_project(a, recording);
    const fs::path b = make_project(w / "B.palvoro", recording);
    projects = {a, b};
    state.pending_trash = std::vector<fs::path>{a};
    // Two frames, so the sheet is up and its texts are there to read.
    frame();
    frame();
    bool said = false;
    for (const AccessNode* n : script.nodes(Role::Label)) said = said || n->label.find(c.said) != std::string::npos;
    EXPECT_TRUE(said);
    // In neither case is the recording the person's to choose: it is shared, so the choice is not
    // shown.
    EXPECT_FALSE(script.text("Also move its recording to the Trash"));
    const AccessNode* move = nullptr;
    for (const AccessNode* n : script.nodes(Role::Button))
      if (n->label == "Move to Trash") move = n;
    ASSERT_TRUE(move);
    (void)script.click(move->rect.center(), [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
    EXPECT_FALSE(state.pending_trash);
    // Gone as soon as the click is done. With no writes under way there is no job to wait for.
    EXPECT_FALSE(fs::exists(a));
    // B's project file stays either way; its footage only where the sheet
    // said it stays.
    auto opened = Project::load(b);
    ASSERT_TRUE(opened);
    // Inside, the recording left with A; outside, it is still where it was.
    EXPECT_EQ(fs::is_directory(recording), !c.inside);
  }
}

// A project closed a moment ago whose saves are still being written (the
// writer's thread held after the first, an edit queued behind it): its
// Trash, confirmed, leaves the folder where it is while they are written,
// says so in the header, and moves it with the edit once they are on disk.
TEST_F(HomeScreen, TheTrashOfAProjectBeingWrittenMovesItOnceTheWritesAreOnDisk) {
  const fs::path alpha = projects[0];
  auto project = Project::load(alpha);
  ASSERT_TRUE(project) << project.error().to_string();
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // Shared with the callback, which runs on the writer's thread and keeps its own hold on it.
  auto entered = std::make_shared<std::promise<void>>();
  std::shared_future<void> writer_held = entered->get_future().share();
  // Releases the held writer. A promise can be set only once, so done lets now() be called by hand
  // and again from the destructor.
  struct LetGo {
    std::promise<void>& p;
    bool done = false;
    void now() {
      if (!std::exchange(done, true)) p.set_value();
    }
    ~LetGo() { now(); }
  } let_go{release};
  auto writer = std::make_unique<ProjectWriter>();
  ASSERT_TRUE(writer->queue(ProjectWriter::Save{*project, std::nullopt, alpha, 1, {}, false},
                            [held, entered](const Status&) {
                              // Reports that the writer's thread has arrived, then keeps it here
                              // until let_go.
                              entered->set_value();
                              held.wait();
                            }));
  // Without this wait the screen might be asked before the writer is held, and the test would
  // depend on timing.
  writer_held.wait();
  Project edited = *project;
  // A marker to know the later edit by: it is in the second save only.
  edited.markers.push_back(Marker{});
  ASSERT_TRUE(writer->queue(ProjectWriter::Save{edited, std::nullopt, alpha, 2, {}, false}, {}));

  state.pending_trash = std::vector<fs::path>{alpha};
  frame();
  frame();
  const AccessNode* move = nullptr;
  for (const AccessNode* n : script.nodes(Role::Button))
    if (n->label == "Move to Trash") move = n;
  ASSERT_TRUE(move);
  (void)script.click(move->rect.center(), [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
  // The sheet closes at once although the folder cannot move yet; the header takes over telling
  // what happens.
  EXPECT_FALSE(state.pending_trash);
  frame();
  EXPECT_TRUE(fs::exists(alpha / "project.json")) << "moved while it was written";
  const AccessNode* said = nullptr;
  for (const AccessNode* n : script.nodes(Role::Status))
    if (n->label == "Moving \u201c" "Alpha\u201d to the Trash") said = n;
  EXPECT_TRUE(said) << "the header does not say what is under way";

  // From here the first save finishes, the queued edit is written, and only then may the job move
  // the folder.
  let_go.now();
  ASSERT_TRUE(state.job_set);
  ASSERT_TRUE(state.job_set->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  frame();
  EXPECT_TRUE(state.jobs.empty());
  EXPECT_FALSE(fs::exists(alpha));
  // The Trash under the fixture's XDG_DATA_HOME. Loading the project from there proves that what
  // was moved is whole.
  auto trashed = Project::load(dir / "data" / "Trash" / "files" / "Alpha.palvoro");
  ASSERT_TRUE(trashed) << trashed.error().to_string();
  EXPECT_EQ(trashed->markers.size(), 1u) << "the edit written after the move stayed behind";
  // The writer has lived until now, so it was the job that waited for the writes, not the writer's
  // end that flushed them.
  writer.reset();
}

TEST_F(HomeScreen, DropsAndShortcuts) {
  settle();
  // Two projects dropped together: the first in the drop is opened, whatever its place in the
  // grid.
  script.in.dropped_files = {projects[2].string(), projects[0].string()};
  HomeAction a = frame();
  // The script keeps the dropped files until they are taken out; the next frame would see the same
  // drop again.
  script.in.dropped_files.clear();
  EXPECT_EQ(a.kind, HomeAction::Kind::Open);
  EXPECT_EQ(a.path, projects[2]);
  write_text(dir / "notes.txt", "x");
  script.in.dropped_files = {(dir / "notes.txt").string()};
  a = frame();
  script.in.dropped_files.clear();
  // A text file cannot be opened, so the drop gives no action at all.
  EXPECT_FALSE(a);
  struct Case {
    ui_kit::KeyPress key;
    HomeAction::Kind kind;
  } cases[] = {{{ui_kit::Key::N, true, true}, HomeAction::Kind::NewBlank},
               {{ui_kit::Key::N, false, true}, HomeAction::Kind::NewRecording},
               {{ui_kit::Key::O, false, true, true}, HomeAction::Kind::Open},
               {{ui_kit::Key::O, false, true}, HomeAction::Kind::OpenOther}};
  for (const Case& c : cases) {
    // Keys are not cleared as the drops are: a frame uses up those it is given, so each case sees
    // its own alone.
    script.in.keys.push_back(c.key);
    EXPECT_EQ(frame().kind, c.kind);
  }
}

// The top band moves the window only where the program draws its own frame.
TEST_F(HomeScreen, DraggingTheTopBandMovesAFramelessWindow) {
  for (const float inset : {0.0f, 72.0f}) {
    // A space kept free at the leading edge goes with a frame drawn by the program; 0 stands for a
    // window that the system frames.
    options.leading_inset = inset;
    (void)script.host.take_window_commands();
    script.in.pointer = {560, 6};
    frame();
    script.in.primary_down = true;
    frame();
    // Several steps with the button held, 100 in all from the start, so the movement reads as a
    // drag and not as a click.
    for (float x : {580.0f, 620.0f, 660.0f}) {
      script.in.pointer = {x, 8};
      frame();
    }
    script.in.primary_down = false;
    frame();
    // Taken once after the whole drag. Other commands may be among them, so the list is searched.
    const auto asked = script.host.take_window_commands();
    const bool moved = std::find(asked.begin(), asked.end(), ui_kit::WindowCommand::StartMove) != asked.end();
    EXPECT_EQ(moved, inset > 0) << inset;
  }
}

// While the window reports files hovering, the overlay covers the home
// area (inset by 12, the warm accent at 8 %, rounded 14) with its words;
// it goes with the hover.
TEST_F(HomeScreen, TheDropOverlayShowsWhileFilesHover) {
  settle();
  // Finds the overlay by its exact fill: 8 % of 255 is 20.4, hence the alpha of 20. A change to
  // the accent colour has to be followed here, or nothing is found.
  auto wash = [&]() -> const ui_kit::Shape* {
    for (const auto& sh : script.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Rect && sh.fill == ui_kit::Color{20, 11, 7, 20}) return &sh;
    return nullptr;
  };
  options.files_hovering = true;
  frame();
  const ui_kit::Shape* w = wash();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rounding, 14);
  EXPECT_EQ(w->rect.min.x, 12);
  EXPECT_EQ(w->rect.min.y, 12);
  EXPECT_TRUE(script.host.find_access("Drop to open"));
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  // Without the variable the picture goes to the temporary folder, so writing it is tested in
  // every run.
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1100, 700, (out / "home-drop-overlay.png").string()));
  options.files_hovering = false;
  frame();
  EXPECT_FALSE(wash());
  EXPECT_FALSE(script.host.find_access("Drop to open"));
}

// A picture to look at: PALVORO_UI_GALLERY names a folder to write it to
// (and keeps the projects it shows, for a run of the program).
TEST_F(HomeScreen, DrawnToAPicture) {
  // Nine cards in all with the three from the fixture, enough for several rows.
  for (int i = 0; i < 6; ++i) projects.push_back(make_project(dir / "v" / ("Take " + std::to_string(i + 1) + ".palvoro")));
  settle();
  state.selection = {projects[1]};
  script.in.pointer = {120, 200};
  // Many frames with the pointer at rest, so that whatever changes gradually has time to settle
  // before the picture is taken.
  for (int i = 0; i < 30; ++i) frame();
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  if (gallery) {
    // Leaves the temporary folder in place after the test; the line printed tells where it is.
    dir.keep();
    std::printf("home fixture kept in %s\n", dir.path().c_str());
  }
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1100, 700, (out / "home-screen.png").string()));
}

TEST_F(HomeScreen, EmptyListShowsTheStartButtons) {
  projects.clear();
  frame();
  EXPECT_TRUE(script.text("No recordings yet"));
  // Looks for a part of any drawn text, as the sentence is longer than the words that matter here.
  const auto says = [&](std::string_view part) {
    for (const ui_kit::Shape& sh : script.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(says("Record from the system tray, open a project"));
  // Without a tray the take starts from this screen's own button.
  options.tray = false;
  // The hint is worded anew in each frame, so changing the option is enough.
  frame();
  EXPECT_TRUE(says("Record with New recording, open a project"));
  EXPECT_FALSE(says("system tray"));
  options.tray = true;
  frame();
  {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    const fs::path out = gallery ? fs::path(gallery) : dir.path();
    EXPECT_TRUE(ui_kit::testing::write_frame_png(script.host, 1100, 700, (out / "home-empty.png").string()));
  }
  script.in.keys.push_back({ui_kit::Key::O, false, true, true});
  // The same keys open a project when the list has one; with an empty list they must do nothing.
  EXPECT_FALSE(frame());
  const AccessNode* blank = nullptr;
  // The height condition passes over a button of the same name in the top band and takes the one
  // in the page.
  for (const AccessNode* n : script.nodes(Role::Button))
    if (n->label == "Blank project" && n->rect.min.y > 100) blank = n;
  ASSERT_TRUE(blank);
  HomeAction a = script.click(blank->rect.center(), [&](ui_kit::Ui& ui) { return draw_home(state, ui, projects, options); });
  EXPECT_EQ(a.kind, HomeAction::Kind::NewBlank);
}

// A project saved since its card was read (in the editor, by an agent) is
// read again while the screen shows: its card follows without a restart.
TEST_F(HomeScreen, ACardFollowsItsProjectWhenItIsSavedAgain) {
  settle();
  ASSERT_EQ(state.card_infos.at(projects[0]).length_ms, 2000);
  // The same recording with a length of 5000 ms, saved over the project behind the screen's back.
  Project longer = Project::create(dir / "v" / "Alpha", 5000, {});
  ASSERT_TRUE(Project::save(longer, projects[0]));
  // Set 5 seconds ahead, so the file's time surely differs from the one the card was read with,
  // however coarse the clock.
  fs::last_write_time(projects[0] / "project.json", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  state.stamps_checked = {};  // the once-a-second look is due
  frame();
  // One look may not be enough, so each round waits for the job and draws a frame to take in what
  // it read.
  for (int i = 0; i < 50 && state.card_infos.at(projects[0]).length_ms != 5000; ++i) {
    ASSERT_TRUE(state.card_jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    frame();
  }
  EXPECT_EQ(state.card_infos.at(projects[0]).length_ms, 5000);
  // The other card keeps its length: a new save of one project must not disturb the rest.
  EXPECT_EQ(state.card_infos.at(projects[1]).length_ms, 2000);
}

// While the program quits the screen asks for no card and starts no
// worker; a stopped worker is joined, and once the cards are no longer held
// a new one reads every card again, a project saved meanwhile included.
TEST_F(HomeScreen, HeldCardsStartNoWorkerAndAStoppedOneIsFollowedByAFreshOne) {
  state.cards_held = true;
  frame();
  // Nothing is asked for and nothing runs: a held screen leaves no work that quitting would have
  // to wait for.
  EXPECT_TRUE(state.requested.empty());
  EXPECT_FALSE(state.cards_job.pending());
  state.cards_held = false;
  frame();
  EXPECT_TRUE(state.cards_job.pending()) << "no card job started";
  settle();
  ASSERT_EQ(state.card_infos.size(), projects.size());

  state.cards_held = true;
  // Ends the job and empties the queue of requests too, so nothing left over from before is read
  // later.
  stop_worker(state);
  EXPECT_FALSE(state.cards_job.pending());
  EXPECT_TRUE(state.card_requests.empty());
  // Saved while no worker runs, so only a fresh reading can find the new length.
  ASSERT_TRUE(Project::save(Project::create(dir / "v" / "Alpha", 5000, {}), projects[0]));
  frame();
  EXPECT_FALSE(state.cards_job.pending()) << "a held screen started a card job";

  state.cards_held = false;
  // With the details gone, every card counts as unread, and the next frame asks for all of them
  // again.
  state.card_infos.clear();
  frame();
  EXPECT_TRUE(state.cards_job.pending()) << "no card job started";
  settle();
  ASSERT_EQ(state.card_infos.size(), projects.size());
  // The 5000 saved during the hold, not the 2000 read before it.
  EXPECT_EQ(state.card_infos.at(projects[0]).length_ms, 5000);
}

}  // namespace
}  // namespace palvoro::test
