#include "project/src/markers.h"

#include <algorithm>
#include <cmath>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/callouts.h"
#include "base/src/fsutil.h"
#include "project/src/id_list.h"
#include "project/src/timeline.h"

namespace palvoro {

constexpr auto kMarkerOrigin = json::enumeration<MarkerOrigin>("MarkerOrigin", {"recorded", "user", "removed"});
PV_JSON_IMPL(MarkerOrigin, kMarkerOrigin)

constexpr auto kMarker = json::record<Marker>("Marker",                                 //
                                              json::req("id", &Marker::id),             //
                                              json::req("sourceMs", &Marker::source_ms),  //
                                              json::def("label", &Marker::label).skip_if_empty(),
                                              json::def("origin", &Marker::origin),
                                              json::def("recordedId", &Marker::recorded_id).skip_if_none());
PV_JSON_IMPL(Marker, kMarker)

constexpr auto kRecordedMarker = json::record<RecordedMarker>(
    "RecordedMarker",                                                  //
    json::req("id", &RecordedMarker::id),                              //
    json::req("unixMs", &RecordedMarker::unix_ms),                     //
    json::req("processMs", &RecordedMarker::process_ms),               //
    json::def("label", &RecordedMarker::label).skip_if_none());
PV_JSON_IMPL(RecordedMarker, kRecordedMarker)

constexpr auto kMarkerLog = json::record<MarkerLog>("MarkerLog",                               //
                                                    json::req("version", &MarkerLog::version),  //
                                                    json::req("markers", &MarkerLog::markers));
PV_JSON_IMPL(MarkerLog, kMarkerLog)

Result<MarkerLog> MarkerLog::read(const std::filesystem::path& recording_folder) {
  const auto path = recording_folder / "markers.json";
  auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) return MarkerLog{};
    return fail(std::move(text.error()));
  }
  return with_context(json::from_text<MarkerLog>(*text), "parsing " + path.string());
}

namespace markers {

std::vector<Marker> normalized(std::vector<Marker> list) {
  for (auto& m : list) m.source_ms = std::isfinite(m.source_ms) ? std::max(m.source_ms, 0.0) : 0.0;
  std::stable_sort(list.begin(), list.end(), [](const Marker& a, const Marker& b) {
    if (timeline::total_less(a.source_ms, b.source_ms)) return true;
    if (timeline::total_less(b.source_ms, a.source_ms)) return false;
    return a.id < b.id;
  });
  return list;
}

std::vector<Marker> merge_recorded(std::span<const Marker> list, std::span<const RecordedMarker> recorded,
                                   std::span<const RecordingSpan> spans, std::uint64_t& next_id) {
  std::vector<Marker> out(list.begin(), list.end());
  for (const auto& r : recorded) {
    bool known = std::any_of(out.begin(), out.end(), [&](const Marker& m) { return m.recorded_id == r.id; });
    if (known) continue;
    std::optional<double> source;
    for (const auto& s : spans) {
      double d = r.process_ms - s.process_start_ms;
      if (d >= 0 && d <= s.length_ms) {
        source = d + s.source_start_ms;
        break;
      }
    }
    if (!source) continue;
    Marker m;
    m.id = next_id++;
    m.source_ms = *source;
    m.label = r.label.value_or("");
    m.origin = MarkerOrigin::Recorded;
    m.recorded_id = r.id;
    out.push_back(std::move(m));
  }
  return normalized(std::move(out));
}

std::vector<Marker> upsert(std::span<const Marker> list, const Marker& marker) {
  return normalized(id_list::replaced(list, marker));
}

std::vector<Marker> remove(std::span<const Marker> list, std::uint64_t id) {
  std::vector<Marker> out;
  for (const auto& m : list) {
    if (m.id != id) {
      out.push_back(m);
    } else if (m.recorded_id) {
      Marker kept = m;
      kept.origin = MarkerOrigin::Removed;
      out.push_back(std::move(kept));
    }
  }
  return out;
}

std::vector<Marker> rename(std::span<const Marker> list, std::uint64_t id, std::string_view text) {
  std::vector<Marker> out(list.begin(), list.end());
  for (auto& m : out) {
    if (m.id == id) {
      m.label = std::string(unicode::trim(text));
      break;
    }
  }
  return out;
}

std::vector<Marker> move_to(std::span<const Marker> list, std::uint64_t id, double source_ms) {
  std::vector<Marker> out(list.begin(), list.end());
  for (auto& m : out) {
    if (m.id == id) {
      m.source_ms = source_ms;
      break;
    }
  }
  return normalized(std::move(out));
}

std::vector<OutputMarker> in_output_order(std::span<const Marker> list, std::span<const Slice> slices) {
  return in_output_order(list, timeline::Layout(slices));
}

std::vector<OutputMarker> in_output_order(std::span<const Marker> list, const timeline::Layout& layout) {
  std::vector<OutputMarker> out;
  for (const auto& m : list) {
    if (m.origin == MarkerOrigin::Removed) continue;
    if (auto t = layout.try_source_to_output_ms(m.source_ms)) out.push_back({*t, m});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const OutputMarker& a, const OutputMarker& b) { return timeline::total_less(a.output_ms, b.output_ms); });
  return out;
}

}  // namespace markers

std::filesystem::path MarkerLog::path(const std::filesystem::path& recording_folder) {
  return recording_folder / "markers.json";
}

Status MarkerLog::write(const std::filesystem::path& recording_folder, const MarkerLog& log) {
  return fsutil::write_json(path(recording_folder), log);
}

Status MarkerLog::add(const std::filesystem::path& recording_folder, const RecordedMarker& marker) {
  PV_TRY_ASSIGN(MarkerLog log, read(recording_folder));
  std::erase_if(log.markers, [&](const RecordedMarker& m) { return m.id == marker.id; });
  log.markers.push_back(marker);
  std::stable_sort(log.markers.begin(), log.markers.end(), [](const RecordedMarker& a, const RecordedMarker& b) {
    return timeline::total_less(a.process_ms, b.process_ms);
  });
  return write(recording_folder, log);
}

}  // namespace palvoro
