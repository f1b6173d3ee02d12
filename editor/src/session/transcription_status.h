#pragma once
// The status line the editor shows while takes are transcribed, from the
// transcription step's report.

#include <cstdint>
#include <string>

namespace palvoro::transcription {

struct Report {
  std::int32_t phase = 0;  // -1: the speech model is being downloaded
  std::int32_t progress = 0;
  std::uint64_t take = 0;  // zero-based, while transcribing
  std::uint64_t takes = 0;
};

std::string status_line(const Report& report);

}  // namespace palvoro::transcription
