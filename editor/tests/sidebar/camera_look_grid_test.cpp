// The colour look grid of the Camera tab's Fine-tune: its cells, their
// layout, a pick as one step and a .cube file imported through the chooser.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/testing/testing.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sidebar/camera_look_grid.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"
#include "compositor/src/looks/looks.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Gives one key per entry in the same order, so the tests can compare positions. An entry without
// a value becomes "none", a built-in look "b:" plus its name and a file "f:" plus its path as
// stored.
std::vector<std::string> keys(const std::vector<std::optional<LutRef>>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(look_pictures::look_key(e));
  return out;
}

TEST(LookGrid, CellsFollowTheLibraryAndTheCurrentLook) {
  const std::vector<fs::path> none;
  const auto plain = lut_studio::grid_entries(none, std::nullopt);
  ASSERT_EQ(plain.size(), 10u) << "no library: none and the nine built-in looks";
  EXPECT_EQ(keys(plain).front(), "none");
  EXPECT_EQ(keys(plain)[1], "b:warm");
  EXPECT_EQ(keys(plain).back(), "b:noir");

  const std::vector<fs::path> library{"/data/LUTs/Amber.cube", "/data/LUTs/Teal.cube"};
  const LutRef teal{LutRef::File{"assets/Teal.cube"}};
  // The current look is stored as assets/Teal.cube and the library has /data/LUTs/Teal.cube. The
  // paths differ but the file names match, so the project's entry takes the library's place at
  // index 11: 10 fixed cells plus 2 files, not 13. Its key keeps the project's path, which is what
  // lets the cell compare equal to the current look.
  const auto matched = lut_studio::grid_entries(library, teal);
  ASSERT_EQ(matched.size(), 12u) << "the project's Teal stands for the library's";
  EXPECT_EQ(keys(matched)[11], "f:assets/Teal.cube");
  EXPECT_TRUE(lut_studio::same_look(matched[11], teal));

  const LutRef own{LutRef::File{"/elsewhere/Rose.cube"}};
  // No library file is called Rose.cube, so the current look gets a cell of its own after the
  // library: 10 + 2 + 1 = 13. Without it the grid would have no cell to mark as current.
  const auto extra = lut_studio::grid_entries(library, own);
  ASSERT_EQ(extra.size(), 13u);
  EXPECT_EQ(keys(extra).back(), "f:/elsewhere/Rose.cube");

  EXPECT_TRUE(lut_studio::same_look(std::nullopt, std::nullopt));
  EXPECT_FALSE(lut_studio::same_look(std::nullopt, LutRef{LutRef::Builtin{"warm"}}));
  // The kind counts as well as the text: a built-in look "warm" and a file whose path is "warm"
  // are different looks.
  EXPECT_FALSE(lut_studio::same_look(LutRef{LutRef::Builtin{"warm"}}, LutRef{LutRef::File{"warm"}}));

  // Six cells of 96 and five gaps of 8 fill the width: 576 + 40 = 616. The picture is 16:9, so 96
  // wide gives 54 high, and 23 entries in rows of six need 4 rows. Each row takes 54 + 24, and the
  // last one drops its trailing gap of 8, giving 304.
  const auto g = lut_studio::grid_layout(616, 6, 23);
  EXPECT_EQ(g.cell_width, 96);
  EXPECT_EQ(g.picture_height, 54);
  EXPECT_EQ(g.rows, 4u);
  EXPECT_EQ(g.height, 4 * (54 + 24) - 8);

  EXPECT_EQ(lut_studio::look_hover(std::nullopt, true), "The camera's own colours");
  EXPECT_EQ(lut_studio::look_hover(LutRef{LutRef::Builtin{"noir"}}, true), "Noir \u2014 Deep blacks, bright whites");
  EXPECT_EQ(lut_studio::look_hover(own, false), "/elsewhere/Rose.cube can\u2019t be read");
}

