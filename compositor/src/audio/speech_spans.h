#pragma once
// The spans where somebody speaks on one kind of a recording's tracks, from
// the speech cache, sorted and merged as the editor shows them.

#include <filesystem>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "recording-format/src/metadata.h"

namespace palvoro::speech {

using Span = std::pair<double, double>;  // seconds, start and end

// Sorted by start; a span starting at or before the end of the one kept
// before it extends that one (touching spans become one).
std::vector<Span> merge_spans(std::vector<Span> spans);

// The merged speech spans of the kind's tracks; errors of reading the
// recording's sound.
Result<std::vector<Span>> speech_spans(const std::filesystem::path& recording, AudioKind kind);

}  // namespace palvoro::speech
