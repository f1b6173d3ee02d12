#pragma once
// The link panel: a small notice at the top centre of the display under the
// pointer when a link or a coding agent asks for something, or when such a
// request is done. Its approve button works only once it has been visible
// for 0.6 s.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/native/canvas.h"
#include "app/src/native/panel.h"
#include "app/src/native/text.h"

namespace palvoro::link_panel {

inline constexpr double kWidth = 400;
inline constexpr double kArmDelay = 0.6;

struct Request {
  std::string title, message, approve_label, glyph;
  bool risky = false;
};
struct Working {
  std::string title, message;
};
struct Done {
  std::string title, message;
};
struct Warning {
  std::string title, message;
};
using Content = std::variant<Request, Working, Done, Warning>;

struct LinkPrompt {
  std::optional<double> shown_at;
  std::string link;
  std::optional<std::string> agent;
  Content content;
  bool armed = false;
};

class LinkView : public PanelView {
 public:
  explicit LinkView(std::shared_ptr<LinkPrompt> state) : state_(std::move(state)) {}
  void draw(Frame& frame) override;
  void on_command(std::uint32_t zone, ViewResponse& response) override;

 private:
  std::shared_ptr<LinkPrompt> state_;
};

std::vector<std::string> wrap(std::string_view text, double max_width, const Font& font);
std::pair<double, double> size(const LinkPrompt& prompt);

PanelWindow<LinkPrompt> open(LinkPrompt prompt);
void update(const PanelWindow<LinkPrompt>& w, Content content);

}  // namespace palvoro::link_panel
