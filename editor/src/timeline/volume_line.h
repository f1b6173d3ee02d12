#pragma once
// One track's volume line over its lane: the gain along the output
// timeline as a curve with its points. While volume lines are edited the
// person adds (click), removes (double-click) and moves points, drags a
// stretch of the line up or down, or drags across the lane to give a
// section one volume.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/timeline/lane.h"

namespace palvoro::timeline::volume_line {

// What lies under the pointer.
struct Hit {
  enum class Kind : std::uint8_t { Point, Line, Elsewhere };
  Kind kind = Kind::Elsewhere;
  std::size_t point = 0;
};

// The band's vertical scale: 0 at the bottom − 3, 1 at 70 % of the height,
// 2 at the top + 3; within 2 px of the unity height reads exactly 1.
double gain_at_y(float y, Rect band);
float y_of_gain(double gain, Rect band);
// "Silent", "0 dB", "+6.0 dB", "−6.0 dB"; on the music track a percentage.
std::string gain_text(bool music, double gain);
// The nearest point within 7 px (the earlier on a tie), else the line
// within 5.6 px, else elsewhere.
Hit hit_test(const std::vector<Vec2>& point_positions, float line_y, Vec2 pointer);
// The output x of a point at a recording time; none when no clip shows it.
std::optional<float> x_of_point(const LaneCtx& ctx, double at_ms);

// What the music line says under the pointer while volume lines are off.
std::string_view music_tip(Hit::Kind under);
// Stores a track's new points under `label`. Music points are given at the
// level heard: the loudest becomes 1 and the music volume takes its level.
void commit(EditorState& s, VolumeTrack track, std::vector<VolumePoint> points, const std::string& label);

// The music line is always shown; elsewhere a line without points shows
// only while volume lines are edited.
void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect band, VolumeTrack track);

}  // namespace palvoro::timeline::volume_line
