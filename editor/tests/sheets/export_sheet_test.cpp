#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <imgui.h>
#include <unistd.h>

#include "base/src/fsutil.h"
#include "compositor/testing/export_fixture.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "platform/src/clipboard/clipboard.h"
#include "project/src/wav.h"
#include "ui-kit/src/host/fonts.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using export_sheet::DoneRecord;
using export_sheet::RunRecord;
namespace phase = export_sheet::phase;

std::string probe(const fs::path& file, const std::string& entries) {
  return run_command("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                     " -of default=noprint_wrappers=1:nokey=1 '" + file.string() + "' 2>&1");
}
// Errors of a full decode; empty when every frame decodes.
std::string decode_errors(const fs::path& file) {
  return run_command("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
}
bool leftovers(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".partial-") != std::string::npos ||
        e.path().filename().string().find("palvoro-backup") != std::string::npos)
      return true;
  return false;
}

// The destination the file chooser answers with; the owner hands the
// chooser in.
struct FakeChooser : export_sheet::DestinationChooser {
  std::optional<fs::path> suggested;
  std::optional<fs::path> answer;
  void open(const fs::path& s) override { suggested = s; }
  std::optional<fs::path> poll() override { return std::exchange(answer, std::nullopt); }
};

class ExportSheet : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    frame();
  }
  void command(CommandTag tag) { workflow::guard_command(editor, script.host, EditorCommand::of(tag)); }
  // Settings that keep a test quick: 720p at 24 fps.
  void small_mp4(exporting::VideoCodec codec = exporting::VideoCodec::H264) {
    exporting().mp4.height = 720;
    exporting().mp4.fps = 24;
    exporting().mp4.codec = codec;
  }
  void press_enter() {
    script.in.keys.push_back({ui_kit::Key::Enter});
    frame();
  }
  // An export long enough to be stopped, running once its frames come.
  void start_a_long_export() {
    small_mp4();
    exporting().mp4.fps = 60;
    command(CommandTag::Export);
    frame();
    press_enter();
    run_until_frames_come();
    ASSERT_TRUE(exporting().busy());
  }
  // The sheet of a small MP4 with a chooser the test answers for, opened by
  // its "Change…".
  std::shared_ptr<FakeChooser> change_destination() {
    auto chooser = std::make_shared<FakeChooser>();
    exporting().chooser = chooser;
    small_mp4();
    command(CommandTag::Export);
    frame();
    EXPECT_TRUE(click_button("Change\u2026"));
    return chooser;
  }
};

TEST_F(ExportSheet, ARecordingIsExportedToMp4FromTheSheet) {
  small_mp4();
  command(CommandTag::Export);
  frame();
  EXPECT_TRUE(has_text("Export"));
  EXPECT_TRUE(has_text("Demo \u00b7 0:02"));
  frame();
  EXPECT_TRUE(has_text(dir.path().filename().string() + " / Demo.mp4")) << "Save to: the folder, then the file";
  EXPECT_FALSE(editor.export_running);
  frame();
  picture("export-sheet");
  // The summary's figures are read each with its caption.
  std::vector<std::string> read;
  for (const auto& n : script.host.access_nodes())
    if (n.role == ui_kit::Role::Label && (n.label.rfind("Size: ", 0) == 0 || n.label.rfind("Length: ", 0) == 0))
      read.push_back(n.label);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_NE(read[0].find("\u00d7"), std::string::npos) << read[0];
  EXPECT_EQ(read[1], "Length: 0:02") << read[1];

  press_enter();  // Enter is the sheet's Export
  ASSERT_TRUE(exporting().busy());
  EXPECT_TRUE(editor.export_running);
  // The progress sheet while it runs, once frames are coming.
  run_until_frames_come();
  frame();
  if (exporting().busy()) {
    EXPECT_TRUE(has_text("Exporting"));
    EXPECT_TRUE(has_text("Frame "));
    picture("export-progress");
  }
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase))
      << (std::holds_alternative<phase::Failed>(exporting().phase) ? std::get<phase::Failed>(exporting().phase).message
                                                                    : "");
  frame();
  EXPECT_TRUE(has_text("Export complete"));
  EXPECT_TRUE(has_text("Demo.mp4"));
  // A screen reader names the sheet by what it says (once it is placed).
  frame();
  EXPECT_TRUE(std::any_of(script.host.access_nodes().begin(), script.host.access_nodes().end(), [](const ui_kit::AccessNode& n) {
    return n.role == ui_kit::Role::Dialog && n.label == "Export complete";
  }));
  picture("export-done");
  EXPECT_FALSE(editor.export_running);

  const fs::path out = dir / "Demo.mp4";
  EXPECT_EQ(probe(out, "stream=codec_name,width,height"), "h264\n1280\n720\n");
  EXPECT_EQ(decode_errors(out), "");
  const double seconds = std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                               out.string() + "'"));
  EXPECT_NEAR(seconds, 2.0, 0.1);
  EXPECT_FALSE(leftovers(dir.path()));

  EXPECT_TRUE(click_button("Done"));
  EXPECT_TRUE(std::holds_alternative<phase::Closed>(exporting().phase));
  // A second run from the same folder takes the next free name.
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, false), dir / "Demo 2.mp4");
}

