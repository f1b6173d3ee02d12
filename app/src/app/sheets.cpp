/*
 * Draws the application's two modal sheets with the kit's immediate-mode widgets and turns clicks
 * and keys into one answer per frame. The unsaved-changes sheet takes its wording from
 * unsaved_texts, draws body and footer through callbacks that write into a shared local choice,
 * and only afterwards reads the keyboard. The what's-new sheet follows the same pattern with a
 * single button. Neither keeps state between frames: the caller passes the prompt in again and
 * acts on the returned value.
 */
#include "app/src/app/sheets.h"

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "updater/src/client/config.h"

namespace palvoro::app {

using ui_kit::AccessNode;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::Color;
namespace feedback = ui_kit::feedback;
using ui_kit::font;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Galley;
using ui_kit::Host;
namespace icons = ui_kit::icons;
using ui_kit::Key;
using ui_kit::KeyPress;
using ui_kit::icon_ui;
using ui_kit::KitButton;
using ui_kit::KitIcon;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Role;
namespace sheet = ui_kit::sheet;
using ui_kit::TextLayout;
using ui_kit::theme;
using ui_kit::Ui;
using ui_kit::Vec2;

void wrapped_label(Ui& ui, const std::string& text, FontChoice font, Color color) {
  ui_kit::wrapped_text(ui, text, font, color);
}

// Four wordings come from two questions: did a save already fail, and is there a project to save
// into. The label ends in an ellipsis when a place must still be chosen, so a failed save of a
// project says "Try again" while an unsaved recording says "Save…" in both cases.
std::pair<std::string, std::string> unsaved_texts(const UnsavedPrompt& p) {
  static constexpr const char* kPhrases[] = {"closing", "opening another project", "quitting"};
  // A reason outside the table reads as 0, so 7 gives "closing" instead of indexing past the three
  // phrases.
  const char* phrase = kPhrases[p.reason <= 2 ? p.reason : 0];
  if (!p.save_error) {
    if (!p.is_project)
      return {std::string("This recording hasn't been saved as a project yet. If you don't save it before ") + phrase +
                  ", your edits are lost. The recording itself is kept.",
              "Save\u2026"};
    return {std::string("Your latest edits aren't saved. If you don't save before ") + phrase + ", they're lost.",
            "Save"};
  }
  if (!p.is_project)
    return {std::string("Saving didn't work, so your edits exist only in this window. Choose another place to keep "
                        "them before ") +
                phrase + ", or leave without them.",
            "Save\u2026"};
  return {std::string("Saving didn't work, so your latest edits exist only in this window. Fix what went wrong and "
                      "try again before ") +
              phrase + ", or leave without them.",
          "Try again"};
}

// Returns None in a frame without an answer. While `busy` the sheet stays visible with its
// controls disabled, and nothing done in it counts as an answer.
UnsavedChoice unsaved_changes_sheet(Ui& ui, const UnsavedPrompt& prompt, bool busy) {
  auto [subtitle, primary] = unsaved_texts(prompt);
  sheet::Sheet s = sheet::make("app-unsaved-changes", "Save changes to \u201c" + prompt.name + "\u201d?");
  s = sheet::width(sheet::subtitle(std::move(s), subtitle), 460);
  const Palette pal = theme(ui);
  UnsavedChoice choice = UnsavedChoice::None;
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) {
        if (busy) {
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
            feedback::spinner(row, feedback::BusySpinner{std::nullopt, 14});
            wrapped_label(row, "Choose where to save the project\u2026", FontChoice{FontFamily::Proportional, 12},
                          pal.text_secondary);
          });
        }
        if (prompt.save_error) {
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
            icon_ui(row, KitIcon{pal.warning, icons::kWarning, 15});
            wrapped_label(row, *prompt.save_error, FontChoice{FontFamily::Proportional, 12}, pal.text_secondary);
          });
          // Trying again in the same place may not help: the edits can go
          // to a new place instead.
          if (prompt.is_project) {
            // This disables what follows in the body, so it has to come after the error text and
            // before the button.
            if (busy) body.set_enabled(false);
            const KitButton save_as =
                KitButton("Save As\u2026").with_tooltip("Save the project under a new name or in another folder");
            if (button_ui(body, save_as).clicked && !busy) choice = UnsavedChoice::SaveAs;
          }
        }
        return 0;
      },
      [&, &primary = primary](Ui& footer) {
        if (busy) footer.set_enabled(false);
        sheet::SaveFooter f;
        f.save = primary;
        f.save_key = "Enter";
        f.cancel_key = "Escape";
        f.dont_save_key = "Ctrl+D";
        // The footer's answer overwrites a Save As set by the body, as both callbacks write the
        // same variable.
        switch (sheet::save_footer(footer, f)) {
          case sheet::SaveAnswer::Save: choice = UnsavedChoice::Save; break;
          case sheet::SaveAnswer::DontSave: choice = UnsavedChoice::DontSave; break;
          case sheet::SaveAnswer::Cancel: choice = UnsavedChoice::Cancel; break;
          case sheet::SaveAnswer::None: break;
        }
        return 0;
      });
  // Leaving before the key handling keeps Enter, Escape and Ctrl+D unconsumed while a place is
  // being chosen, and discards whatever the callbacks set.
  if (busy) return UnsavedChoice::None;
  Host& host = ui.host();
  // Closing or Escape replaces even a button's choice from the same frame, so a conflicting frame
  // ends in the answer that loses nothing.
  if (shown.close || host.consume_key(Key::Escape)) choice = UnsavedChoice::Cancel;
  // Enter counts only without modifiers. It is taken from the host even when a button already
  // answered, so it does not reach later readers.
  const bool enter = host.consume_key_if([](const KeyPress& k) {
    return k.key == Key::Enter && !k.ctrl && !k.alt && !k.shift && !k.command;
  });
  const bool ctrl_d = host.consume_key_if([](const KeyPress& k) { return k.key == Key::D && (k.ctrl || k.command); });
  // Ctrl+Backspace is a second way to say Don't Save; it is looked for only when Ctrl+D was not
  // found and stays unconsumed otherwise.
  const bool ctrl_back =
      !ctrl_d && host.consume_key_if([](const KeyPress& k) { return k.key == Key::Backspace && (k.ctrl || k.command); });
  // Keys decide only when no button did; with both in one frame, Enter wins over Ctrl+D, so saving
  // is preferred to dropping edits.
  if (choice == UnsavedChoice::None) {
    if (enter) choice = UnsavedChoice::Save;
    else if (ctrl_d || ctrl_back) choice = UnsavedChoice::DontSave;
  }
  return choice;
}

