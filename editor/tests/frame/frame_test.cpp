// Whole editor frames with scripted input, headless.
#include <algorithm>
#include <atomic>
#include <set>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>


#include "compositor/src/export/stills.h"
#include "editor/src/frame/clipboard.h"
#include "editor/src/frame/deck_import.h"
#include "editor/src/frame/drops.h"
#include "editor/src/frame/guide_window.h"
#include "editor/src/frame/frame.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/common/gui_memory.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "editor/src/commands/guard.h"
#include "editor/src/words/word_editor.h"
#include "project/src/transcript/transcript.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::test {
namespace {

using namespace std::chrono_literals;

class EditorFrame : public FrameFixture {};

ui_kit::FrameInput key(ui_kit::Key k, bool ctrl = false) {
  ui_kit::FrameInput in;
  ui_kit::KeyPress p{k};
  p.ctrl = ctrl;
  in.keys.push_back(p);
  in.ctrl_held = ctrl;
  return in;
}

TEST_F(EditorFrame, EditsFromPressToReleaseUndoAsOneStep) {
  open_project();
  frame();
  const std::size_t steps = editor.project->journal.entries.size();
  ui_kit::FrameInput held;
  held.primary_down = true;
  held.pointer = {200, 200};
  for (int i = 0; i < 3; ++i) {
    frame(held);
    editor.project->pending_label = i == 0 ? "Add marker" : "Move marker";  // two different edits
    editor.project->set_playhead_clamped(1000.0 * (i + 1));  // one spot holds one marker
    edits::add_marker(*editor.project);
    advance(500ms);
  }
  frame();  // released: the group closes
  EXPECT_FALSE(editor.gesture_group);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  ASSERT_EQ(editor.project->project.markers.size(), 3u);
  EXPECT_TRUE(editor.project->undo());
  EXPECT_TRUE(editor.project->project.markers.empty());
}

TEST_F(EditorFrame, ShortcutsRunCommandsUnlessThePaletteIsOpen) {
  open_project();
  frame();
  frame(key(ui_kit::Key::Space));
  EXPECT_TRUE(editor.playing);
  frame(key(ui_kit::Key::K));
  EXPECT_FALSE(editor.playing);
  editor.palette.open = true;
  frame(key(ui_kit::Key::Space));
  EXPECT_FALSE(editor.playing);
  editor.palette.open = false;
  editor.cleanup_sheet_open = true;
  frame(key(ui_kit::Key::Space));
  EXPECT_FALSE(editor.playing);
}

// Letters typed over a selection in the transcript are words: "m" goes into
// the correction instead of adding a marker; elsewhere it adds one.
TEST_F(EditorFrame, LettersTypedOverTheTranscriptRunNoOneKeyCommand) {
  open_project();
  EditorState& s = *editor.project;
  Transcript t;
  t.language = "en";
  t.words = {spoken_word("open", 200, 600), spoken_word("it", 700, 900)};
  s.transcript = std::move(t);
  editor.tab = InspectorTab::Words;
  frame();
  s.word_selection = WordRange{0, 0};
  s.text_caret = TextCaret{0, 0, 0, 2};
  const std::size_t markers = s.project.markers.size();
  ui_kit::FrameInput m = key(ui_kit::Key::M);
  m.text = "m";
  frame(m);
  EXPECT_EQ(s.project.markers.size(), markers) << "the letter ran Add marker";
  ASSERT_TRUE(transcript_ui::panel_of(editor).correction);
  EXPECT_EQ(transcript_ui::panel_of(editor).correction->text, "men");
  frame(key(ui_kit::Key::Escape));
  frame();
  editor.tab = InspectorTab::Frame;
  frame(m);
  EXPECT_EQ(s.project.markers.size(), markers + 1) << "without the transcript shown the letter is the shortcut";
}

// Adding from the palette or by a key says what was added: nothing else
// shows it to a person who does not see the timeline.
TEST_F(EditorFrame, AddingAZoomOrAMarkerByTheKeyboardIsSaid) {
  struct Case {
    const char* palette_query;  // empty: the key below instead
    ui_kit::Key key;
    const char* said;
  };
  for (const Case& c : {Case{"Add zoom at playhead", ui_kit::Key::Escape, "Added a zoom"},
                        Case{"", ui_kit::Key::M, "Added a marker"}}) {
    SCOPED_TRACE(c.said);
    open_project();
    editor.project->set_playhead_clamped(4000);
    frame();
    if (*c.palette_query) {
      frame(key(ui_kit::Key::K, true));
      ASSERT_TRUE(editor.palette.open);
      ui_kit::FrameInput typed;
      typed.text = c.palette_query;
      frame(typed);
      frame(key(ui_kit::Key::Enter));
      ASSERT_FALSE(editor.palette.open);
    } else {
      frame(key(c.key));
    }
    frame();
    const auto titles = toast_titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), c.said), titles.end());
  }
}

