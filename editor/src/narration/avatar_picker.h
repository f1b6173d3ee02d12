#pragma once
// The AI presenter's avatar picker: a chooser row naming the chosen HeyGen
// look that opens a popover below it. The popover lists the looks of the
// person's own HeyGen account (their own first, then HeyGen's public ones)
// with round thumbnails, fetched once with the stored key behind the
// window, or asks for the key in place when none is stored; a search narrows
// the list, a look still being made cannot be chosen, and menu rows lead to
// the chosen look's preview, HeyGen's page for making an avatar and the AI
// settings. The same state paints the avatar disc of any known avatar id.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/src/heygen/records.h"
#include "ai/src/settings/ai_settings.h"
#include "base/src/error.h"
#include "base/src/latest_job.h"
#include "editor/src/narration/avatar_thumbnail.h"
#include "editor/src/narration/key_sheet.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::avatar_picker {

enum class Load : std::uint8_t { Idle, Loading, Loaded, Failed };

// What a fetch hands back: the looks, or the failure's text.
using FetchAnswer = std::variant<std::vector<heygen::Look>, std::string>;

// What the picker reaches outside. `list` and `save_key` run on the
// fetch's thread; `save` stores a choice (reloading the settings first, so a choice
// made elsewhere meanwhile is kept) and answers what was stored.
struct AvatarService {
  std::function<std::optional<std::string>()> stored_key;
  std::function<Result<std::vector<heygen::Look>>(const std::string& key)> list;
  std::function<Status(const std::string& key)> save_key;
  std::function<Result<AiSettings>(const AvatarChoice& choice)> save;
  heygen_connect::OpenLink open = heygen_connect::open_in_browser;
  PreviewFetch fetch_preview = heygen::fetch_preview;
  // Asks for a frame; called behind the window (a fetch's answer, the
  // thumbnail worker), so it only posts.
  std::function<void()> wake;
};

struct AvatarPickerState {
  Load load = Load::Idle;
  std::vector<heygen::Look> looks;  // once Loaded: the person's own first
  std::string failure;              // once Failed
  std::string query;
  bool needs_key = false;     // the key form shows instead of the list
  bool focus_search = false;  // once: the keyboard into the search field
  bool open_request = false;  // opens the popover from code
  bool compact = false;       // the row without its second line
  heygen_connect::KeyEntry key;
  float scroll = 0;
  // Made with the first thumbnail asked for; its worker lives as long as
  // the state.
  std::unique_ptr<AvatarPreviewCache> thumbnails;
  // Only the newest fetch's answer is read; an older one is dropped without
  // waiting on the network.
  LatestJob<FetchAnswer> fetch;
};

// HeyGen's state of a look it is still making: absent or "completed" means
// the look can present.
bool usable(const heygen::Look& look);
// The look's preview in the browser: its preview video, else its preview
// picture, only at an https address.
std::optional<std::string> watch_url(const heygen::Look& look);
// The one-line description under the look's name.
std::string subtitle(const heygen::Look& look);

// One row of the list: a section header or a look (by index).
struct Entry {
  std::optional<std::string_view> section;
  std::size_t index = 0;
  bool operator==(const Entry&) const = default;
};
// The person's own looks under "Your avatars", then the others under
// "HeyGen avatars", both kept to those the query matches; a header only
// above a group that has a look.
std::vector<Entry> entries(const std::vector<heygen::Look>& looks, std::string_view query);

// Starts a fetch with the key (stored when it lists and `save_key` is set);
// an older fetch's answer is no longer read.
void start_fetch(AvatarPickerState& state, const AvatarService& service, std::string key, bool save_key);
// Takes a waiting answer of the newest fetch.
void take_answer(AvatarPickerState& state);
// From Idle or Failed: a fetch with the stored key, else the key form.
void load_with_stored_key(AvatarPickerState& state, const AvatarService& service);

// The thumbnail of a preview picture; none until it is made.
std::optional<ui_kit::Id> preview_texture(AvatarPickerState& state, ui_kit::Host& host, const AvatarService& service,
                                          const std::string& url);
// The picture of an avatar id: the chosen avatar's preview picture when the
// id is the chosen one, else that of the first loaded look with the id.
std::optional<ui_kit::Id> thumbnail_for(AvatarPickerState& state, ui_kit::Host& host, const AvatarService& service,
                                        std::string_view avatar_id, const AiSettings& settings);
// A round avatar: the picture when there is one, else the person glyph on
// the accent wash.
void paint_disc(ui_kit::Ui& ui, ui_kit::Vec2 centre, float radius, std::optional<ui_kit::Id> picture);
void disc_for(AvatarPickerState& state, ui_kit::Ui& ui, const AvatarService& service, ui_kit::Vec2 centre,
              float radius, std::string_view avatar_id, const AiSettings& settings);

enum class Code : int { None = -1, Chosen = 0, OpenSettings = 2 };
struct Outcome {
  Code code = Code::None;
  std::optional<AiSettings> settings;  // Chosen: as stored
};

// The avatar the row names and its status line ("Making the clip…").
struct Presenter {
  AvatarChoice avatar;
  std::string status;
};

// The popover's body: the key form, the loading line, the list or the
// failure with "Try again", then the menu rows. A chosen look comes back as
// the settings to store.
struct Shown {
  Code code = Code::None;
  std::optional<AiSettings> settings;
};
Shown show(AvatarPickerState& state, ui_kit::Ui& ui, const AiSettings& settings, const AvatarService& service);

// The chooser row and, while open, its popover; a chosen look is stored
// through the service before it is answered.
Outcome chooser(AvatarPickerState& state, ui_kit::Ui& ui, const std::optional<Presenter>& presenter,
                const AiSettings& settings, const AvatarService& service);

// The id of the chooser's popover under `ui` (tests open and read it).
ui_kit::Id popover_id(ui_kit::Ui& ui);

// HeyGen's page for making an avatar of oneself.
std::string make_your_own_page();

}  // namespace palvoro::avatar_picker
