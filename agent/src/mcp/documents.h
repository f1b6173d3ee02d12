#pragma once
// The documents compiled into the agent server: the guide for agents, the
// edit examples and the slides reference.

#include <string_view>

namespace palvoro::mcp {

extern const std::string_view kGuide;
extern const std::string_view kEditExamples;
extern const std::string_view kSlidesReference;

}  // namespace palvoro::mcp