// A command run from the palette hands the keyboard back: the editor's
// shortcuts (plain letters and Ctrl+Z alike) work after it, and the palette
// takes typing again when it next opens.
TEST_F(EditorFrame, ThePaletteGivesTheKeyboardBackWhenItCloses) {
  open_project();
  frame();
  frame(key(ui_kit::Key::M));
  ASSERT_EQ(editor.project->project.markers.size(), 1u);
  frame(key(ui_kit::Key::Z, true));
  ASSERT_TRUE(editor.project->project.markers.empty()) << "Ctrl+Z before the palette";

  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "closed by Escape" : "a command run");
    frame(key(ui_kit::Key::K, true));
    ASSERT_TRUE(editor.palette.open);
    ui_kit::FrameInput typed;
    typed.text = "stop";
    frame(typed);
    EXPECT_EQ(host.get_or<ui_kit::command_palette::PaletteState>(editor.palette.id, {}).query, "stop")
        << "the palette's search takes no typing";
    frame(key(by_escape ? ui_kit::Key::Escape : ui_kit::Key::Enter));
    EXPECT_FALSE(editor.palette.open);
    frame();
    EXPECT_EQ(host.focused(), 0u) << "the closed palette keeps the keyboard";

    frame(key(ui_kit::Key::M));
    ASSERT_EQ(editor.project->project.markers.size(), 1u) << "M after the palette";
    frame(key(ui_kit::Key::Z, true));
    EXPECT_TRUE(editor.project->project.markers.empty()) << "Ctrl+Z after the palette";
  }
}

TEST_F(EditorFrame, KeysBesideTheCatalogue) {
  // Without a project only opening and the project-free menu commands are
  // reached: Ctrl+O asks the application for a project.
  editor.app_opens_projects = true;
  frame(key(ui_kit::Key::O, true));
  ASSERT_EQ(editor.requests.size(), 1u);
  EXPECT_EQ(editor.requests.front().kind, RequestKind::OpenedProject);
  EXPECT_FALSE(editor.requests.front().path);
  frame(key(ui_kit::Key::Space));
  EXPECT_FALSE(editor.playing);

  open_project();
  // The forward Delete key deletes the selected clip as Backspace does.
  auto& s = *editor.project;
  s.playhead_ms = 5000;
  edits::split_at_playhead(s);
  frame();
  s.select_item(SelectionKind::Clip, *s.clips.id_at(0));
  const std::size_t clips = s.project.slices.size();
  frame(key(ui_kit::Key::Delete));
  EXPECT_LT(s.project.slices.size(), clips);

  // While a voiceover records, only play is read.
  editor.voiceover_recording = true;
  frame(key(ui_kit::Key::M));
  EXPECT_TRUE(s.project.markers.empty());
}

TEST_F(EditorFrame, PastingOntoASelectedSlide) {
  open_project_with(project_with_slide(10000, 3, 4000));
  auto& s = *editor.project;
  s.select_item(SelectionKind::Clip, *s.clips.id_at(1));
  editor.clipboard_picture = [] {
    return std::optional<ClipboardPicture>(ClipboardPicture{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}});
  };
  frame(key(ui_kit::Key::V, true));
  ASSERT_EQ(s.project.slides[0].elements.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ElementPicture>(s.project.slides[0].elements[0].kind));
  EXPECT_EQ(*s.journal.head_label(), "Add slide element");

  // A picture the paste refuses says why and adds nothing.
  editor.clipboard_picture = [] { return std::optional<ClipboardPicture>(ClipboardPicture{0, 0, {}}); };
  frame(key(ui_kit::Key::V, true));
  frame();
  EXPECT_EQ(s.project.slides[0].elements.size(), 1u);
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Clipboard picture is too large"), titles.end());
}

