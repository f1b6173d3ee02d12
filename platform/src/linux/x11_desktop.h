#pragma once
// The host's display connection, for the other Linux back ends that live on
// it (the XEmbed tray icon). UI thread only.

#include "platform/src/linux/x11_connection.h"

namespace palvoro::platform::desktop {

// The open connection, or null.
const x11::Connection* connection();

}  // namespace palvoro::platform::desktop
