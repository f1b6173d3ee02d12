/*
 * Maps each record to its JSON keys through constant tables, which the PV_JSON_IMPL lines tie to
 * the types. The rest is the part arithmetic of an upload: one method turns a part number into a
 * byte range, the other lists the part numbers the server does not hold yet. Both count parts from
 * 1 and work only from the fields the server sent.
 */
#include "share/src/records.h"

#include <algorithm>

#include "base/src/json/record.h"

namespace palvoro::share {
namespace {

constexpr auto kChapter =
    json::record<Chapter>("Chapter", json::req("t", &Chapter::t), json::req("title", &Chapter::title));
constexpr auto kCta = json::record<Cta>("Cta", json::req("label", &Cta::label), json::req("url", &Cta::url));
// The members held in std::optional are listed with def, so a count the server leaves out stays
// different from a count of 0.
constexpr auto kVideo = json::record<Video>(
    "Video", json::req("id", &Video::id), json::req("slug", &Video::slug), json::req("title", &Video::title),
    json::def("chapters", &Video::chapters), json::def("cta", &Video::cta), json::req("version", &Video::version),
    json::req("ready", &Video::ready), json::req("url", &Video::url), json::req("embed_url", &Video::embed_url),
    json::def("video_url", &Video::video_url), json::def("poster_url", &Video::poster_url),
    json::def("size", &Video::size), json::def("duration", &Video::duration), json::def("views", &Video::views),
    json::def("created_at", &Video::created_at));
constexpr auto kList = json::record<List>("List", json::req("videos", &List::videos));
constexpr auto kStorage =
    json::record<Storage>("Storage", json::req("used", &Storage::used), json::req("limit", &Storage::limit));
constexpr auto kMe = json::record<Me>("Me", json::req("owner", &Me::owner), json::req("key_id", &Me::key_id),
                                      json::req("videos", &Me::videos),
                                      json::def("max_video_bytes", &Me::max_video_bytes),
                                      json::def("storage", &Me::storage));
constexpr auto kStoredPart = json::record<StoredPart>("StoredPart", json::req("part", &StoredPart::part),
                                                      json::req("size", &StoredPart::size));
// An answer without parts leaves the list empty, and missing_parts then returns every number from
// 1 to part_count.
constexpr auto kUploadState = json::record<UploadState>(
    "UploadState", json::req("upload_id", &UploadState::upload_id), json::req("video_id", &UploadState::video_id),
    json::req("version", &UploadState::version), json::req("size", &UploadState::size),
    json::req("part_size", &UploadState::part_size), json::req("part_count", &UploadState::part_count),
    json::def("parts", &UploadState::parts));
constexpr auto kStats = json::record<Stats>(
    "Stats", json::req("loads", &Stats::loads), json::req("views", &Stats::views),
    json::req("unique_views", &Stats::unique_views),
    json::req("average_percent_watched", &Stats::average_percent_watched),
    json::req("completion_rate", &Stats::completion_rate), json::req("cta_clicks", &Stats::cta_clicks),
    json::req("dropoff", &Stats::dropoff), json::req("bucket_percent", &Stats::bucket_percent));
// A file without the key gives an empty server, which is_set_up takes as not set up.
constexpr auto kShareSettings = json::record<ShareSettings>("ShareSettings", json::def("server", &ShareSettings::server));

}  // namespace

PV_JSON_IMPL(Chapter, kChapter)
PV_JSON_IMPL(Cta, kCta)
PV_JSON_IMPL(Video, kVideo)
PV_JSON_IMPL(List, kList)
PV_JSON_IMPL(Storage, kStorage)
PV_JSON_IMPL(Me, kMe)
PV_JSON_IMPL(StoredPart, kStoredPart)
PV_JSON_IMPL(UploadState, kUploadState)
PV_JSON_IMPL(Stats, kStats)
PV_JSON_IMPL(ShareSettings, kShareSettings)

ByteRange UploadState::part_range(std::uint32_t n) const {
  // There is no part 0; it gets the empty range.
  if (n == 0) return {};
  // With a size of 25 and a part size of 10, part 1 is 0 to 10 and part 3 is 20 to 25, cut at the
  // file's end.
  const std::uint64_t start = (static_cast<std::uint64_t>(n) - 1) * part_size;
  const std::uint64_t end = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(n) * part_size);
  // For a part past the end, start is pulled back to end: part 4 of the same file would be 30 to
  // 25 and becomes the empty range 25 to 25.
  return {std::min(start, end), end};
}

std::vector<std::uint32_t> UploadState::missing_parts() const {
  std::vector<std::uint32_t> out;
  // The test against 0 ends the loop when part_count is the largest 32-bit value, where ++n wraps
  // to 0 and n <= part_count would hold forever.
  for (std::uint32_t n = 1; n <= part_count && n != 0; ++n) {
    // A part counts as held by its number alone, so repeated entries do no harm: with part_count 4
    // and parts 1, 3 and 3, the result is 2 and 4.
    const bool held = std::any_of(parts.begin(), parts.end(), [n](const StoredPart& p) { return p.part == n; });
    if (!held) out.push_back(n);
  }
  return out;
}

}  // namespace palvoro::share
