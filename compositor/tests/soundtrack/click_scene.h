#pragma once
// A scene built in memory for the click and mix tests: one recording part of
// the given length at the given speed, pointer lists in output seconds.

#include <vector>

#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "project/src/document.h"

namespace palvoro::audio_test {

inline Scene click_scene(double seconds, double screen_width = 1000, double time_scale = 1.0) {
  LoadedRecording rec;
  rec.duration_s = seconds;
  rec.video_width = screen_width;
  rec.video_height = 600;
  rec.input_width = screen_width;
  rec.input_height = 600;
  Project p;
  Slice s = Slice::source(0, seconds * 1000);
  s.time_scale = time_scale;
  p.slices = {s};
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  Scene sc = Scene::from_project(in, Style{});
  sc.pointer = PointerTrack{};
  sc.input_size = {screen_width, 600};
  return sc;
}

}  // namespace palvoro::audio_test
