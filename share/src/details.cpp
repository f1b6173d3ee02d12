/*
 * Builds three request bodies as JSON strings. The create and update bodies start from one shared
 * object with the title, chapters and cta, and then add their own optional fields, while the
 * upload body is built separately from the media facts. An optional without a value leaves its key
 * out, except the cta, which is written as null.
 */
#include "share/src/details.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace palvoro::share {
namespace {

// JSON has no way to write NaN or infinity, so such a value becomes null.
json::OValue number(double v) { return std::isfinite(v) ? json::OValue(v) : json::OValue(nullptr); }

json::OValue common(const VideoDetails& d) {
  json::OValue v = json::OValue::object();
  v["title"] = d.title;
  v["chapters"] = write_chapters_field(d.chapters);
  v["cta"] = write_cta_field(d.cta);
  return v;
}

}  // namespace

json::OValue write_chapters_field(const std::vector<Chapter>& chapters) {
  json::OValue a = json::OValue::array();
  for (const auto& c : chapters) {
    json::OValue o = json::OValue::object();
    o["t"] = number(c.t);
    o["title"] = c.title;
    a.push_back(std::move(o));
  }
  return a;
}

json::OValue write_cta_field(const std::optional<Cta>& cta) {
  // Null instead of a missing key, so a body for a video without a cta still says so.
  if (!cta) return json::OValue(nullptr);
  json::OValue o = json::OValue::object();
  o["label"] = cta->label;
  o["url"] = cta->url;
  return o;
}

std::string create_body(const VideoDetails& d) {
  json::OValue v = common(d);
  if (d.duration) v["duration"] = number(*d.duration);
  if (d.width) v["width"] = *d.width;
  if (d.height) v["height"] = *d.height;
  if (d.demo) v["demo"] = SharedDemo::to_json(*d.demo);
  return json::dump_compact(v);
}

// Duration, width and height are left out here even when the details hold them.
std::string update_body(const VideoDetails& d) {
  json::OValue v = common(d);
  if (d.demo) v["demo"] = SharedDemo::to_json(*d.demo);
  return json::dump_compact(v);
}

std::string upload_body(const MediaInfo& m) {
  json::OValue v = json::OValue::object();
  v["content_type"] = "video/mp4";
  v["size"] = m.size;
  if (m.duration) v["duration"] = number(*m.duration);
  if (m.width) v["width"] = *m.width;
  if (m.height) v["height"] = *m.height;
  return json::dump_compact(v);
}

}  // namespace palvoro::share
