// palvoro-mcp: the agent server program.

#include <iostream>
#include <string>
#include <vector>

#include "agent/src/mcp/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Serving joins every thread it starts before it returns, so the program
  // ends the ordinary way.
  return palvoro::mcp::wants_serve(args) ? palvoro::mcp::serve_stdio()
                                         : palvoro::mcp::run_command(args, std::cin, std::cout, std::cerr);
}