TEST(LookGrid, AnUnreadableFileIsReadOnceAndKeptAsNone) {
  test::TempDir dir{"lookdata"};
  lut_studio::StudioState state;
  const LutRef broken{LutRef::File{"broken.cube"}};
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before lut_data reads it.
    std::ofstream(dir / "broken.cube") << "not a look";
  }
  EXPECT_FALSE(lut_studio::lut_data(state, dir.path(), broken));
  // The failed read leaves an entry too, under the full path. The size is checked before the
  // built-in looks are asked for, so the one entry can only be the broken file's.
  ASSERT_EQ(state.lut_cache.size(), 1u);
  EXPECT_EQ(state.lut_cache.begin()->first, dir / "broken.cube") << "resolved against the project";
  EXPECT_TRUE(lut_studio::lut_data(state, dir.path(), LutRef{LutRef::Builtin{"film"}}));
  // A built-in name that isn't known gives no data, the same answer as no look at all; neither is
  // an error the caller has to handle separately.
  EXPECT_FALSE(lut_studio::lut_data(state, dir.path(), LutRef{LutRef::Builtin{"sepia"}}));
  EXPECT_FALSE(lut_studio::lut_data(state, dir.path(), std::nullopt));
}

TEST(LookStill, KeysByHalfSecondAndOnlyTheLatestRequestIsKept) {
  const Rect01 whole{};
  // Times are cut down to half seconds: 1.2 and 1.49 both fall in the stretch from 1.0 to 1.5,
  // while 1.5 begins the next. Rounding to the nearest half would part the first two.
  EXPECT_EQ(lut_studio::still_key("/rec", 1.2, whole, false), lut_studio::still_key("/rec", 1.49, whole, false));
  EXPECT_NE(lut_studio::still_key("/rec", 1.2, whole, false), lut_studio::still_key("/rec", 1.5, whole, false));
  EXPECT_NE(lut_studio::still_key("/rec", 1.2, whole, false), lut_studio::still_key("/rec", 1.2, whole, true));
  // A time that is not a number must still give a usable key; it falls in the first half second,
  // like 0.2.
  EXPECT_EQ(lut_studio::still_key("/rec", std::nan(""), whole, false), lut_studio::still_key("/rec", 0.2, whole, false));

  lut_studio::StillSlot slot;
  // Each call makes a new pair, the large picture first and the small one second. The width of 160
  // checked at the end tells that the small one landed in slot.small.
  auto pictures = [] {
    return look_pictures::StillPair{look_pictures::standin_portrait(640, 360), look_pictures::standin_portrait(160, 90)};
  };
  // pending_key names the request being waited for. A result under another key, here "a" while "b"
  // is pending, changes nothing in the slot's pictures.
  slot.pending_key = "b";
  slot.finish("a", pictures());
  EXPECT_FALSE(slot.small) << "an overtaken worker's still is dropped";
  // The awaited worker came back without a still: its key moves to failed_key and pending_key is
  // emptied, so the slot no longer waits.
  slot.finish("b", std::nullopt);
  EXPECT_EQ(slot.failed_key, "b");
  EXPECT_FALSE(slot.pending_key);
  slot.pending_key = "c";
  // A still that arrives for the pending key becomes the current one and also clears the failure
  // left by "b".
  slot.finish("c", pictures());
  EXPECT_EQ(slot.key, "c");
  EXPECT_FALSE(slot.failed_key);
  ASSERT_TRUE(slot.small);
  EXPECT_EQ(slot.small->width, 160u);
}

// The camera looks' pictures drawn headless: one frame of the grid with the
// pointer where a person put it.
class CameraLooks : public ::testing::Test {
 protected:
  // The recording's path doesn't exist, so its data is put together by hand: 6000 ms in the
  // project and 6 s in the loaded recording have to agree. The optional state is empty until this
  // has run, and every frame() dereferences it.
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 6000, {});
    LoadedRecording r;
    r.duration_s = 6;
    state.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), "/nonexistent/demo.palvoro"));
    ui_kit::install(host);
  }
  // Draws one whole frame and returns what the grid reported in it. The clock moves on by a
  // sixtieth of a second each time, and width and columns are read anew, so a test can change them
  // between calls. Afterwards the host's access nodes describe this frame, which is what cell()
  // and selected_cells() look at.
  lut_studio::CameraLookPick frame(ui_kit::FrameInput in = {}) {
    in.time = time += 1.0 / 60;
    in.screen = {400, 300};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui area = root.child({{10, 10}, {10 + width, 290}});
    const auto pick = lut_studio::camera_looks_grid(area, *state, columns);
    host.end_frame();
    return pick;
  }
  std::optional<ui_kit::Rect> cell(std::string_view label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label && n.role == ui_kit::Role::RadioButton) return n.rect;
    return std::nullopt;
  }
  std::size_t selected_cells() const {
    return std::size_t(std::count_if(host.access_nodes().begin(), host.access_nodes().end(),
                                     [](const auto& n) { return n.role == ui_kit::Role::RadioButton && n.selected; }));
  }
  // Places the pointer by the nodes of the frame drawn before. The optional from cell() is
  // dereferenced unchecked, so the look must already have been drawn; calling this before the
  // first frame() would be undefined.
  ui_kit::FrameInput over(std::string_view label) const {
    ui_kit::FrameInput in;
    in.pointer = cell(label)->center();
    return in;
  }

  std::optional<EditorState> state;
  ui_kit::Host host;
  float width = 332;
  std::size_t columns = 4;
  double time = 1;
};

