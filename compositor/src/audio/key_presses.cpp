#include "compositor/src/audio/key_presses.h"

#include <algorithm>
#include <compare>

#include "recording-format/src/folder.h"
#include "recording-format/src/input_events.h"
#include "recording-format/src/metadata.h"

namespace palvoro::shortcuts {
namespace {

Modifiers merged(const Modifiers& a, const Modifiers& b) {
  return {a.command || b.command, a.control || b.control, a.option || b.option, a.shift || b.shift};
}

bool any(const Modifiers& m) { return m.command || m.control || m.option || m.shift; }

bool has_fn(std::span<const std::string> names) {
  return std::find(names.begin(), names.end(), "fn") != names.end();
}

}  // namespace

Modifiers modifier_flags(std::span<const std::string> names) {
  Modifiers m;
  for (const auto& n : names) {
    if (n == "command") m.command = true;
    if (n == "control") m.control = true;
    if (n == "option") m.option = true;
    if (n == "shift") m.shift = true;
  }
  return m;
}

Result<std::vector<KeyPress>> key_presses(const std::filesystem::path& recording,
                                          std::span<const std::pair<double, double>> sessions) {
  auto metadata = Metadata::read(recording);
  if (!metadata) return fail(std::move(metadata.error()));
  auto events = read_input_events(recording);
  if (!events) return fail(std::move(events.error()));
  return key_presses(*metadata, *events, sessions);
}

std::vector<KeyPress> key_presses(const Metadata& metadata, std::span<const InputEvent> events,
                                  std::span<const std::pair<double, double>> sessions) {
  const std::size_t count = std::min(sessions.size(), metadata.sessions.size());
  auto map_time = [&](double t) -> std::optional<double> {
    for (std::size_t i = 0; i < count; ++i) {
      const double start = metadata.sessions[i].start_process_ms;
      if (start <= t && t <= start + sessions[i].second * 1000) return t - start + sessions[i].first * 1000;
    }
    return std::nullopt;
  };

  enum class Phase { Idle, Holding, Spoiled };
  Phase phase = Phase::Idle;
  Modifiers held;
  bool fn = false;
  double since = 0;
  std::vector<KeyPress> out;
  auto spoil = [&] {
    if (phase == Phase::Holding) phase = Phase::Spoiled;
  };
  auto accumulate = [&](const Modifiers& m, bool f, double t) {
    const Modifiers next = merged(held, m);
    if (next != held) {
      held = next;
      fn = fn || f;
      since = t;
    } else if (f && !fn) {
      fn = true;
      since = t;
    }
  };
  auto to_idle = [&] {
    phase = Phase::Idle;
    held = {};
    fn = false;
  };

  for (const auto& e : events) {
    const double t = e.process_ms;
    if (const auto* key = std::get_if<input::KeyDown>(&e.kind)) {
      spoil();
      if (!key->is_repeat) {
        if (auto at = map_time(t)) out.push_back({key->characters, *at, key->key_code, modifier_flags(key->modifiers)});
      }
    } else if (const auto* move = std::get_if<input::MouseMove>(&e.kind)) {
      if (move->dragging) spoil();
    } else if (std::holds_alternative<input::CursorChanged>(e.kind)) {
      // no effect on the sequence
    } else if (const auto* mods = std::get_if<input::ModifiersChanged>(&e.kind)) {
      const Modifiers m = modifier_flags(mods->modifiers);
      const bool f = has_fn(mods->modifiers);
      if (any(m) || f) {
        if (phase == Phase::Idle) {
          phase = Phase::Holding;
          held = m;
          fn = f;
          since = t;
        } else {
          accumulate(m, f, t);
        }
      } else {
        if (phase == Phase::Holding && (held.command || held.control || held.option)) {
          if (auto at = map_time(since)) out.push_back({std::nullopt, *at, fn ? -2 : -1, held});
        }
        to_idle();
      }
    } else {
      spoil();  // mouse down and up, scroll, key up
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const KeyPress& a, const KeyPress& b) { return std::strong_order(a.time_ms, b.time_ms) < 0; });
  return out;
}

}  // namespace palvoro::shortcuts
