#pragma once
// The step guide: a Markdown walk through the steps of an interactive demo.

#include <string>

namespace palvoro {

struct DemoPage;

namespace guide {

// The text of "guide.md", ending in exactly one line feed.
std::string markdown(const DemoPage& page);

}  // namespace guide
}  // namespace palvoro
