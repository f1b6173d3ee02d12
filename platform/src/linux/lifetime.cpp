#include "platform/src/lifetime.h"

#include "platform/src/clipboard/clipboard.h"

namespace palvoro::platform {

void shut_down() { clipboard::shut_down(); }

}  // namespace palvoro::platform
