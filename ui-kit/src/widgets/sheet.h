// The kit's modal dialog: a rounded card centred over the dimmed window,
// with an optional header (title, subtitle), a Close button, the caller's
// body and a footer row of buttons. The caller keeps the open flag and shows
// the sheet every frame while it is open; the sheet keeps nothing of its own
// but the height of its last frame (to centre it) and its body's scroll
// under its id. A card taller than the window keeps 16 from its top and
// bottom: the header and footer stay put and the body between them scrolls
// by the wheel or by dragging the handle on the card's right edge.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::sheet {

struct Sheet {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  Id id = 0;
  float width = 440;
  bool closable = true;  // whether the Close button is drawn
  // What a screen reader calls a sheet that shows no title (its heading is
  // in its body).
  std::optional<std::string> spoken_name;
};

// A sheet with no header, 440 wide, with its Close button.
Sheet make(std::string_view key);
// The same with a title.
Sheet make(std::string_view key, std::string title);
Sheet title(Sheet s, std::string text);
Sheet subtitle(Sheet s, std::string text);
Sheet width(Sheet s, float w);
Sheet closable(Sheet s, bool flag);

// What the untyped shell reports besides the two contents' values.
struct ShellResult {
  Response response;  // the card's area
  bool close = false;
};

// The untyped shell: runs the body, then the footer (when given) in its
// 60-point row. `close` is set, tested in this order, by the Close button,
// a click on the backdrop, or Escape
// pressed while this sheet is the top-most one and no popup is open (the
// key is consumed only then).
ShellResult show_shell(const Sheet& sheet, Ui& ui, const std::function<void(Ui&)>& body,
                       const std::function<void(Ui&)>* footer);

template <class B, class F>
struct Shown {
  Response response;
  B body;
  std::optional<F> footer;  // always present after `show` with a footer
  bool close = false;
};

struct NoValue {};

// Shows the sheet for this frame with a body and a footer that each return
// a value (the footer's: the pressed action, as the caller defines it); a
// content returning nothing gives `NoValue`. Each content runs exactly once.
template <class BodyFn, class FooterFn>
auto show(const Sheet& s, Ui& ui, BodyFn&& body, FooterFn&& footer) {
  using BR = std::invoke_result_t<BodyFn, Ui&>;
  using FR = std::invoke_result_t<FooterFn, Ui&>;
  using B = std::conditional_t<std::is_void_v<BR>, NoValue, BR>;
  using F = std::conditional_t<std::is_void_v<FR>, NoValue, FR>;
  Shown<B, F> out{};
  std::function<void(Ui&)> b = [&](Ui& u) {
    if constexpr (std::is_void_v<BR>) body(u);
    else out.body = body(u);
  };
  std::function<void(Ui&)> f = [&](Ui& u) {
    if constexpr (std::is_void_v<FR>) {
      footer(u);
      out.footer = NoValue{};
    } else {
      out.footer = footer(u);
    }
  };
  ShellResult r = show_shell(s, ui, b, &f);
  out.response = r.response;
  out.close = r.close;
  return out;
}

// Without a footer; the body returns nothing. Returns whether closing was asked for.
bool show(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body);

// The footer of every question about unsaved work: the save button at the
// right end, Cancel beside it, and "Don’t save" alone at the left end.
enum class SaveAnswer : std::uint8_t { None, Save, DontSave, Cancel };
struct SaveFooter {
  std::string save = "Save";
  bool save_enabled = true;
  // The keys the sheet answers, shown in the buttons' tooltips.
  std::optional<std::string> save_key, cancel_key, dont_save_key;
};
// Drawn into a sheet's footer row; a click on Save wins over the others in
// the same frame, then "Don’t save", then Cancel.
SaveAnswer save_footer(Ui& footer, const SaveFooter& f);

}  // namespace palvoro::ui_kit::sheet
