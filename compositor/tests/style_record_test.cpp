// The Style record as a whole: its defaults, the two keys whose absent value
// differs from their record's own, the forms and errors of the top level,
// writing, copying and comparing.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "compositor/src/style/style.h"
#include "compositor/testing/style_test_util.h"

namespace palvoro::style_test {
namespace {

// The default style of a new project, written out key by key as the
// product's documentation of the default look lists it.
constexpr const char* kDocumentedDefault = R"({
  "width": 1920, "height": 1080, "fps": 60,
  "background": {"type": "wallpaper", "name": "stage"},
  "backgroundBlur": 0.0, "padding": 0.07, "cornerRadius": 22.0, "cornerSmoothing": 0.8,
  "shadow": {"intensity": 0.6, "distance": 30.0, "angleDeg": 90.0, "blur": 60.0, "directional": true},
  "inset": {"size": 0.0, "color": [1, 1, 1, 1], "alpha": 0.35, "origin": [0.0, 0.0]},
  "zoom": {"auto": true, "scale": 2.0, "padding": 0.15, "leadInMs": 300, "holdMs": 2500, "mergeGapMs": 2500,
           "startAnimationEarly": false, "groupSize": 0.5,
           "screenSpring": {"stiffness": 125, "damping": 12, "mass": 1.5, "clamp": true, "precision": 0.002},
           "backgroundParallax": 0.125, "backgroundZoomBlur": 8.0},
  "cursor": {"visible": true, "size": 48.0, "smoothMovement": true, "smoothing": "medium", "movementSpring": null,
             "clickLookaheadMs": 500, "rapidWindowMs": 175, "teleportDistance": 500, "removeShakeThreshold": 250,
             "hideWhenIdleMs": null, "loopBeforeEndMs": null, "stopBeforeEndMs": null, "pressedScale": 0.9,
             "clickEffect": true, "clickStyle": "ring", "clickEffectMs": 450, "rippleMs": 900, "hideWhileTyping": true,
             "hideAfterKeystrokes": 3, "hideWindowMs": 1800, "tilt": true, "rotationMode": "velocity",
             "tiltPerSpeed": 12, "maxTiltDeg": 20, "tiltSmoothingMs": 120, "baseRotationDeg": 0, "shadow": true,
             "shadowOpacity": 0.3, "shadowOffsetPt": 1.5, "shadowBlurPt": 3.0, "vectorCursors": "always",
             "theme": "signature", "colors": null,
             "animation": {"intensity": 1.0, "calm": false, "morph": true, "idle": true, "appear": true, "flash": true,
                           "trailMs": 160, "trailWidth": 1.0, "spotlightRadius": 120, "spotlightDim": 0.45,
                           "glassFrost": 1.0, "loupeZoom": 2.0, "loupeSize": 1.85},
             "contrastGuard": true, "rippleAmplitude": 1.0, "rippleSize": 1.0},
  "motionBlur": {"enabled": true, "amount": 0.5, "exportSamples": 16, "previewSamples": 6},
  "audio": {"masterVolume": 1.0, "normalize": true, "targetLufs": -16.0, "truePeakDb": -1.0, "bitrate": 192000,
            "music": {"path": null, "queue": [], "repeat": true, "muted": false, "volume": 0.35, "ducking": true,
                      "duckDb": -10.0, "fadeInMs": 1500, "fadeOutMs": 2500, "loopCrossfadeMs": 1500},
            "clicks": {"enabled": false, "sound": "soft", "volume": 0.5, "maxSpeed": 2.0, "pan": 0.35,
                       "moments": {"rightClick": 1.0, "doubleClick": 1.0, "drag": 0.8, "scroll": 0.5, "hover": 0.0,
                                   "whoosh": 0.0},
                       "duck": true,
                       "custom": {"click": null, "rightClick": null, "doubleClick": null, "drag": null, "scroll": null,
                                  "hover": null, "whoosh": null}},
            "silence": {"threshold": 0.1, "windowMs": 50, "marginMs": 500}},
  "captions": {"enabled": true, "position": "bottom", "size": 40.0, "maxWidth": 0.7, "margin": 0.07, "pill": true,
               "pillOpacity": 0.6, "pillColor": [0, 0, 0, 1], "textColor": [1, 1, 1, 1],
               "highlightColor": [1.0, 0.8235294, 0.2901961, 1.0], "font": "sans", "entrance": "appear",
               "position01": null, "reveal": "lineByLine", "growth": "leftAnchored", "soundLabels": false,
               "narration": true, "theme": null, "highlight": "color", "maxWords": 0, "uppercase": false,
               "avoidCamera": true},
  "camera": {"enabled": true, "defaultLayout": "bubble", "bubbleSize": 0.28, "bubbleShape": "circle",
             "corner": "bottomRight", "position": null, "aspect": 1.0, "roundness": 0.18, "margin": 0.04,
             "zoomedScale": 1.0, "shadow": 0.35,
             "split": {"direction": "auto", "flip": false, "ratio": null, "padding": true, "cornerRadius": 0.03},
             "cutout": {"positionX": 1.0, "size": 0.5, "aspect": null, "zoomedScale": 1.0},
             "zoom": 1.2, "mirror": true, "faceTracking": true, "crop": {"x": 0, "y": 0, "width": 1, "height": 1},
             "background": {"type": "original"}, "edgeFalloff": 0.4, "hideDuringSilenceMs": null,
             "adjust": {"exposure": 0.0, "contrast": 0.0, "saturation": 0.0, "temperature": 0.0, "grain": 0.0,
                        "sharpen": 0.0, "shadows": 0.0, "highlights": 0.0, "tint": 0.0, "denoise": 0.0, "glow": 0.0,
                        "vignette": 0.0},
             "touchUp": {"amount": 0.0, "evenTone": false, "reduceShine": false},
             "light": {"fix": false, "key": 0.0, "keySide": "left"},
             "spring": {"stiffness": 170, "damping": 26, "mass": 1.0, "clamp": true, "precision": 0.002},
             "lut": null, "lutIntensity": 1.0, "refineEdge": true, "presenter": null},
  "output": {"aspect": "16:9", "crop": {"x": 0, "y": 0, "width": 1, "height": 1}, "avoidEmptyZoomArea": false,
             "downscale": "high", "supersample": false},
  "device": {"frame": "auto", "finish": "dark", "phone": "island", "tablet": "slim", "laptop": "standard"},
  "overlays": {
    "masks": {"cornerRadius": 12.0, "redactColor": [0.0823529, 0.0901961, 0.1098039, 1.0], "sensitiveFadeMs": 120,
              "highlightFadeMs": 250, "highlightFeather": 2.0},
    "magnifier": {"bevel": 0.22, "refraction": 0.6, "chromaticAberration": 0.5, "shadow": 0.35, "glass": true,
                  "follow": {"stiffness": 260, "damping": 36, "mass": 1.5, "clamp": false, "precision": 0.00001},
                  "transitionMs": 260},
    "shortcuts": {"enabled": false, "showSingleKeys": false, "size": 0.05, "position": "bottomCenter", "margin": 0.12,
                  "theme": "dark", "hidden": [], "holdMs": 1100, "fadeInMs": 140, "fadeOutMs": 240, "groupMs": 2000}},
  "processing": {"improveQuality": 0.5},
  "motion": {"feel": "calm", "joinsFeel": null, "opening": "none", "openingMs": 900, "ending": "none", "endingMs": 700,
             "between": "cut", "betweenMs": 600, "slides": null, "smoothCuts": false, "cuts": null, "cameraPop": false},
  "cards": {"look": "label", "color": "auto", "line": null, "theme": "auto", "palette": null, "size": 1.0, "dim": 0.55,
            "suggest": true, "weight": "semibold", "padding": 1.0, "corners": 1.0, "shadow": 1.0, "pointer": true,
            "lineEnd": "dot", "motion": "pop", "motionSpeed": 1.0},
  "slideBranding": {"logo": null, "includePages": false, "onEverySlide": []},
  "slideTheme": null
})";

