// palvoro-mcp: the agent server program.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "agent/src/mcp/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = palvoro::mcp::wants_serve(args) ? palvoro::mcp::serve_stdio()
                                                   : palvoro::mcp::run_command(args, std::cin, std::cout, std::cerr);
  // Serving leaves the presence thread (and perhaps workers still waiting on
  // the application) running by design; end the process directly so that
  // they cannot hold it up or abort it on the way out.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}
