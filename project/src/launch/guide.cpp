#include "project/src/launch/guide.h"

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "project/src/interactive_demo/page_model.h"
#include "project/src/launch/text.h"

namespace palvoro::guide {
namespace {

std::string text_of(std::string_view t) { return launch::escape_markdown(unicode::trim(t)); }

}  // namespace

std::string markdown(const DemoPage& page) {
  std::string out = "# " + text_of(page.title) + "\n\n";
  if (page.subtitle && !unicode::trim(*page.subtitle).empty()) {
    out += text_of(*page.subtitle);
  } else {
    out += "How to do it, in " + page::step_count_text(page.steps.size()) + ".";
  }
  out += "\n\n";
  for (std::size_t i = 0; i < page.steps.size(); ++i) {
    const auto& step = page.steps[i];
    std::string caption = text_of(step.caption);
    out += fmt::format("{}. {}\n\n   ![Step {}: {}]({})\n\n", i + 1, caption, i + 1, caption,
                       launch::encode_link_target(step.picture_file));
  }
  if (page.outro_text && !unicode::trim(*page.outro_text).empty()) out += text_of(*page.outro_text) + "\n\n";
  // Only links the demo settings accept are written, whoever filled the page.
  if (page.cta && !unicode::trim(page.cta->label).empty()) {
    if (auto link = demo::normalize_cta_url(page.cta->address))
      out += "[" + text_of(page.cta->label) + "](" + launch::encode_link_address(*link) + ")\n";
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
  return out;
}

}  // namespace palvoro::guide
