#pragma once
// Saved slides: the per-user template library as the Saved choices of the
// add-a-slide panel list it (one card per package, its problems, a refresh),
// the card's Manage menu (rename, delete), and slide thumbnails drawn as the
// open project would show them.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "editor/src/session/editor.h"
#include "project/src/slides/slide.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
class CardContext;
}

namespace palvoro::saved_slides {

// The one card drawing context of the editor's slide pictures and fit
// checks, made once off the UI thread; none until it is ready. The caller
// holds the lock only while it lays out or draws one slide.
std::optional<std::pair<std::unique_lock<std::mutex>, CardContext*>> card_context();
// Starts making it and waits up to `timeout` for it; whether it is ready.
bool wait_for_card_context(std::chrono::milliseconds timeout);

// The library folder: "slide-templates" in the per-user data folder.
std::filesystem::path library();

// Moves on whenever the library may have changed; lists read again after.
std::uint64_t library_counter();
void library_changed();

// The short line under a card's name: "Step" or the template's short name,
// then "Custom logo" or "Project logo".
std::string kind_line(SlideTemplate kind, bool step, bool custom_logo);

// The thumbnail picture of `slide` as the project shows it (rendered once per
// look of the slide); 0 when it cannot be drawn, or not in this frame (the
// pictures of one frame take at most a few milliseconds; a repaint is asked
// for the rest).
ui_kit::Id thumbnail(ui_kit::Host& host, EditorState& s, const SlideItem& slide);
// The six template tiles' pictures (Title to End, template bytes 0 to 5 and
// the rest 0), rebuilt when the project's slide look or logo changes.
const std::array<ui_kit::Id, 9>* kind_thumbnails(ui_kit::Host& host, EditorState& s);

// Renames or removes a template and tells every list; the errors of the
// library.
Status rename(const std::filesystem::path& folder, const std::string& id, const std::string& name);
Status remove(const std::filesystem::path& folder, const std::string& id);

// The Saved choices inside the add-a-slide panel.
void show_list(ui_kit::Ui& ui, Editor& e);

}  // namespace palvoro::saved_slides
