#include "platform/src/lifetime.h"

#include "platform/src/clipboard/clipboard.h"
#include "platform/src/linux/portal_session.h"

namespace palvoro::platform {

void shut_down() { clipboard::shut_down(); }

void end_waits() { portal::end_requests(); }

bool waits_ended() { return portal::requests_ended(); }

}  // namespace palvoro::platform
