#pragma once
// The transcript files of a project folder: transcript.json with every word,
// and transcripts/session-{n}.json with each recording session's words.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/src/error.h"
#include "project/src/transcript/transcript.h"

namespace palvoro {

// Reads and combines the stored files; none when no transcript is stored.
Result<std::optional<Transcript>> read_transcript_store(const std::filesystem::path& project_dir);
// Writes the session files (removing stale ones) and then transcript.json.
Status write_transcript_store(const Transcript& transcript, const std::filesystem::path& project_dir);
// Removes the session files, their folder when empty, and on request
// transcript.json; failures are ignored.
void clear_transcript_store(const std::filesystem::path& project_dir, bool remove_transcript);

std::filesystem::path session_file_path(const std::filesystem::path& project_dir, std::uint64_t index);
Status write_transcript_file(const std::filesystem::path& path, const Transcript& transcript);
Status write_session_file(const std::filesystem::path& path, const SessionFile& file);

namespace transcript {

Result<std::optional<Transcript>> load_store(const std::filesystem::path& project_dir);
Status save_store(const Transcript& transcript, const std::filesystem::path& project_dir);

}  // namespace transcript
}  // namespace palvoro
