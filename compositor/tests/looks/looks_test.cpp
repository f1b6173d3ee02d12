/*
 * Checks how camera looks are applied to a style and recognised from one. apply_look writes a
 * look's settings into a style; matching_look goes the other way and gives a look only when the
 * settings fit, while closest_look also names the settings that differ. Most cases therefore apply
 * a look, disturb a setting or two and compare both answers. The last test maps typed words to
 * looks.
 */
#include "compositor/src/looks/looks.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

using camera_looks::CameraLook;
using Names = std::vector<std::string_view>;

CameraStyle plain() {
  CameraStyle s;
  s.light.fix = false;
  return s;
}

CameraStyle with(CameraLook look) {
  CameraStyle s = plain();
  camera_looks::apply_look(look, s);
  return s;
}

// This also proves that the looks can be told apart: if two had the same settings, one of them
// would be recognised as the other.
TEST(CameraLooks, EveryLookMatchesItselfAfterApplying) {
  for (CameraLook look : camera_looks::all_looks()) {
    EXPECT_EQ(camera_looks::matching_look(with(look)), look) << camera_looks::look_id(look);
  }
}

TEST(CameraLooks, Recognition) {
  struct Case {
    const char* name;
    CameraStyle style;
    // Empty when no look fits; closest is still filled in then, and diff is empty whenever there
    // is a match.
    std::optional<CameraLook> match;
    CameraLook closest;
    // Compared as a list, so the order of the names counts as well as the names themselves.
    Names diff;
  };
  std::vector<Case> cases;
  cases.push_back({"plain style", plain(), CameraLook::Original, CameraLook::Original, {}});
  {
    CameraStyle s = plain();
    s.light.fix = true;
    cases.push_back({"fix on", s, CameraLook::Natural, CameraLook::Natural, {}});
  }
  {
    CameraStyle s = with(CameraLook::Studio);
    s.touch_up.even_tone = true;
    cases.push_back({"studio with even tone", s, std::nullopt, CameraLook::Studio, {"even_tone"}});
  }
  {
    CameraStyle s = with(CameraLook::Warm);
    s.lut_intensity = 0.8005f;
    cases.push_back({"warm within tolerance", s, CameraLook::Warm, CameraLook::Warm, {}});
    // The case above holds its own copy of s, so changing s here leaves it alone.
    s.lut_intensity = 0.6f;
    cases.push_back({"warm weaker", s, std::nullopt, CameraLook::Warm, {"strength"}});
  }
  {
    CameraStyle s = with(CameraLook::Film);
    // A grade at zero strength counts as no grade, so the difference is reported as colour and not
    // as strength.
    s.lut_intensity = 0;
    cases.push_back({"film grade at zero", s, std::nullopt, CameraLook::Film, {"colour"}});
    // A strength above zero brings the grade back into play, so this case turns on the file grade
    // differing from the built-in one.
    s.lut_intensity = 0.85f;
    s.lut = LutRef{LutRef::File{"/looks/teal.cube"}};
    cases.push_back({"film with a file grade", s, std::nullopt, CameraLook::Film, {"colour"}});
  }
  {
    CameraStyle s = with(CameraLook::Natural);
    // The side matters only while there is a key light: Natural still matches with it changed, but
    // Studio below does not.
    s.light.key_side = KeySide::Right;
    cases.push_back({"key side without key", s, CameraLook::Natural, CameraLook::Natural, {}});
    s = with(CameraLook::Studio);
    s.light.key_side = KeySide::Right;
    cases.push_back({"key side with key", s, std::nullopt, CameraLook::Studio, {"key_side"}});
  }
  {
    // Two steps from natural (touch up, key light) and from studio
    // (contrast, vignette): the lower index wins.
    CameraStyle s = plain();
    s.light.fix = true;
    s.touch_up.amount = 0.3f;
    s.light.key = 0.45f;
    cases.push_back({"tie", s, std::nullopt, CameraLook::Natural, {"touch_up", "key_light"}});
  }
  {
    CameraStyle s = with(CameraLook::Crisp);
    // Set in a different order from the expected names, which shows that the list follows a fixed
    // order of its own.
    s.adjust.denoise = 0.2f;
    s.adjust.exposure = 0.1f;
    s.touch_up.amount = 0.5f;
    cases.push_back({"order of names", s, std::nullopt, CameraLook::Crisp, {"touch_up", "exposure", "clean_up_noise"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(camera_looks::matching_look(c.style), c.match);
    const auto [look, diff] = camera_looks::closest_look(c.style);
    EXPECT_EQ(look, c.closest);
    EXPECT_EQ(diff, c.diff);
  }
}

TEST(CameraLooks, ApplyingTouchesOnlyLookSettings) {
  CameraStyle s;
  s.default_layout = CameraLayout::SideBySide;
  s.bubble_size = 0.4;
  s.background.choice = CameraBackground::Blur{};
  s.lut = LutRef{LutRef::File{"/a.cube"}};
  s.lut_intensity = 0.3f;
  s.adjust.tint = 0.4f;
  // Taken before any look is applied, so the layout, bubble size and background can be compared
  // with their first values.
  CameraStyle before = s;

  camera_looks::apply_look(CameraLook::Original, s);
  EXPECT_FALSE(s.lut.has_value());
  EXPECT_EQ(s.lut_intensity, 1.0f);
  EXPECT_EQ(s.adjust.tint, 0);
  EXPECT_EQ(s.default_layout, before.default_layout);
  EXPECT_EQ(s.bubble_size, before.bubble_size);
  EXPECT_EQ(s.background, before.background);

  camera_looks::apply_look(CameraLook::Mono, s);
  ASSERT_TRUE(s.lut.has_value());
  // as gives a null pointer if the grade is of another kind, so this must hold before the name is
  // read.
  ASSERT_NE(s.lut->as<LutRef::Builtin>(), nullptr);
  EXPECT_EQ(s.lut->as<LutRef::Builtin>()->name, "mono");
  EXPECT_EQ(s.adjust.grain, 0.15f);
}

// Case and surrounding white space are ignored, but the whole word must fit: "warmer" does not
// pass for Warm, and blank input gives no look.
TEST(CameraLooks, Words) {
  const std::pair<const char*, std::optional<CameraLook>> cases[] = {
      {" b&w ", CameraLook::Mono},      {"Black And WHITE", CameraLook::Mono}, {"As Recorded", CameraLook::Original},
      {"auto", CameraLook::Natural},    {"FILM", CameraLook::Film},           {"\tstudio\n", CameraLook::Studio},
      {"", std::nullopt},               {"   ", std::nullopt},                {"cinema", std::nullopt},
      {"warmer", std::nullopt},
  };
  for (const auto& [word, look] : cases) EXPECT_EQ(camera_looks::look_from_word(word), look) << '"' << word << '"';
}

}  // namespace
}  // namespace palvoro
