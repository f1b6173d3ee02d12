// The title bar drawn headless inside the editor frame: what each control
// asks for, renaming with Enter and Escape (a refused name kept in the
// field, a recording inside read again where it moved), and the aspect
// ratio as one undo step per change.

#include "editor/src/titlebar/title_bar.h"

#include <gtest/gtest.h>

#include "base/src/fsutil.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/preview.h"
#include "editor/src/state/edits/slide_defaults_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "project/src/document.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

class TitleBar : public FrameFixture {
 protected:
  const ui_kit::AccessNode* node(std::string_view label) {
    const ui_kit::AccessNode* n = host.find_access(label);
    EXPECT_TRUE(n) << "no control named " << label;
    return n;
  }
  // A press and release at the middle of the control named `label`.
  void click(std::string_view label) {
    const auto* n = node(label);
    if (!n) return;
    ui_kit::FrameInput down;
    down.pointer = n->rect.center();
    down.primary_down = true;
    frame(down);
    ui_kit::FrameInput up;
    up.pointer = down.pointer;
    frame(up);
  }
  void key(ui_kit::Key k) {
    ui_kit::FrameInput in;
    in.keys.push_back({k});
    frame(in);
  }
  void type(const std::string& text) {
    ui_kit::FrameInput in;
    in.text = text;
    frame(in);
  }
  std::vector<EditorCommand> commands_run() {
    std::vector<EditorCommand> out;
    for (const auto& e : editor.effects)
      if (e.kind == EffectKind::RunCommand) out.push_back(e.command);
    return out;
  }
  // The title bar's actions from drawing it alone.
  std::vector<TitleBarAction> draw_bar(ui_kit::FrameInput in = {}) {
    in.time = input_time;
    in.screen = {1280, 800};
    input_time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui bar = ui.child({{0, 0}, {1280, 52}});
    auto actions = title_bar::draw(editor.rename, bar, *editor.project, flags);
    host.end_frame();
    return actions;
  }
  title_bar::WindowFlags flags;
  // A project whose recording, one second of video, lies inside its folder,
  // with a camera take of its own.
  void open_project_with_recording() {
    folder = dir / "demo.palvoro";
    ASSERT_TRUE(write_scene_recording(folder / "recording", 320, 180, 30, 30));
    Project p = Project::create(folder / "recording", 1000, {});
    CameraTake take;
    take.id = 901;
    take.folder = "take-901";
    take.file_ms = 500;
    take.pieces = {CameraPiece{0, 0, 500, 1, std::nullopt}};
    p.camera_takes.push_back(take);
    ASSERT_TRUE(Project::save(p, folder));
    write_text(folder / "camera-takes" / "take-901" / "camera", "x");
    auto opened = EditorState::open(folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    editor.project.emplace(std::move(*opened));
  }
  // Renames the open project from its title bar.
  void rename_in_title_bar(const std::string& typed) {
    click(editor.project->name());
    ASSERT_TRUE(editor.rename.text);
    frame();
    type(typed);
    key(ui_kit::Key::Enter);
    frame();
  }
};

TEST_F(TitleBar, AProjectWithoutAFolderIsNotSavedAndItsNameAsksForSaveAs) {
  open_project();
  editor.project->folder.reset();
  frame();
  ASSERT_TRUE(node("Not saved"));
  const auto* trash = host.find_access("Not saved yet: nothing to move to the Trash");
  ASSERT_TRUE(trash);
  EXPECT_TRUE(trash->disabled);
  const auto* undo = host.find_access("Undo");
  ASSERT_TRUE(undo);
  EXPECT_TRUE(undo->disabled);

  // A click on the name asks for Save As (through the command guard).
  ui_kit::FrameInput down;
  down.pointer = node(editor.project->name())->rect.center();
  down.primary_down = true;
  EXPECT_TRUE(draw_bar(down).empty());
  ui_kit::FrameInput up;
  up.pointer = down.pointer;
  auto actions = draw_bar(up);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, TitleBarAction::Kind::Effect);
  EXPECT_EQ(actions[0].effect.command, EditorCommand::of(CommandTag::SaveAs));
  EXPECT_FALSE(editor.rename.text);
}

