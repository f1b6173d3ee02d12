/*
 * Locates, reads and writes the words file of one take. The take's kind decides between the
 * voiceover and the camera location; write finds its target through path, while read expects a
 * path the caller has already obtained.
 */
#include "project/src/take_words.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "project/src/document.h"

namespace palvoro::take_words {
namespace fs = std::filesystem;

Result<fs::path> path(const fs::path& project_folder, const TakeRef& take) {
  if (take.kind == TakeRef::Kind::Voiceover) return narration::voiceover_words_path(project_folder, take.name);
  return narration::camera_words_path(project_folder, take.name);
}

std::optional<std::vector<SpokenWord>> read(const fs::path& path) {
  auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kDocumentFileLimit));
  if (!text) return std::nullopt;
  auto words = json::from_text<std::vector<SpokenWord>>(*text);
  if (!words) return std::nullopt;
  return std::move(*words);
}

Status write(const fs::path& project_folder, const TakeRef& take, std::span<const SpokenWord> words) {
  PV_TRY_ASSIGN(fs::path target, path(project_folder, take));
  // The process id in the fixed temporary name keeps two programs apart.
  fsutil::AtomicOptions options;
  options.temp = target;
  // replace_extension swaps the last extension and keeps the folder, so "a.json" with process id
  // 123 gives "a.tmp-123" beside the target.
  options.temp.replace_extension("tmp-" + std::to_string(::getpid()));
  return fsutil::write_atomic(target, json::to_compact(std::vector<SpokenWord>(words.begin(), words.end())), options);
}

}  // namespace palvoro::take_words
