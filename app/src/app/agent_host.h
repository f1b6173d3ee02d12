#pragma once
// The application object as the agent bridge sees it.

#include <memory>

#include "app/src/agents/bridge.h"
#include "app/src/native/actions.h"

namespace palvoro::ui_kit {
class Host;
}
namespace palvoro::app {
class App;
class WindowControl;
}  // namespace palvoro::app

namespace palvoro::agents {

// Settings, repaints, the person's questions (a notice with its button) and
// the facts `status` reports, from the running application.
std::unique_ptr<Host> app_host(app::App& app, app::WindowControl& window, ui_kit::Host& ui, actions::Wake wake);

}  // namespace palvoro::agents
