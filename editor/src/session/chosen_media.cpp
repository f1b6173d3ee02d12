/*
 * Works in two halves around the editor's single pending choice. The ask functions refuse while a
 * choice is pending or no project is open; otherwise they record a FileChoice with the chooser and
 * what its answer will need, such as a slide id, slot or list index. The take functions turn a
 * chosen path into an edit of the open project, and the slide ones check their target again
 * because the project can change while the chooser is open. Pictures that can't be read and logo
 * or slide picture edits that fail end in a warning toast.
 */
#include "editor/src/session/chosen_media.h"

#include <algorithm>

#include "compositor/src/pictures/images.h"
#include "editor/src/choosers/dialogs.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/previews.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_picture_edits.h"
#include "editor/src/state/edits/style_field_edits.h"

namespace palvoro::session {

namespace fs = std::filesystem;

namespace {

void unreadable_picture(Editor& e) {
  e.toast(ToastLevel::Warning, "That image can’t be read", "Choose a PNG, JPEG, HEIC, WebP or TIFF file.");
}

void logo_failed(Editor& e, std::string why) { e.toast(ToastLevel::Warning, "The logo couldn’t be added", std::move(why)); }

// A logo set outside an open group is an undo step of its own: the journal
// is sealed on both sides of it.
template <class Set>
void as_own_step(EditorState& s, Set set) {
  edits::seal_unless_grouped(s);
  set();
  edits::seal_unless_grouped(s);
}

}  // namespace

// The test comes before the chooser is made, so a refused call never reaches the dialog; the other
// ask functions follow the same order.
bool ask_camera_background(Editor& e) {
  if (e.file_choice || !e.project) return false;
  return ask(e, FileChoice{FileChoicePurpose::BackgroundPicture, dialogs::choose_picture(e.wake), std::nullopt, true,
                           std::nullopt, 0, std::nullopt, {}});
}

// Keeps a copy of the whole slide list with the choice, which take_slide_picture compares with the
// list it finds when the answer arrives.
bool ask_slide_picture(Editor& e, std::uint64_t slide_id, std::uint32_t slot) {
  if (e.file_choice || !e.project) return false;
  return ask(e, FileChoice{FileChoicePurpose::SlidePicture, dialogs::choose_picture(e.wake), std::nullopt, false,
                           slide_id, slot, std::nullopt, e.project->project.slides});
}

bool ask_logo(Editor& e, std::optional<std::uint64_t> slide_id) {
  if (e.file_choice || !e.project) return false;
  return ask(e, FileChoice{FileChoicePurpose::Logo, dialogs::choose_logo(e.wake), std::nullopt, false, slide_id, 0,
                           std::nullopt, {}});
}

// The index is not checked here; take_item_logo checks it against the slides that exist when the
// file has been chosen.
bool ask_item_logo(Editor& e, std::size_t index) {
  if (e.file_choice || !e.project) return false;
  return ask(e, FileChoice{FileChoicePurpose::ItemLogo, dialogs::choose_logo(e.wake), std::nullopt, false,
                           std::nullopt, 0, index, {}});
}

bool ask_song(Editor& e, std::size_t index) {
  if (e.file_choice || !e.project) return false;
  return ask(e, FileChoice{FileChoicePurpose::Song, dialogs::choose_audio(e.wake), std::nullopt, false, std::nullopt,
                           0, index, {}});
}

void take_background_picture(Editor& e, const fs::path& path, bool camera) {
  if (!e.project) return;
  // Tested before any edit, so an unreadable file leaves the project and its journal as they were.
  if (!images::is_readable_picture(path)) return unreadable_picture(e);
  EditorState& s = *e.project;
  if (camera) {
    edits::set_camera_background(s, "Camera background", path);
  } else {
    edits::set_background_image(s, "Background image", path);
  }
  s.seal();
}

void take_slide_picture(Editor& e, const FileChoice& choice, const fs::path& path) {
  if (!e.project || !choice.slide_id) return;
  EditorState& s = *e.project;
  const SlideItem* slide = edits::find_slide(s, *choice.slide_id);
  // The whole list is compared, so a change to another slide also refuses the picture. Slot 1
  // passes only for a BeforeAfter slide, and slot 2 or higher never does. The null test must stay
  // ahead of the template test, which dereferences the slide.
  if (s.project.slides != choice.slides_then || !slide || choice.slot > 1 ||
      (choice.slot == 1 && slide->template_ != SlideTemplate::BeforeAfter)) {
    return e.toast(ToastLevel::Warning, "The slide or picture changed. Choose the picture again.");
  }
  if (!images::is_readable_picture(path)) return unreadable_picture(e);
  if (auto set = edits::set_slide_picture(s, *choice.slide_id, choice.slot == 1, path); !set)
    e.toast(ToastLevel::Warning, "The picture couldn’t be added", set.error().to_string());
}

// Picks the first target that applies: the given slide's own logo, then the logo of the open
// defaults preview, then the project's logo. A slide id therefore wins even while the preview is
// open.
void take_logo(Editor& e, std::optional<std::uint64_t> slide_id, const fs::path& path) {
  if (!e.project) return;
  EditorState& s = *e.project;
  if (slide_id) {
    Status done;
    as_own_step(s, [&] {
      auto readable = edits::readable_picture_path(s, path);
      if (!readable) {
        done = tl::unexpected(readable.error());
        // Leaves only the lambda, so as_own_step still makes its second seal and the error in
        // `done` is reported below.
        return;
      }
      done = edits::set_slide_logo_picture(s, *slide_id, *readable);
    });
    if (!done) logo_failed(e, done.error().to_string());
    return;
  }
  // While the slide defaults are open the chosen logo is the edited one.
  if (s.defaults_preview) {
    if (auto done = edits::set_defaults_preview_logo(s, s.defaults_preview->id, path); !done)
      logo_failed(e, done.error().to_string());
    return;
  }
  // The project's logo keeps the size, place and motion it has now.
  Logo logo = s.style.slide_branding.logo.value_or(Logo{});
  logo.path = path;
  logo.legacy_image = false;
  // A value here means failure and none means success, the reverse of the Status used for a
  // slide's logo.
  std::optional<std::string> failed;
  as_own_step(s, [&] { failed = edits::set_project_logo(s, std::move(logo)); });
  if (failed) logo_failed(e, std::move(*failed));
}

void take_item_logo(Editor& e, std::size_t index, const fs::path& path) {
  if (!e.project) return;
  const auto& slides = e.project->project.slides;
  if (index >= slides.size()) return logo_failed(e, "The slide no longer exists");
  // From here the slide is known by its id, so the logo follows the same path as one chosen for a
  // slide directly.
  take_logo(e, slides[index].id, path);
}

void take_song(Editor& e, std::size_t index, const fs::path& path) {
  if (!e.project) return;
  EditorState& s = *e.project;
  // With two songs, index 1 replaces the second and index 2 adds a third. Only the name of the
  // edit is decided here; the index is passed on unchanged.
  const bool replaces = index < edits::song_count(s.style.audio.music);
  edits::set_background_song(s, replaces ? "Background music" : "Add a song", QueuedSong{path}, index);
  s.seal();
}

}  // namespace palvoro::session
