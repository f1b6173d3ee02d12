// The fallback faces on Linux: fontconfig's best match for each request,
// kept only when it really covers what was asked for.
#include "platform/src/text/fallback_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace palvoro::platform {

namespace {

std::vector<std::filesystem::path> ask_fontconfig() {
  struct Request {
    const char* pattern;
    const char* lang;     // the face must cover this language, when given
    char32_t must_have;   // ... or this character, when given
  };
  static const Request requests[] = {
      {"sans-serif", nullptr, U'A'},       {"sans-serif", nullptr, U'\u2713'},
      {"emoji:color=true", nullptr, U'\U0001F600'},
      {"sans-serif:lang=zh-cn", "zh-cn", 0}, {"sans-serif:lang=ja", "ja", 0},
      {"sans-serif:lang=ko", "ko", 0},       {"sans-serif:lang=hi", "hi", 0},
      {"sans-serif:lang=ar", "ar", 0},       {"sans-serif:lang=he", "he", 0},
  };
  std::vector<std::filesystem::path> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  for (const Request& r : requests) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(r.pattern));
    if (!pat) continue;
    if (r.must_have) {
      FcCharSet* cs = FcCharSetCreate();
      FcCharSetAddChar(cs, FcChar32(r.must_have));
      FcPatternAddCharSet(pat, FC_CHARSET, cs);
      FcCharSetDestroy(cs);
    }
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) continue;
    bool covers = false;
    if (r.lang) {
      FcLangSet* langs = nullptr;
      covers = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
               FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(r.lang)) == FcLangEqual;
    } else {
      FcCharSet* cs = nullptr;
      covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch &&
               FcCharSetHasChar(cs, FcChar32(r.must_have));
    }
    FcChar8* file = nullptr;
    if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      std::filesystem::path p(reinterpret_cast<const char*>(file));
      if (std::find(files.begin(), files.end(), p) == files.end()) files.push_back(std::move(p));
    }
    FcPatternDestroy(match);
  }
  FcConfigDestroy(config);
  return files;
}

}  // namespace

// Asked once: the answer does not change while the program runs, and asking
// costs a walk of the font configuration.
std::vector<std::filesystem::path> fallback_face_files() {
  static const std::vector<std::filesystem::path> files = ask_fontconfig();
  return files;
}

}  // namespace palvoro::platform
