// The small pieces of a project's sound: a style's media paths and the move
// of external-device sound settings.

#include <gtest/gtest.h>

#include "compositor/src/audio/device_sound.h"
#include "compositor/src/audio/style_paths.h"
#include "compositor/src/style/style.h"
#include "project/src/document.h"
#include "recording-format/src/metadata.h"

namespace palvoro::audio {
namespace {

// Covers each kind of path once: relative ones are joined to the project folder, absolute ones
// stay as they are, and empty or unset ones stay empty or unset.
TEST(StyleMediaPaths, RelativePathsMoveUnderTheProjectFolder) {
  Style s;
  SlideElement picture;
  picture.kind = ElementPicture{"assets/shot.png"};
  s.slide_branding.on_every_slide = {picture};
  s.slide_branding.logo = Logo{};
  s.slide_branding.logo->path = "/abs/logo.svg";
  s.background.choice = Background::Image{"wall.jpg"};
  s.camera.background.choice = CameraBackground::Image{""};
  s.camera.lut = LutRef{LutRef::File{"looks/warm.cube"}};
  s.audio.music.path = "song.m4a";
  s.audio.music.queue = {{"/music/two.m4a"}, {"three.m4a"}};
  s.audio.clicks.custom.scroll = "sounds/tick.wav";

  resolve_media_paths(s, "/videos/demo");
  EXPECT_EQ(std::get<ElementPicture>(s.slide_branding.on_every_slide[0].kind).path, "/videos/demo/assets/shot.png");
  EXPECT_EQ(s.slide_branding.logo->path, "/abs/logo.svg");
  EXPECT_EQ(s.background.as<Background::Image>()->path, "/videos/demo/wall.jpg");
  // An empty path must not be joined, or it would turn into the project folder itself and look
  // like a chosen image.
  EXPECT_EQ(s.camera.background.as<CameraBackground::Image>()->path, "");
  EXPECT_EQ(s.camera.lut->as<LutRef::File>()->path, "/videos/demo/looks/warm.cube");
  EXPECT_EQ(*s.audio.music.path, "/videos/demo/song.m4a");
  EXPECT_EQ(s.audio.music.queue[0].path, "/music/two.m4a");
  EXPECT_EQ(s.audio.music.queue[1].path, "/videos/demo/three.m4a");
  EXPECT_EQ(*s.audio.clicks.custom.scroll, "/videos/demo/sounds/tick.wav");
  // An unset optional isn't filled in by the move.
  EXPECT_FALSE(s.audio.clicks.custom.click);
}

// Builds a one-session recording that always has a microphone track; the two flags control the two
// conditions the migration depends on.
Metadata device_recording(bool device, bool system_track) {
  Metadata m;
  Session s;
  AudioTrackInfo mic;
  s.audio_tracks.push_back(mic);
  if (system_track) {
    AudioTrackInfo sys;
    sys.kind = AudioKind::System;
    s.audio_tracks.push_back(sys);
  }
  m.sessions.push_back(s);
  if (device) m.external_device = ExternalDeviceInfo{};
  return m;
}

TEST(DeviceSound, MovesSystemSettingsToTheDevice) {
  Project p;
  // The system entry carries a volume of 0.5 and a mute, settings that belong to the device once
  // the recording turns out to come from one.
  p.audio_tracks = {{"microphone", 1.0, false, TrackPreset::None}, {"system", 0.5, true, TrackPreset::None}};
  Slice a = Slice::source(0, 1000), b = Slice::source(1000, 2000);
  a.system_volume = 0.3;
  b.system_volume = 0.3;
  b.device_volume = 0.8;
  p.slices = {a, b};

  // The migration edits the project in place, so the refused cases run on a copy that can be
  // compared with the original afterwards.
  Project untouched = p;
  EXPECT_FALSE(migrate_device_sound(untouched, device_recording(false, true)));
  // Device information alone isn't enough: without a system track in the recording nothing is
  // moved.
  EXPECT_FALSE(migrate_device_sound(untouched, device_recording(true, false)));
  EXPECT_EQ(untouched.audio_tracks, p.audio_tracks);

  ASSERT_TRUE(migrate_device_sound(p, device_recording(true, true)));
  EXPECT_EQ(p.audio_tracks[1].kind, "externalDevice");
  EXPECT_EQ(p.audio_tracks[1].volume, 0.5);
  // The slice's system volume returns to the neutral 1.0 and its 0.3 becomes the device volume.
  // The second slice already has a device volume of 0.8, which wins over its 0.3.
  EXPECT_EQ(p.slices[0].system_volume, 1.0);
  EXPECT_EQ(p.slices[0].device_volume, 0.3);
  EXPECT_EQ(p.slices[1].system_volume, 1.0);
  EXPECT_EQ(p.slices[1].device_volume, 0.8);
  // Running it again is harmless: the entry is renamed and the slices are back at 1.0, so the call
  // reports no change.
  EXPECT_FALSE(migrate_device_sound(p, device_recording(true, true)));  // nothing left to move

  // With both entries the device keeps its own.
  Project both;
  both.audio_tracks = {{"system", 0.5, false, TrackPreset::None}, {"externalDevice", 0.9, false, TrackPreset::Voice}};
  // Renaming would leave two externalDevice entries, so the system entry with 0.5 is dropped and
  // the existing one with 0.9 stays.
  ASSERT_TRUE(migrate_device_sound(both, device_recording(true, true)));
  ASSERT_EQ(both.audio_tracks.size(), 1u);
  EXPECT_EQ(both.audio_tracks[0].volume, 0.9);

  Project nowhere;
  nowhere.recording = "/nonexistent/recording";
  // A recording folder that can't be read counts as nothing to migrate, not as a failure.
  EXPECT_FALSE(migrate_device_sound_of_folder(nowhere));
  // This name has to equal the kind string that the migration writes into the project's track
  // entries.
  EXPECT_EQ(kind_name(AudioKind::ExternalDevice), "externalDevice");
}

}  // namespace
}  // namespace palvoro::audio