// Ctrl+C on a selected slide copies it and says so; Ctrl+V puts a copied
// slide at the playhead with nothing selected, and says when it cannot.
TEST_F(EditorFrame, CopyingASlideAndPastingItAtThePlayhead) {
  open_project_with(project_with_slide(10000, 3, 4000));
  auto& s = *editor.project;
  s.select_item(SelectionKind::Clip, *s.clips.id_at(1));
  frame(key(ui_kit::Key::C, true));
  frame();
  const std::string copied = host.clipboard();
  EXPECT_EQ(copied.rfind(edits::kSlideMarker, 0), 0u) << copied;
  auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Copied slide. Ctrl+V pastes it at the playhead"), titles.end());

  s.selected = {};
  const std::size_t clips = s.project.slices.size();
  frame(key(ui_kit::Key::V, true));
  EXPECT_EQ(s.project.slices.size(), clips + 1);

  host.set_clipboard_text(std::string(edits::kSlideMarker) + "{not a slide");
  frame(key(ui_kit::Key::V, true));
  frame();
  EXPECT_EQ(s.project.slices.size(), clips + 1);
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "That slide couldn't be pasted here"), titles.end());
}

TEST(ClipboardPictures, PngsAreDecodedOrRefusedBySize) {
  const std::vector<std::uint8_t> pixels{1, 2, 3, 255, 4, 5, 6, 128};
  auto png = exporting::encode_png(pixels, 2, 1);
  ASSERT_TRUE(png);
  auto read = frame::picture_from_png(*png);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 2u);
  EXPECT_EQ(read->rgba, pixels);

  // Too wide for a slide: the size without pixels, so the paste says why.
  std::vector<std::uint8_t> wide(std::size_t(8193) * 4, 255);
  auto big = frame::picture_from_png(*exporting::encode_png(wide, 8193, 1));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 8193u);
  EXPECT_TRUE(big->rgba.empty());

  const std::uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(frame::picture_from_png(junk));
  EXPECT_FALSE(frame::picture_from_png(std::span<const std::uint8_t>(png->data(), 20))) << "cut short";
}

