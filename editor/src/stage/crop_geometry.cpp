#include "editor/src/stage/crop_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palvoro::crop_geometry {

namespace {

double clamp_aspect(double a) { return std::isfinite(a) ? std::clamp(a, 0.05, 20.0) : 1.0; }
double or_first(double v, double first) { return std::isnan(v) ? first : v; }

std::array<double, 5> targets(double S) { return {0, S / 3, S / 2, 2 * S / 3, S}; }

// Top-left clamped into the source, size kept, edges rounded.
CropRect placed(double x, double y, double w, double h, double W, double H) {
  w = std::min(w, W);
  h = std::min(h, H);
  x = std::min(std::max(x, 0.0), W - w);
  y = std::min(std::max(y, 0.0), H - h);
  return {std::round(x), std::round(y), std::round(x + w), std::round(y + h)};
}

CropRect rounded(const CropRect& r) { return {std::round(r.x0), std::round(r.y0), std::round(r.x1), std::round(r.y1)}; }

// The nearest snap target within the threshold (ties to the earlier), or v.
double snap_coordinate(double v, double S, double threshold) {
  std::optional<double> best;
  double best_d = 0;
  for (double t : targets(S)) {
    const double d = std::abs(t - v);
    if (d <= threshold && (!best || d < best_d)) {
      best = t;
      best_d = d;
    }
  }
  return best.value_or(v);
}

std::optional<double> guide_for(double edge, double S) {
  std::optional<double> best;
  double best_d = 0;
  for (double t : targets(S)) {
    const double d = std::abs(t - edge);
    if (d <= 0.5 && (!best || d < best_d)) {
      best = t;
      best_d = d;
    }
  }
  return best;
}

bool moves_x0(CropHandle h) { return h == CropHandle::Left || h == CropHandle::TopLeft || h == CropHandle::BottomLeft; }
bool moves_x1(CropHandle h) { return h == CropHandle::Right || h == CropHandle::TopRight || h == CropHandle::BottomRight; }
bool moves_y0(CropHandle h) { return h == CropHandle::Top || h == CropHandle::TopLeft || h == CropHandle::TopRight; }
bool moves_y1(CropHandle h) { return h == CropHandle::Bottom || h == CropHandle::BottomLeft || h == CropHandle::BottomRight; }
bool vertical_only(CropHandle h) { return h == CropHandle::Top || h == CropHandle::Bottom; }
bool horizontal_only(CropHandle h) { return h == CropHandle::Left || h == CropHandle::Right; }

}  // namespace

double min_size(double side) { return std::min(std::max(0.02 * side, 32.0), side); }

std::optional<double> fill_frame_aspect(const Style& style) {
  if (style.output.aspect == AspectRatio::Auto) return std::nullopt;
  const double w = style.width, h = style.height;
  const double p = std::isfinite(style.padding) ? std::clamp(double(style.padding), 0.0, 0.45) : 0.0;
  const double d = 2 * p * std::min(w, h);
  return std::max(w - d, 1.0) / std::max(h - d, 1.0);
}

std::optional<double> preset_aspect(CropPreset preset, const Style& style, double W, double H) {
  switch (preset) {
    case CropPreset::Free: return std::nullopt;
    case CropPreset::FillFrame: return fill_frame_aspect(style);
    case CropPreset::Original: return std::max(W, 1.0) / std::max(H, 1.0);
    case CropPreset::R16x9: return 16.0 / 9.0;
    case CropPreset::R4x3: return 4.0 / 3.0;
    case CropPreset::R1x1: return 1.0;
    case CropPreset::R4x5: return 0.8;
    case CropPreset::R9x16: return 0.5625;
  }
  return std::nullopt;
}

CropRect fit_aspect(const CropRect& r, double aspect, double W, double H) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  const double area = std::max(r.width() * r.height(), 0.0);
  const double a = clamp_aspect(aspect);
  const double w = std::sqrt(area * a), h = std::sqrt(area / a);
  const double o = std::min(or_first(std::min(W / w, H / h), W / w), 1.0);
  const double t = std::max(or_first(std::max(min_size(W) / (o * w), min_size(H) / (o * h)), min_size(W) / (o * w)), 1.0);
  const double sw = std::min(std::isfinite(o * w * t) ? o * w * t : W, W);
  const double sh = std::min(std::isfinite(o * h * t) ? o * h * t : H, H);
  return placed(cx - sw / 2, cy - sh / 2, sw, sh, W, H);
}

CropRect set_size(const CropRect& r, double w, double h, bool locked, double aspect, bool width_typed, double W,
                  double H) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  if (!std::isfinite(w)) w = r.width();
  if (!std::isfinite(h)) h = r.height();
  if (locked) {
    const double a = clamp_aspect(aspect);
    if (width_typed) h = w / a;
    else w = a * h;
    const double k = std::min(or_first(std::min(W / w, H / h), W / w), 1.0);
    w *= k;
    h *= k;
  }
  w = std::clamp(std::isfinite(w) ? w : W, min_size(W), W);
  h = std::clamp(std::isfinite(h) ? h : H, min_size(H), H);
  return placed(r.x0, r.y0, w, h, W, H);
}

CropRect move_to(const CropRect& r, std::optional<double> x, std::optional<double> y, double W, double H) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  const double nx = x && std::isfinite(*x) ? std::max(*x, 0.0) : r.x0;
  const double ny = y && std::isfinite(*y) ? std::max(*y, 0.0) : r.y0;
  return placed(nx, ny, r.width(), r.height(), W, H);
}

