#pragma once
// Bringing a parsed project file of an older format up to the current one,
// one version at a time, on the generic JSON value.

#include <cstdint>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

// The format version this program reads and writes.
inline constexpr std::uint32_t kProjectFormatVersion = 9;

// The upgraded value (its "version" is the current format), or the refusal of
// a newer file, or the failing step's error under "migrating project v<i>".
Result<json::Value> migrate_project_json(json::Value value);

namespace migration {

// The "version" of a parsed project file: a non-negative whole JSON number;
// anything else (absent, negative, fractional, text, a value that is not an
// object) counts as 0.
std::uint64_t version_of(const json::Value& value);

}  // namespace migration
}  // namespace palvoro