TEST_F(EditorFrame, TheShortcutsGuideOpensOverTheEditorWithoutASecondWindow) {
  const auto sections = frame::guide_sections(false);
  ASSERT_FALSE(sections.empty());
  bool play_listed = false;
  for (const auto& section : sections)
    for (const auto& entry : section.entries) play_listed = play_listed || entry.label == "Play / Pause";
  EXPECT_TRUE(play_listed);

  // No display: the guide is a panel over the editor, closed by Escape.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  open_project();
  editor.shortcuts_guide = true;
  frame();
  EXPECT_TRUE(host.find_access("Close") != nullptr);
  ASSERT_TRUE(editor.shortcuts_guide);
  frame(key(ui_kit::Key::Escape));
  EXPECT_FALSE(editor.shortcuts_guide);
  EXPECT_FALSE(editor.guide_window);
  frame();
  EXPECT_TRUE(host.find_access("Close") == nullptr);
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

// The guide lists the pointer's gestures after the keys, in the groups
// where they are used, and a search finds them by their words.
TEST_F(EditorFrame, TheShortcutsGuideListsTheGesturesUnderTimelineAndPreview) {
  const auto sections = frame::guide_sections(false);
  std::vector<std::pair<std::string, std::string>> gestures;  // group, title
  for (const auto& section : sections)
    for (const auto& entry : section.entries) {
      EXPECT_FALSE(entry.label.ends_with("\u2026")) << entry.label;
      if (entry.shortcut_text) gestures.emplace_back(section.title, entry.label);
    }
  ASSERT_EQ(gestures.size(), 12u);
  std::size_t timeline = 0, preview = 0;
  for (const auto& [group, title] : gestures) {
    timeline += group == "Timeline";
    preview += group == "Preview";
  }
  EXPECT_EQ(timeline, 6u);
  EXPECT_EQ(preview, 6u);
  // The gestures join the groups the commands made, not new ones.
  std::set<std::string> titles;
  for (const auto& section : sections) EXPECT_TRUE(titles.insert(section.title).second) << section.title;

  std::vector<std::string> found;
  for (const auto& section : shortcuts_guide::filtered(sections, "mask"))
    for (const auto& entry : section.entries)
      if (entry.shortcut_text) found.push_back(entry.label);
  EXPECT_EQ(found, (std::vector<std::string>{"Draw a mask rectangle", "Add another rectangle to the mask"}));

  // Drawn over the editor, the gestures read in this desktop's keys.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  open_project();
  editor.shortcuts_guide = true;
  for (int i = 0; i < 3; ++i) frame();
  ui_kit::FrameInput typed;
  typed.text = "drag";  // the search field has the keys as the guide opens
  frame(typed);
  for (int i = 0; i < 3; ++i) frame();
  const auto drawn = [&](std::string_view text) {
    return std::any_of(host.shapes().begin(), host.shapes().end(), [&](const ui_kit::Shape& s) { return s.text == text; });
  };
  EXPECT_TRUE(drawn("Drag freely (no snapping)"));
  const std::string free_drag(ui_kit::words::in_desktop_words("\u2318-drag"));
  EXPECT_EQ(free_drag.find("\u2318"), std::string::npos) << free_drag;
  EXPECT_TRUE(drawn(free_drag)) << free_drag;
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "shortcuts-guide-gestures.png").string()));
  editor.shortcuts_guide = false;
  frame();
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(EditorFrame, DropsAreRoutedByWhatTheyAre) {
  namespace fs = std::filesystem;
  const fs::path video = dir / "clip.MOV";
  const fs::path pdf = dir / "deck.pdf";
  const fs::path png = dir / "shot.png";
  const fs::path text = dir / "notes.txt";
  const fs::path folder_like_video = dir / "folder.mp4";
  const fs::path project = dir / "other.palvoro";
  for (const fs::path& f : {video, pdf, png, text}) std::ofstream(f) << "x";
  fs::create_directories(folder_like_video);
  fs::create_directories(project);
  std::ofstream(project / "project.json") << "{}";
  const fs::path preset = dir / "look.palvoropreset";
  fs::create_directories(preset);

  using frame::DropRoute;
  const std::tuple<std::vector<fs::path>, bool, DropRoute> cases[] = {
      {{video}, false, DropRoute::Video},
      {{folder_like_video}, false, DropRoute::NotRecording},
      {{pdf}, false, DropRoute::Deck},
      {{png, pdf}, false, DropRoute::Deck},
      {{png, png}, true, DropRoute::Nothing},
      {{png}, false, DropRoute::NotRecording},
      {{text}, false, DropRoute::NotRecording},
      {{text, png}, false, DropRoute::NotRecording},
      {{project}, false, DropRoute::Open},
      {{preset}, false, DropRoute::Preset},
  };
  for (const auto& [files, recording, route] : cases)
    EXPECT_EQ(frame::route_drop(files, recording), route) << files.front();

  open_project();
  ui_kit::FrameInput in;
  in.dropped_files = {text.string()};
  editor.palette.open = true;
  frame(in);
  EXPECT_TRUE(editor.effects.empty() && toast_titles().empty()) << "a drop went through the open palette";
  editor.palette.open = false;
  frame(in);
  frame();
  EXPECT_EQ(toast_titles(), (std::vector<std::string>{"That isn’t a recording"}));
}