TEST_F(CameraLooks, EightPicturesInRowsOfTheGivenColumns) {
  // Eight looks need the column count divided into 8, rounded up: 4 columns give 2 rows, 3 give 3
  // with the last one part filled, and 1 gives 8.
  for (auto [n, rows] : {std::pair{std::size_t(4), 2}, std::pair{std::size_t(3), 3}, std::pair{std::size_t(1), 8}}) {
    SCOPED_TRACE(n);
    columns = n;
    frame();
    std::vector<float> tops;
    for (auto l : camera_looks::all_looks()) {
      const auto r = cell(camera_looks::look_label(l));
      ASSERT_TRUE(r);
      // Cells of one row share exactly the same top, so counting the distinct tops counts the
      // rows.
      if (std::find(tops.begin(), tops.end(), r->min.y) == tops.end()) tops.push_back(r->min.y);
    }
    EXPECT_EQ(tops.size(), std::size_t(rows));
  }
  // The argument is the look's index, the same number the grid reports as hovered or clicked: Mono
  // is 7 here and in the click test. Index 2, Studio, has no LUT of its own.
  EXPECT_EQ(lut_studio::camera_look_lut(3), "warm");
  EXPECT_EQ(lut_studio::camera_look_lut(6), "cinema");
  EXPECT_EQ(lut_studio::camera_look_lut(7), "mono");
  EXPECT_FALSE(lut_studio::camera_look_lut(2));
}

TEST_F(CameraLooks, TheCurrentLookIsMarkedAndNeverReportedHovered) {
  Style studio = state->style;
  camera_looks::apply_look(camera_looks::CameraLook::Studio, studio.camera);
  state->style = studio;
  frame();
  ASSERT_EQ(selected_cells(), 1u);
  EXPECT_FALSE(frame(over("Studio")).hovered);
  // A frame without a pointer ends the hover over Studio before the pointer moves to Crisp.
  frame();
  EXPECT_EQ(frame(over("Crisp")).hovered, std::size_t(4));

  // Matching no look: nothing marked, every look hovered as itself.
  state->style.camera.adjust.saturation = 0.37f;
  frame();
  EXPECT_EQ(selected_cells(), 0u);
  // The same cell reported no hover while Studio was the current look. Now that the style matches
  // none, it reports its index.
  EXPECT_EQ(frame(over("Studio")).hovered, std::size_t(2));

  std::optional<std::size_t> clicked;
  // The callback can run for several frames, and a click shows up in the pick of a single one. The
  // result is stored only when there is one, so a later frame can't wipe it.
  test::click_at([&](ui_kit::FrameInput in) {
    if (auto c = frame(std::move(in)).clicked) clicked = c;
  }, cell("Mono")->center());
  EXPECT_EQ(clicked, std::size_t(7));
}

TEST_F(CameraLooks, OtherCameraSettingsLeaveThePicturesAlone) {
  // Every picture's pixel generation, summed.
  const auto made = [&] {
    std::uint64_t sum = 0;
    for (const auto& [id, p] : host.pictures().pictures) sum += p.generation;
    return sum;
  };
  frame();
  const std::uint64_t first = made();
  // At least one generation per look shows that the first frame really made the pictures;
  // otherwise the equality below could hold with nothing drawn.
  EXPECT_GE(first, std::uint64_t(camera_looks::kLookCount));
  // Another exposure or a repaint leaves the looks' pictures as they were.
  state->style.camera.adjust.saturation = 0.2f;
  frame();
  frame();
  EXPECT_EQ(made(), first);
}

}  // namespace