// The keyboard comes back to the button the export was opened from when
// "Export complete" goes by Escape, after it went through the sheet's
// Export and the progress's Cancel: it is never left on nothing.
TEST_F(ExportSheet, EscapeFromTheEndGivesTheKeyboardBackToTheOpener) {
  small_mp4();
  exporting().mp4.fps = 60;  // long enough to Tab onto its Cancel
  auto button = [&](const std::string& label, ui_kit::Id besides = 0) -> ui_kit::Id {
    for (const auto& n : script.host.access_nodes())
      if (n.role == ui_kit::Role::Button && n.label == label && n.id != besides) return n.id;
    return 0;
  };
  // Tab until the keyboard is on `id`.
  auto tab_to = [&](ui_kit::Id id) {
    for (int i = 0; i < 40 && script.host.focused() != id; ++i) {
      script.in.keys.push_back({ui_kit::Key::Tab});
      frame();
    }
    return script.host.focused() == id;
  };
  frame();
  const ui_kit::Id opener = button("Export");
  ASSERT_NE(opener, 0u);
  script.host.request_focus(opener);
  frame();
  press_enter();  // the header's Export opens the sheet
  frame();
  frame();
  frame();
  ASSERT_TRUE(has_text("Demo \u00b7 0:02"));
  const ui_kit::Id start = button("Export", opener);
  ASSERT_NE(start, 0u);
  ASSERT_TRUE(tab_to(start));
  press_enter();
  ASSERT_TRUE(exporting().busy());
  run_until_frames_come();
  frame();
  if (exporting().busy()) {
    EXPECT_TRUE(tab_to(button("Cancel export")));
  }
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase));
  frame();
  frame();
  EXPECT_EQ(script.host.focused(), button("Done")) << "the end opens on Done";
  script.in.keys.push_back({ui_kit::Key::Escape});
  frame();
  frame();
  EXPECT_TRUE(std::holds_alternative<phase::Closed>(exporting().phase));
  EXPECT_EQ(script.host.focused(), opener);
}

// Every icon of the sheet (the formats' among them) is a glyph the icon font
// that ships holds, not a code point drawn as an empty box.
TEST_F(ExportSheet, ItsIconsAreInTheIconFont) {
  script.host.set_fonts(ui_kit::build_fonts(true).definitions);
  command(CommandTag::Export);
  // Characters met for the first time join the fonts between frames.
  frame();
  frame();
  frame();
  std::vector<char32_t> seen;
  for (const ui_kit::Shape& shape : script.host.shapes()) {
    if (shape.kind != ui_kit::ShapeKind::Text || shape.text.size() != 3) continue;
    const auto* b = reinterpret_cast<const unsigned char*>(shape.text.data());
    if (b[0] != 0xEE && b[0] != 0xEF) continue;  // U+E000 to U+FFFF: the icon font's private use
    const char32_t cp = char32_t((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
    if (cp > 0xF8FF) continue;
    seen.push_back(cp);
    ImFont* font = script.host.toolkit_font(shape.font);
    ASSERT_TRUE(font);
    EXPECT_NE(font->FindGlyphNoFallback(ImWchar(cp)), nullptr) << std::hex << "U+" << std::uint32_t(cp);
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), char32_t(0xE836)), seen.end()) << "the GIF format's icon";
  EXPECT_NE(std::find(seen.begin(), seen.end(), char32_t(0xEA22)), seen.end()) << "the MP4 format's icon";
}

