#include "recording-format/src/metadata.h"

#include <algorithm>
#include <cmath>

#include "base/src/json/record.h"
#include "base/src/fsutil.h"
#include "recording-format/src/file_io.h"

namespace palvoro {
namespace {

// An optional time: absent and null read alike; a value that is not finite is
// written as null, which reads back as "not set" instead of breaking the file.
struct OptionalTime {
  static Status read(json::In in, std::optional<double>& out) { return json::json_read(in, out); }
  static json::OValue write(const std::optional<double>& v, const json::WriteOpts& o) {
    if (!v || !std::isfinite(*v)) return json::OValue(nullptr);
    return json::json_write(*v, o);
  }
};

}  // namespace

constexpr auto kVideoCodec = json::enumeration<VideoCodec>("VideoCodec", {"h264", "hevc"});
PV_JSON_IMPL(VideoCodec, kVideoCodec)

constexpr auto kRect = json::record<Rect>("Rect",                          //
                                          json::req("x", &Rect::x),          //
                                          json::req("y", &Rect::y),          //
                                          json::req("width", &Rect::width),  //
                                          json::req("height", &Rect::height));
PV_JSON_IMPL(Rect, kRect)

constexpr auto kDisplayInfo = json::record<DisplayInfo>("DisplayInfo",                                  //
                                                        json::req("displayId", &DisplayInfo::display_id),  //
                                                        json::req("bounds", &DisplayInfo::bounds),
                                                        json::req("scaleFactor", &DisplayInfo::scale_factor),
                                                        json::req("refreshRate", &DisplayInfo::refresh_rate),
                                                        json::req("pixelWidth", &DisplayInfo::pixel_width),
                                                        json::req("pixelHeight", &DisplayInfo::pixel_height));
PV_JSON_IMPL(DisplayInfo, kDisplayInfo)

constexpr auto kAudioKind = json::enumeration<AudioKind>("AudioKind", {"microphone", "system", "externalDevice"});
PV_JSON_IMPL(AudioKind, kAudioKind)

std::string_view audio_folder_name(AudioKind kind) {
  switch (kind) {
    case AudioKind::Microphone:
      return "audio-mic";
    case AudioKind::System:
      return "audio-system";
    case AudioKind::ExternalDevice:
      return "audio-device";
  }
  return "audio-mic";
}

constexpr auto kAudioTrackInfo =
    json::record<AudioTrackInfo>("AudioTrackInfo",                                 //
                                 json::req("kind", &AudioTrackInfo::kind),         //
                                 json::req("dir", &AudioTrackInfo::dir),           //
                                 json::req("sampleRate", &AudioTrackInfo::sample_rate),
                                 json::req("channels", &AudioTrackInfo::channels),  //
                                 json::req("startOffsetMs", &AudioTrackInfo::start_offset_ms),
                                 json::req("frames", &AudioTrackInfo::frames),
                                 json::req("filledFrames", &AudioTrackInfo::filled_frames));
PV_JSON_IMPL(AudioTrackInfo, kAudioTrackInfo)

constexpr auto kCameraTrackInfo =
    json::record<CameraTrackInfo>("CameraTrackInfo",                         //
                                  json::req("dir", &CameraTrackInfo::dir),   //
                                  json::req("width", &CameraTrackInfo::width),
                                  json::req("height", &CameraTrackInfo::height),
                                  json::req("frameCount", &CameraTrackInfo::frame_count),
                                  json::req("segmentCount", &CameraTrackInfo::segment_count),
                                  json::req("startOffsetMs", &CameraTrackInfo::start_offset_ms));
PV_JSON_IMPL(CameraTrackInfo, kCameraTrackInfo)

constexpr auto kSession = json::record<Session>(
    "Session",                                           //
    json::req("index", &Session::index),                 //
    json::req("dir", &Session::dir),                     //
    json::req("startUnixMs", &Session::start_unix_ms),   //
    json::req("startProcessMs", &Session::start_process_ms),
    json::def("endUnixMs", &Session::end_unix_ms).with<OptionalTime>(),
    json::def("endProcessMs", &Session::end_process_ms).with<OptionalTime>(),
    json::req("display", &Session::display),             //
    json::req("videoWidth", &Session::video_width),      //
    json::req("videoHeight", &Session::video_height),    //
    json::req("frameCount", &Session::frame_count),      //
    json::req("segmentCount", &Session::segment_count),  //
    json::req("finalized", &Session::finalized),         //
    json::def("audioTracks", &Session::audio_tracks),    //
    json::opt("retakeOf", &Session::retake_of).skip_if_none(),
    json::opt("camera", &Session::camera).skip_if_none(),
    json::opt("captureBounds", &Session::capture_bounds).skip_if_none(),
    json::opt("contentRect", &Session::content_rect).skip_if_none(),
    json::def("recovered", &Session::recovered).skip_if(json::is_false),
    json::def("placeholder", &Session::placeholder).skip_if(json::is_false),
    json::def("pointerInPictures", &Session::pointer_in_pictures).skip_if(json::is_false),
    json::def("heldFrames", &Session::held_frames).skip_if([](const std::uint64_t& n) { return n == 0; }));
PV_JSON_IMPL(Session, kSession)

double Session::duration_ms() const {
  if (!end_process_ms) return 0;
  const double d = *end_process_ms - start_process_ms;
  return d > 0 ? d : 0;  // also 0 for NaN
}

constexpr auto kDeviceKind = json::enumeration<DeviceKind>("DeviceKind", {"iPhone", "iPad", "other"});
PV_JSON_IMPL(DeviceKind, kDeviceKind)

constexpr auto kExternalDeviceInfo =
    json::record<ExternalDeviceInfo>("ExternalDeviceInfo",                       //
                                     json::req("name", &ExternalDeviceInfo::name),  //
                                     json::def("modelId", &ExternalDeviceInfo::model_id),
                                     json::def("kind", &ExternalDeviceInfo::kind),
                                     json::req("orientationFile", &ExternalDeviceInfo::orientation_file),
                                     json::opt("deviceId", &ExternalDeviceInfo::device_id).skip_if_none());
PV_JSON_IMPL(ExternalDeviceInfo, kExternalDeviceInfo)

constexpr auto kOrientation = json::enumeration<Orientation>("Orientation", {"portrait", "landscape"});
PV_JSON_IMPL(Orientation, kOrientation)

constexpr auto kRotationAnimation =
    json::enumeration<RotationAnimation>("RotationAnimation", {"instant", "clockwise", "counterClockwise"});
PV_JSON_IMPL(RotationAnimation, kRotationAnimation)

int quarter_turns(RotationAnimation animation) {
  switch (animation) {
    case RotationAnimation::Clockwise:
      return 1;
    case RotationAnimation::CounterClockwise:
      return -1;
    case RotationAnimation::Instant:
      break;
  }
  return 0;
}

constexpr auto kOrientationChange =
    json::record<OrientationChange>("OrientationChange",                               //
                                    json::req("processMs", &OrientationChange::process_ms),  //
                                    json::req("unixMs", &OrientationChange::unix_ms),        //
                                    json::req("session", &OrientationChange::session),       //
                                    json::req("orientation", &OrientationChange::orientation),
                                    json::req("rotation", &OrientationChange::rotation),  //
                                    json::req("width", &OrientationChange::width),        //
                                    json::req("height", &OrientationChange::height),      //
                                    json::opt("animation", &OrientationChange::animation).skip_if_none());
PV_JSON_IMPL(OrientationChange, kOrientationChange)

constexpr auto kMetadata = json::record<Metadata>(
    "Metadata",                                 //
    json::req("version", &Metadata::version),   //
    json::req("recorder", &Metadata::recorder),  //
    json::req("processStartUnixMs", &Metadata::process_start_unix_ms),
    json::req("fps", &Metadata::fps),            //
    json::req("codec", &Metadata::codec),        //
    json::req("sessions", &Metadata::sessions),  //
    json::opt("cursorImagesFolder", &Metadata::cursor_images_folder).skip_if_none(),
    json::opt("cursorsInfoFile", &Metadata::cursors_info_file).skip_if_none(),
    json::opt("markersFile", &Metadata::markers_file).skip_if_none(),
    json::opt("externalDevice", &Metadata::external_device).skip_if_none());
PV_JSON_IMPL(Metadata, kMetadata)

Result<Metadata> Metadata::read(const std::filesystem::path& folder) {
  const auto path = folder / kMetadataFile;
  PV_TRY_ASSIGN(std::string text, read_recording_text(path, kRecordingDocumentLimit));
  return with_context(json::from_text<Metadata>(text), "parsing " + path.string());
}

Status Metadata::write(const std::filesystem::path& folder) const {
  // The file form clamps non-finite numbers, so a required number is never
  // written as null (which would make the whole file unreadable).
  return fsutil::write_atomic(folder / kMetadataFile, json::to_pretty(*this));
}

AudioKind Metadata::effective_kind(const AudioTrackInfo& track) const {
  if (track.kind == AudioKind::System && external_device) return AudioKind::ExternalDevice;
  return track.kind;
}

std::vector<AudioKind> Metadata::audio_kinds() const {
  std::vector<AudioKind> kinds;
  for (const auto& s : sessions) {
    for (const auto& t : s.audio_tracks) kinds.push_back(effective_kind(t));
  }
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

std::string_view Metadata::cursor_folder() const {
  return cursor_images_folder ? std::string_view(*cursor_images_folder) : kDefaultCursorFolder;
}

}  // namespace palvoro