TEST_F(TitleBar, EachButtonAsksForItsCommand) {
  open_project();
  flags.menu_button = true;
  draw_bar();
  struct Case {
    const char* name;
    const char* label;
    TitleBarAction::Kind kind;
    std::optional<EditorCommand> command;
  } cases[] = {
      {"trash", "Move project to Trash…", TitleBarAction::Kind::Effect, EditorCommand::menu(MenuCommand::DeleteProject)},
      {"export", "Export", TitleBarAction::Kind::Effect, EditorCommand::of(CommandTag::Export)},
      {"crop", "Crop", TitleBarAction::Kind::Effect, EditorCommand::menu(MenuCommand::CropMode)},
      {"palette", "Commands", TitleBarAction::Kind::OpenCommandPalette, std::nullopt},
      {"menu", "Menu (Alt)", TitleBarAction::Kind::OpenApplicationMenu, std::nullopt},
  };
  for_each_case(cases, [&](const Case& c) {
    const auto* n = node(c.label);
    ASSERT_TRUE(n);
    ui_kit::FrameInput down;
    down.pointer = n->rect.center();
    down.primary_down = true;
    draw_bar(down);
    ui_kit::FrameInput up;
    up.pointer = down.pointer;
    auto actions = draw_bar(up);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, c.kind);
    if (c.command) {
      EXPECT_EQ(actions[0].effect.command, *c.command);
    }
    if (c.kind == TitleBarAction::Kind::OpenApplicationMenu) {
      EXPECT_EQ(actions[0].rect, n->rect);
    }
  });
  // Export is refused while one runs.
  flags.export_busy = true;
  draw_bar();
  EXPECT_TRUE(node("Export")->disabled);
}

TEST_F(TitleBar, RenamingWithEnterMovesTheFolderAndEscapeOrTheSameNameChangeNothing) {
  open_project();
  frame();
  const std::string name = editor.project->name();
  struct Case {
    const char* name;
    std::string typed;
    ui_kit::Key end;
    std::optional<std::string> folder_after;  // none: unchanged
  } cases[] = {
      {"escape", "Other", ui_kit::Key::Escape, std::nullopt},
      {"same name", name, ui_kit::Key::Enter, std::nullopt},
      {"trimmed", "  Launch video ", ui_kit::Key::Enter, "Launch video.palvoro"},
  };
  for_each_case(cases, [&](const Case& c) {
    const fs::path before = *editor.project->folder;
    click(editor.project->name());
    ASSERT_TRUE(editor.rename.text);
    EXPECT_EQ(*editor.rename.text, editor.project->name());
    frame();  // the field takes the keyboard, its text selected
    type(c.typed);
    key(c.end);
    frame();
    EXPECT_FALSE(editor.rename.text);
    const auto requests = editor.take_requests();
    if (!c.folder_after) {
      EXPECT_EQ(*editor.project->folder, before);
      for (const auto& r : requests) EXPECT_NE(r.kind, RequestKind::ProjectRenamed);
      return;
    }
    EXPECT_EQ(*editor.project->folder, dir / *c.folder_after);
    EXPECT_TRUE(fs::exists(dir / *c.folder_after / "project.json"));
    EXPECT_FALSE(fs::exists(before));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().kind, RequestKind::ProjectRenamed);
    EXPECT_EQ(requests.back().path, before);
    EXPECT_EQ(requests.back().new_path, dir / *c.folder_after);
    // Written in its new folder behind the window, then saved.
    ASSERT_TRUE(editor.project->writer);
    editor.project->writer->drain();
    frame();
    EXPECT_FALSE(editor.project->dirty);
  });
}