// A picture dropped on the selected slide becomes a picture element where
// it lands, one undo step per file; without the slide's canvas on the
// stage the same drop is no recording.
TEST_F(EditorFrame, APictureDroppedOnTheSelectedSlideBecomesAPictureElement) {
  namespace fs = std::filesystem;
  open_project();
  const auto id = edits::insert_slide_at_index(*editor.project, SlideTemplate::Title, 0);
  ASSERT_TRUE(id);
  editor.project->seal();
  editor.project->playhead_ms = 500;
  for (int i = 0; i < 3; ++i) frame();
  const auto area = gui_memory::get_drop_area(host);
  ASSERT_TRUE(area) << "the selected slide's canvas takes drops";
  EXPECT_EQ(area->id, *id);
  const fs::path png = dir / "logo.png";
  auto encoded = exporting::encode_png(std::vector<std::uint8_t>(16 * 16 * 4, 200), 16, 16);
  ASSERT_TRUE(encoded);
  write_text(png, std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size()));

  const std::size_t steps = editor.project->journal.entries.size();
  ui_kit::FrameInput drop;
  drop.pointer = area->rect.center();
  drop.dropped_files = {png.string(), png.string()};
  frame(drop);
  frame();
  const SlideItem* slide = edits::find_slide(*editor.project, *id);
  ASSERT_TRUE(slide);
  std::vector<const SlideElement*> pictures;
  for (const SlideElement& e : slide->elements)
    if (std::holds_alternative<ElementPicture>(e.kind)) pictures.push_back(&e);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 2) << "one step per file";
  // Centred where it fell, the second a step further down and right.
  const auto centre_x = [](const SlideElement* e) { return e->rect[0] + e->rect[2] / 2; };
  EXPECT_NEAR(centre_x(pictures[0]), 0.5, 0.01);
  EXPECT_NEAR(pictures[1]->rect[0] - pictures[0]->rect[0], 0.02, 1e-6);
  EXPECT_TRUE(toast_titles().empty());
  // Dropped a quarter of the way across, it is centred there.
  ui_kit::FrameInput aside;
  aside.pointer = {area->rect.min.x + area->rect.width() * 0.25f, area->rect.center().y};
  aside.dropped_files = {png.string()};
  frame(aside);
  frame();
  slide = edits::find_slide(*editor.project, *id);
  ASSERT_TRUE(slide);
  pictures.clear();
  for (const SlideElement& e : slide->elements)
    if (std::holds_alternative<ElementPicture>(e.kind)) pictures.push_back(&e);
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_NEAR(centre_x(pictures[2]), 0.25, 0.01);

  // With nothing selected no canvas takes it.
  editor.project->select_item(SelectionKind::None, 0);
  frame();
  frame();
  EXPECT_FALSE(gui_memory::get_drop_area(host));
  ui_kit::FrameInput again;
  again.dropped_files = {png.string()};
  frame(again);
  frame();
  EXPECT_EQ(toast_titles(), (std::vector<std::string>{"That isn\u2019t a recording"}));
}

// Pictures dropped together come in as page slides at the playhead, one
// undo step; a file that is neither a PDF nor a picture starts nothing, and
// a second deck waits for the first.
TEST_F(EditorFrame, DroppedPicturesComeInAsADeck) {
  namespace fs = std::filesystem;
  open_project();
  const fs::path a = dir / "Pitch" / "slide 2.png", b = dir / "Pitch" / "slide 10.png";
  fs::create_directories(a.parent_path());
  for (const fs::path& p : {a, b}) {
    auto png = exporting::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4);
    ASSERT_TRUE(png);
    write_text(p, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  }
  const std::size_t slices = editor.project->project.slices.size();

  std::ofstream(dir / "notes.txt") << "x";
  frame::start_deck_import(editor, {a, dir / "notes.txt"});
  frame();
  auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "That isn\u2019t a deck"), titles.end());
  EXPECT_FALSE(editor.deck_import);

  editor.wake = job_wakes.waker();
  ui_kit::FrameInput in;
  in.dropped_files = {b.string(), a.string()};
  frame(in);
  ASSERT_TRUE(editor.deck_import);
  frame::start_deck_import(editor, {a});
  job_wakes.steps_while([&] { return editor.deck_import != nullptr; }, [&] { frame(); }, 200);
  frame();
  ASSERT_FALSE(editor.deck_import);
  auto& s = *editor.project;
  ASSERT_EQ(s.project.slices.size(), slices + 2) << ::testing::PrintToString(toast_titles());
  ASSERT_EQ(s.project.slides.size(), 2u);
  EXPECT_EQ(*s.journal.head_label(), "Add \u201cPitch\u201d");
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "A deck is already coming in"), titles.end());
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.project.slices.size(), slices);
}

