#pragma once
// The records a share server answers with, and the record of share.json.
// Reading is strict about the keys the client needs and their kinds, and
// skips whatever else a server adds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::share {

struct Chapter {
  double t = 0;
  std::string title;
  bool operator==(const Chapter&) const = default;
};
PV_JSON(Chapter);

struct Cta {
  std::string label;
  std::string url;
  bool operator==(const Cta&) const = default;
};
PV_JSON(Cta);

struct Video {
  std::string id;
  std::string slug;
  std::string title;
  std::vector<Chapter> chapters;
  std::optional<Cta> cta;
  std::uint32_t version = 0;
  bool ready = false;
  std::string url;
  std::string embed_url;
  std::optional<std::string> video_url;
  std::optional<std::string> poster_url;
  std::optional<std::uint64_t> size;
  std::optional<double> duration;
  std::optional<std::uint64_t> views;
  std::optional<std::string> created_at;
  bool operator==(const Video&) const = default;
};
PV_JSON(Video);

struct List {
  std::vector<Video> videos;
};
PV_JSON(List);

struct Storage {
  std::uint64_t used = 0;
  std::uint64_t limit = 0;
  bool operator==(const Storage&) const = default;
};
PV_JSON(Storage);

struct Me {
  std::string owner;
  std::string key_id;
  std::uint64_t videos = 0;
  std::optional<std::uint64_t> max_video_bytes;
  std::optional<Storage> storage;
  bool operator==(const Me&) const = default;
};
PV_JSON(Me);

struct StoredPart {
  std::uint32_t part = 0;
  std::uint64_t size = 0;
};
PV_JSON(StoredPart);

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // not included
  std::uint64_t length() const { return end > start ? end - start : 0; }
};

struct UploadState {
  std::string upload_id;
  std::string video_id;
  std::uint32_t version = 0;
  std::uint64_t size = 0;
  std::uint64_t part_size = 0;
  std::uint32_t part_count = 0;
  std::vector<StoredPart> parts;

  // Part n, counted from 1.
  ByteRange part_range(std::uint32_t n) const;
  std::vector<std::uint32_t> missing_parts() const;
};
PV_JSON(UploadState);

struct Stats {
  std::uint64_t loads = 0;
  std::uint64_t views = 0;
  std::uint64_t unique_views = 0;
  double average_percent_watched = 0;
  double completion_rate = 0;
  std::uint64_t cta_clicks = 0;
  std::vector<double> dropoff;
  double bucket_percent = 0;
};
PV_JSON(Stats);

struct ShareSettings {
  std::string server;
  bool operator==(const ShareSettings&) const = default;
};
PV_JSON(ShareSettings);

// Reads a whole answer body (or share.json) as one record followed only by
// white space.
template <class T>
Result<T> read_share_record(std::string_view bytes) {
  return json::from_text<T>(bytes);
}

}  // namespace palvoro::share