TEST_F(ExportSheet, TheSoundAloneIsExportedAsM4aAndASilentProjectSaysSo) {
  // Music under the recording, so the project has sound to export.
  std::vector<std::int16_t> pcm(48000 * 3);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(i / 2 % 100 < 50 ? 6000 : -6000);
  ASSERT_TRUE(narration::write_wav(dir / "song.wav", 48000, pcm));
  editor.project->style.audio.music.path = dir / "song.wav";
  editor.project->style.audio.music.volume = 1;
  command(CommandTag::ExportSound);
  frame();
  frame();
  const ui_kit::AccessNode* m4a = script.host.find_access("M4A sound");
  ASSERT_NE(m4a, nullptr);
  EXPECT_TRUE(m4a->selected) << "the command opens the sheet on the sound alone";
  EXPECT_TRUE(has_text(" / Demo.m4a"));
  EXPECT_FALSE(script.host.find_access("Copy")) << "the clipboard takes no sound file";
  picture("export-sheet-m4a");
  press_enter();  // Enter is the sheet's Export
  ASSERT_TRUE(exporting().busy());
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase))
      << (std::holds_alternative<phase::Failed>(exporting().phase) ? std::get<phase::Failed>(exporting().phase).message
                                                                    : "");
  frame();
  frame();  // the done sheet's first frame lays it out unseen
  EXPECT_TRUE(has_text("Demo.m4a"));
  EXPECT_TRUE(has_text("of sound in"));
  picture("export-done-m4a");
  const fs::path out = dir / "Demo.m4a";
  EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + out.string() +
                        "'"),
            "aac,audio\n");
  EXPECT_NEAR(std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out.string() +
                                    "'")),
              2.0, 0.1);
  EXPECT_FALSE(leftovers(dir.path()));
  ASSERT_TRUE(click_button("Done"));

  // Silent: the sheet says there is nothing to export and Export waits.
  editor.project->style.audio.music.path.reset();
  editor.project->style.audio.clicks.enabled = false;
  command(CommandTag::ExportSound);
  frame();
  frame();
  EXPECT_TRUE(has_text("This video has no sound to export."));
  const ui_kit::AccessNode* exporter = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button))
    if (n->label == "Export") exporter = n;
  ASSERT_NE(exporter, nullptr);
  EXPECT_TRUE(exporter->disabled);
  // Back to MP4 video: its own rows, the clipboard again.
  m4a = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::RadioButton))
    if (n->label == "MP4 video") m4a = n;
  ASSERT_NE(m4a, nullptr);
  script.click(m4a->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
  frame();
  EXPECT_FALSE(exporting().sound_chosen);
  EXPECT_TRUE(script.host.find_access("Copy"));
  EXPECT_TRUE(has_text(" / Demo 2.mp4") || has_text(" / Demo.mp4"));
}

TEST_F(ExportSheet, BothCodecsAndGifsAreWrittenWhole) {
  struct Case {
    bool gif;
    exporting::VideoCodec codec;
    std::vector<std::pair<std::string, std::string>> files;  // name, codec
  };
  const Case cases[] = {
      {false, exporting::VideoCodec::Both, {{"Demo-h264.mp4", "h264"}, {"Demo-hevc.mp4", "hevc"}}},
      {true, exporting::VideoCodec::H264, {{"Demo.gif", "gif"}}},
  };
  for (const Case& c : cases) {
    small_mp4(c.codec);
    exporting().gif.fps = 10;
    command(c.gif ? CommandTag::ExportGif : CommandTag::Export);
    frame();
    press_enter();
    run_until_export_ends();
    ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase)) << c.files[0].first;
    for (const auto& [name, codec] : c.files) {
      EXPECT_EQ(probe(dir / name, "stream=codec_name"), codec + "\n") << name;
      EXPECT_EQ(decode_errors(dir / name), "") << name;
    }
    exporting().phase = phase::Closed{};
  }
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(ExportSheet, CancelMidwayLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(start_a_long_export());
  ASSERT_TRUE(click_button("Cancel export"));
  frame();
  if (exporting().busy()) {
    EXPECT_TRUE(has_text("Cancelling\u2026"));
  }
  run_until_export_ends();
  EXPECT_TRUE(std::holds_alternative<phase::Closed>(exporting().phase));
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Export cancelled"), titles.end());
  EXPECT_FALSE(fs::exists(dir / "Demo.mp4"));
  EXPECT_FALSE(leftovers(dir.path()));
}

