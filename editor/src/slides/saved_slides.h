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

#include "editor/src/common/slide_pictures.h"
#include "editor/src/session/editor.h"
#include "project/src/slides/slide.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
class CardContext;
}

namespace palvoro::saved_slides {

// The card drawing context of slide pictures, and the pictures themselves.
using slide_pictures::card_context;
using slide_pictures::thumbnail;
using slide_pictures::wait_for_card_context;

// The library folder: "slide-templates" in the per-user data folder.
std::filesystem::path library();

// Moves on whenever the library may have changed; lists read again after.
std::uint64_t library_counter();
void library_changed();

// The short line under a card's name: "Step" or the template's short name,
// then "Custom logo" or "Project logo".
std::string kind_line(SlideTemplate kind, bool step, bool custom_logo);

// The six template tiles' pictures (Title to End, template bytes 0 to 5 and
// the rest 0), rebuilt when the project's slide look or logo changes.
const std::array<ui_kit::Id, 9>* kind_thumbnails(ui_kit::Host& host, EditorState& s);

// The Saved choices inside the add-a-slide panel.
void show_list(ui_kit::Ui& ui, Editor& e);

}  // namespace palvoro::saved_slides
