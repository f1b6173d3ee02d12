#pragma once
// The settings window's "AI voice" page: the person's own ElevenLabs and
// HeyGen keys, whether each service accepts them, and the voice and avatar
// that narration uses. Everything kept between windows lives in `Accounts`
// (keys in the key store, choices in ai.json); the page adds only what
// drawing needs: typed keys, search texts, which lists are open and the
// avatar filter.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ai/src/settings/accounts.h"
#include "app/src/ui/settings_view/rows.h"
#include "app/src/ui/settings_view/settings_view.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ai_view {

using Repaint = Accounts::Repaint;
using settings_view::RequestList;

struct KeyEntry {
  std::string typed;
  bool replacing = false;
};

enum class LookFilter : std::uint8_t { All, Mine, Stock };

struct AiView {
  Accounts ai;
  KeyEntry elevenlabs;
  KeyEntry heygen;
  std::string voice_search;
  std::string look_search;
  bool voice_list_open = false;
  bool look_list_open = false;
  LookFilter look_filter = LookFilter::All;

  // The process-wide key slots and ai.json, saving and checking online.
  static AiView create();
  explicit AiView(Accounts accounts) : ai(std::move(accounts)) {}

  KeyEntry& entry(bool heygen) { return heygen ? this->heygen : elevenlabs; }
};

inline std::string_view provider_name(bool heygen) { return heygen ? "HeyGen" : "ElevenLabs"; }
// Where each service hands out API keys.
std::string key_page(bool heygen);

// Draws the page for one frame. `repaint` is called from worker threads
// when a check or list has posted its answer.
void page(AiView& view, ui_kit::Ui& ui, RequestList& requests, const Repaint& repaint);

// The rows of one service's key; true when a key is stored and not being
// replaced (the section then shows its picker).
bool key_rows(AiView& view, settings_view::RowList& rows, bool heygen, const Repaint& repaint, RequestList& requests);
void voice_section(AiView& view, settings_view::RowList& rows, const Repaint& repaint, RequestList& requests);
void avatar_section(AiView& view, settings_view::RowList& rows, const Repaint& repaint, RequestList& requests);

// The hint under the "Voice" and "Avatar" rows.
std::string voice_hint(const Accounts& ai);
std::string avatar_hint(const Accounts& ai);


// The icon of preview and sample buttons.
inline constexpr const char* kPreviewGlyph = "\xee\x8f\x90";

// The pickers' lists and rows.
inline constexpr float kPickRowHeight = 34;
// The list's height for `count` rows: at most seven and a half rows.
float pick_list_height(std::size_t count);
// A scrollable list that draws only the rows in view; `rows` gets the
// first index and the end of the range to draw.
void pick_list(ui_kit::Ui& ui, std::string_view salt, std::size_t count,
               const std::function<void(ui_kit::Ui&, std::size_t, std::size_t)>& rows);
struct PickRow {
  bool picked = false;
  bool preview_clicked = false;
};
PickRow pick_row(ui_kit::Ui& ui, std::string_view title, std::string_view subtitle, bool selected, bool enabled,
                 bool has_preview);
void loading_line(ui_kit::Ui& ui, std::string_view text);
// True when "Retry" was clicked.
bool list_failure(ui_kit::Ui& ui, std::string_view error);
void name_label(ui_kit::Ui& ui, std::string_view text);
void listen_button(ui_kit::Ui& ui, const std::string& address, RequestList& requests);

}  // namespace palvoro::ai_view