// Ties the default style in code to the documented text in two steps: the values must be equal
// after reading, and the written keys must match. The second step is needed because the reader
// fills in missing keys and ignores unknown ones, so a key forgotten or misspelt in the text would
// pass the first.
TEST(StyleRecord, DefaultMatchesTheDocumentedDefaultStyle) {
  Style documented = read<Style>(kDocumentedDefault);
  // The documented colours are rounded to seven places; everything else is exact.
  EXPECT_NEAR(documented.captions.highlight_color.b, 74.0f / 255.0f, 1e-7);
  // 21 / 255 is 0.08235294..., which the text gives as 0.0823529; the tolerance covers the dropped
  // digits.
  EXPECT_NEAR(documented.overlays.masks.redact_color.r, 21.0f / 255.0f, 1e-7);
  // The rounded colours are replaced by the exact ones before the comparison, since equality on
  // floats would fail on the seventh decimal.
  documented.captions.highlight_color = Style::defaults().captions.highlight_color;
  documented.overlays.masks.redact_color = Style::defaults().overlays.masks.redact_color;
  EXPECT_EQ(documented, Style::defaults());

  // The writer produces every documented key, nested ones included, and no other.
  std::function<void(const json::Value&, const json::Value&, const std::string&)> same_keys =
      [&](const json::Value& a, const json::Value& b, const std::string& where) {
        // An ASSERT leaves the function it stands in, here one call of the lambda and not the
        // whole test. A mismatch therefore ends this branch, and the walk goes on with its
        // siblings.
        ASSERT_EQ(a.type(), b.type()) << where;
        // Arrays and plain values are compared by type alone; their contents were already compared
        // through the two styles above.
        if (!a.is_object()) return;
        // Equal sizes make a walk in one direction enough: if each key of `a` is in `b` and the
        // counts agree, `b` has no extra key.
        ASSERT_EQ(a.size(), b.size()) << where;
        for (auto it = a.begin(); it != a.end(); ++it) {
          ASSERT_TRUE(b.contains(it.key())) << where << "." << it.key();
          // The path grows with each level, so a failure deep inside reads like
          // "style.zoom.screenSpring.clamp".
          same_keys(it.value(), b[it.key()], where + "." + it.key());
        }
      };
  json::Value written = Style::defaults().to_value();
  // The text is parsed a second time as a plain tree, because the style read from it has already
  // lost the information on which keys were present.
  json::Value doc = parsed(kDocumentedDefault);
  // Empty branding elements and motion's unset transitions are left out when
  // written; the reader takes both forms.
  doc["slideBranding"].erase("onEverySlide");
  // The text spells these three as null while the writer omits them when unset, so they are
  // removed from the parsed text to make both trees comparable.
  for (const char* k : {"joinsFeel", "slides", "cuts"}) doc["motion"].erase(k);
  // Both trees are changed in place. The type check would otherwise see 300 in the text and 300.0
  // from the writer as different kinds of number.
  for (auto* v : {&written, &doc}) {
    // Integers and floats are both numbers to the reader.
    std::function<void(json::Value&)> numbers_as_float = [&](json::Value& x) {
      if (x.is_number()) x = x.get<double>();
      // Goes down into objects and arrays alike, so numbers inside colours and nested records are
      // converted too.
      if (x.is_structured()) {
        for (auto& e : x) numbers_as_float(e);
      }
    };
    numbers_as_float(*v);
  }
  same_keys(written, doc, "style");
}

