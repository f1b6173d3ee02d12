#pragma once
// What the share client sends about a video: its details when it is created
// or changed, and the media facts when its file upload starts. Bodies are
// compact JSON with their keys in a fixed order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/interactive_demo/page_model.h"
#include "share/src/records.h"

namespace palvoro::share {

struct VideoDetails {
  std::string title;
  std::vector<Chapter> chapters;
  std::optional<Cta> cta;
  std::optional<double> duration;  // seconds; sent only when a video is created
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<SharedDemo> demo;
};

struct MediaInfo {
  std::uint64_t size = 0;
  std::optional<double> duration;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

json::OValue write_chapters_field(const std::vector<Chapter>& chapters);
json::OValue write_cta_field(const std::optional<Cta>& cta);
std::string create_body(const VideoDetails& details);
std::string update_body(const VideoDetails& details);
std::string upload_body(const MediaInfo& media);

}  // namespace palvoro::share