namespace test {
namespace {

class LookGridDrawn : public PanelFixture {
 protected:
  // The grid's cell of that name, in view.
  const ui_kit::AccessNode* cell(std::string_view label) {
    // The lowest of that name: the camera looks' grid above has some of
    // the same names.
    const ui_kit::AccessNode* found = nullptr;
    // The limits on y keep out cells that are scrolled out of the panel's visible part, where a
    // click would miss them. The result points into the host's node list, so use it before drawing
    // another frame; it is null when no cell fits.
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role == ui_kit::Role::RadioButton && a.rect.center().y > 130 && a.rect.center().y < 470 &&
          (!found || a.rect.center().y > found->rect.center().y))
        found = &a;
    return found;
  }
};

TEST_F(LookGridDrawn, APickedLookAndAnImportedFileAreOneStepEach) {
  TempDir data{"lookdata"};
  // The look library is found through the environment, so it is pointed at an empty temporary
  // folder before the project opens. Looks installed on the machine would otherwise join the grid,
  // and the import would write among them.
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  ScopedEnv appdata{"APPDATA", std::nullopt};
  const fs::path chosen = dir / "Teal.cube";
  {
    std::ofstream out(chosen);
    out << "LUT_3D_SIZE 2\n";
    // A cube of size 2 needs 2 x 2 x 2 = 8 lines, with red changing fastest. The bits of i are the
    // three channels, blue at half strength: i = 5 writes "1 0 0.5".
    for (int i = 0; i < 8; ++i) out << (i & 1) << " " << (i >> 1 & 1) << " " << (i >> 2 & 1) * 0.5 << "\n";
  }
  ScriptedChooser chooser(std::vector<fs::path>{chosen});
  open_project();
  editor.project->recording.cameras = {CameraSource{}};
  Style faded = editor.project->style;
  // Strength starts at zero so that the pick has to raise it. Sealing this change as its own step
  // keeps the pick from joining it, and the counts below start from there.
  faded.camera.lut_intensity = 0;
  editor.project->set_style(faded, "Look strength");
  editor.project->seal();
  editor.tab = InspectorTab::Camera;
  frame();
  click_control("Fine-tune");
  frame();
  ASSERT_TRUE(scrolled_to("Noir"));
  // The grid's cell, not the camera look of the same name.
  const auto* warm = cell("Warm");
  ASSERT_TRUE(warm);
  std::size_t steps = editor.project->journal.entries.size();
  click(warm->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Camera colour");
  ASSERT_TRUE(editor.project->style.camera.lut);
  EXPECT_EQ(look_pictures::look_key(editor.project->style.camera.lut), "b:warm");
  EXPECT_EQ(editor.project->style.camera.lut_intensity, 1) << "a look at no strength gets full strength";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "camera-look-grid.png").string()));

  click_control("Import .cube\u2026");
  // The import finishes some frames after the click, so frames are drawn until the look is no
  // longer Warm. The limit of 2000 turns an import that never ends into failed checks instead of a
  // hang.
  for (int i = 0; i < 2000 && look_pictures::look_key(editor.project->style.camera.lut) == "b:warm"; ++i) frame();
  EXPECT_EQ(chooser.asked(), std::vector<std::string>{"Import a camera look (.cube)"});
  // The style refers to the copy inside the project by a relative path, not to the chosen file.
  // Building it with fs::path gives the platform's own separator.
  EXPECT_EQ(look_pictures::look_key(editor.project->style.camera.lut), "f:" + (fs::path("assets") / "Teal.cube").string());
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Camera look");
  EXPECT_TRUE(fs::exists(folder / "assets" / "Teal.cube"));
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Added the look \u201cTeal\u201d"), titles.end());
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(scrolled_to("Teal"));
  const auto* teal = cell("Teal");
  ASSERT_TRUE(teal) << "the library's file shows as a cell";
  EXPECT_TRUE(teal->selected);
}

TEST(LookStudio, ThePreviewIsMadeAgainForAWholePercentOrAThousandthOfTheSplit) {
  const std::optional<LutRef> warm = LutRef{LutRef::Builtin{"warm"}};
  // Strength is cut to whole percents: 0.504 and 0.507 are both 50, 0.51 is 51. The split counts
  // in thousandths, so 0.5004 is still 500 but 0.502 is not. A small slider movement inside one
  // step thus reuses the preview.
  const auto key = lut_studio::preview_key(warm, "still", 0.504, 0.5);
  EXPECT_EQ(lut_studio::preview_key(warm, "still", 0.507, 0.5), key) << "under one percent";
  EXPECT_NE(lut_studio::preview_key(warm, "still", 0.51, 0.5), key);
  EXPECT_EQ(lut_studio::preview_key(warm, "still", 0.504, 0.5004), key);
  EXPECT_NE(lut_studio::preview_key(warm, "still", 0.504, 0.502), key);
  EXPECT_NE(lut_studio::preview_key(std::nullopt, "still", 0.504, 0.5), key);
  EXPECT_NE(lut_studio::preview_key(warm, "other", 0.504, 0.5), key);
  EXPECT_EQ(lut_studio::preview_key(warm, "still", std::nan(""), 0.5), lut_studio::preview_key(warm, "still", 0, 0.5));
}

