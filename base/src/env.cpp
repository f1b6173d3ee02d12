/*
 * Looks variables up with getenv, so one set to an empty string still wins.
 */
#include "base/src/env.h"

#include <cstdlib>

namespace palvoro {

const char* env_value(const char* name, const char* former_name) {
  if (const char* v = std::getenv(name)) return v;
  return former_name ? std::getenv(former_name) : nullptr;
}

}  // namespace palvoro
