#pragma once
// The editor's one pending file choice: what the chooser was opened for and
// the chooser itself, and the calls that open one. The frame polls it once
// per frame and acts on the answer by its purpose.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/session/catalogue.h"
#include "project/src/slides/slide.h"

namespace palvoro {

enum class FileChoicePurpose : std::uint8_t {
  SaveAs,
  OpenProject,
  OpenPath,
  AddVideo,
  BackgroundPicture,
  SlidePicture,
  Logo,
  ItemLogo,
  DeckFiles,
  Song,
  ExportCaptions,
  RawFiles,  // the folder the recording's raw files go to
  ElementPicture,  // a slide's picture element: a new one, or the one named by index
};

struct FileChoice {
  FileChoicePurpose purpose = FileChoicePurpose::OpenPath;
  PendingChooser chooser;
  // Save as: the command that waits for the save, if any.
  std::optional<EditorCommand> after_save;
  // Background picture: the camera's background rather than the frame's.
  bool camera = false;
  // Slide picture, logo: the slide (none for the project logo) and the
  // picture slot; item logo and song: the index.
  std::optional<std::uint64_t> slide_id;
  std::uint32_t slot = 0;
  std::optional<std::size_t> index;
  // Slide picture: the slides as they were when the chooser opened; an
  // answer after they changed is refused.
  std::vector<SlideItem> slides_then;
};

struct Editor;

}  // namespace palvoro

namespace palvoro::session {

// Each opens its chooser unless one is pending already (then nothing
// happens and false is returned).
// Save the project under a new name; `after` runs once it is saved.
bool ask_save_as(Editor& editor, std::optional<EditorCommand> after = std::nullopt);
bool ask_video_to_add(Editor& editor);
bool ask_project_to_open(Editor& editor);
// A video to make a new project of; the answer is opened as a path.
bool ask_video_to_open(Editor& editor);
bool ask_captions_file(Editor& editor);
// A deck (a PDF or pictures) that comes in as page slides.
bool ask_deck_files(Editor& editor);
// The video's background picture; a chosen picture becomes the background
// as one undo step, a file that is not a picture says so.
bool ask_background_picture(Editor& editor);
// Any other purpose, with the chooser built by the caller's builder.
bool ask(Editor& editor, FileChoice choice);

}  // namespace palvoro::session
