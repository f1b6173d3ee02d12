/*
 * Draws the two feedback sheets, the form that sends and the one that only copies details, and
 * reports what the person chose. Each is called once a frame and returns a Choice; sending,
 * copying and closing are left to the caller. What must last between frames lives in the caller's
 * Sheet: the typed text, the checkboxes, the status and whether closing has been asked about. The
 * status picks what the form shows: the fields, a spinner, a failure with "Try again", or the
 * thanks.
 */
#include "app/src/app/feedback/feedback_sheet.h"

#include <algorithm>

#include "app/src/app/sheets.h"
#include "base/src/unicode.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::app::feedback {

using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::Checkbox;
using ui_kit::checkbox_ui;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Host;
namespace icons = ui_kit::icons;
using ui_kit::Id;
using ui_kit::Key;
using ui_kit::KeyPress;
using ui_kit::KitButton;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::text_area_options;
using ui_kit::TextAreaOptions;
namespace sheet = ui_kit::sheet;
using ui_kit::text_edit_options;
using ui_kit::TextEditOptions;
using ui_kit::theme;
using ui_kit::Ui;
namespace words = ui_kit::words;

bool can_send(const Sheet& sheet) {
  // Failed is allowed so that the person can try again; Sending and Sent are not, which prevents a
  // second post of the same message. A message of blanks alone counts as empty. The caller asks
  // this again before it starts the job.
  return (sheet.status == Status::Idle || sheet.status == Status::Failed) && !trimmed(sheet.message).empty();
}