// Covers the gap between a missing key and an empty object. For `cursor` and `motion` the two give
// different results, because the style has its own defaults for them.
TEST(StyleRecord, EmptyFormsGiveTheDefaultStyleWithItsTwoSpecialKeys) {
  for (const char* text : {"{}", "[]"}) {
    Style s = read<Style>(text);
    EXPECT_EQ(s, Style::defaults()) << text;
    EXPECT_EQ(s.cursor.theme, CursorTheme::Signature);
    EXPECT_EQ(s.cursor.click_style, ClickStyle::Ring);
    EXPECT_EQ(s.cursor.vector_cursors, VectorCursors::Always);
    // A style that says nothing about motion gets it switched off, while an empty motion object
    // would switch parts of it on.
    EXPECT_EQ(s.motion, MotionStyle::off());
    EXPECT_EQ(s.background.as<Background::Wallpaper>()->name, "stage");
    EXPECT_FALSE(s.slide_theme);
  }

  // A present but empty `cursor` takes the record's own defaults.
  Style c = read<Style>(R"({"cursor": {}})");
  EXPECT_EQ(c.cursor, CursorSettings{});
  EXPECT_EQ(c.cursor.theme, CursorTheme::Classic);
  EXPECT_EQ(c.cursor.click_style, ClickStyle::Circle);
  EXPECT_EQ(c.cursor.vector_cursors, VectorCursors::WhenLowRes);
  // Built from the style's cursor and then changed in three fields. The comparison thus fails if
  // another field ever gets a different default in one of the two places.
  CursorSettings expected = CursorSettings::style_default();
  expected.theme = CursorTheme::Classic;
  expected.click_style = ClickStyle::Circle;
  expected.vector_cursors = VectorCursors::WhenLowRes;
  EXPECT_EQ(c.cursor, expected);  // and only those three differ
}

