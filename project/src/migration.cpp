#include "project/src/migration.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace palvoro {
namespace {

using Step = Status (*)(json::Value&);

Status need_object(const json::Value& v) {
  if (!v.is_object()) return fail("project.json is not an object");
  return ok();
}

// Adds an empty list under `key` unless the key is there (whatever it holds).
void add_list(json::Value& v, const char* key) {
  if (!v.contains(key)) v[key] = json::Value::array();
}

void set_version(json::Value& v, std::uint64_t n) { v["version"] = n; }

Status step0(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "zooms");
  if (!v.contains("nextZoomId")) v["nextZoomId"] = 1u;
  set_version(v, 1);
  return ok();
}

Status step1(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "audioTracks");
  set_version(v, 2);
  return ok();
}

Status step2(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "cameraLayouts");
  set_version(v, 3);
  return ok();
}

Status step3(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "takes");
  set_version(v, 4);
  return ok();
}

Status step4(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "masks");
  add_list(v, "magnifiers");
  add_list(v, "markers");
  add_list(v, "dismissedSuggestions");
  set_version(v, 5);
  return ok();
}

Status step5(json::Value& v) {
  PV_TRY(need_object(v));
  add_list(v, "narration");
  set_version(v, 6);
  return ok();
}

Status step6(json::Value& v) {
  PV_TRY(need_object(v));
  set_version(v, 7);
  return ok();
}

// End cards used to carry a bare picture; it becomes the slide's own logo,
// marked so that it is still drawn the way the picture was.
Status step7(json::Value& v) {
  if (v.is_object()) {
    auto slides = v.find("slides");
    if (slides != v.end() && slides->is_array()) {
      for (auto& slide : *slides) {
        if (!slide.is_object()) continue;
        auto tmpl = slide.find("template");
        if (tmpl == slide.end() || !tmpl->is_string() || tmpl->get_ref<const std::string&>() != "endCard") continue;
        if (slide.contains("logo")) continue;
        auto image = slide.find("image");
        if (image == slide.end() || !image->is_string()) continue;
        json::Value settings = json::Value::object();
        settings["path"] = image->get<std::string>();
        settings["position"] = "auto";
        settings["size"] = 1.0;
        settings["motion"] = "legacy";
        settings["legacyImage"] = true;
        json::Value logo = json::Value::object();
        logo["mode"] = "custom";
        logo["logo"] = std::move(settings);
        slide["logo"] = std::move(logo);
        slide["legacyLogoReading"] = true;
        slide.erase("image");
      }
    }
  }
  set_version(v, 8);
  return ok();
}

Status step8(json::Value& v) {
  set_version(v, 9);
  return ok();
}

constexpr std::array<Step, kProjectFormatVersion> kSteps = {step0, step1, step2, step3, step4,
                                                            step5, step6, step7, step8};

}  // namespace

namespace migration {

std::uint64_t version_of(const json::Value& value) {
  if (!value.is_object()) return 0;
  auto it = value.find("version");
  if (it == value.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto i = it->get<std::int64_t>();
    return i < 0 ? 0 : static_cast<std::uint64_t>(i);
  }
  return 0;
}

}  // namespace migration

Result<json::Value> migrate_project_json(json::Value value) {
  const std::uint64_t v = migration::version_of(value);
  if (v > kProjectFormatVersion) {
    return fail("this project was made with a newer version of Palvoro (format v" + std::to_string(v) +
                ", this one reads up to v" + std::to_string(kProjectFormatVersion) + "); update Palvoro to open it");
  }
  for (std::uint64_t i = v; i < kProjectFormatVersion; ++i) {
    if (auto st = kSteps[i](value); !st) {
      return fail(std::move(st.error()).context("migrating project v" + std::to_string(i)));
    }
  }
  return value;
}

}  // namespace palvoro
