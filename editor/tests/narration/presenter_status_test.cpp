/*
 * Checks how a job, a clip, an engine and a speech length become one presenter row with its text,
 * badge and button, going through no clip, running, failed and ready.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/src/narration/presenter_status.h"

namespace palvoro {
namespace {

TEST(PresenterStatus, ShowsOneStateWithItsTextsAndRequests) {
  // Both leading labels go and the text ends at the first sentence.
  EXPECT_EQ(short_error("heygen: render failed: The avatar is busy. Try later. Thanks."), "The avatar is busy");
  const std::string seventy(70, 'x');
  // 70 letters become 59 and an ellipsis, 60 characters in all.
  std::string cut(59, 'x');
  cut.append("…");
  EXPECT_EQ(short_error(seventy), cut);

  using Row = PresenterStatusRow;
  PresenterStatusInput none;
  EXPECT_EQ(presenter_status(none).kind, Row::Kind::NoClip);
  EXPECT_EQ(presenter_status(none).button->label, "Make");

  PresenterJob running{true, "Rendering on HeyGen", std::nullopt};
  PresenterStatusInput busy;
  busy.job = &running;
  // With a clip present as well, the running job decides the state.
  busy.clip = ClipMeta{};
  EXPECT_EQ(presenter_status(busy).kind, Row::Kind::Running);
  EXPECT_EQ(presenter_status(busy).text, "Rendering on HeyGen");

  PresenterJob failed{false, "", std::string("heygen: Quota exceeded. Upgrade.")};
  PresenterStatusInput broke;
  broke.job = &failed;
  broke.audio_seconds = 65;
  const auto f = presenter_status(broke);
  EXPECT_EQ(f.badge, std::optional<std::string>("Presenter failed"));
  EXPECT_EQ(f.text, "Quota exceeded");
  EXPECT_EQ(f.button->label, "Retry");
  EXPECT_NE(f.button->tooltip.find("for 1 min 5 s of video with"), std::string::npos) << f.button->tooltip;

  PresenterStatusInput ready;
  ready.clip = ClipMeta{};
  ready.clip->engine = "avatar_iii";
  // The clip's engine differs from the wanted one, so a redo is offered; once both are avatar_iii,
  // the button goes.
  ready.engine_to_use = "avatar_v";
  const auto r = presenter_status(ready);
  EXPECT_EQ(r.text, " Presenter clip ready · Avatar III");
  EXPECT_EQ(r.button->label, "Redo in Avatar V");
  EXPECT_EQ(r.button->request, Row::kRedoRequest);
  ready.engine_to_use = "avatar_iii";
  EXPECT_FALSE(presenter_status(ready).button);
}

}  // namespace
}  // namespace palvoro