// Motion has a default for a missing key, one for an empty object and one for a fresh style in the
// editor. The test takes one of each and then states exactly how they differ.
TEST(StyleRecord, MotionHasThreeDistinctDefaults) {
  MotionStyle absent = read<Style>("{}").motion;
  MotionStyle empty = read<Style>(R"({"motion": {}})").motion;
  MotionStyle fresh = MotionStyle::defaults();

  EXPECT_EQ(absent.opening, Entrance::None);
  EXPECT_EQ(absent.ending, Entrance::None);
  EXPECT_EQ(absent.between, Move::Cut);
  EXPECT_FALSE(absent.smooth_cuts);
  EXPECT_FALSE(absent.camera_pop);

  // An empty object takes the record's member defaults, which include a rising opening, a fading
  // ending and smooth cuts.
  EXPECT_EQ(empty, MotionStyle{});
  EXPECT_EQ(empty.opening, Entrance::Rise);
  EXPECT_EQ(empty.opening_ms, 900.0);
  EXPECT_EQ(empty.ending, Entrance::Fade);
  EXPECT_EQ(empty.between, Move::Fade);
  EXPECT_TRUE(empty.smooth_cuts);
  EXPECT_TRUE(empty.camera_pop);

  // The three optional fields are unset in both forms, so neither a missing key nor an empty
  // object brings its own joins feel or transitions.
  for (const MotionStyle* m : {&absent, &empty}) {
    EXPECT_FALSE(m->joins_feel);
    EXPECT_FALSE(m->slides);
    EXPECT_FALSE(m->cuts);
  }
  // The editor's fresh motion differs from an empty object in two keys only.
  EXPECT_EQ(fresh.joins_feel, Feel::Calm);
  EXPECT_EQ(fresh.slides, (Transition{Move::Float, 600.0}));
  // Clearing the two fields on a copy and comparing the rest proves that nothing else differs,
  // `cuts` included.
  MotionStyle trimmed = fresh;
  trimmed.joins_feel.reset();
  trimmed.slides.reset();
  EXPECT_EQ(trimmed, empty);

  // The array form gives the same as the keyed form: a short style array
  // leaves motion off, an element {} turns it on.
  EXPECT_EQ(read<Style>("[1280, 720]").motion, absent);
  // Two elements set width and height; the positions after them count as missing keys, so they
  // take the style's defaults and not those of the nested records.
  Style arr = read<Style>("[1280, 720]");
  EXPECT_EQ(arr.width, 1280u);
  EXPECT_EQ(arr.height, 720u);
  EXPECT_EQ(arr.fps, 60u);
  // The cursor lies beyond the end of the short array and gets the style's pointer, just as with a
  // missing key. An element {} in its place would give the plain record.
  EXPECT_EQ(arr.cursor, CursorSettings::style_default());
}

