#include "project/src/take_words.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  auto text = document::read_whole_file(path);
  if (!text) return std::nullopt;
  auto words = json::from_text<std::vector<SpokenWord>>(*text);
  if (!words) return std::nullopt;
  return std::move(*words);
}

Status write(const fs::path& project_folder, const TakeRef& take, std::span<const SpokenWord> words) {
  PV_TRY_ASSIGN(fs::path target, path(project_folder, take));
  fs::path tmp = target;
  tmp.replace_extension("tmp-" + std::to_string(::getpid()));
  const std::string bytes = json::to_compact(std::vector<SpokenWord>(words.begin(), words.end()));
  if (auto st = document::write_whole_file(tmp, bytes); !st) return fail(std::move(st.error()).context("writing " + tmp.string()));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return fail(Error::system(errno).context("writing " + target.string()));
  }
  return ok();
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
