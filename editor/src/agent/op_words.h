#pragma once
// Setting words as agents write them ("big_number", "Big Number",
// "noise-reduction"): normalised to camelCase, read as the setting's
// enumeration, else refused with one sentence naming the choices.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/json/json.h"
#include "editor/src/agent/refs.h"
#include "project/src/camera_layouts.h"

namespace palvoro::agents::words {

// "{label} {word} isn't one of: {choices}", the word quoted as given.
std::string not_one_of(std::string_view label, std::string_view word, std::string_view choices);

template <class E>
Refd<E> read_word(std::string_view label, std::string_view choices, std::string_view word) {
  auto value = json::from_value<E>(json::Value(catalog::camel_case_word(word)));
  if (!value) return not_one_of(label, word, choices);
  return *value;
}

inline constexpr std::string_view kCameraLayoutWords = "hidden, corner, side_by_side, cutout, fullscreen";

// A camera layout by the words the catalog lists ("corner" is the bubble).
inline Refd<CameraLayout> camera_layout_word(std::string_view word) {
  auto read = read_word<CameraLayout>("camera layout", kCameraLayoutWords, catalog::parse_camera_layout_word(word));
  // The sentence names the word as the agent wrote it.
  if (std::holds_alternative<std::string>(read)) return not_one_of("camera layout", word, kCameraLayoutWords);
  return read;
}

}  // namespace palvoro::agents::words