// Covers the top-level keys, the limits of the array form, and which error is reported when input
// has more than one.
TEST(StyleRecord, TopLevelKeysAndErrors) {
  // The array form takes up to 24 elements, one per key; the 25th fails. Nested records refuse
  // null but accept {}, while `slideTheme` is optional and takes null. Keys are matched by case,
  // so "Width" is an unknown key and its string value causes no error.
  const Case cases[] = {
      {R"({"width": 1280})", "ok"},
      {R"({"width": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"fps": 30.0})", "invalid type: floating point `30.0`, expected u32"},
      {R"({"padding": 1})", "ok"},
      {R"({"padding": null})", "invalid type: null, expected f32"},
      // Byte order: `height` comes before `width`.
      {R"({"width": "a", "height": "b"})", R"(invalid type: string "b", expected u32)"},
      {R"({"Width": "800", "other": {"x": 1}})", "ok"},
      {R"({"slideTheme": null})", "ok"},
      {R"({"slideTheme": "midnight"})", "ok"},
      {R"({"slideTheme": "apricot"})", "ok"},
      {R"({"slideTheme": "Paper"})",
       "unknown variant `Paper`, expected one of `paper`, `stage`, `vovozez`, `minimal`, `midnight`, `bold`"},
      {R"({"processing": {}})", "ok"},
      {R"({"processing": []})", "ok"},
      {R"({"processing": [0.2, 0.3]})", "invalid length 2, expected fewer elements in array"},
      {R"({"processing": null})", "invalid type: null, expected struct Processing"},
      {R"({"zoom": null})", "invalid type: null, expected struct ZoomSettings"},
      {R"({"camera": null})", "invalid type: null, expected struct CameraStyle"},
      {R"({"motion": null})", "invalid type: null, expected struct MotionStyle"},
      {R"("style")", R"(invalid type: string "style", expected struct Style)"},
      {R"(null)", "invalid type: null, expected struct Style"},
      {R"([1, 2, 3, ["system"], 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, null])", "ok"},
      {R"([1, 2, 3, ["system"], 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, null, 1])",
       "invalid length 25, expected fewer elements in array"},
      // A nested error is the innermost message alone.
      {R"({"captions": {"textColor": [1, 1, 1]}})", "invalid length 3, expected an array of length 4"},
  };
  expect_cases<Style>(cases);

  // Mixes an integer for a float field and the object form of a theme, with the height left out to
  // show that it keeps its default.
  Style s = read<Style>(R"({"width": 1280, "padding": 1, "slideTheme": {"midnight": null}})");
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.height, 1080u);
  EXPECT_EQ(s.padding, 1.0f);
  EXPECT_EQ(s.slide_theme, SlideTheme::Midnight);
  EXPECT_EQ(read<Style>(R"({"slideTheme": "apricot"})").slide_theme, SlideTheme::Vovozez);
  // The misspelt key is ignored without an error, so the width stays at the default 1920.
  EXPECT_EQ(read<Style>(R"({"Width": 800})").width, 1920u);
}

