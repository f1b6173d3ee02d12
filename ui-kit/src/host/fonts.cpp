#include "ui-kit/src/host/fonts.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

#include "ui-kit/src/host/embedded_fonts.h"

namespace palvoro::ui_kit {

namespace {

std::span<const unsigned char> embedded(std::string_view name) {
  for (const EmbeddedFont& f : embedded_fonts())
    if (name == f.name) return {f.begin, std::size_t(f.end - f.begin)};
  return {};
}

// System font files read once and kept for the process: the definitions
// refer to their bytes.
std::span<const unsigned char> read_system_font(const std::string& path) {
  if (path.empty()) return {};
  static std::mutex mutex;
  static std::deque<std::vector<unsigned char>> kept;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!looks_like_font(bytes)) return {};
  std::lock_guard lock(mutex);
  kept.push_back(std::move(bytes));
  return kept.back();
}

std::string weight_text(float w) { return std::to_string(int(w)); }

}  // namespace

std::string_view family_name(FontFamily f) {
  switch (f) {
    case FontFamily::Proportional: return "proportional";
    case FontFamily::Medium: return "ui-medium";
    case FontFamily::SemiBold: return "ui-semibold";
    case FontFamily::Bold: return "ui-bold";
    case FontFamily::ExtraBold: return "ui-extrabold";
    case FontFamily::Monospace: return "monospace";
    case FontFamily::MonoMedium: return "ui-mono-medium";
    case FontFamily::Icons: return "ui-icons";
    case FontFamily::IconsFill: return "ui-icons-fill";
  }
  return "proportional";
}

bool looks_like_font(std::span<const unsigned char> b) {
  if (b.size() <= 3) return false;
  return std::memcmp(b.data(), "true", 4) == 0 || std::memcmp(b.data(), "OTTO", 4) == 0 ||
         (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0);
}

// This desktop keeps no variable interface face at a fixed path: the kit's
// own faces draw the interface, and a caller that has a system face names it.
BuiltFonts build_fonts(bool no_system_fonts) { return build_fonts_from(no_system_fonts, {}, {}); }

BuiltFonts build_fonts_from(bool no_system_fonts, const std::string& text_path, const std::string& mono_path) {
  BuiltFonts out;
  FontDefinitions& d = out.definitions;
  // The toolkit's own font is built into its atlas; it has no bytes here.
  d.fonts[std::string(kToolkitDefaultFont)] = {};
  static constexpr const char* kNames[] = {"figtree-400", "figtree-500", "figtree-600", "figtree-700",
                                           "figtree-800", "inter-400",   "inter-500",   "inter-600",
                                           "jbm-400",     "jbm-500",     "phosphor",    "phosphor-fill"};
  for (const char* name : kNames)
    if (auto bytes = embedded(name); !bytes.empty()) d.fonts[name] = {bytes, {}};

  std::string sys_text[5], sys_mono[2];
  if (!no_system_fonts) {
    if (auto bytes = read_system_font(text_path); !bytes.empty()) {
      out.system_text_found = true;
      const float weights[] = {400, 510, 590, 700, 800};
      for (int i = 0; i < 5; ++i) {
        sys_text[i] = "system-text-" + weight_text(weights[i]);
        d.fonts[sys_text[i]] = {bytes, {{"wght", weights[i]}, {"opsz", 17}}};
      }
    }
    if (auto bytes = read_system_font(mono_path); !bytes.empty()) {
      out.system_mono_found = true;
      sys_mono[0] = "system-mono-400";
      sys_mono[1] = "system-mono-500";
      d.fonts[sys_mono[0]] = {bytes, {{"wght", 400}}};
      d.fonts[sys_mono[1]] = {bytes, {{"wght", 510}}};
    }
  }

  auto list = [&](std::initializer_list<std::string> names) {
    std::vector<std::string> v;
    for (const std::string& n : names)
      if (!n.empty() && std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
    if (std::find(v.begin(), v.end(), kToolkitDefaultFont) == v.end()) v.emplace_back(kToolkitDefaultFont);
    return v;
  };
  d.families["proportional"] = list({"figtree-400", sys_text[0], "inter-400", "phosphor"});
  d.families["ui-medium"] = list({"figtree-500", sys_text[1], "inter-500", "phosphor"});
  d.families["ui-semibold"] = list({"figtree-600", sys_text[2], "inter-600", "phosphor"});
  d.families["ui-bold"] = list({"figtree-700", sys_text[3], "inter-600", "phosphor"});
  d.families["ui-extrabold"] = list({"figtree-800", sys_text[4], "inter-600", "phosphor"});
  d.families["monospace"] = list({"jbm-400", sys_mono[0], "figtree-400", "inter-400", "phosphor"});
  d.families["ui-mono-medium"] = list({"jbm-500", sys_mono[1], "figtree-400", "inter-400", "phosphor"});
  d.families["ui-icons"] = {"phosphor"};
  d.families["ui-icons-fill"] = {"phosphor-fill"};
  return out;
}

FontChoice font(int weight, float size) {
  static constexpr FontFamily kByWeight[] = {FontFamily::Proportional, FontFamily::Medium, FontFamily::SemiBold,
                                             FontFamily::Bold, FontFamily::ExtraBold};
  return {kByWeight[std::clamp(weight, 0, 4)], size};
}

FontChoice mono_font(float size, bool medium) { return {medium ? FontFamily::MonoMedium : FontFamily::Monospace, size}; }
FontChoice icon_font(float size) { return {FontFamily::Icons, size}; }
FontChoice icon_fill_font(float size) { return {FontFamily::IconsFill, size}; }

FontChoice text_style(TextStyle s) {
  switch (s) {
    case TextStyle::Small: return {FontFamily::Proportional, 11};
    case TextStyle::Body: return {FontFamily::Proportional, 13};
    case TextStyle::Monospace: return {FontFamily::Monospace, 12};
    case TextStyle::Button: return {FontFamily::Medium, 13};
    case TextStyle::Heading: return {FontFamily::ExtraBold, 20};
    case TextStyle::Caption: return {FontFamily::Proportional, 11};
    case TextStyle::SmallLabel: return {FontFamily::Proportional, 12};
    case TextStyle::Title: return {FontFamily::SemiBold, 15};
    case TextStyle::Headline: return {FontFamily::ExtraBold, 20};
    case TextStyle::Display: return {FontFamily::ExtraBold, 28};
  }
  return {FontFamily::Proportional, 13};
}

}  // namespace palvoro::ui_kit
