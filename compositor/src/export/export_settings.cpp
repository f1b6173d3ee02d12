#include "compositor/src/export/export_settings.h"

#include <array>
#include <cstdlib>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"

namespace palvoro::exporting {

constexpr auto kExportFormat = json::enumeration<ExportFormat>("ExportFormat", {"mp4", "gif"});
PV_JSON_IMPL(ExportFormat, kExportFormat)

constexpr auto kQuality = json::enumeration<Quality>("Quality", {"studio", "social", "web", "webLow"});
PV_JSON_IMPL(Quality, kQuality)

constexpr auto kVideoCodec = json::enumeration<VideoCodec>("VideoCodec", {"h264", "hevc", "both"});
PV_JSON_IMPL(VideoCodec, kVideoCodec)

constexpr auto kRateMode = json::enumeration<RateMode>("RateMode", {"bitrate", "constantQuality"});
PV_JSON_IMPL(RateMode, kRateMode)

// Every key may be missing; the positional form gives the keys in this order.
constexpr auto kExportSettings =
    json::record<ExportSettings>("ExportSettings",                                                  //
                                 json::def("format", &ExportSettings::format),                      //
                                 json::def("fps", &ExportSettings::fps),                            //
                                 json::def("quality", &ExportSettings::quality),                    //
                                 json::def("codec", &ExportSettings::codec),                        //
                                 json::def("height", &ExportSettings::height),                      //
                                 json::def("gifLoop", &ExportSettings::gif_loop),                   //
                                 json::def("range", &ExportSettings::range),                        //
                                 json::def("audio", &ExportSettings::audio),                        //
                                 json::def("rateMode", &ExportSettings::rate_mode),                 //
                                 json::def("variableFrameRate", &ExportSettings::variable_frame_rate),  //
                                 json::def("gifOptimize", &ExportSettings::gif_optimize),           //
                                 json::def("gifLossy", &ExportSettings::gif_lossy));
PV_JSON_IMPL(ExportSettings, kExportSettings)

constexpr auto kRemembered = json::record<Remembered>("Remembered",                        //
                                                      json::req("mp4", &Remembered::mp4),  //
                                                      json::req("gif", &Remembered::gif),  //
                                                      json::def("quick", &Remembered::quick));
PV_JSON_IMPL(Remembered, kRemembered)

namespace {

template <std::size_t N>
std::uint32_t nearest(std::uint32_t value, const std::array<std::uint32_t, N>& offered) {
  std::uint32_t best = offered[0];
  std::uint64_t best_gap = ~0ull;
  for (std::uint32_t o : offered) {
    const std::uint64_t gap = value > o ? value - o : o - value;
    if (gap < best_gap) {  // strict: a tie keeps the one listed first
      best = o;
      best_gap = gap;
    }
  }
  return best;
}

constexpr std::array<std::uint32_t, 7> kMp4Rates{60, 50, 30, 25, 24, 20, 10};
constexpr std::array<std::uint32_t, 6> kGifRates{50, 30, 25, 20, 15, 10};
constexpr std::array<std::uint32_t, 3> kMp4Heights{720, 1080, 2160};
constexpr std::array<std::uint32_t, 3> kGifHeights{480, 720, 1080};

}  // namespace

Result<ExportSettings> ExportSettings::deserialize(std::string_view text) { return json::from_text<ExportSettings>(text); }
std::string ExportSettings::serialize() const { return json::to_compact(*this); }

ExportSettings ExportSettings::normalized() const {
  ExportSettings s = *this;
  const bool mp4 = format == ExportFormat::Mp4;
  s.fps = mp4 ? nearest(fps, kMp4Rates) : nearest(fps, kGifRates);
  s.height = mp4 ? nearest(height, kMp4Heights) : nearest(height, kGifHeights);
  const bool tall = mp4 && (quality == Quality::Studio || quality == Quality::Social);
  s.height = std::min<std::uint32_t>(s.height, tall ? 2160 : 1080);
  return s;
}

Result<Remembered> Remembered::deserialize(std::string_view text) { return json::from_text<Remembered>(text); }
std::string Remembered::serialize() const { return json::to_pretty(*this); }

std::filesystem::path remembered_path() { return app_data_dir() / "export-settings.json"; }

Remembered sheet_starting_values() {
  Remembered r;
  r.gif.format = ExportFormat::Gif;
  r.gif.fps = 15;
  r.gif.height = 480;
  r.gif.quality = Quality::Studio;
  r.quick = ExportSettings{};
  return r;
}

Remembered load_for_sheet(const std::filesystem::path& path) {
  Remembered start = sheet_starting_values();
  auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return start;
  auto read = Remembered::deserialize(*text);
  if (!read) return start;
  Remembered out;
  out.mp4 = read->mp4;
  out.mp4.format = ExportFormat::Mp4;
  out.mp4 = out.mp4.normalized();
  out.gif = read->gif;
  out.gif.format = ExportFormat::Gif;
  out.gif = out.gif.normalized();
  out.quick = read->quick ? read->quick->normalized() : out.mp4;
  return out;
}

Status save(const std::filesystem::path& path, const Remembered& r) {
  if (auto made = fsutil::create_private_dirs(path.parent_path()); !made) {
    return fail(std::move(made.error()).context("creating " + path.parent_path().string()));
  }
  return fsutil::write_atomic(path, r.serialize());
}

}  // namespace palvoro::exporting
