#pragma once
// The agents button: a pill in the editor's title bar and on the home
// screen's top bar showing what the coding agents are doing (connected,
// working, recording, asking, paused, off), with the agent's badge, a short
// label, a status word and a progress line. A click opens the application's
// agent panel under it; the application hands the button its state each
// frame.

#include <cstdint>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro::agent_button {

enum class Kind : std::uint8_t {
  Plain = 0,
  Connecting = 1,
  Connected = 2,
  NotRunning = 3,
  Working = 4,
  Recording = 5,
  NeedsAttention = 6,  // an agent asks a question or needs a restart
  Paused = 7,
  Off = 8,
};

struct AgentButton {
  std::optional<ui_kit::Id> picture;  // a picture of the host: the agent's icon
  std::string label;                  // an agent's name, or a phrase such as "Agents paused"
  std::string tooltip;                // empty: none
  std::optional<std::string> detail;  // a short status word after the label
  std::optional<std::string> initials;
  std::optional<double> progress;  // a known progress, 0..1
  std::uint64_t others = 0;        // further agents, shown as "+n"
  bool highlighted = false;        // keeps its highlighted fill without hover shading
  Kind kind = Kind::Plain;
  friend bool operator==(const AgentButton&, const AgentButton&) = default;
};

// Where the button's parts go for `room`, the width the bar has left for it.
struct Shape {
  bool compact = false;  // 28 × 28, the indicator alone
  bool badge = false;    // a badge in place of the indicator
  float indicator = 0;   // the indicator's or badge's width
  float gap = 0;         // after the indicator
  float margin = 0;      // before the indicator
  float width = 28;      // the whole button
  std::string label;     // as shown, elided
  std::optional<std::string> detail;  // as shown ("· " and the word), elided; none when hidden
  std::string others;    // "+n", or empty
};
Shape shape(const ui_kit::Ui& ui, const AgentButton& b, float room);

// Draws the button in `ui` (28 px tall) with `room` to spare; returns its
// rectangle when it was clicked.
std::optional<ui_kit::Rect> show(ui_kit::Ui& ui, const AgentButton& b, float room);

// An agent's badge in a square: its picture, else its initials on a
// rounded square ("?" without initials).
void paint_badge(ui_kit::Ui& ui, ui_kit::Rect square, std::optional<ui_kit::Id> picture,
                 const std::optional<std::string>& initials);

}  // namespace palvoro::agent_button
