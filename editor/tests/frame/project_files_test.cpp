// The editor's work on the project as files: the raw recording files
// exported into a chosen folder on a job whose end is a toast, and the
// sizes the ZIP toast names.
#include "editor/src/commands/guard.h"
#include "editor/src/session/project_files.h"
#include "editor/src/session/file_choice.h"
#include "project/src/presets/presets.h"
#include "editor/tests/frame/recorded_project_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

class ProjectFiles : public RecordedProjectFixture {
 protected:
  // Frames until no chooser and no job is left.
  void run_jobs() {
    frames_while([&] { return editor.file_choice || !editor.jobs.empty(); });
  }

  void run(std::string_view id) {
    auto c = commands::find(id, false);
    ASSERT_TRUE(c) << id;
    workflow::guard_command(editor, host, *c);
  }

  bool toasted(const std::string& title) {
    const auto titles = toast_titles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
};

// The captions' chooser opens where the project lies, never at the file
// system's root.
TEST_F(ProjectFiles, TheCaptionsChooserOpensBesideTheProject) {
  ScriptedChooser chooser(std::nullopt);
  ASSERT_TRUE(editor.project && editor.project->folder);
  ASSERT_TRUE(session::ask_captions_file(editor));
  run_jobs();
  ASSERT_EQ(chooser.asked(), (std::vector<std::string>{"Export captions"}));
  ASSERT_EQ(chooser.folders().size(), 1u);
  EXPECT_EQ(chooser.folders()[0], editor.project->folder->parent_path());
}

TEST_F(ProjectFiles, RawFilesGoToTheChosenFolderAndTheEndIsAToast) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{out}));
  run("extract-raw");
  ASSERT_TRUE(editor.file_choice);
  // A second ask while the chooser is open opens nothing more.
  run("extract-raw");
  run_jobs();
  ASSERT_EQ(chooser.asked().size(), 1u);
  EXPECT_EQ(chooser.asked().front(), "Export the raw recording files to\u2026");
  EXPECT_TRUE(toasted("Exporting the raw files of \u201cDemo\u201d\u2026"));
  EXPECT_TRUE(toasted("Exported 1 raw file")) << ::testing::PrintToString(toast_titles());
  bool wrote_video = false;
  for (const auto& entry : fs::recursive_directory_iterator(out))
    if (entry.path().extension() == ".mp4" && fs::file_size(entry.path()) > 0) wrote_video = true;
  EXPECT_TRUE(wrote_video);
}

TEST_F(ProjectFiles, ARawExportThatFailsSaysWhy) {
  // The chosen "folder" is a file: nothing can be written into it.
  const fs::path out = dir / "not-a-folder";
  write_text(out, "x");
  ScriptedChooser chooser(ChosenPaths(std::vector<fs::path>{out}));
  run("extract-raw");
  run_jobs();
  EXPECT_TRUE(toasted("Couldn\u2019t export the raw files")) << ::testing::PrintToString(toast_titles());
}

// With "use the last project's look" on, a save keeps the project's look
// for the next new project, once for one look.
TEST_F(ProjectFiles, ASavedProjectsLookIsKeptForTheNextProject) {
  ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  ScopedEnv home{"HOME", dir.path().string()};
  const auto library = presets::presets_folder();
  ASSERT_TRUE(library);
  fs::create_directories(*library);
  ASSERT_TRUE(presets::set_use_last_look(*library, true));
  editor.project->style.padding = 0.123f;
  editor.push_request(EditorRequest{RequestKind::ProjectSaved, folder, std::nullopt, std::nullopt});
  ASSERT_EQ(editor.jobs.size(), 1u);
  editor.push_request(EditorRequest{RequestKind::ProjectSaved, folder, std::nullopt, std::nullopt});
  EXPECT_EQ(editor.jobs.size(), 1u) << "the same look is kept once";
  run_jobs();
  const auto kept = presets::last_look(*library);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(toast_titles().empty());
}

TEST(ProjectFilesSize, TextsByMagnitude) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1 KB"},          {400, "1 KB"},           {12'345, "12 KB"},       {999'999, "1000 KB"},
      {1'000'000, "1 MB"}, {340'400'000, "340 MB"}, {999'999'999, "1000 MB"}, {2'140'000'000, "2.1 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(project_files::size_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace palvoro::test