// The quit stops a running export between two frames: its staged file goes
// as a cancel's does, and no outcome lands on a window that is going.
TEST_F(ExportSheet, TheQuitStopsARunningExportAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(start_a_long_export());
  ASSERT_TRUE(exporting().run_jobs);
  ASSERT_TRUE(exporting().run_jobs->end_by(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  frame();
  EXPECT_TRUE(std::holds_alternative<export_sheet::RunRecord>(exporting().phase));
  EXPECT_FALSE(fs::exists(dir / "Demo.mp4"));
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(ExportSheet, CopyPutsOneH264FileOnTheClipboard) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display for the clipboard";
  small_mp4(exporting::VideoCodec::Both);  // the clipboard takes one file: H.264
  command(CommandTag::Export);
  ASSERT_TRUE(click_button("Copy"));
  ASSERT_TRUE(exporting().busy());
  EXPECT_EQ(std::get<RunRecord>(exporting().phase).output.parent_path().filename(), "Clipboard Exports");
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase))
      << (std::holds_alternative<phase::Failed>(exporting().phase) ? std::get<phase::Failed>(exporting().phase).message
                                                                    : "");
  const DoneRecord done = std::get<DoneRecord>(exporting().phase);
  EXPECT_EQ(done.main.filename(), "Demo.mp4") << "the pasted file carries the project's name";
  EXPECT_TRUE(done.copied);
  EXPECT_TRUE(done.others.empty());
  EXPECT_EQ(probe(done.main, "stream=codec_name"), "h264\n");
  frame();
  frame();
  EXPECT_TRUE(has_text("Exported and copied"));
  EXPECT_TRUE(has_text(" \u00b7 on the clipboard"));
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Copied to the clipboard"), titles.end());
  const std::string uris = run_command("timeout 10 xclip -selection clipboard -o -t text/uri-list 2>&1");
  const std::vector<fs::path> one{done.main};
  EXPECT_EQ(uris, platform::clipboard::uri_list(one));
  EXPECT_FALSE(fs::exists(dir / "Demo.mp4"));
}

TEST_F(ExportSheet, AFullDiskFailsBeforeAnythingStartsAndTryAgainReturns) {
  disk::FreeSpaceOverride seam([](const fs::path&) { return std::optional<std::uint64_t>(1000); });
  small_mp4();
  command(CommandTag::Export);
  frame();
  press_enter();
  ASSERT_TRUE(std::holds_alternative<phase::Failed>(exporting().phase));
  EXPECT_EQ(std::get<phase::Failed>(exporting().phase).message.rfind("There isn\u2019t enough space on this disk", 0), 0u);
  frame();
  frame();
  EXPECT_TRUE(has_text("Export failed"));
  picture("export-failed");
  ASSERT_TRUE(click_button("Try again"));
  EXPECT_TRUE(std::holds_alternative<phase::Settings>(exporting().phase));
  EXPECT_FALSE(fs::exists(dir / "Demo.mp4"));
}

TEST_F(ExportSheet, AChosenDestinationIsUsedOnceAndItsFolderRemembered) {
  auto chooser = change_destination();
  ASSERT_TRUE(chooser->suggested);
  EXPECT_EQ(*chooser->suggested, dir / "Demo.mp4");
  fs::create_directories(dir / "Chosen");
  chooser->answer = dir / "Chosen" / "Final cut.MOV";
  frame();
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, true), dir / "Chosen" / "Final cut.mp4");
  press_enter();
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase));
  EXPECT_EQ(probe(dir / "Chosen" / "Final cut.mp4", "stream=codec_name"), "h264\n");
  EXPECT_FALSE(exporting().chosen_output);
  EXPECT_EQ(exporting().remembered_folder, dir / "Chosen");
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, false), dir / "Chosen" / "Demo.mp4");
}

