// Drives the guide headless: frames with a scripted pointer, keys and clock,
// collecting every frame's effects, and finds what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/src/settings/settings.h"
#include "app/src/ui/onboarding/onboarding.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::onboarding::testing {

inline PermissionSnapshot snapshot_of(std::vector<std::pair<std::uint8_t, std::uint8_t>> statuses,
                                      std::vector<std::uint8_t> asked = {}) {
  return PermissionSnapshot{std::move(statuses), std::move(asked)};
}
// The snapshot this desktop gives when every device opens.
inline PermissionSnapshot all_granted() { return snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}); }

struct GuideDriver {
  ui_kit::Host host;
  ui_kit::FrameInput in;
  double t = 1;
  OnboardingState state;
  settings::Settings settings = settings::Settings::defaults();
  OnboardingInputs inputs;
  OnboardingOutput last;
  Effects effects;  // every frame's effects, in order

  GuideDriver() {
    in.screen = {1280, 820};
    inputs.snapshot = all_granted();
  }

  const OnboardingOutput& frame() {
    in.time = t;
    ui_kit::Ui ui = host.begin_frame(in);
    last = show(state, ui, inputs, settings);
    host.end_frame();
    in.keys.clear();
    in.text.clear();
    t += 1.0 / 60;
    effects.insert(effects.end(), last.effects.begin(), last.effects.end());
    return last;
  }

  // Effects of the frames run since the call.
  template <class F>
  Effects collect(F&& body) {
    std::size_t from = effects.size();
    body();
    return Effects(effects.begin() + std::ptrdiff_t(from), effects.end());
  }

  void click_at(ui_kit::Vec2 at) {
    in.pointer = at;
    frame();
    in.primary_down = true;
    frame();
    in.primary_down = false;
    frame();
    in.pointer = {-1e6f, -1e6f};
  }

  const ui_kit::AccessNode* node(std::string_view label) const { return host.find_access(label); }

  // Clicks the widget described by `label` in the last frame; fails the
  // test when there is none.
  Effects click(std::string_view label) {
    // The page as it stands after earlier frames' moves, its column
    // centred on the height it measured.
    frame();
    frame();
    const ui_kit::AccessNode* n = node(label);
    EXPECT_NE(n, nullptr) << "no widget labelled " << label;
    if (!n) return {};
    ui_kit::Vec2 at = n->rect.center();
    return collect([&] { click_at(at); });
  }

  // A text without its white space: a wrapped text's rows are recorded
  // joined without the space they broke at.
  static std::string flat(std::string_view text) {
    std::string out;
    for (char ch : text)
      if (ch != ' ' && ch != '\n') out += ch;
    return out;
  }
  bool drew_text(std::string_view text) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && flat(s.text).find(flat(text)) != std::string::npos) return true;
    return false;
  }
};

inline std::size_t count_kind(const Effects& effects, OnboardingEffect::Kind k) {
  std::size_t n = 0;
  for (const auto& e : effects) n += e.kind == k;
  return n;
}

}  // namespace palvoro::onboarding::testing