// A refused rename is told once each time the field is left, and the field
// stays with what was typed and the keyboard, to be put right or dropped.
TEST_F(TitleBar, ARefusedRenameKeepsTheTypedNameInTheFieldUntilPutRightOrDropped) {
  open_project();
  fs::create_directories(dir / "Taken.palvoro");
  frame();
  struct Case {
    const char* name;
    std::string typed;
    std::optional<std::string> put_right;  // none: dropped with Escape
    bool exporting = false;
  } cases[] = {
      {"taken, then put right", "Taken", "Fresh"},
      {"only spaces, then dropped", "   ", std::nullopt},
      {"a slash, then put right", "a/b", "Fresher"},
      {"while an agent exports, then dropped", "Later", std::nullopt, true},
  };
  for_each_case(cases, [&](const Case& c) {
    const fs::path before = *editor.project->folder;
    ASSERT_FALSE(editor.project->dirty);
    editor.agent_export_running = c.exporting;
    click(editor.project->name());
    ASSERT_TRUE(editor.rename.text);
    frame();
    type(c.typed);
    const std::size_t toasts = toast_titles().size();
    key(ui_kit::Key::Enter);
    for (int i = 0; i < 5; ++i) frame();
    // Told once, not again in every frame that follows.
    auto titles = toast_titles();
    ASSERT_EQ(titles.size(), toasts + 1);
    EXPECT_EQ(titles.back(), "Couldn\u2019t rename the project");
    ASSERT_TRUE(editor.rename.text);
    EXPECT_EQ(*editor.rename.text, c.typed);
    const auto* field = node("Project name");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->focused);
    EXPECT_EQ(*editor.project->folder, before);
    // Leaving the field again with the same name is a new try, told anew.
    key(ui_kit::Key::Enter);
    frame();
    EXPECT_EQ(toast_titles().size(), toasts + 2);
    ASSERT_TRUE(editor.rename.text);
    if (c.put_right) {
      // The field is editing again, its text selected: typing replaces it.
      type(*c.put_right);
      key(ui_kit::Key::Enter);
      frame();
      EXPECT_FALSE(editor.rename.text);
      EXPECT_EQ(*editor.project->folder, dir / (*c.put_right + ".palvoro"));
      // Written there behind the window, then saved.
      ASSERT_TRUE(editor.project->writer);
      editor.project->writer->drain();
      frame();
      EXPECT_FALSE(editor.project->dirty);
    } else {
      key(ui_kit::Key::Escape);
      frame();
      EXPECT_FALSE(editor.rename.text);
      EXPECT_EQ(*editor.project->folder, before);
    }
    const auto requests = editor.take_requests();
    if (!c.put_right) {
      for (const auto& r : requests) EXPECT_NE(r.kind, RequestKind::ProjectRenamed);
    }
  });
}

// A refused name left by Tab or a click elsewhere is told once and kept in
// the field, and the keyboard goes where it was sent: the field does not
// take it back, nor try the name again in the frames that follow.
TEST_F(TitleBar, ARefusedRenameLeftByTabOrAClickElsewhereLetsTheKeyboardGo) {
  open_project();
  fs::create_directories(dir / "Taken.palvoro");
  frame();
  struct Case {
    const char* name;
    bool tab;
  } cases[] = {{"tab", true}, {"a click elsewhere", false}};
  for_each_case(cases, [&](const Case& c) {
    const fs::path before = *editor.project->folder;
    click(editor.project->name());
    ASSERT_TRUE(editor.rename.text);
    frame();
    type("Taken");
    const std::size_t toasts = toast_titles().size();
    if (c.tab) {
      key(ui_kit::Key::Tab);
    } else {
      FrameFixture::click(ui_kit::Vec2{640, 500});
    }
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(toast_titles().size(), toasts + 1);
    ASSERT_TRUE(editor.rename.text);
    EXPECT_EQ(*editor.rename.text, "Taken");
    const auto* field = node("Project name");
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(*editor.project->folder, before);
    // Back in the field, Escape drops it.
    click("Project name");
    EXPECT_TRUE(node("Project name")->focused);
    key(ui_kit::Key::Escape);
    frame();
    EXPECT_FALSE(editor.rename.text);
  });
}

// The recording inside moves with the project: what was read of it is read
// again in the new folder, as no edit; when it can't be, the rename stands,
// what was read points into the new folder, and the person is told.
TEST_F(TitleBar, ARenamedProjectsRecordingIsReadAgainInItsNewFolder) {
  struct Case {
    const char* name;
    bool readable;
  } cases[] = {{"readable", true}, {"its metadata spoilt", false}};
  for_each_case(cases, [&](const Case& c) {
    open_project_with_recording();
    if (HasFatalFailure()) return;
    frame();
    EditorState& s = *editor.project;
    const std::size_t steps = s.journal.entries.size();
    const std::uint64_t revision = s.scene_revision();
    if (!c.readable) {
      ASSERT_TRUE(fsutil::write_atomic(folder / "recording" / "metadata.json", "{"));
    }
    const std::size_t toasts = toast_titles().size();
    rename_in_title_bar(c.readable ? "Moved" : "Moved spoilt");
    const fs::path moved = dir / (c.readable ? "Moved.palvoro" : "Moved spoilt.palvoro");
    ASSERT_EQ(s.folder, moved);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(s.project.recording, moved / "recording");
    EXPECT_EQ(s.recording.folder, moved / "recording");
    ASSERT_EQ(s.recording.sessions.size(), 1u);
    EXPECT_EQ(s.recording.sessions[0].folder, moved / "recording" / "session-0");
    EXPECT_TRUE(preview::check_video(preview::build_scene(s, 320, 180)));
    // The camera take's analysis reads it where it lies now.
    frame();
    ASSERT_EQ(s.camera_sources.size(), 1u);
    EXPECT_EQ(s.camera_sources[0]->camera_dir(), moved / "camera-takes" / "take-901" / "camera");
    // No edit: nothing to undo, and the preview builds its scene anew.
    EXPECT_EQ(s.journal.entries.size(), steps);
    EXPECT_NE(s.scene_revision(), revision);
    const auto titles = toast_titles();
    if (c.readable) {
      EXPECT_EQ(titles.size(), toasts);
    } else {
      ASSERT_EQ(titles.size(), toasts + 1);
      EXPECT_EQ(titles.back(), "Renamed, but its recording couldn\u2019t be read again in the new folder");
    }
    // Written in the new folder all the same.
    ASSERT_TRUE(s.writer);
    s.writer->drain();
    frame();
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(fs::exists(moved / "project.json"));
    // The slide defaults being edited meanwhile are not left behind by it.
    ASSERT_TRUE(edits::open_slide_defaults(s, std::nullopt, false));
    ASSERT_TRUE(editing::rename_project(s, moved.stem().string() + " on"));
    EXPECT_FALSE(edits::slide_defaults_stale(s));
  });
}

