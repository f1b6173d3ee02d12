#include "compositor/src/text/fonts.h"

#include <cstdlib>

#include "platform/src/text/fallback_faces.h"

namespace palvoro {

namespace {

// The system locale as a language tag ("de_DE.UTF-8" gives "de-DE").
std::string system_locale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    if (auto dot = s.find_first_of(".@"); dot != std::string::npos) s.resize(dot);
    if (s == "C" || s == "POSIX" || s.empty()) continue;
    for (char& c : s) {
      if (c == '_') c = '-';
    }
    return s;
  }
  return "en-US";
}

}  // namespace

namespace overlay_fonts {

OverlayTextRenderer create() {
  OverlayTextRenderer r;
  r.fonts = std::make_unique<text::FontSystem>();
  text::FontSystem& db = *r.fonts;
  // The desktop's installed fonts; the program's own faces where it has none.
  db.load_system_fonts();
  if (db.face_count() == 0) {
    for (const char* name : {"Figtree-SemiBold", "Figtree-Medium", "Figtree-Bold", "JetBrainsMono-Medium"}) {
      text::load_builtin(db, name);
    }
    r.family = "Figtree";
  }
  if (r.family) db.set_generic(text::Generic::SansSerif, *r.family);
  db.set_locale("en-US");
  return r;
}

}  // namespace overlay_fonts

namespace card_fonts {

std::unique_ptr<text::FontSystem> create() {
  auto db = std::make_unique<text::FontSystem>();
  // The icon faces draw slides' icon elements; the card texts ask for Inter.
  for (const char* name : {"Figtree-Regular", "Figtree-Medium", "Figtree-SemiBold", "Figtree-Bold", "Figtree-ExtraBold",
                           "JetBrainsMono-Regular", "JetBrainsMono-Medium", "Inter-Medium", "Phosphor",
                           "Phosphor-Fill"}) {
    text::load_builtin(*db, name);
  }
  // Characters our own faces lack (emoji, other scripts) come from the
  // installed faces the desktop names for them.
  db->load_system_fonts(platform::fallback_face_files());
  db->set_generic(text::Generic::SansSerif, "Figtree");
  db->set_locale("en-US");
  return db;
}

}  // namespace card_fonts

namespace captions {

std::unique_ptr<text::FontSystem> new_font_system() {
  auto db = std::make_unique<text::FontSystem>();
  db->load_system_fonts();
  for (const char* name : {"Figtree-SemiBold", "Figtree-Medium", "Figtree-Bold", "JetBrainsMono-Medium"}) {
    text::load_builtin(*db, name);
  }
  db->set_locale(system_locale());
  return db;
}

}  // namespace captions
}  // namespace palvoro