// A folder that refuses files: read-only for an ordinary user; for root,
// who writes anywhere a mode allows, a folder of the kernel's.
fs::path refusing_folder(const fs::path& scratch) {
  if (::geteuid() == 0) return "/proc";
  const fs::path ro = scratch / "Read only";
  fs::create_directories(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  return ro;
}

// A folder that takes no files is turned down when it is chosen and before
// an export starts, in plain words, and is not offered again.
TEST_F(ExportSheet, AnUnwritableFolderIsSaidAtOnceAndNotOfferedAgain) {
  const fs::path bad = refusing_folder(dir.path());
  auto chooser = change_destination();
  chooser->answer = bad / "Clip.mp4";
  frame();
  frame();
  EXPECT_FALSE(exporting().chosen_output);
  EXPECT_TRUE(has_text("can\u2019t be written to"));
  picture("export-unwritable-chosen");
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, true).parent_path(), dir.path());
  // The note runs across the sheet under the row, and ends above the
  // summary strip.
  {
    const std::string note = *exporting().folder_note;
    float left = 1e9f, right = -1e9f, bottom = -1e9f, strip_top = 1e9f;
    for (const ui_kit::Shape& sh : script.host.shapes()) {
      if (sh.kind != ui_kit::ShapeKind::Text || sh.text.empty()) continue;
      if (note.find(sh.text) != std::string::npos && sh.text.size() > 8) {
        left = std::min(left, sh.rect.min.x);
        right = std::max(right, sh.rect.max.x);
        bottom = std::max(bottom, sh.rect.max.y);
      }
      if (sh.text == "Length") strip_top = std::min(strip_top, sh.rect.min.y);
    }
    EXPECT_GT(right - left, 300) << "not squeezed beside Change…";
    EXPECT_LT(bottom, strip_top) << "not under the summary strip";
  }
  // A good folder chosen next takes the note away; so does a new sheet.
  fs::create_directories(dir / "Good");
  ASSERT_TRUE(click_button("Change\u2026"));
  chooser->answer = dir / "Good" / "Clip.mp4";
  frame();
  frame();
  EXPECT_FALSE(has_text("can\u2019t be written to"));
  exporting().chosen_output.reset();
  ASSERT_TRUE(click_button("Change\u2026"));
  chooser->answer = bad / "Clip.mp4";
  frame();
  EXPECT_TRUE(exporting().folder_note);
  script.in.keys.push_back({ui_kit::Key::Escape});
  frame();
  frame();
  command(CommandTag::Export);
  frame();
  frame();
  EXPECT_FALSE(has_text("can\u2019t be written to"));

  // A destination whose folder stopped taking files fails before any frame,
  // names the folder and no file of ours, and the next sheet offers another.
  exporting().chosen_output = bad / "Clip.mp4";
  exporting().unwritable_folders.clear();
  press_enter();
  ASSERT_TRUE(std::holds_alternative<phase::Failed>(exporting().phase));
  const std::string message = std::get<phase::Failed>(exporting().phase).message;
  EXPECT_NE(message.find("can\u2019t be written to"), std::string::npos) << message;
  EXPECT_NE(message.find(bad.string()), std::string::npos) << message;
  EXPECT_EQ(message.find(".partial"), std::string::npos) << message;
  frame();
  // The failure offers another folder at once: the chooser opens over the
  // settings.
  for (int i = 0; i < 20; ++i) frame();  // the sheet slides in
  EXPECT_TRUE(has_text("Export failed"));
  picture("export-unwritable-failed");
  chooser->suggested.reset();
  ASSERT_TRUE(click_button("Choose another folder"));
  EXPECT_TRUE(std::holds_alternative<phase::Settings>(exporting().phase));
  ASSERT_TRUE(chooser->suggested);
  EXPECT_EQ(chooser->suggested->parent_path(), dir.path()) << "it starts from a folder that takes files";
  chooser->answer = fs::path();  // cancelled
  frame();
  exporting().chosen_output = bad / "Clip.mp4";
  exporting().unwritable_folders.clear();
  press_enter();
  ASSERT_TRUE(std::holds_alternative<phase::Failed>(exporting().phase));
  frame();
  ASSERT_TRUE(click_button("Try again"));
  frame();
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, false).parent_path(), dir.path());
  press_enter();
  run_until_export_ends();
  EXPECT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase));
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(ExportSheet, ADestinationFolderThatBecameAFileFailsWithNothingWritten) {
  exporting().chosen_output = dir / "Gone" / "Clip.mp4";
  fsutil::write_atomic(dir / "Gone", std::string("a file now"));
  small_mp4();
  command(CommandTag::Export);
  frame();
  press_enter();
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<phase::Failed>(exporting().phase));
  EXPECT_FALSE(std::get<phase::Failed>(exporting().phase).message.empty());
  EXPECT_EQ(*fsutil::read_file(dir / "Gone"), "a file now");
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST_F(ExportSheet, ChosenPathsTakeTheExportsExtension) {
  struct Case {
    bool gif;
    exporting::VideoCodec codec;
    const char* chosen;
    const char* expected;
  };
  fsutil::write_atomic(dir / "a-hevc.mp4", std::string("x"));
  const Case cases[] = {
      {true, exporting::VideoCodec::H264, "Demo.MOV", "Demo.gif"},
      {true, exporting::VideoCodec::H264, "Demo.final", "Demo.final.gif"},
      {false, exporting::VideoCodec::H264, "clip.m4v", "clip.mp4"},
      {false, exporting::VideoCodec::Both, "a.mp4", "a 2.mp4"},  // its HEVC file exists
      {false, exporting::VideoCodec::H264, "a-hevc.mp4", "a-hevc.mp4"},  // one codec replaces a chosen file
      // A folder typed into the chooser's name field: as the chooser gives
      // it back with the old extension, with a trailing slash, as it is.
      {false, exporting::VideoCodec::H264, "Later/.mp4", "Later/Demo.mp4"},
      {true, exporting::VideoCodec::H264, "Later/.mp4", "Later/Demo.gif"},
      {false, exporting::VideoCodec::H264, "Later/", "Later/Demo.mp4"},
      {false, exporting::VideoCodec::H264, "Later", "Later/Demo.mp4"},
  };
  fs::create_directories(dir / "Later");
  for (const Case& c : cases) {
    exporting().gif_chosen = c.gif;
    exporting().mp4.codec = c.codec;
    exporting().chosen_output = dir / c.chosen;
    EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, true), dir / c.expected) << c.chosen;
  }
}

