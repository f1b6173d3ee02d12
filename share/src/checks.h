#pragma once
// What the person typed, or the server returned, checked before the share
// client uses it: the server address, the shape of a share key, a share id
// and a call-to-action button. Failures are short lower-case phrases.

#include <optional>
#include <string>
#include <string_view>

#include "base/src/error.h"
#include "share/src/records.h"

namespace palvoro::share {

// "https://host:port" in lower case, or why the address cannot be used.
Result<std::string> normalize_server(std::string_view address);
bool looks_like_share_key(std::string_view key);
Result<std::string> check_share_id(std::string_view id);
// No button (both empty), a button, or what is wrong with it.
Result<std::optional<Cta>> check_cta(std::string_view label, std::string_view url);

}  // namespace palvoro::share
