#pragma once
// The program's own environment variables, all named PALVORO_…. A few were
// once read under another name, which a person's setup (a shell profile, a
// launcher) may still hold: those are read under it too, the current name
// first.

namespace palvoro {

// The value of `name`, else of `former_name` (may be null); null when
// neither is set.
const char* env_value(const char* name, const char* former_name);

}  // namespace palvoro
