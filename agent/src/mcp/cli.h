#pragma once
// The command line of palvoro-mcp: serving MCP, calling one tool, listing
// the tools, printing the guide, and adding the server to (or taking it out
// of) an agent client's settings.

#include <iosfwd>
#include <string>
#include <vector>

namespace palvoro::mcp {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

extern const std::string_view kHelpText;

// Runs every command but serving (`args` excludes the program name) and
// returns the exit code. Serving is `serve_stdio`.
int run_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// True when the arguments ask to serve MCP.
bool wants_serve(const std::vector<std::string>& args);

// Serves MCP over standard input and output; returns the exit code.
int serve_stdio();

}  // namespace palvoro::mcp
