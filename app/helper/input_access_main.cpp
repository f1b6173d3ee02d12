// palvoro-input-access: run as the administrator through pkexec, it installs
// the one rule that lets the person at the computer read the input devices,
// and nothing else. It takes no arguments and reads nothing from outside, so
// what it writes and where cannot be changed by whoever starts it.

#include <unistd.h>

#include <cstdio>

#include "platform/src/input/input_grant.h"

int main(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "palvoro-input-access takes no arguments\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "palvoro-input-access must run as the administrator (through pkexec)\n");
    return 3;
  }
  if (auto st = palvoro::platform::input::install_access_rule(); !st) {
    std::fprintf(stderr, "%s\n", st.error().to_string().c_str());
    return 1;
  }
  return 0;
}