// Ctrl+L, "~/exp-later/", Enter in the desktop's chooser: the export goes
// into that folder under the project's name.
TEST_F(ExportSheet, AFolderTypedIntoTheChooserKeepsTheProjectsName) {
  auto chooser = change_destination();
  fs::create_directories(dir / "home" / "exp-later");
  chooser->answer = dir / "home" / "exp-later" / ".mp4";
  frame();
  frame();
  EXPECT_EQ(export_sheet::file_output_path(exporting(), *editor.project, true), dir / "home" / "exp-later" / "Demo.mp4");
  EXPECT_FALSE(has_text(".mp4.mp4"));
  picture("export-typed-folder");
  press_enter();
  run_until_export_ends();
  ASSERT_TRUE(std::holds_alternative<DoneRecord>(exporting().phase));
  EXPECT_EQ(std::get<DoneRecord>(exporting().phase).main, dir / "home" / "exp-later" / "Demo.mp4");
  EXPECT_EQ(probe(dir / "home" / "exp-later" / "Demo.mp4", "stream=codec_name"), "h264\n");
}

TEST_F(ExportSheet, QuickSettingsAreSavedBeforeTheSheetCloses) {
  exporting().settings_file = dir / "data" / "export-settings.json";
  command(CommandTag::QuickExportSettings);
  frame();
  frame();
  EXPECT_TRUE(has_text("Quick export settings"));
  picture("export-quick-settings");

  // Cancel after switching to GIF gives the earlier record back exactly.
  const exporting::ExportSettings before = exporting().quick;
  exporting().gif_chosen = true;
  exporting().quick = exporting().gif;
  ASSERT_TRUE(click_button("Cancel"));
  EXPECT_EQ(exporting().quick, before);
  EXPECT_FALSE(exporting().quick_snapshot);

  // A file in the place of the settings folder: the write fails, the sheet
  // stays with the edits and says why.
  exporting().settings_file = dir / "blocked" / "export-settings.json";
  fsutil::write_atomic(dir / "blocked", std::string("file"));
  command(CommandTag::QuickExportSettings);
  frame();
  exporting().quick.fps = 30;
  press_enter();
  frame();
  EXPECT_TRUE(exporting().quick_snapshot) << "the sheet stays open";
  EXPECT_EQ(exporting().quick.fps, 30u);
  auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Couldn\u2019t save the quick export settings"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "Quick export settings saved"), titles.end());

  // Written: the toast, and the file holds every record without a range.
  exporting().settings_file = dir / "data" / "export-settings.json";
  exporting().mp4.range = std::pair{1.0, 2.0};
  ASSERT_TRUE(click_button("Done"));
  frame();
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Quick export settings saved"), titles.end());
  auto loaded = export_sheet::ExportSheetState::load(dir / "data" / "export-settings.json");
  EXPECT_EQ(loaded.quick.fps, 30u);
  EXPECT_FALSE(loaded.mp4.range);
  const std::string text = *fsutil::read_file(dir / "data" / "export-settings.json");
  EXPECT_EQ(text.find("\"range\": ["), std::string::npos) << text;
}

