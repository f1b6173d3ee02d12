#include "ai/src/settings/ai_settings.h"

#include <algorithm>
#include <mutex>

#include "ai/src/heygen/records.h"
#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"

namespace palvoro {
namespace {

constexpr auto kVoiceChoice = json::record<VoiceChoice>(
    "VoiceChoice", json::req("voiceId", &VoiceChoice::voice_id), json::req("name", &VoiceChoice::name),
    json::def("previewUrl", &VoiceChoice::preview_url), json::def("heygenModel", &VoiceChoice::heygen_model));
constexpr auto kAvatarChoice = json::record<AvatarChoice>(
    "AvatarChoice", json::req("avatarId", &AvatarChoice::avatar_id), json::req("name", &AvatarChoice::name),
    json::req("avatarType", &AvatarChoice::avatar_type), json::def("engine", &AvatarChoice::engine),
    json::def("engines", &AvatarChoice::engines), json::def("previewImageUrl", &AvatarChoice::preview_image_url),
    json::def("previewVideoUrl", &AvatarChoice::preview_video_url), json::def("voiceId", &AvatarChoice::voice_id));
constexpr auto kAiSettings = json::record<AiSettings>(
    "AiSettings", json::def("voice", &AiSettings::voice), json::def("voiceModel", &AiSettings::voice_model),
    json::def("presenterVoice", &AiSettings::presenter_voice), json::def("avatar", &AiSettings::avatar),
    json::def("presenterEngine", &AiSettings::presenter_engine),
    json::def("presenterResolution", &AiSettings::presenter_resolution),
    json::def("preferPresenter", &AiSettings::prefer_presenter));

// Every change of ai.json in this process goes through this lock.
std::mutex g_file_mutex;

AiSettings load_unlocked() {
  AiSettings s;
  auto text = fsutil::read_file(AiSettings::path(), {fsutil::kSmallFileLimit, true});
  if (text && unicode::is_valid_utf8(*text)) {
    if (auto read = json::from_text<AiSettings>(*text)) s = std::move(*read);
  }
  s.normalize();
  return s;
}

Status save_unlocked(const AiSettings& settings) {
  const auto path = AiSettings::path();
  if (auto made = fsutil::create_private_dirs(path.parent_path()); !made) {
    return fail(std::move(made.error()).context("creating " + path.parent_path().string()));
  }
  // The temporary carries the writer's process number, so that the data
  // folder's sweep clears one a killed save left.
  return fsutil::write_atomic(path, json::to_pretty(settings));
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

PV_JSON_IMPL(VoiceChoice, kVoiceChoice)
PV_JSON_IMPL(AvatarChoice, kAvatarChoice)
PV_JSON_IMPL(AiSettings, kAiSettings)

std::optional<std::string> AvatarChoice::best_engine() const {
  for (std::string_view e : {"avatar_iii", "avatar_iv", "avatar_v"}) {
    if (contains(engines, e)) return std::string(e);
  }
  return engine;
}

std::optional<std::string> AvatarChoice::preview_url() const {
  const std::optional<std::string>& link = preview_video_url ? preview_video_url : preview_image_url;
  if (link && link->size() >= 8 && link->rfind("https://", 0) == 0) return link;
  return std::nullopt;
}

AvatarChoice AvatarChoice::from_look(const heygen::Look& look) {
  AvatarChoice a;
  a.avatar_id = look.id;
  a.name = look.name;
  a.avatar_type = look.avatar_type;
  a.engine = heygen::look_engine(look);
  a.engines = look.supported_api_engines;
  a.preview_image_url = look.preview_image_url;
  a.preview_video_url = look.preview_video_url;
  a.voice_id = look.default_voice_id;
  return a;
}

std::filesystem::path AiSettings::path() { return app_data_dir() / "ai.json"; }

AiSettings AiSettings::load() {
  std::lock_guard lock(g_file_mutex);
  return load_unlocked();
}

Status AiSettings::save(const AiSettings& settings) {
  std::lock_guard lock(g_file_mutex);
  return save_unlocked(settings);
}

Result<AiSettings> AiSettings::update(const std::function<void(AiSettings&)>& change) {
  std::lock_guard lock(g_file_mutex);
  AiSettings s = load_unlocked();
  if (change) change(s);
  PV_TRY(save_unlocked(s));
  return s;
}

void AiSettings::normalize() {
  if (voice && voice->heygen_model) {
    if (!presenter_voice) presenter_voice = std::move(voice);
    voice.reset();
  }
  if (presenter_voice && !presenter_voice->heygen_model) presenter_voice.reset();
  if (presenter_voice) return;
  if (avatar) set_avatar(*avatar);
}

bool AiSettings::set_avatar(AvatarChoice chosen) {
  bool changed = false;
  if (chosen.voice_id && !(presenter_voice && presenter_voice->voice_id == *chosen.voice_id)) {
    presenter_voice = VoiceChoice{*chosen.voice_id, chosen.name + "'s voice", std::nullopt,
                                  std::string(heygen::kCatalogModel)};
    changed = true;
  }
  avatar = std::move(chosen);
  return changed;
}

std::optional<std::string> AiSettings::presenter_engine_to_use() const {
  if (!avatar) return std::nullopt;
  if (presenter_engine && contains(avatar->engines, *presenter_engine)) return presenter_engine;
  return avatar->best_engine();
}

std::string AiSettings::presenter_resolution_to_use() const {
  if (!presenter_resolution) return "1080p";
  const auto offered = heygen::resolutions(presenter_engine_to_use(), avatar ? avatar->avatar_type : std::string());
  for (const auto& [value, label] : offered) {
    if (value == *presenter_resolution) return value;
  }
  return "1080p";
}

}  // namespace palvoro
