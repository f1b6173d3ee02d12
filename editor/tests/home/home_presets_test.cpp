// A look preset applied to closed projects from the home screen, and to an
// open session as one look change.

#include "editor/src/home/home_presets.h"

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "editor/src/state/edits/preset_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/home/home_fixture.h"
#include "project/src/document.h"
#include "project/src/presets/presets.h"

namespace palvoro::home {
namespace {

namespace fs = std::filesystem;

// Presets go to dir/presets and projects to dir/projects, both outside the fixture's home folder,
// so the tests pass every path by hand.
class HomePresets : public test::HomeFixture {
 protected:
  // A preset "Warm" whose look has a wide padding.
  LoadedPreset warm() {
    Style look = Style::defaults();
    look.padding = 0.2f;
    // The last argument is the folder a look's pictures come from; this look names none, so there
    // is nothing to give.
    auto saved = presets::save(dir / "presets", "Warm", look.to_value(), std::nullopt);
    EXPECT_TRUE(saved) << test::error_text(saved);
    return *saved;
  }
  // A saved project whose look has a crop of its own.
  fs::path cropped_project(const std::string& name) {
    const fs::path folder = make_project(dir / "projects" / (name + ".palvoro"));
    auto p = Project::load(folder);
    EXPECT_TRUE(p);
    Style look = Style::defaults();
    // A crop unlike the default, so a preset that replaced the whole look instead of keeping the
    // project's crop would show.
    look.output.crop = Rect01{0.1, 0.1, 0.5, 0.5};
    p->style = look.to_value();
    EXPECT_TRUE(Project::save(*p, folder));
    return folder;
  }
  Style look_of(const fs::path& folder) {
    auto p = Project::load(folder);
    EXPECT_TRUE(p);
    auto style = compositor::load_project_style(p->style);
    EXPECT_TRUE(style);
    return *style;
  }
};

// Five paths go in, one of them twice, and four results come out: A, Open, Bare and B, in the
// order first given.
TEST_F(HomePresets, EachProjectOnceAndTheRefusedOnesUntouched) {
  const LoadedPreset preset = warm();
  const fs::path a = cropped_project("A"), open = cropped_project("Open"), b = cropped_project("B");
  const fs::path bare = make_recording(dir / "projects" / "Bare");
  const std::string open_before = test::read_text(open / "project.json");
  // The guard has to live until the end of the test: the project counts as open only while it is
  // held.
  busy_projects::Mark held = busy_projects::mark(open);

  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  const auto results = apply_preset_to_projects(preset, {a, a, open, bare, b},
                                                [&](std::uint64_t d, std::uint64_t n) { calls.emplace_back(d, n); });
  ASSERT_EQ(results.size(), 4u);
  // Progress counts the paths given, not the projects handled. The second A is skipped without a
  // call, so the count goes from 1 straight to 3 and still ends at 5 of 5.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_FALSE(results[0].error) << *results[0].error;
  EXPECT_EQ(results[1].error, "it is open; apply the preset in its editor");
  EXPECT_EQ(results[2].error, "it isn\u2019t a project yet (open and save it first)");
  EXPECT_FALSE(results[3].error) << *results[3].error;

  for (const fs::path& changed : {a, b}) {
    const Style look = look_of(changed);
    EXPECT_FLOAT_EQ(look.padding, 0.2f) << changed;
    EXPECT_EQ(look.output.crop, (Rect01{0.1, 0.1, 0.5, 0.5})) << "the crop is kept";
  }
  // Compared as text, so even a rewrite with the same meaning would fail: a refused project's file
  // is not written at all.
  EXPECT_EQ(test::read_text(open / "project.json"), open_before);
  EXPECT_FALSE(fs::exists(bare / "project.json"));
  // With no projects the result is empty and the progress callback must not run even once.
  EXPECT_TRUE(apply_preset_to_projects(preset, {}, [&](std::uint64_t, std::uint64_t) { ADD_FAILURE(); }).empty());
}

// Only texts are built here: none of these paths exists on disk. The title counts the results
// without an error, and the detail strings the refusals together under their project names.
TEST(HomePresetTexts, OutcomesAndTitles) {
  const fs::path a = "/p/A.palvoro", b = "/p/B.palvoro", c = "/p/C.palvoro";
  struct Case {
    const char* name;
    std::vector<PresetResult> results;
    std::string title;
    std::optional<std::string> detail;
    std::size_t changed;
  } cases[] = {
      {"one", {{a, {}}}, "Applied \u201cWarm\u201d to 1 project", std::nullopt, 1},
      {"three", {{a, {}}, {b, {}}, {c, {}}}, "Applied \u201cWarm\u201d to 3 projects", std::nullopt, 3},
      {"one refused", {{a, {}}, {b, "it is open; apply the preset in its editor"}, {c, {}}},
       "Applied \u201cWarm\u201d to 2 of 3 projects", "B: it is open; apply the preset in its editor", 2},
      {"all refused", {{a, "x"}, {b, "y"}, {c, "z"}}, "Applied \u201cWarm\u201d to 0 of 3 projects",
       "A: x \u00b7 B: y \u00b7 C: z", 0},
  };
  test::for_each_case(cases, [](const Case& k) {
    const JobOutcome o = preset_outcome("Warm", k.results);
    EXPECT_EQ(o.title, k.title);
    EXPECT_EQ(o.detail, k.detail);
    EXPECT_EQ(o.changed.size(), k.changed);
  });
  // One project is named in the title, two are counted.
  EXPECT_EQ(preset_sheet_title("Warm", {a}), "Apply \u201cWarm\u201d to \u201cA\u201d?");
  EXPECT_EQ(preset_sheet_title("Warm", {a, b}), "Apply \u201cWarm\u201d to 2 projects?");
}

TEST_F(HomePresets, AnOpenSessionTakesThePresetAsOneUndoStep) {
  const LoadedPreset preset = warm();
  auto s = EditorState::open(cropped_project("Edited"));
  ASSERT_TRUE(s) << test::error_text(s);
  ASSERT_TRUE(edits::apply_preset(*s, preset));
  EXPECT_FLOAT_EQ(s->style.padding, 0.2f);
  EXPECT_EQ(s->style.output.crop, (Rect01{0.1, 0.1, 0.5, 0.5}));
  ASSERT_NE(s->journal.head_label(), nullptr);
  EXPECT_EQ(*s->journal.head_label(), "Apply \u201cWarm\u201d");
  ASSERT_TRUE(s->undo());
  // The project was saved with the default padding, so one undo going back to it shows that the
  // whole preset was a single step in the journal.
  EXPECT_FLOAT_EQ(s->style.padding, Style::defaults().padding);

  LoadedPreset broken = preset;
  // Valid JSON of the wrong type, a word where a number belongs, so the failure comes from reading
  // the style and not from parsing.
  broken.file.style = *json::parse(R"({"padding": "wide"})");
  const auto failed = edits::apply_preset(*s, broken);
  ASSERT_FALSE(failed);
  // rfind with position 0 matches at the start only: the message must open with these words,
  // whatever detail follows.
  EXPECT_EQ(failed.error().to_string().rfind("reading the preset's style", 0), 0u) << failed.error().to_string();
}

TEST_F(HomePresets, ASavedProjectKeepsCopiesOfThePresetsPictures) {
  const fs::path source = dir / "source";
  fs::create_directories(source);
  // Not a real PNG. Copying is all that is tested, and the bytes are compared as text at the end.
  test::write_text(source / "beach.png", "picture bytes");
  Style look = Style::defaults();
  // A bare file name, found through the source folder handed to presets::save.
  look.background.choice = Background::Image{"beach.png"};
  auto preset = presets::save(dir / "presets", "Beach", look.to_value(), source);
  ASSERT_TRUE(preset) << test::error_text(preset);

  const fs::path project = cropped_project("Pictured");
  auto s = EditorState::open(project);
  ASSERT_TRUE(s) << test::error_text(s);
  ASSERT_TRUE(edits::apply_preset(*s, *preset));
  const auto* picture = std::get_if<Background::Image>(&s->style.background.choice);
  ASSERT_NE(picture, nullptr);
  // The style holds an absolute path with links resolved. fs::canonical also needs the folder to
  // exist, so this line fails too if applying the preset made no assets folder.
  EXPECT_EQ(picture->path, fs::canonical(project / "assets") / "beach.png");
  // The preset can go: the project holds its own copy.
  fs::remove_all(preset->folder);
  EXPECT_EQ(test::read_text(picture->path), "picture bytes");
}

}  // namespace
}  // namespace palvoro::home
