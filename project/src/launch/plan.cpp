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

bool LaunchPlan::short_cut_is_whole(const LaunchPlan& plan) {
  if (!plan.short_cut || plan.total_ms <= 0) return false;
  const auto& spans = plan.short_cut->spans;
  return spans.size() == 1 && spans.front().start_ms <= 1 && spans.front().end_ms >= plan.total_ms - 1;
}

namespace launch {

namespace {

struct OutputCuts {
  std::optional<Cut> short_cut, vertical, gif;
};

OutputCuts output_cuts(const Highlights& h) {
  return {cuts::short_cut(h), cuts::vertical_cut(h), cuts::gif_cut(h)};
}

std::vector<Finding> findings_with(const Highlights& h, const OutputCuts& c) {
  std::vector<Finding> out = findings::edit_findings(h);
  std::array<std::pair<Output, std::optional<Cut>>, 3> outputs{
      {{Output::Short, c.short_cut}, {Output::Vertical, c.vertical}, {Output::Gif, c.gif}}};
  auto more = findings::output_findings(h, outputs);
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return out;
}

}  // namespace

LaunchPlan plan_from_highlights(const Highlights& h, std::string_view language) {
  LaunchPlan plan;
  OutputCuts c = output_cuts(h);
  plan.findings = findings_with(h, c);
  plan.short_cut = std::move(c.short_cut);
  plan.vertical = std::move(c.vertical);
  plan.gif = std::move(c.gif);
  plan.thumbnail = cuts::thumbnail(h);
  plan.chapters = chapters::plan(h, language);
  plan.total_ms = h.total_ms;
  return plan;
}

std::vector<Finding> findings_from_highlights(const Highlights& h) { return findings_with(h, output_cuts(h)); }

LaunchPlan plan(const Project& project, std::span<const Word> words, std::string_view language,
                const LaunchSignals& signals) {
  return plan_from_highlights(highlights::analyze(project, words, language, signals), language);
}

}  // namespace launch
}  // namespace palvoro
