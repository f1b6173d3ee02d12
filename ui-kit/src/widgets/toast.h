// Toasts: short notifications stacked in the bottom-right corner, each with
// a tone icon, a title, an optional detail line, an optional action button
// and a close button. Any code holding the host can queue one; one draw step
// per frame shows them all and reports an action click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit::feedback {

struct Toast {
  std::optional<double> duration = 4.5;  // seconds; none: stays until closed
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> action;
  Tone tone = Tone::Neutral;

  Toast(Tone t, std::string text) : title(std::move(text)), tone(t) {}
  Toast&& with_duration(std::optional<double> d) && { duration = d; return std::move(*this); }
};

Toast toast_detail(Toast t, std::string detail);
Toast toast_action(Toast t, std::string action);

struct ToastEntry {
  Toast toast;
  std::optional<double> dismissed_at;
  std::uint64_t sequence = 0;
  double created = 0;
  bool closed_by_hand = false;  // its close button was pressed
};

struct ToastQueue {
  std::vector<ToastEntry> entries;  // oldest first
  std::uint64_t next_sequence = 0;
};

// Queues a toast stamped with the input time; returns its sequence number.
std::uint64_t push_toast(Host& host, Toast toast);
// Animates, lays out and draws the queued toasts; the action clicked this
// frame with its toast's sequence number.
std::optional<std::pair<std::string, std::uint64_t>> show_toasts(Ui& ui);
// Takes the toast with this sequence number away (it fades out as if its
// time were up); nothing for one already gone.
void dismiss_toast(Host& host, std::uint64_t sequence);
// Whether the person closed the toast with this sequence number by its close
// button (seen while it fades out).
bool toast_closed_by_hand(Host& host, std::uint64_t sequence);

}  // namespace palvoro::ui_kit::feedback