namespace {

// A framed field of one line, or of several when `rows` is above one (the
// text wraps inside the frame); the frame's height follows its rows.
void field(Ui& ui, Sheet& sheet, std::string& text, std::string_view key, std::string hint, int rows,
           std::size_t max_bytes, bool take_focus) {
  const Palette pal = theme(ui);
  const FontChoice font{FontFamily::Proportional, 14};
  const float line = 20;
  const float width = std::max(40.0f, ui.max_rect().width());
  // Each row is 20 high, plus 8 of margin above and below: five rows make a frame of 116, one row
  // a frame of 36.
  Rect r = ui.allocate({width, line * float(rows) + 16});
  ui.rect(r, 6, pal.sunken, 1, pal.border);
  const Id id = ui.id(key);
  // Focus is asked for once in the sheet's life. Asking on every frame would pull the cursor back
  // whenever the person moved on to the email field.
  if (take_focus && !sheet.focus_requested) {
    ui.host().request_focus(id);
    sheet.focus_requested = true;
  }
  const Rect inside = Rect::from_size({r.min.x + 10, r.min.y + 8}, {r.width() - 20, r.height() - 16});
  if (rows > 1) {
    TextAreaOptions o = text_area_options(ui, font);
    o.hint = std::move(hint);
    // Copied from o.hint because `hint` has just been moved from; the order of these two lines
    // matters.
    o.label = o.hint;
    o.rows = rows;
    // The same number as `rows`, so the area does not outgrow the frame drawn above.
    o.max_rows = rows;
    ui_kit::text_area(ui, inside, id, text, o);
    if (max_bytes > 0 && text.size() > max_bytes) {
      // The limit is in bytes, so the cut steps back over UTF-8 continuation bytes to avoid
      // splitting a character. With a limit of 4, "abcé" has 5 bytes: byte 4 is the second half of
      // "é", so the cut moves to 3 and leaves "abc". A limit of 0 means no cut here.
      std::size_t cut = max_bytes;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    return;
  }
  TextEditOptions o = text_edit_options(ui, font);
  o.hint = std::move(hint);
  o.label = o.hint;
  o.max_bytes = max_bytes;
  ui.text_edit(inside, id, text, o);
}

}  // namespace

std::string thanks_subtitle(const Sheet& sheet) {
  const std::string address(unicode::trim(sheet.email));
  // Without an address no reply is promised.
  if (address.empty()) return "We read every message.";
  return "We read every message. If we have questions, we\u2019ll write to " + address + ".";
}

Choice feedback_sheet(Ui& ui, Sheet& sheet, const std::string& details) {
  Host& host = ui.host();
  const Palette pal = theme(ui);
  // Once sent, the form is gone for good: this branch draws only the thanks and returns before any
  // of the code for typing or sending.
  if (sheet.status == Status::Sent) {
    sheet::Sheet s = sheet::width(sheet::subtitle(sheet::make("app-send-feedback-thanks", "Thanks for the feedback"),
                                                  thanks_subtitle(sheet)),
                                  420);
    bool done = false;
    auto shown = sheet::show(
        s, ui, [](Ui&) { return 0; },
        [&](Ui& footer) {
          done = button_ui(footer, KitButton("Done").with_kind(ButtonKind::Primary).with_tooltip("Enter")).clicked;
          return 0;
        });
    const bool enter = host.consume_key_if([](const KeyPress& k) {
      return k.key == Key::Enter && !k.ctrl && !k.alt && !k.shift && !k.command;
    });
    // Both keys are taken in statements of their own, before the result is put together; inside
    // the || below, a click on Done would leave them unconsumed.
    const bool escape = host.consume_key(Key::Escape);
    return done || enter || escape || shown.close ? Choice::Close : Choice::None;
  }

  const bool sending = sheet.status == Status::Sending;
  // Taken before the form is drawn, so text typed in this frame makes Send available from the next
  // one.
  const bool sendable = can_send(sheet);
  // Escape closes the sheet even while the message is being typed; over a
  // typed message it first asks, and a second Escape closes (the message
  // is kept for the next time the sheet opens).
  const bool escape_pressed = host.consume_key_if([](const KeyPress& k) {
    return k.key == Key::Escape && !k.ctrl && !k.alt && !k.shift && !k.command;
  });
  bool escape = escape_pressed;
  // With text typed, the first Escape sets the flag and is swallowed here; on the second the flag
  // is already set, so `escape` stays true and closes the sheet. An empty message, or one being
  // sent, closes at the first press.
  if (escape_pressed && !sheet.asking_to_close && !trimmed(sheet.message).empty() && !sending) {
    sheet.asking_to_close = true;
    escape = false;
  }
  sheet::Sheet s = sheet::make("app-send-feedback", "Send feedback");
  s = sheet::width(sheet::subtitle(std::move(s), "Tell us what works, what doesn\u2019t, or what you\u2019d like next. "
                                                 "It goes straight to the people who make Palvoro."),
                   500);
  Choice choice = Choice::None;
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) {
        // The form is laid out in the body itself, so the card grows round it.
        body.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& form) {
          // Only the form is turned off while sending; Cancel in the footer still works.
          if (sending) form.set_enabled(false);
          // The byte limit allows for 5000 characters at UTF-8's longest, 4 bytes each, so 20000
          // bytes. Only this field asks for the focus.
          field(form, sheet, sheet.message, "feedback-message", "What happened, or what would make Palvoro better?", 5,
                5000 * 4, true);
          field(form, sheet, sheet.email, "feedback-email", "Your email, so we can reply (optional)", 1, 0, false);
          // No picture, no checkbox: attach_screenshot then stays true, but the report body also
          // checks that there is a picture.
          if (sheet.screenshot)
            (void)checkbox_ui(form, Checkbox{std::string("Attach a screenshot of this window"), &sheet.attach_screenshot});
          (void)checkbox_ui(form, Checkbox{std::string(words::in_desktop_words_owned("Include app and computer details")),
                                           &sheet.include_details});
          form.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
            // An empty cell that indents the details under their checkbox.
            row.allocate({24, 1});
            // Shows the very line of facts the checkbox is about, dimmed when it is off.
            wrapped_label(row, details, FontChoice{FontFamily::MonoMedium, 11},
                          sheet.include_details ? pal.text_secondary : pal.text_muted);
          });
        });
        if (sheet.asking_to_close && !sending) {
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
            Rect r = row.allocate({18, 18});
            row.glyph(r.center(), icons::kWarning, FontChoice{FontFamily::Icons, 15}, 0,
                      pal.dark ? Color::rgb(0xF2C14E) : Color::rgb(0xB8860B));
            wrapped_label(row, "Close without sending? Press Escape again to close; what you wrote is kept for the "
                               "next time you open this.",
                          FontChoice{FontFamily::Proportional, 12}, pal.text_secondary);
          });
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
            row.allocate({24, 1});
            // Clears the flag, so a later Escape asks again instead of closing.
            if (button_ui(row, KitButton("Keep Writing").with_tooltip("Back to your message")).clicked)
              sheet.asking_to_close = false;
            if (button_ui(row, KitButton("Close").with_tooltip("Escape")).clicked) choice = Choice::Close;
          });
        }
        if (sending) {
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
            ui_kit::feedback::spinner(row, ui_kit::feedback::BusySpinner{std::nullopt, 14});
            wrapped_label(row, "Sending\u2026", FontChoice{FontFamily::Proportional, 12}, pal.text_secondary);
          });
        } else if (sheet.status == Status::Failed) {
          body.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
            Rect r = row.allocate({18, 18});
            row.glyph(r.center(), icons::kWarning, FontChoice{FontFamily::Icons, 15},
                      0, pal.dark ? Color::rgb(0xF2C14E) : Color::rgb(0xB8860B));
            wrapped_label(row, sheet.failure, FontChoice{FontFamily::Proportional, 12}, pal.text_secondary);
          });
        }
        return 0;
      },
      [&](Ui& footer) {
        // The row runs right to left: Send in a cell of its own (so that it
        // alone can be off), then Cancel beside it.
        const std::string label = sheet.status == Status::Failed ? "Try again" : "Send";
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& cell) {
          // A disabled cell greys the button out, and the click is tested against `sendable` as
          // well, so Send cannot be chosen with nothing to send.
          cell.set_enabled(sendable);
          if (button_ui(cell, KitButton(label).with_kind(ButtonKind::Primary).with_icon("\uE398").with_tooltip("Ctrl+Enter"))
                  .clicked &&
              sendable)
            choice = Choice::Send;
        });
        // Closes at once without the question Escape asks; the caller keeps the unsent message.
        if (button_ui(footer, KitButton("Cancel").with_tooltip("Escape")).clicked) choice = Choice::Close;
        return 0;
      });
  // The key is consumed only when sending is possible. It comes after the buttons and overrides
  // their choice.
  if (sendable && host.consume_key_if([](const KeyPress& k) { return k.key == Key::Enter && (k.ctrl || k.command); }))
    choice = Choice::Send;
  // Closing counts only when nothing else was chosen, so a Send in the same frame as an Escape
  // still goes out.
  if (choice == Choice::None && (shown.close || escape)) choice = Choice::Close;
  return choice;
}

