#pragma once
// A scene built from a bare project over a loaded recording: the given
// timeline parts, or the recording's first ten seconds as one part.

#include <utility>
#include <vector>

#include "compositor/src/scene/scene.h"

namespace palvoro::test {

inline Scene project_scene(const LoadedRecording& recording, const Style& style, std::vector<Slice> slices = {}) {
  Project p;
  if (slices.empty()) {
    Slice whole;
    whole.source_start_ms = 0;
    whole.source_end_ms = 10000;
    slices.push_back(whole);
  }
  p.slices = std::move(slices);
  ConstructionInputs in;
  in.recording = &recording;
  in.project = &p;
  return Scene::from_project(in, style);
}

}  // namespace palvoro::test
