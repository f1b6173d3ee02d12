/*
 * Builds the table of typefaces the kit draws with and maps weights, styles and icon uses to a
 * family and a size. build_fonts_from gathers faces from three sources: those built into the
 * program, up to two system files read whole, and installed fallback files mapped into memory. It
 * registers each under a name, then strings the names into ordered family lists. The definitions
 * hold spans and not copies, so the file bytes behind them live in function-local statics, each
 * guarded by a mutex. A font file that can't be opened or fails its checks is skipped, and the
 * lists are built without it.
 */
#include "ui-kit/src/host/fonts.h"

#include <fcntl.h>
#include <ft2build.h>
#include <imgui.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/src/text/fallback_faces.h"
#include "ui-kit/src/host/embedded_fonts.h"

namespace palvoro::ui_kit {

namespace {

// The span's length comes from the begin and end pointers. An unknown name gives an empty span,
// which the caller takes as "do not register".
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
  // A deque because push_back leaves references to earlier elements valid, and the spans handed
  // out must outlast later reads.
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

// An installed face that stands in for characters our own faces lack.
struct FallbackFace {
  std::span<const unsigned char> data;
  bool emoji = false;  // colour glyphs
};

// A fallback face's file mapped into memory once for the process: only the
// pages of the glyphs baked are read, so a large face (a colour emoji or a
// Chinese one) costs little. A file FreeType cannot open with a Unicode map
// is left out (the baker would refuse the whole atlas for it).
std::optional<FallbackFace> map_fallback_face(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::optional<FallbackFace>> mapped;
  std::lock_guard lock(mutex);
  // Failures are remembered too: a path that once gave nothing is stored as nullopt and is not
  // opened again.
  if (auto it = mapped.find(path); it != mapped.end()) return it->second;
  // Inserts the entry as nullopt first, so each early return below leaves the failure recorded.
  // The reference stays valid because the lock is held throughout.
  std::optional<FallbackFace>& out = mapped[path];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  void* at = MAP_FAILED;
  // The mapping outlives the descriptor, which is closed right after whether or not mmap
  // succeeded.
  if (::fstat(fd, &st) == 0 && st.st_size > 4) at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return out;
  std::span<const unsigned char> bytes(static_cast<const unsigned char*>(at), std::size_t(st.st_size));
  FT_Library lib = nullptr;
  bool usable = false, colour = false;
  // FreeType is only started for bytes that pass the cheap header check; its library and face are
  // temporary and are released before the mapping is handed out.
  if (looks_like_font(bytes) && FT_Init_FreeType(&lib) == 0) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0) {
      usable = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
      colour = FT_HAS_COLOR(face);
      FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
  }
  // Only a rejected file is unmapped. A usable one stays mapped, since the stored face and the
  // definitions point straight into it.
  if (!usable) {
    ::munmap(at, bytes.size());
    return out;
  }
  out = FallbackFace{bytes, colour};
  return out;
}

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
  // The comparisons below read four bytes, so anything shorter is turned away first.
  if (b.size() <= 3) return false;
  return std::memcmp(b.data(), "true", 4) == 0 || std::memcmp(b.data(), "OTTO", 4) == 0 ||
         (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0);
}

// This desktop keeps no variable interface face at a fixed path: the kit's
// own faces draw the interface, and a caller that has a system face names it.
BuiltFonts build_fonts(bool no_system_fonts) {
  if (no_system_fonts) return build_fonts_from(true, {}, {});
  return build_fonts_from(false, {}, {}, platform::fallback_face_files());
}

