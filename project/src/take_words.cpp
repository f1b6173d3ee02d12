#include "project/src/take_words.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "project/src/document.h"

namespace palvoro::take_words {
namespace fs = std::filesystem;

namespace {

void enter(Table& table, const std::string& name, const Result<fs::path>& file) {
  if (!file) return;
  if (auto words = read(*file)) table.insert_or_assign(name, std::move(*words));
}

}  // namespace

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
  options.temp.replace_extension("tmp-" + std::to_string(::getpid()));
  return fsutil::write_atomic(target, json::to_compact(std::vector<SpokenWord>(words.begin(), words.end())), options);
}

Table gather(const fs::path& project_folder, std::span<const CameraTake> camera_takes,
             std::span<const VoiceoverTake> voiceovers) {
  Table table;
  for (const auto& take : camera_takes) {
    enter(table, take.folder, narration::camera_words_path(project_folder, take.folder));
  }
  for (const auto& take : voiceovers) {
    enter(table, take.file, narration::voiceover_words_path(project_folder, take.file));
  }
  return table;
}

}  // namespace palvoro::take_words