// Fixes the written form: the set and order of the top-level keys, and how 32-bit floats look once
// they are stored as doubles.
TEST(StyleRecord, WrittenValueHasEveryKeyInByteOrderWithWidenedFloats) {
  json::Value v = Style::defaults().to_value();
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // The 24 keys in byte order, where a name comes before a longer one that starts with it:
  // "background", then "backgroundBlur". A new style field needs its key added at the sorted
  // place.
  const std::vector<std::string> expected = {
      "audio",   "background", "backgroundBlur", "camera",   "captions",      "cards",      "cornerRadius", "cornerSmoothing",
      "cursor",  "device",     "fps",            "height",   "inset",         "motion",     "motionBlur",   "output",
      "overlays", "padding",   "processing",     "shadow",   "slideBranding", "slideTheme", "width",        "zoom"};
  EXPECT_EQ(keys, expected);

  std::string text = json::dump_compact(v);
  // The nearest float to 0.07 is not 0.07, and the difference shows when it is widened to a
  // double. The longer digits are expected output; rounding them would change the text.
  EXPECT_NE(text.find(R"("padding":0.07000000029802322)"), std::string::npos);
  EXPECT_NE(text.find(R"("cornerSmoothing":0.800000011920929)"), std::string::npos);
  // 22 is exact in both widths, so widening adds no digits, and the trailing .0 keeps it a float
  // in the text.
  EXPECT_NE(text.find(R"("cornerRadius":22.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("slideTheme":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("shadow":0.3499999940395355)"), std::string::npos);       // camera shadow, f32
  EXPECT_NE(text.find(R"("edgeFalloff":0.4000000059604645)"), std::string::npos);  // f32
  EXPECT_NE(text.find(R"("bubbleSize":0.28)"), std::string::npos);                 // f64 stays as it is
  EXPECT_EQ(text.find("halo"), std::string::npos);

  // Everything written reads back to the same style.
  auto back = Style::from_value(v);
  // Checked before the result is dereferenced below, so a failed read is reported as such.
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, Style::defaults());
}

// Fills the optional, nested and variant parts with values other than the defaults, because a
// field lost by the reader or the writer would go unnoticed if it held its default.
TEST(StyleRecord, ChangedStyleRoundTripsThroughItsValue) {
  Style s;
  s.width = 1080;
  s.height = 1920;
  s.background.choice = Background::Gradient{{{Color::rgba(1, 0, 0), 0.25f}, {Color::rgba(0, 0, 1), 0.75f}}, 45.0f};
  s.cursor.theme = CursorTheme::Dot;
  // The pointer colours must be complete: the reader refuses an object that lacks one of the four.
  s.cursor.colors = CursorColors{Color::rgba(1, 1, 1), Color::rgba(0, 0, 0), Color::rgba(1, 0, 0), Color::rgba(0, 1, 0)};
  // A spring with default values is still a set one. Writing it as null would read back as unset
  // and fail the comparison.
  s.cursor.movement_spring = SpringConfig{};
  s.cursor.hide_when_idle_ms = 3000;
  // 0.1 has no exact float form, so this also checks that widening to double on writing and
  // narrowing on reading gives back the same float.
  s.camera.background.choice = CameraBackground::Blur{0.1f};
  s.camera.lut = LutRef{LutRef::File{"/looks/warm.cube"}};
  s.camera.presenter = PresenterStyle{"look-1", "Ada"};
  s.camera.position = Pair64{0.5, 0.5};
  s.audio.music.path = "song.mp3";
  s.audio.music.queue = {{"a.mp3"}, {"b.mp3"}};
  s.audio.clicks.custom.whoosh = "whoosh.wav";
  s.captions.position01 = Pair32{0.5f, 0.9f};
  s.captions.theme = SlideTheme::Bold;
  // Two equal labels, to show that the list survives without being merged.
  s.overlays.shortcuts.hidden = {"⌘Z", "⌘Z"};
  s.motion = MotionStyle::defaults();
  // Together with the defaults assigned above, which set the joins feel and the slide transition,
  // this fills the three motion keys that are left out when unset.
  s.motion.cuts = Transition{Move::ZoomThrough, 300};
  s.cards.look = CalloutLook::Ring;
  s.cards.color = CalloutColor{CalloutColorKind::Custom, 0xAABBCC};
  s.cards.palette = SlideTheme::Vovozez;
  s.slide_branding.logo = Logo{"logo.svg", LogoPosition::TopRight, 1.5, LogoMotion::Legacy, true};
  // One default element is enough to make the writer include the list, which it leaves out when
  // empty.
  s.slide_branding.on_every_slide.push_back(SlideElement{});
  s.slide_theme = SlideTheme::Midnight;

  auto back = Style::from_value(s.to_value());
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, s);
  // Both comparisons are used: plain equality, and `eq`, which differs from it in how it treats
  // NaN.
  EXPECT_TRUE(back->eq(s));
  // The direct writer gives what the declaration-ordered writer gives, sorted.
  EXPECT_EQ(s.to_value(), json::sorted(json_write(s, json::WriteOpts{true, true})));
}