// While a deck is read, the pill over the editor says so beside a spinner
// and offers Esc; Esc stops it between pages and the pill says it is
// stopping. The reader wakes the editor after each page: the test holds
// that wake after the first page, so the reading is still going on when Esc
// comes however fast the pictures read.
TEST_F(EditorFrame, ADeckBeingReadOffersEscAndEscStopsIt) {
  namespace fs = std::filesystem;
  const auto node = [&](std::string_view start) {
    for (const auto& n : host.access_nodes())
      if (n.label.rfind(start, 0) == 0) return true;
    return false;
  };
  open_project();
  const fs::path folder = dir / "Pitch";
  fs::create_directories(folder);
  auto png = exporting::encode_png(std::vector<std::uint8_t>(std::size_t(64) * 48 * 4, 200), 64, 48);
  ASSERT_TRUE(png);
  write_text(folder / "page 0.png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  std::vector<fs::path> pages{folder / "page 0.png"};
  for (int i = 1; i < 100; ++i) {
    pages.push_back(folder / ("page " + std::to_string(i) + ".png"));
    fs::create_hard_link(pages.front(), pages.back());
  }
  // The editor's first frames are slow (its drawing starts up): drawn first.
  frame();
  frame();
  struct Hold {
    std::mutex m;
    std::condition_variable cv;
    bool held = true;
    void release() {
      std::lock_guard lock(m);
      held = false;
      cv.notify_all();
    }
  };
  const auto hold = std::make_shared<Hold>();
  // Released however the test ends, or the reader would never finish.
  const std::unique_ptr<Hold, void (*)(Hold*)> released(hold.get(), [](Hold* h) { h->release(); });
  // The reader is held before its first page until the test lets it go.
  frame::start_deck_import(editor, pages, false,
                           [hold](const std::vector<fs::path>& files, const fs::path& to, std::uint32_t size,
                                  const import::Progress& progress, const CancelFlag& cancel) {
                             {
                               std::unique_lock lock(hold->m);
                               hold->cv.wait(lock, [&] { return !hold->held; });
                             }
                             return home::plan_deck_import(files, to, size, progress, cancel);
                           });
  ASSERT_TRUE(editor.deck_import);
  frame();
  EXPECT_TRUE(node("Reading \u201cPitch\u201d"));
  EXPECT_TRUE(node("Esc to stop"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "deck-reading.png").string()));
  frame(key(ui_kit::Key::Escape));
  frame();
  ASSERT_TRUE(editor.deck_import);
  EXPECT_TRUE(node("Stopping \u201cPitch\u201d\u2026"));
  EXPECT_FALSE(node("Esc to stop"));
  hold->release();
  for (int i = 0; i < 1000 && editor.deck_import; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(editor.deck_import);
  EXPECT_EQ(editor.project->project.slides.size(), 0u) << "a stopped deck adds nothing";
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Stopped bringing in \u201cPitch\u201d"), titles.end())
      << ::testing::PrintToString(titles);
  EXPECT_FALSE(fs::exists(*editor.project->folder / "assets" / "decks" / "Pitch")) << "its pictures go too";
}

// "Present a deck" (the Add menu's row, the palette's command) asks for the
// deck with the deck chooser, and the chosen pictures come in as pages.
TEST_F(EditorFrame, PresentADeckAsksForTheDeckAndBringsItsPagesIn) {
  namespace fs = std::filesystem;
  open_project();
  const fs::path page = dir / "Talk" / "first.png";
  fs::create_directories(page.parent_path());
  auto png = exporting::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 90), 4, 4);
  ASSERT_TRUE(png);
  write_text(page, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  test::ScriptedChooser chooser(test::ChosenPaths(std::vector<fs::path>{page}));
  // The chooser's and the reader's threads may wake the editor after the
  // test is done with it: what they touch lives as long as they do.
  struct Wakes {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t count = 0;
  };
  const auto wakes = std::make_shared<Wakes>();
  editor.wake = [wakes] {
    std::lock_guard lock(wakes->m);
    ++wakes->count;
    wakes->cv.notify_all();
  };
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::PresentDeck));
  ASSERT_TRUE(editor.file_choice);
  EXPECT_EQ(editor.file_choice->purpose, FileChoicePurpose::DeckFiles);
  auto& s = *editor.project;
  for (int i = 0; i < 200 && s.project.slides.empty(); ++i) {
    std::uint64_t seen;
    {
      std::lock_guard lock(wakes->m);
      seen = wakes->count;
    }
    frame();
    if (!s.project.slides.empty()) break;
    std::unique_lock lock(wakes->m);
    wakes->cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return wakes->count != seen; });
  }
  EXPECT_EQ(chooser.asked(), std::vector<std::string>{"Choose a deck: a PDF, or pictures"});
  ASSERT_EQ(s.project.slides.size(), 1u) << ::testing::PrintToString(toast_titles());
  EXPECT_EQ(s.project.slides[0].template_, SlideTemplate::Page);
  EXPECT_EQ(*s.journal.head_label(), "Add \u201cTalk\u201d");
}