BuiltFonts build_fonts_from(bool no_system_fonts, const std::string& text_path, const std::string& mono_path,
                            std::span<const std::filesystem::path> fallback_files) {
  BuiltFonts out;
  FontDefinitions& d = out.definitions;
  // The toolkit's own font is built into its atlas; it has no bytes here.
  d.fonts[std::string(kToolkitDefaultFont)] = {};
  static constexpr const char* kNames[] = {"figtree-400", "figtree-500", "figtree-600", "figtree-700",
                                           "figtree-800", "inter-400",   "inter-500",   "inter-600",
                                           "jbm-400",     "jbm-500",     "phosphor",    "phosphor-fill"};
  for (const char* name : kNames)
    if (auto bytes = embedded(name); !bytes.empty()) d.fonts[name] = {bytes, {}};

  // A slot left empty means that face was not found; list() drops empty names, so the families
  // need no separate case.
  std::string sys_text[5], sys_mono[2];
  if (!no_system_fonts) {
    if (auto bytes = read_system_font(text_path); !bytes.empty()) {
      out.system_text_found = true;
      // One file serves five instances that share the same bytes and differ in the wght axis.
      // Index 1 becomes "system-text-510" and goes to ui-medium. The optical size stays 17
      // whatever size is drawn.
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

  // Colour emoji first among them: its characters are taken by nothing
  // else, and a plain face after it would otherwise give some of them.
  std::vector<std::string> fallbacks;
  if (!no_system_fonts) {
    std::vector<std::pair<std::string, FallbackFace>> found;
    // Numbers count usable files only: if the second of three fails, the third is named
    // "fallback-1".
    for (const std::filesystem::path& file : fallback_files)
      if (std::optional<FallbackFace> face = map_fallback_face(file))
        found.emplace_back("fallback-" + std::to_string(found.size()), *face);
    // Names were given before this step, so "fallback-2" may come first. Stable, to keep the given
    // order within the emoji faces and within the plain ones.
    std::stable_partition(found.begin(), found.end(), [](const auto& f) { return f.second.emoji; });
    for (auto& [name, face] : found) {
      FontSource src{face.data, {}};
      src.emoji = face.emoji;
      d.fonts[name] = std::move(src);
      fallbacks.push_back(name);
    }
  }
  // Must run after `fallbacks` is filled, as it appends them to what it is given. With no system
  // or fallback faces, "proportional" comes out as figtree-400, inter-400, phosphor,
  // toolkit-default.
  auto list = [&](std::initializer_list<std::string> names) {
    std::vector<std::string> v;
    for (const std::string& n : names)
      if (!n.empty() && std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
    for (const std::string& n : fallbacks) v.push_back(n);
    if (std::find(v.begin(), v.end(), kToolkitDefaultFont) == v.end()) v.emplace_back(kToolkitDefaultFont);
    return v;
  };
  d.families["proportional"] = list({"figtree-400", sys_text[0], "inter-400", "phosphor"});
  d.families["ui-medium"] = list({"figtree-500", sys_text[1], "inter-500", "phosphor"});
  d.families["ui-semibold"] = list({"figtree-600", sys_text[2], "inter-600", "phosphor"});
  // inter-600 is the heaviest Inter among the built-in names, so it also backs the bold and extra
  // bold families.
  d.families["ui-bold"] = list({"figtree-700", sys_text[3], "inter-600", "phosphor"});
  d.families["ui-extrabold"] = list({"figtree-800", sys_text[4], "inter-600", "phosphor"});
  d.families["monospace"] = list({"jbm-400", sys_mono[0], "figtree-400", "inter-400", "phosphor"});
  d.families["ui-mono-medium"] = list({"jbm-500", sys_mono[1], "figtree-400", "inter-400", "phosphor"});
  // The icon families bypass list(), so neither text faces nor fallbacks can supply a character in
  // them.
  d.families["ui-icons"] = {"phosphor"};
  d.families["ui-icons-fill"] = {"phosphor-fill"};
  return out;
}

// `weight` is a step from 0 to 4, not a CSS weight: 2 gives SemiBold, while 400 is clamped to 4
// and gives ExtraBold.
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
  // Reached only by a value outside the enumeration, which gets the same font as Body.
  return {FontFamily::Proportional, 13};
}

}  // namespace palvoro::ui_kit