TEST(StyleRecord, NonFiniteNumbersAreNeverWrittenAsNull) {
  Style s;
  s.padding = std::numeric_limits<float>::quiet_NaN();
  s.cursor.size = std::numeric_limits<double>::infinity();
  s.audio.master_volume = -std::numeric_limits<double>::infinity();
  // An optional field that is set but holds NaN. It must come out as 0, since null would mean that
  // the field is unset.
  s.camera.hide_during_silence_ms = std::nan("");
  s.inset.color.g = std::numeric_limits<float>::quiet_NaN();

  json::Value v = s.to_value();
  EXPECT_EQ(v["padding"], 0.0);
  // Colours are written as arrays in the order red, green, blue, alpha, so index 1 is the green
  // value set to NaN above.
  EXPECT_EQ(v["inset"]["color"][1], 0.0);
  EXPECT_EQ(v["cursor"]["size"], std::numeric_limits<double>::max());
  EXPECT_EQ(v["audio"]["masterVolume"], -std::numeric_limits<double>::max());
  EXPECT_EQ(v["camera"]["hideDuringSilenceMs"], 0.0);

  // The look of the project stays readable.
  auto back = Style::from_value(v);
  // This is the point of the replacement: with null under `padding` the whole style would fail
  // with "invalid type: null, expected f32".
  PV_ASSERT_OK(back);
  EXPECT_EQ(back->padding, 0.0f);
  // The replacement is one way. What was infinite comes back as the largest finite double, so such
  // a style does not equal its original after a round trip.
  EXPECT_EQ(back->cursor.size, std::numeric_limits<double>::max());
  EXPECT_EQ(back->inset.color.g, 0.0f);
}