// A deck goes in where the playhead was when reading began, as the edit
// stands when it is done: a cut before that moment moves the place with it;
// a cut that takes the moment away sends it to the playhead, and says so.
TEST_F(EditorFrame, ADeckGoesInAtItsKeptPlaceOrSaysItWentInAtThePlayhead) {
  namespace fs = std::filesystem;
  const fs::path page = dir / "Pitch" / "slide 1.png";
  fs::create_directories(page.parent_path());
  auto png = exporting::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4);
  ASSERT_TRUE(png);
  write_text(page, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  struct Case {
    const char* name;
    std::vector<Slice> meanwhile;
    double deck_at;
    bool told;
  } cases[] = {
      {"a cut before it", {Slice::source(2000, 10000)}, 3000, false},
      {"its moment cut away", {Slice::source(0, 3000), Slice::source(7000, 10000)}, 1000, true},
  };
  editor.wake = job_wakes.waker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_project();
    EditorState& s = *editor.project;
    s.playhead_ms = 5000;
    frame::start_deck_import(editor, {page});
    ASSERT_TRUE(editor.deck_import);
    // Edited while the deck is read.
    s.set_slices(c.meanwhile, false, 0);
    s.playhead_ms = 1000;
    job_wakes.steps_while([&] { return editor.deck_import != nullptr; }, [&] { frame(); }, 200);
    ASSERT_FALSE(editor.deck_import);
    frame();
    double start = 0;
    bool found = false;
    for (const PlacedSlice& p : timeline::placed_slices(s.project.slices))
      if (p.slice.is_slide()) {
        start = p.start_ms;
        found = true;
        break;
      }
    ASSERT_TRUE(found);
    EXPECT_NEAR(start, c.deck_at, 1);
    const auto titles = toast_titles();
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "\u201cPitch\u201d went in at the playhead") != titles.end(),
              c.told);
  }
}

TEST_F(EditorFrame, CaptionsNeverOverwriteAFileTheDialogDidNotAskAbout) {
  namespace fs = std::filesystem;
  EXPECT_EQ(frame::captions_target(dir / "talk.SRT"), dir / "talk.SRT");
  EXPECT_EQ(frame::captions_target(dir / "talk.txt"), dir / "talk.srt");
  std::ofstream(dir / "talk.srt") << "keep";
  std::ofstream(dir / "talk 2.srt") << "keep";
  EXPECT_EQ(frame::captions_target(dir / "talk.txt"), dir / "talk 3.srt");
  EXPECT_EQ(frame::captions_target(dir / "talk"), dir / "talk 3.srt");
}

