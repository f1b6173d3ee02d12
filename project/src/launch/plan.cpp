#include "project/src/launch/plan.h"

#include <array>
#include <utility>

namespace palvoro {

std::optional<Cut> LaunchPlan::cut(const LaunchPlan& plan, Output output) {
  switch (output) {
    case Output::Full:
      if (plan.total_ms > 0) return Cut{{{0, plan.total_ms}}, 0};
      return std::nullopt;
    case Output::Short: return plan.short_cut;
    case Output::Vertical: return plan.vertical;
    case Output::Gif: return plan.gif;
    default: return std::nullopt;
  }
}

namespace launch {

LaunchPlan plan_from_highlights(const Highlights& h, std::string_view language) {
  LaunchPlan plan;
  plan.short_cut = cuts::short_cut_with(h, 60000);
  plan.vertical = cuts::vertical_cut_with(h, 30000);
  plan.gif = cuts::gif_cut_with(h, 12000);
  plan.thumbnail = cuts::thumbnail(h);
  plan.chapters = chapters::plan(h, language);
  plan.findings = findings::edit_findings(h);
  std::array<std::pair<Output, std::optional<Cut>>, 3> outputs{
      {{Output::Short, plan.short_cut}, {Output::Vertical, plan.vertical}, {Output::Gif, plan.gif}}};
  auto more = findings::output_findings(h, outputs);
  plan.findings.insert(plan.findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  plan.total_ms = h.total_ms;
  return plan;
}

LaunchPlan plan(const Project& project, std::span<const Word> words, std::string_view language,
                const LaunchSignals& signals) {
  return plan_from_highlights(highlights::analyze(project, words, language, signals), language);
}

}  // namespace launch
}  // namespace palvoro