// Shows why two comparisons exist. With plain equality a style holding a NaN would differ from its
// own copy and look edited; `eq` accepts a NaN that has the same bits.
TEST(StyleRecord, EqualityTreatsTheSameNaNAsEqual) {
  Style a;
  a.padding = std::numeric_limits<float>::quiet_NaN();
  a.cursor.hide_when_idle_ms = std::nan("");
  // Puts a NaN inside the background variant as well, so `eq` has to apply its rule in nested
  // values and not just in top-level fields.
  a.background.choice = Background::Solid{Color::rgba(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
  Style copy = a;
  EXPECT_FALSE(a == copy);  // plain equality: NaN never equals
  EXPECT_TRUE(a.eq(copy));  // an unchanged copy is no edit

  Style b = copy;
  // Negating a NaN flips its sign bit, so both are NaN but their bits differ, and `eq` reports a
  // change. The other NaN fields still match, which leaves padding as the sole cause.
  b.padding = -std::numeric_limits<float>::quiet_NaN();  // other bits
  EXPECT_FALSE(a.eq(b));

  Style zero, negative_zero;
  zero.padding = 0.0f;
  negative_zero.padding = -0.0f;
  // The two zeros have different bits yet count as equal, so `eq` cannot be a pure comparison of
  // bits: equal numbers match, and bits matter for NaN.
  EXPECT_TRUE(zero.eq(negative_zero));
}

// Makes one small edit at a time on a copy and checks that both comparisons see it and that the
// source stays as it was. A new style field is best given a row here.
TEST(StyleRecord, CloneSharesNothingAndEqualitySeesEveryNestedField) {
  Style original;
  // The list needs one entry, because the "hidden label" edit below overwrites element 0.
  original.overlays.shortcuts.hidden = {"⌘C"};
  Style copy = original;
  EXPECT_TRUE(copy.eq(original));

  // A name for the failure message and the change to make. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Edit {
    const char* what;
    void (*apply)(Style&);
  };
  // Each edit must leave a value that differs from the default style. Some set an optional field
  // to an empty record, as with `LutRef{}` or a presenter with empty strings, which checks that
  // set but empty is not taken for unset.
  const Edit edits[] = {
      {"cursor size", [](Style& s) { s.cursor.size = 40; }},
      {"hidden label", [](Style& s) { s.overlays.shortcuts.hidden[0] = "⌘V"; }},
      {"background choice", [](Style& s) { s.background.choice = Background::System{}; }},
      {"wallpaper name", [](Style& s) { s.background.choice = Background::Wallpaper{"dunes"}; }},
      {"camera background amount", [](Style& s) { s.camera.background.choice = CameraBackground::Dim{0}; }},
      {"lut", [](Style& s) { s.camera.lut = LutRef{}; }},
      {"presenter name", [](Style& s) { s.camera.presenter = PresenterStyle{"", ""}; }},
      {"spring clamp", [](Style& s) { s.zoom.screen_spring.clamp = false; }},
      {"slide transition", [](Style& s) { s.motion.slides = Transition{Move::Cut, 0}; }},
      {"card colour", [](Style& s) { s.cards.color.kind = CalloutColorKind::Ink; }},
      {"branding logo", [](Style& s) { s.slide_branding.logo = Logo{}; }},
      {"branding element", [](Style& s) { s.slide_branding.on_every_slide.emplace_back(); }},
      {"slide theme", [](Style& s) { s.slide_theme = SlideTheme::Paper; }},
      {"processing", [](Style& s) { s.processing.improve_quality = 1; }},
      {"music queue", [](Style& s) { s.audio.music.queue.push_back({"x"}); }},
      {"crop", [](Style& s) { s.output.crop.width = 0.5; }},
  };
  for (const auto& e : edits) {
    // A new copy for each edit, so that a difference from an earlier row cannot hide a field which
    // the comparison misses.
    Style changed = original;
    e.apply(changed);
    // Both comparisons are checked since they could fall out of step: a field covered by one and
    // forgotten in the other shows up here.
    EXPECT_FALSE(changed.eq(original)) << e.what;
    EXPECT_FALSE(changed == original) << e.what;
  }
  EXPECT_TRUE(copy.eq(original));
  // If copies shared the list, the edit to "⌘V" would have reached this element too. The check on
  // `copy` above could not show that alone, as both styles would have changed together.
  EXPECT_EQ(original.overlays.shortcuts.hidden[0], "⌘C");
}

// Covers the entry point that loads a project's style, where a missing style and a null one lead
// to different results.
TEST(StyleRecord, ProjectStyleLoading) {
  auto absent = compositor::load_project_style(std::nullopt);
  ASSERT_TRUE(absent);
  // No value at all is not an error: a project without a style gets the default one.
  EXPECT_EQ(*absent, Style::defaults());

  // A null that is present goes through the reader like other input and fails, so callers must
  // pass nullopt, not null, to say that there is no style.
  auto null_style = compositor::load_project_style(json::Value(nullptr));
  ASSERT_FALSE(null_style);
  // The full text puts "parsing project style: " in front of the reader's message, while `cause()`
  // in the next check returns that message alone.
  EXPECT_EQ(null_style.error().to_string(), "parsing project style: invalid type: null, expected struct Style");
  EXPECT_EQ(null_style.error().cause(), "invalid type: null, expected struct Style");

  // One bad field fails the whole load; there is no fallback to the default for that field.
  auto bad = compositor::load_project_style(parsed(R"({"fps": 30.0})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "parsing project style: invalid type: floating point `30.0`, expected u32");

  // The same key and number as above, written as an integer, loads. The difference between 30.0
  // and 30 is the form of the number alone.
  auto fps = compositor::load_project_style(parsed(R"({"fps": 30})"));
  ASSERT_TRUE(fps);
  EXPECT_EQ(fps->fps, 30u);
}

}  // namespace
}  // namespace palvoro::style_test