TEST_F(EditorFrame, DroppingAJobHandleStopsTheJobWithoutWaiting) {
  CancelFlag cancel;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    while (!cancel.is_cancelled()) std::this_thread::yield();
    ended = true;
  });
  {
    JobHandle handle(cancel, [] { return std::optional<JobNotice>(); });
    JobHandle moved(std::move(handle));  // a moved-from handle stops nothing
    EXPECT_FALSE(cancel.is_cancelled());
  }
  EXPECT_TRUE(cancel.is_cancelled());
  worker.join();
  EXPECT_TRUE(ended);

  // A guard whose file is already gone raises nothing.
  const auto temp = dir / "scratch.tmp";
  { TempFileGuard guard(temp); }
  std::ofstream(temp) << "x";
  { TempFileGuard guard(temp); }
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(EditorFrame, FinishedJobsBecomeToasts) {
  open_project();
  bool done = false;
  editor.jobs.emplace_back(CancelFlag(), [&]() -> std::optional<JobNotice> {
    if (!done) return std::nullopt;
    return JobNotice{JobNotice::Kind::Plain, "Zipped “demo”", std::nullopt, std::nullopt};
  });
  frame();
  EXPECT_EQ(editor.jobs.size(), 1u);
  done = true;
  frame();
  EXPECT_TRUE(editor.jobs.empty());
  EXPECT_EQ(toast_titles(), (std::vector<std::string>{"Zipped “demo”"}));
}

TEST_F(EditorFrame, PanelsKeepTheirLimitsWhenDragged) {
  open_project();
  ui_kit::Rect timeline, inspector, stage;
  editor.panels.timeline = [&](Editor&, ui_kit::Ui& ui) { timeline = ui.max_rect(); };
  editor.panels.inspector = [&](Editor&, ui_kit::Ui& ui) { inspector = ui.max_rect(); };
  editor.panels.stage = [&](Editor&, ui_kit::Ui& ui) { stage = ui.max_rect(); };
  frame();
  EXPECT_EQ(timeline.height(), ui::kTimelineHeight);
  EXPECT_EQ(inspector.width(), ui::kInspectorWidth);
  EXPECT_EQ(stage.min.y, ui::kTopBarHeight);

  // Drags the edge at `from` by `by` over a few frames.
  auto drag = [&](ui_kit::Vec2 from, ui_kit::Vec2 by) {
    ui_kit::FrameInput in;
    in.pointer = from;
    frame(in);
    in.primary_down = true;
    frame(in);
    for (int i = 1; i <= 4; ++i) {
      in.pointer = {from.x + by.x * i / 4, from.y + by.y * i / 4};
      frame(in);
    }
    in.primary_down = false;
    frame(in);
    frame(in);
  };
  struct Case {
    const char* name;
    bool timeline;
    float by;
    float expected;
  } cases[] = {
      {"timeline down to its least", true, 400, ui::kTimelineMin},
      {"timeline up to its most", true, -1000, ui::kTimelineMax},
      {"inspector wider to its most", false, -500, ui::kInspectorMax},
      {"inspector narrower to its least", false, 900, ui::kInspectorMin},
  };
  for (const auto& c : cases) {
    if (c.timeline) {
      drag({300, timeline.min.y}, {0, c.by});
      EXPECT_EQ(timeline.height(), c.expected) << c.name;
    } else {
      drag({inspector.min.x, inspector.min.y + 40}, {c.by, 0});
      EXPECT_EQ(inspector.width(), c.expected) << c.name;
    }
    EXPECT_EQ(stage.min.y, ui::kTopBarHeight) << c.name << ": the top bar keeps its height";
    EXPECT_EQ(stage.max.y, timeline.min.y) << c.name;
    EXPECT_EQ(stage.max.x, inspector.min.x) << c.name;
  }
  // Drags are pointer activity: they leave no undo step.
  EXPECT_TRUE(editor.project->journal.entries.empty());
}

TEST_F(EditorFrame, DrawsTheHomeAndTheEditorLayout) {
  frame();
  open_project();
  frame();
  frame();
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / "editor-frame.png").string()));
}

}  // namespace
}  // namespace palvoro::test