Choice report_sheet(Ui& ui, const std::string& details, bool copied) {
  Host& host = ui.host();
  const Palette pal = theme(ui);
  sheet::Sheet s = sheet::make("app-report-problem", "Report a problem");
  s = sheet::width(sheet::subtitle(std::move(s), "This build of Palvoro sends no feedback itself. Copy the details "
                                                 "and include them in the report you send the people who gave you "
                                                 "this build."),
                   520);
  Choice choice = Choice::None;
  auto shown = sheet::show(
      s, ui,
      [&](Ui& body) {
        body.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& form) {
          // Only the start: the whole log's end goes to the clipboard.
          const std::size_t cut = [&] {
            std::size_t at = 0;
            // Finds the eighth newline, so at most 8 lines are previewed. Details of 12 lines show
            // 8 and then an ellipsis; with fewer than 8 newlines the search ends at npos and the
            // whole text is shown.
            for (int line = 0; line < 8 && at != std::string::npos; ++line) at = details.find('\n', at + 1);
            return at == std::string::npos ? details.size() : at;
          }();
          wrapped_label(form, details.substr(0, cut) + (cut < details.size() ? "\n\u2026" : ""),
                        FontChoice{FontFamily::MonoMedium, 11}, pal.text_secondary);
          // The caller owns this flag: it sets it after copying and clears it when a sheet opens
          // or closes.
          if (copied)
            wrapped_label(form, "The details are on the clipboard.", FontChoice{FontFamily::Proportional, 12},
                          pal.text_secondary);
        });
        return 0;
      },
      [&](Ui& footer) {
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& cell) {
          if (button_ui(cell, KitButton(std::string(kCopyDetails)).with_kind(ButtonKind::Primary).with_tooltip("Enter"))
                  .clicked)
            choice = Choice::Copy;
        });
        if (button_ui(footer, KitButton("Close").with_tooltip("Escape")).clicked) choice = Choice::Close;
        return 0;
      });
  // Enter does the same as the main button, but only if no button was clicked in this frame.
  if (choice == Choice::None &&
      host.consume_key_if([](const KeyPress& k) { return k.key == Key::Enter && !k.ctrl && !k.alt && !k.shift; }))
    choice = Choice::Copy;
  // Comes last, so that a copy wins over an Escape pressed in the same frame.
  if (choice == Choice::None && (shown.close || host.consume_key(Key::Escape))) choice = Choice::Close;
  return choice;
}

}  // namespace palvoro::app::feedback
