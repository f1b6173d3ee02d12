#include "platform/src/media/transform.h"

#include <algorithm>
#include <mutex>

#include "platform/src/media/ffmpeg_decoder.h"
#include "platform/src/media/ffmpeg_encoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace palvoro::platform::media {

PStatus startup() {
  // FFmpeg needs no global start-up; keep its own console chatter to errors.
  av_log_set_level(AV_LOG_ERROR);
  return {};
}

void join_apartment() {}

PResult<std::unique_ptr<Transform>> FactoryActivate::activate() {
  if (!factory_) return pfail(code::not_implemented);
  return factory_();
}

const std::vector<Registration>& system_registrations() {
  static const std::vector<Registration> all = [] {
    std::vector<Registration> list = ffmpeg_encoder_registrations();
    auto decoders = ffmpeg_decoder_registrations();
    list.insert(list.end(), decoders.begin(), decoders.end());
    return list;
  }();
  return all;
}

namespace {

std::mutex g_override_mutex;
std::shared_ptr<const std::vector<Registration>> g_override;

std::shared_ptr<const std::vector<Registration>> current_override() {
  std::lock_guard lock(g_override_mutex);
  return g_override;
}

bool lists(const std::vector<TypeInfo>& types, const TypeInfo& wanted) {
  return std::any_of(types.begin(), types.end(),
                     [&](const TypeInfo& t) { return t.major == wanted.major && t.subtype == wanted.subtype; });
}

bool kind_matches(std::uint32_t kind, std::uint32_t flags) {
  const bool hardware = (kind & enum_flags::hardware) != 0;
  if ((flags & enum_flags::hardware) != 0) return hardware;
  if (hardware) return false;
  const std::uint32_t wanted = flags & (enum_flags::sync | enum_flags::async);
  if (wanted == 0) return true;
  return (kind & wanted) != 0;
}

}  // namespace

PResult<std::vector<ActivatePtr>> enum_transforms(Guid category, std::uint32_t flags, const TypeInfo* input,
                                                   const TypeInfo* output) {
  auto override_list = current_override();
  const std::vector<Registration>& regs = override_list ? *override_list : system_registrations();
  std::vector<ActivatePtr> found;
  for (const Registration& r : regs) {
    if (!(r.category == category)) continue;
    if (!kind_matches(r.kind, flags)) continue;
    if (input && !lists(r.inputs, *input)) continue;
    if (output && !lists(r.outputs, *output)) continue;
    if (r.make) found.push_back(r.make());
  }
  return found;
}

namespace testing {

ScopedRegistry::ScopedRegistry(std::vector<Registration> registrations) {
  auto list = std::make_shared<const std::vector<Registration>>(std::move(registrations));
  std::lock_guard lock(g_override_mutex);
  previous_ = std::move(g_override);
  g_override = std::move(list);
}

ScopedRegistry::~ScopedRegistry() {
  std::lock_guard lock(g_override_mutex);
  g_override = std::move(previous_);
}

}  // namespace testing
}  // namespace palvoro::platform::media