TEST(ExportSheetState, LoadingTakesEachRecordAsItsFormat) {
  TempDir dir{"sheets"};
  exporting::Remembered r = exporting::sheet_starting_values();
  r.gif.format = exporting::ExportFormat::Mp4;  // saved with the wrong format
  r.mp4.fps = 55;                               // between offered rates
  r.quick.reset();
  ASSERT_TRUE(exporting::save(dir / "s.json", r));
  const auto s = export_sheet::ExportSheetState::load(dir / "s.json");
  EXPECT_EQ(s.gif.format, exporting::ExportFormat::Gif);
  EXPECT_EQ(s.mp4.fps, 60u);
  EXPECT_EQ(s.quick, s.mp4);
  // A file that does not read keeps the fresh values.
  fsutil::write_atomic(dir / "bad.json", std::string("{"));
  const auto fresh = export_sheet::ExportSheetState::load(dir / "bad.json");
  EXPECT_EQ(fresh.gif.fps, 15u);
  EXPECT_EQ(fresh.gif.height, 480u);
  EXPECT_EQ(fresh.mp4.height, 1080u);
}

TEST(ExportRun, ProgressIsSentAtMostEvery50MsWithTheFirstAndLastFrames) {
  std::vector<export_sheet::msg::Progress> sent;
  auto report = export_sheet::frame_reporter([&](export_sheet::ExportProgress m) {
    sent.push_back(std::get<export_sheet::msg::Progress>(m));
  });
  for (std::uint64_t i = 0; i < 10; ++i) report(i, 10);  // well within 50 ms
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].done, 1u);
  EXPECT_EQ(sent[1].done, 10u);
  EXPECT_EQ(sent[1].total, 10u);
}

TEST(ExportRun, TheClipboardFolderLosesDayOldExportsOnly) {
  TempDir dir{"clip"};
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
  for (const char* name : {"a.png", "b.PNG", "c.mov", "d.mp4", "e.gif"}) {
    fsutil::write_atomic(dir / name, std::string("x"));
    fs::last_write_time(dir / name, old);
  }
  fsutil::write_atomic(dir / "f.mp4", std::string("fresh"));
  export_sheet::sweep_clipboard_folder(dir.path());
  for (const char* gone : {"a.png", "d.mp4", "e.gif"}) EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  for (const char* kept : {"b.PNG", "c.mov", "f.mp4"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}

}  // namespace
}  // namespace palvoro::test