std::optional<std::pair<double, double>> snap_move(double p0, double p1, double p2, double S, double threshold) {
  std::optional<std::pair<double, double>> best;
  double best_d = 0;
  for (double p : {p0, p1, p2}) {
    for (double t : targets(S)) {
      const double d = std::abs(t - p);
      if (d <= threshold && (!best || d < best_d)) {
        best = std::pair{t - p, t};
        best_d = d;
      }
    }
  }
  return best;
}

CropRect resize(const CropRect& s, CropHandle handle, double tx, double ty, bool locked, double aspect,
                bool from_centre, double W, double H) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  const double mw = min_size(W), mh = min_size(H);
  const double scx = (s.x0 + s.x1) / 2, scy = (s.y0 + s.y1) / 2;
  const bool hold_x = vertical_only(handle), hold_y = horizontal_only(handle);
  double u = 0, v = 0, o = 0, C = 0;
  if (from_centre || hold_x) {
    u = scx;
    v = 2 * std::min(u, W - u);
  } else if (moves_x0(handle)) {
    u = s.x1;
    v = u;
  } else {
    u = s.x0;
    v = W - u;
  }
  if (from_centre || hold_y) {
    o = scy;
    C = 2 * std::min(o, H - o);
  } else if (moves_y0(handle)) {
    o = s.y1;
    C = o;
  } else {
    o = s.y0;
    C = H - o;
  }
  double I = 0, K = 0;
  if (hold_x) {
    I = std::max(s.width(), mw);
  } else {
    double g = moves_x1(handle) ? tx - u : u - tx;
    if (from_centre) g *= 2;
    I = std::max(g, mw);
  }
  if (hold_y) {
    K = s.height();
  } else {
    double h = moves_y1(handle) ? ty - o : o - ty;
    if (from_centre) h *= 2;
    K = std::max(h, mh);
  }
  if (locked) {
    const double a = clamp_aspect(aspect);
    if (hold_y) K = I / a;
    else if (hold_x) I = a * K;
    else if (I / K > a) K = I / a;
    else I = a * K;
    const double m = std::max(or_first(std::max(mw / I, mh / K), mw / I), 1.0);
    I *= m;
    K *= m;
    const double f = std::min(or_first(std::min(v / I, C / K), v / I), 1.0);
    I *= f;
    K *= f;
  } else {
    I = std::min(I, std::max(v, mw));
    K = std::min(K, std::max(C, mh));
    // Top and Bottom keep the sides where they were; Left and Right the top and bottom.
    if (hold_x) I = s.width();
    if (hold_y) K = s.height();
  }
  CropRect r;
  if (from_centre || hold_x) {
    r.x0 = u - I / 2;
    r.x1 = u + I / 2;
  } else if (moves_x0(handle)) {
    r.x1 = u;
    r.x0 = u - I;
  } else {
    r.x0 = u;
    r.x1 = u + I;
  }
  if (from_centre || hold_y) {
    r.y0 = o - K / 2;
    r.y1 = o + K / 2;
  } else if (moves_y0(handle)) {
    r.y1 = o;
    r.y0 = o - K;
  } else {
    r.y0 = o;
    r.y1 = o + K;
  }
  const double w = std::min(r.width(), W), h = std::min(r.height(), H);
  const double x = std::min(std::max(r.x0, 0.0), W - w), y = std::min(std::max(r.y0, 0.0), H - h);
  return {x, y, x + w, y + h};
}

std::pair<CropRect, SnapGuides> drag(const CropDragStart& start, double px, double py, bool locked, double aspect,
                                     Modifiers mods, double W, double H, double threshold) {
  W = std::max(W, 1.0);
  H = std::max(H, 1.0);
  const CropRect& s = start.rect;
  const double dx = px - start.pointer_x, dy = py - start.pointer_y;
  SnapGuides guides;
  if (start.handle == CropHandle::Body) {
    const double w = std::min(s.width(), W), h = std::min(s.height(), H);
    double x = std::clamp(s.x0 + dx, 0.0, W - w);
    double y = std::clamp(s.y0 + dy, 0.0, H - h);
    if (mods.snap) {
      if (auto snap = snap_move(x, x + w / 2, x + w, W, threshold)) {
        x = std::clamp(x + snap->first, 0.0, W - w);
        guides.x = snap->second;
      }
      if (auto snap = snap_move(y, y + h / 2, y + h, H, threshold)) {
        y = std::clamp(y + snap->first, 0.0, H - h);
        guides.y = snap->second;
      }
    }
    return {rounded({x, y, x + w, y + h}), guides};
  }
  double a = aspect;
  bool lock = locked;
  if (!lock && mods.shift) {
    lock = true;
    a = s.width() / std::max(s.height(), 1.0);
  }
  const CropHandle h = start.handle;
  const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
  const double ax = moves_x0(h) ? s.x0 : moves_x1(h) ? s.x1 : cx;
  const double ay = moves_y0(h) ? s.y0 : moves_y1(h) ? s.y1 : cy;
  double tx = std::min(std::max(ax + dx, 0.0), W);
  double ty = std::min(std::max(ay + dy, 0.0), H);
  if (mods.snap) {
    if (moves_x0(h) || moves_x1(h)) tx = snap_coordinate(tx, W, threshold);
    if (moves_y0(h) || moves_y1(h)) ty = snap_coordinate(ty, H, threshold);
  }
  const CropRect r = rounded(resize(s, h, tx, ty, lock, a, mods.alt, W, H));
  if (mods.snap) {
    if (moves_x1(h)) guides.x = guide_for(r.x1, W);
    else if (moves_x0(h)) guides.x = guide_for(r.x0, W);
    if (moves_y0(h)) guides.y = guide_for(r.y0, H);
    else if (moves_y1(h)) guides.y = guide_for(r.y1, H);
  }
  return {r, guides};
}

}  // namespace palvoro::crop_geometry