class LookStudioDrawn : public PanelFixture {
 protected:
  // Takes the first cell of that name anywhere in the window, so no other grid with the same names
  // may be showing.
  const ui_kit::AccessNode* studio_cell(std::string_view label) {
    for (const auto& a : host.access_nodes())
      if (a.label == label && a.role == ui_kit::Role::RadioButton) return &a;
    return nullptr;
  }
  bool drawn(std::string_view label) { return node(label) != nullptr; }
};

TEST_F(LookStudioDrawn, WithoutACameraItClosesAtOnce) {
  open_project();
  editor.project->recording.cameras.clear();
  // Opening is not refused here; the studio finds no camera when the next frame is drawn and
  // closes within it, leaving none of its nodes.
  lut_studio::open(host);
  frame();
  EXPECT_FALSE(lut_studio::is_open(host));
  EXPECT_FALSE(drawn("LUT studio"));
}

TEST_F(LookStudioDrawn, ALookIsPickedComparedAndMadeWeakerEachOneStep) {
  TempDir data{"lookdata"};
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  open_project();
  editor.project->recording.cameras = {CameraSource{}};
  Style faded = editor.project->style;
  faded.camera.lut.reset();
  faded.camera.lut_intensity = 0;
  editor.project->set_style(faded, "Look strength");
  editor.project->seal();
  // Any tab but Camera will do: that one draws looks with the same names, and studio_cell could
  // pick its "Warm" instead of the studio's.
  editor.tab = InspectorTab::Frame;
  // The editor command "LUT studio…" opens it.
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::LutStudio));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(lut_studio::is_open(host));
  EXPECT_TRUE(drawn("LUT studio"));
  EXPECT_FALSE(drawn("Strength")) << "no look: no strength row";
  EXPECT_FALSE(drawn("Original")) << "no look: no divider labels";

  const auto* warm = studio_cell("Warm");
  ASSERT_TRUE(warm);
  std::size_t steps = editor.project->journal.entries.size();
  click(warm->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Camera look");
  EXPECT_EQ(look_pictures::look_key(editor.project->style.camera.lut), "b:warm");
  EXPECT_EQ(editor.project->style.camera.lut_intensity, 1) << "a look at no strength gets full strength";
  frame();
  EXPECT_TRUE(drawn("Strength"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "look-studio.png").string()));

  // Dragging across the preview moves the divider with the pointer.
  const auto* preview = node("Compare with the original");
  ASSERT_TRUE(preview);
  // The rectangle is copied because the drag draws frames, after which the node pointer may no
  // longer be good.
  const ui_kit::Rect r = preview->rect;
  // The drag ends a tenth of the way across, so the split becomes 0.1. That is left of the 12 %
  // under which the "Original" label has no room and is hidden.
  drag({r.min.x + r.width() * 0.5f, r.center().y}, {r.min.x + r.width() * 0.1f, r.center().y}, 6);
  EXPECT_NEAR(lut_studio::shared(host).split, 0.1, 0.01);
  frame();
  EXPECT_FALSE(drawn("Original")) << "hidden left of 12 %";

  // The strength slider, one step "Look strength".
  const auto* strength = node("Strength");
  ASSERT_TRUE(strength);
  // The rail: the widest of the control's records (its number box says the
  // same value under the same name).
  const ui_kit::AccessNode* rail = nullptr;
  for (const auto& a : host.access_nodes())
    if (a.role == ui_kit::Role::Slider && a.label == "Strength" && (!rail || a.rect.width() > rail->rect.width()))
      rail = &a;
  ASSERT_TRUE(rail);
  // A click a quarter along the rail lowers the strength from 1. The check asks just for a clear
  // drop, as the exact value depends on where the rail's ends lie.
  click({rail->rect.min.x + rail->rect.width() * 0.25f, rail->rect.center().y});
  frame();
  EXPECT_EQ(head(), "Look strength");
  EXPECT_LT(editor.project->style.camera.lut_intensity, 0.9);

  const auto* done = node_with_role("Done", ui_kit::Role::Button);
  ASSERT_TRUE(done);
  click(done->rect.center());
  frame();
  EXPECT_FALSE(lut_studio::is_open(host));
}

}  // namespace
}  // namespace test
}  // namespace palvoro
