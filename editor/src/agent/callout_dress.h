#pragma once
// A callout's look as agents write it (a saved style by name, look, size,
// colour, line, line end, motion, numbering, hold, side, a target box or
// point, a detail line), read once into a checked patch that is then put on
// callouts or on the video's style for new callouts.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/src/agent/op.h"
#include "project/src/callout_styles.h"

namespace palvoro::agents {

struct EditBatch;

struct CalloutPatch {
  // A field that follows the video's style holds an empty value inside.
  template <class T>
  using Choice = std::optional<std::optional<T>>;  // absent / follow the style / a value

  std::optional<CalloutStyle> saved;
  Choice<CalloutLook> look;
  std::optional<double> size;
  std::optional<CalloutColor> color;
  Choice<CalloutLine> line;
  Choice<LineEnd> line_end;
  Choice<CalloutMotion> motion;
  std::optional<bool> number;
  std::optional<bool> hold;
  std::optional<Placement> side;
  std::optional<Rect4> target;
  std::optional<Point2> point;
  std::optional<std::string> detail;

  bool is_empty() const;
  // Puts the patch on one callout; notes about detail lines and lines that a
  // look does not show go to `notes`.
  void apply_to_callout(Callout& c, CalloutLook style_look, std::vector<std::string>& notes) const;
  // Puts the look fields on a style for new callouts (or a saved one).
  void apply_to_style(CalloutStyle& style) const;
};

// The dress read field by field; the first refusal ends it. Styles saved by
// earlier operations of the same call are found before the library's.
std::variant<CalloutPatch, std::string> read_callout_dress(EditBatch& b, const CalloutDress& dress);

}  // namespace palvoro::agents
