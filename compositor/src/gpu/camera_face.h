#pragma once
// The presenter's face at a camera time, for the camera step: the detected
// face nearest in time (or between two close ones), with the eyes and mouth
// its box implies, and the step's face fields made from it.

#include <optional>
#include <span>

#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/camera/camera_step.h"
#include "compositor/src/camera/face_light.h"

namespace palvoro::compositor {

struct FaceAt {
  face_light::FaceBox box;    // centre and size, fractions of the picture
  analysis::FacePoints points;  // eyes and mouth; their time
};

// The face records of one block (ascending time) at camera time t: a record
// counts within 0.25 s of t; two on either side within 0.25 s and at most
// 0.4 s apart are interpolated, otherwise the nearer one (the earlier on a
// tie) is taken. None when no record is near.
std::optional<FaceAt> face_at(std::span<const analysis::Face> faces, double t);
// The same through the analysis: the block that holds t (none while that
// block is not analysed yet).
std::optional<FaceAt> face_at(const webcam::CameraAnalysis& analysis, double t);

// The light reading at camera time t: the light samples within 2.4 s of t
// (from the blocks that window touches) smoothed over time. None when no
// sample lies that near or t is not a number.
std::optional<analysis::LightSample> light_at(const webcam::CameraAnalysis& analysis, double t);

// The camera step's face, eyes, mouth and eye width from a face (each a
// multiple of 1/4096); all 0 without one.
void set_face_fields(camera_fx::Fx& fx, const std::optional<FaceAt>& face);

}  // namespace palvoro::compositor