// True from the button, the sheet's own close or Escape alike; the caller cannot tell them apart.
bool whats_new_sheet(Ui& ui, const settings::WhatsNew& notes) {
  sheet::Sheet s = sheet::width(sheet::make("app-whats-new", "What\u2019s new in Palvoro " + updater::version_label(notes.version, notes.build)), 440);
  const Palette pal = theme(ui);
  bool got_it = false;
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) {
        if (notes.notes.empty()) {
          wrapped_label(body, "Palvoro is up to date.", FontChoice{FontFamily::Proportional, 13}, pal.text_secondary);
          return 0;
        }
        body.set_spacing({6, 6});
        // At most 300 points; longer notes are cut at the bottom edge.
        Ui area = body.child(Rect::from_size(body.cursor(), {body.max_rect().width(), 300}));
        area.set_clip(area.max_rect());
        area.set_spacing({6, 6});
        for (const std::string& line : notes.notes) {
          // Lines starting with a bullet and a space are items in the regular face; other lines
          // stand out as headings in the medium one.
          const bool bullet = line.rfind("\u2022 ", 0) == 0;
          wrapped_label(area, line, FontChoice{bullet ? FontFamily::Proportional : FontFamily::Medium, 13},
                        bullet ? pal.text_secondary : pal.text);
        }
        // The child area does not grow the body by itself, so its height is claimed here: 120
        // points of notes take 120, while 450 take 300, the same limit the clip uses.
        body.allocate({body.max_rect().width(), std::min(300.0f, area.used().height())});
        return 0;
      },
      [&](Ui& footer) {
        if (button_ui(footer, KitButton("Got it").with_kind(ButtonKind::Primary)).clicked) got_it = true;
        return 0;
      });
  if (ui.host().consume_key(Key::Escape)) shown.close = true;
  return got_it || shown.close;
}

}  // namespace palvoro::app