TEST_F(TitleBar, RenameRefusalsAreToldAndLeaveTheProject) {
  open_project();
  fs::create_directories(dir / "Taken.palvoro");
  struct Case {
    const char* name;
    std::string typed;
    std::string message;
  } cases[] = {
      {"taken", "Taken", "a project named “Taken” already exists there"},
      {"only spaces", "   ", "A name can’t be only spaces"},
      {"slash", "a/b", "A name can’t contain “/”: it divides one folder from the next"},
      {"dot", ".", "“.” can’t be a name: it stands for a folder that is already there"},
      {"dots", "..", "“..” can’t be a name: it stands for a folder that is already there"},
      {"zero byte", std::string("a\0b", 3), "A name can’t contain a zero byte"},
      {"not text", "caf\xe9", "A name must be text (UTF-8)"},
      {"too long", std::string(201, 'x'),
       "A name can be at most 200 bytes long, so that the files made from it beside the project (its exports, "
       "numbered when the name is taken) fit the 255 bytes a file name can have"},
      {"too long in characters", "\u00e9" + std::string(199, 'x'),
       "A name can be at most 200 bytes long, so that the files made from it beside the project (its exports, "
       "numbered when the name is taken) fit the 255 bytes a file name can have"},
  };
  for_each_case(cases, [&](const Case& c) {
    auto got = editing::rename_project(*editor.project, c.typed);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), c.message);
    EXPECT_EQ(editor.project->folder, folder);
  });
  // A take being recorded into the project holds its folder where it is:
  // the recorder writes by the paths it began with.
  EXPECT_EQ(editing::rename_project(*editor.project, "Later", false, true).error().to_string(),
            "a take is being recorded into the project; try again once it stops");
  editor.part_recording = true;
  frame();
  click(editor.project->name());
  ASSERT_TRUE(editor.rename.text);
  frame();
  type("Later");
  key(ui_kit::Key::Enter);
  frame();
  EXPECT_EQ(editor.project->folder, folder);
  EXPECT_FALSE(fs::exists(dir / "Later.palvoro"));
  ASSERT_FALSE(toast_titles().empty());
  EXPECT_EQ(toast_titles().back(), "Couldn’t rename the project");
  editor.part_recording = false;
  editor.project->folder.reset();
  EXPECT_EQ(editing::rename_project(*editor.project, "New").error().to_string(), "save the project first");
}

// Only "/" and the empty name are impossible on Linux: what other desktops
// refuse is a name like any other here, and the folder bears it.
TEST_F(TitleBar, NamesThisDesktopAllowsBecomeTheFolder) {
  open_project();
  for (const std::string& typed : {std::string(R"(a: * ? " < > | \ b)"), std::string("CON"), std::string("aux.final"),
                                  std::string(".hidden"), std::string(200, 'n')}) {
    auto got = editing::rename_project(*editor.project, typed);
    ASSERT_TRUE(got) << typed << ": " << got.error().to_string();
    EXPECT_EQ(got->folder, dir / (typed + ".palvoro"));
    EXPECT_TRUE(fs::exists(dir / (typed + ".palvoro") / "project.json")) << typed;
    EXPECT_EQ(editor.project->name(), typed);
  }
}

