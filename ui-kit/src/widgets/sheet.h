// The kit's modal dialog: a rounded panel centred over the dimmed window,
// with an optional title and subtitle, a close button, the caller's body
// and an optional footer strip. The caller keeps the open flag and shows the
// sheet every frame while it is open.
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
  bool closable = true;
};

Sheet make(std::string_view key, std::string title);
Sheet subtitle(Sheet s, std::string text);
Sheet width(Sheet s, float w);
Sheet closable(Sheet s, bool flag);

// The untyped shell: runs the body, then the footer (when given) in its
// 60-point strip; returns whether closing was asked for.
bool show_shell(const Sheet& sheet, Ui& ui, const std::function<void(Ui&)>& body,
                const std::function<void(Ui&)>* footer);

template <class B, class F>
struct Shown {
  B body;
  std::optional<F> footer;
  bool close = false;
};

// Shows the sheet for this frame with a body and a footer that each return
// a value (the footer's: the pressed action, as the caller defines it).
template <class BodyFn, class FooterFn>
auto show(const Sheet& s, Ui& ui, BodyFn&& body, FooterFn&& footer)
    -> Shown<std::invoke_result_t<BodyFn, Ui&>, std::invoke_result_t<FooterFn, Ui&>> {
  using B = std::invoke_result_t<BodyFn, Ui&>;
  using F = std::invoke_result_t<FooterFn, Ui&>;
  Shown<B, F> out{};
  std::function<void(Ui&)> b = [&](Ui& u) { out.body = body(u); };
  std::function<void(Ui&)> f = [&](Ui& u) { out.footer = footer(u); };
  out.close = show_shell(s, ui, b, &f);
  return out;
}

// Without a footer; the body returns nothing. Returns whether closing was asked for.
bool show(const Sheet& s, Ui& ui, const std::function<void(Ui&)>& body);

}  // namespace palvoro::ui_kit::sheet
