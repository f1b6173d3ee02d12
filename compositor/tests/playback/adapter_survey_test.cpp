// The start-up survey of graphics adapters: which back ends are asked, what
// each reports, and the back ends chosen from it.

#include <gtest/gtest.h>

#include <vector>

#include "gpu/src/adapter_survey.h"

namespace palvoro::gpu {
namespace {

using Kinds = std::vector<DeviceType>;

// Each case plays a machine through a callback that answers with fixed adapter lists, so no
// graphics hardware is involved. A discrete or virtual card in the first answer ends the survey;
// otherwise OpenGL is asked as well.
TEST(AdapterSurvey, OpenGlIsAskedAndAddedOnlyWithoutACardThroughTheOthers) {
  struct Case {
    const char* what;
    Kinds primary, opengl;
    bool asks_opengl;
    BackendSet set;
    bool warn;
  };
  // The third flag is OpenGL, so two leaves it out and three adds it.
  const BackendSet two{true, true, false}, three{true, true, true};
  const Case cases[] = {
      {"a discrete card", {DeviceType::Cpu, DeviceType::DiscreteGpu}, {DeviceType::Cpu}, false, two, false},
      {"a virtual card", {DeviceType::VirtualGpu}, {}, false, two, false},
      {"software only everywhere", {DeviceType::Cpu}, {DeviceType::Cpu}, true, two, false},
      {"a card only through OpenGL", {DeviceType::Cpu}, {DeviceType::IntegratedGpu}, true, three, true},
      {"no adapter at all", {}, {}, true, three, true},
      {"only OpenGL's software adapter", {}, {DeviceType::Cpu}, true, three, true},
  };
  for (const Case& c : cases) {
    std::vector<BackendSet> asked;
    const AdapterSurvey s = survey_adapters([&](BackendSet b) {
      asked.push_back(b);
      // The first question leaves OpenGL out and gets the primary list; the second asks for it
      // alone.
      return b.opengl ? c.opengl : c.primary;
    });
    ASSERT_FALSE(asked.empty()) << c.what;
    EXPECT_EQ(asked[0], two) << c.what;
    EXPECT_EQ(asked.size(), c.asks_opengl ? 2u : 1u) << c.what;
    // A wrong count above does not stop the test, so this guard keeps asked[1] within range.
    if (asked.size() == 2) {
      EXPECT_EQ(asked[1], (BackendSet{false, false, true})) << c.what;
    }
    EXPECT_EQ(s.primary, c.primary) << c.what;
    EXPECT_EQ(s.opengl.has_value(), c.asks_opengl) << c.what;
    if (s.opengl) {
      EXPECT_EQ(*s.opengl, c.opengl) << c.what;
    }
    // Being asked does not mean being added: OpenGL reporting only a software adapter is added
    // when the primary list is empty, but not when that list already has one.
    EXPECT_EQ(s.choice.set, c.set) << c.what;
    EXPECT_EQ(s.choice.warn, c.warn) << c.what;
  }
}

TEST(AdapterSurvey, ThisBuildReachesOneSoftwareAdapterThroughOpenGlAlone) {
  const AdapterSurvey s = survey_adapters();
  EXPECT_EQ(s.built, (BackendSet{false, false, true}));
  EXPECT_TRUE(s.primary.empty());  // no Direct3D 12 or Vulkan here
  ASSERT_TRUE(s.opengl);
  if (s.opengl->empty()) GTEST_SKIP() << "EGL cannot start on this machine";
  EXPECT_EQ(*s.opengl, Kinds{DeviceType::Cpu});
  EXPECT_EQ(adapter_kinds(BackendSet{false, false, true}), Kinds{DeviceType::Cpu});
  EXPECT_TRUE(s.choice.warn);
  // Choosing directly must agree with the choice made by the survey.
  EXPECT_EQ(s.choice.set, choose_backends());
}

}  // namespace
}  // namespace palvoro::gpu