TEST_F(TitleBar, EachAspectChangeIsOneUndoStepAndTheSameChoiceRecordsNothing) {
  open_project();
  frame();
  const std::size_t steps = editor.project->journal.entries.size();
  auto choose = [&](const char* label) {
    click("Output aspect ratio");
    click(label);
  };
  choose("16:9  Wide");  // already the choice
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
  choose("1:1  Square");
  EXPECT_EQ(editor.project->style.output.aspect, AspectRatio::R1x1);
  choose("9:16  Vertical");
  EXPECT_EQ(editor.project->style.output.aspect, AspectRatio::R9x16);
  ASSERT_EQ(editor.project->journal.entries.size(), steps + 2);
  EXPECT_EQ(editor.project->journal.entries.back().label, "Aspect ratio");
  frame();
  ASSERT_TRUE(host.find_access("Undo Aspect ratio"));
  editor.project->undo();
  EXPECT_EQ(editor.project->style.output.aspect, AspectRatio::R1x1);
}

TEST_F(TitleBar, TheFramelessBarMovesAndMaximisesTheWindowFromItsEmptyPart) {
  open_project();
  flags.frameless = true;
  draw_bar();
  const ui_kit::Vec2 empty{640, 10};
  ui_kit::FrameInput down;
  down.pointer = empty;
  down.primary_down = true;
  draw_bar(down);
  ui_kit::FrameInput drag = down;
  drag.pointer = {660, 14};
  draw_bar(drag);
  EXPECT_EQ(host.take_window_commands(), std::vector<ui_kit::WindowCommand>{ui_kit::WindowCommand::StartMove});
  draw_bar();
  ui_kit::FrameInput twice;
  twice.pointer = empty;
  twice.double_click = true;
  draw_bar(twice);
  EXPECT_EQ(host.take_window_commands(), std::vector<ui_kit::WindowCommand>{ui_kit::WindowCommand::Maximise});
  twice.maximised = true;
  draw_bar(twice);
  EXPECT_EQ(host.take_window_commands(), std::vector<ui_kit::WindowCommand>{ui_kit::WindowCommand::Restore});

  // A drag that starts on a button does not move the window.
  const auto* crop = node("Crop");
  ASSERT_TRUE(crop);
  down.pointer = crop->rect.center();
  draw_bar(down);
  drag.pointer = {down.pointer.x + 30, down.pointer.y};
  draw_bar(drag);
  EXPECT_TRUE(host.take_window_commands().empty());
}

// Drawn for a person to look at: the bar of an edited project, and the
// same bar while its name is being edited.
TEST_F(TitleBar, TheExportCaretOffersTheOtherExports) {
  open_project();
  frame();
  draw_bar();
  const ui_kit::AccessNode* caret = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label == "More export options") caret = &n;
  ASSERT_TRUE(caret);
  const ui_kit::Vec2 at = caret->rect.center();
  ui_kit::FrameInput down;
  down.pointer = at;
  down.primary_down = true;
  draw_bar(down);
  ui_kit::FrameInput up;
  up.pointer = at;
  EXPECT_TRUE(draw_bar(up).empty()) << "the caret opens the menu and asks for nothing";
  draw_bar(up);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 360, (out / "title-bar-export-menu.png").string()));
  // The entries in their order, top to bottom.
  std::vector<std::string> entries;
  for (const auto& n : host.access_nodes())
    if (n.role == ui_kit::Role::MenuItem) entries.push_back(n.label);
  std::vector<std::string> want;
  for (CommandTag t : {CommandTag::QuickExport, CommandTag::CopyExport, CommandTag::ExportGif, CommandTag::ExportSound,
                       CommandTag::ExportLaunchPack, CommandTag::Export, CommandTag::ShareLink,
                       CommandTag::QuickExportSettings})
    want.push_back(commands::describe(EditorCommand::of(t)).title);
  EXPECT_EQ(entries, want);
  const auto* gif = node("Export GIF…");
  ASSERT_TRUE(gif);
  ASSERT_TRUE(node("Share link…"));
  down.pointer = up.pointer = gif->rect.center();
  draw_bar(down);
  auto actions = draw_bar(up);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].effect.command, EditorCommand::of(CommandTag::ExportGif));
  draw_bar();
  EXPECT_FALSE(host.find_access("Export GIF…")) << "a choice closes the menu";
}

TEST_F(TitleBar, DrawnToAPicture) {
  open_project();
  flags.menu_button = true;
  editor.project->dirty = true;
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const fs::path out = gallery ? fs::path(gallery) : dir.path();
  frame();  // the kit's fonts and theme
  draw_bar();
  draw_bar();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 52, (out / "title-bar.png").string()));
  editor.rename.text = "Launch video";
  editor.rename.focus = true;
  draw_bar();
  draw_bar();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 52, (out / "title-bar-rename.png").string()));
}

}  // namespace
}  // namespace palvoro::test
