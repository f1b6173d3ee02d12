#pragma once
// The drawing operations of callout marks: strokes whose width varies along
// the path, gathered in a coverage mask so that a path's overlapping parts
// never darken; the pen profiles of hand-drawn strokes; filled dots; and the
// point generators of hand-drawn loops, curves and rounded outlines.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "compositor/src/cards/raster.h"

namespace palvoro::raster {

// The pixel count of a computed extent: the ceiling, 0 for negative or NaN,
// saturated, and never below 1.
std::uint64_t pixel_count(double extent);

// Width of the stroke at arc length s of a path of length L.
using WidthProfile = std::function<float(float s, float L)>;

WidthProfile constant_width(float w);
WidthProfile loop_profile(float base);
WidthProfile swoosh_profile(float base);
WidthProfile arrow_profile(float base);

// Each segment's length, in order (empty for fewer than two points).
std::vector<float> segment_lengths(std::span<const CardPoint> path);

// One segment from a (width w0) to b (width w1), round-ended, into the mask.
void segment_mask(CoverageMask& mask, std::uint64_t width, std::uint64_t height, CardPoint a, CardPoint b, float w0,
                  float w1);
// The whole path with the profile's widths at each point's arc length.
void stroke_mask(CoverageMask& mask, std::uint64_t width, std::uint64_t height, std::span<const CardPoint> path,
                 const WidthProfile& profile);

// A soft-edged disc; with `vovozez` the apricot gradient runs down it.
void fill_disc(CardCanvas& c, CardPoint centre, float radius, const LinearColor& col, bool vovozez = false);

// 73 points of a hand-drawn loop of radii (rx, ry) around the origin.
std::vector<CardPoint> loop_points(float rx, float ry);
// 33 points of the quadratic curve p0 -> p2 pulled towards p1.
std::vector<CardPoint> quad_points(CardPoint p0, CardPoint p1, CardPoint p2);
// The closed outline of a rounded rectangle, clockwise from the top middle
// (38 points).
std::vector<CardPoint> rounded_outline(const CardRect& r, float radius);

}  // namespace palvoro::raster
