// The agent asset stage: staged pictures, publishing, and what a failed or
// dry-run batch leaves behind.

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/testing.h"
#include "editor/src/state/asset_stage.h"

namespace palvoro::projects {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const char* bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Counts direct children only, dot folders included. A folder that can't be opened counts as 0
// instead of throwing, so a result of 0 means either empty or missing.
std::size_t entries(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

TEST(AgentStage, APictureFromOutsideIsPublishedWhereTheDocumentNamesIt) {
  test::TempDir dir;
  const fs::path project = dir / "Demo.palvoro";
  fs::create_directories(project);
  write(dir / "elsewhere" / "shot.png", "png bytes");

  auto stage = create_agent_stage(project);
  ASSERT_TRUE(stage) << stage.error().to_string();
  // The last part of the destination is the stage's name, and the same name between a dot and
  // ".stage" makes the staging folder. Both lie inside the project folder.
  const std::string name = stage->destination().filename().string();
  EXPECT_EQ(name.rfind("agent-", 0), 0u);
  EXPECT_EQ(stage->staging(), project / ("." + name + ".stage"));
  EXPECT_TRUE(fs::is_directory(stage->staging()));

  auto named = stage_picture_path(*stage, dir / "elsewhere" / "shot.png");
  ASSERT_TRUE(named) << named.error().to_string();
  // The path is relative to the project and already names the published place, although the file
  // still sits in the staging folder. A document can therefore store it before the commit and
  // needs no change after it.
  EXPECT_EQ(*named, fs::path("assets") / name / "assets" / "slides" / "shot.png");
  // Before publishing the staged copy is read through the stage.
  EXPECT_TRUE(fs::exists(unstage_path(*stage, *named)));
  // A file already in the stage keeps its place: no second copy.
  auto again = stage_picture_path(*stage, stage->staging() / "assets" / "slides" / "shot.png");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *named);
  EXPECT_EQ(entries(stage->staging() / "assets" / "slides"), 1u);

  ASSERT_TRUE(commit_staged_asset(*stage));
  EXPECT_TRUE(fs::exists(project / *named));
  EXPECT_FALSE(fs::exists(stage->staging()));
  stage = create_agent_stage(project);  // dropping the published one deletes nothing
  EXPECT_TRUE(fs::exists(project / *named));
}

TEST(AgentStage, AnEmptyOrDroppedStageLeavesNothing) {
  test::TempDir dir;
  const fs::path project = dir / "Demo.palvoro";
  fs::create_directories(project);
  write(dir / "shot.png", "png");
  // Declared outside both blocks so that the path outlives each stage and can be looked up once
  // its destructor has run.
  fs::path staging;
  {
    auto empty = create_agent_stage(project);
    ASSERT_TRUE(empty);
    staging = empty->staging();
    // Committing a stage with no pictures succeeds, yet creates neither a destination nor the
    // `assets` folder above it.
    ASSERT_TRUE(commit_staged_asset(*empty));
    EXPECT_FALSE(fs::exists(project / "assets"));
  }
  EXPECT_FALSE(fs::exists(staging));
  {
    // A failed or dry-run batch drops its stage unpublished.
    auto dropped = create_agent_stage(project);
    ASSERT_TRUE(dropped);
    staging = dropped->staging();
    ASSERT_TRUE(stage_picture_path(*dropped, dir / "shot.png"));
  }
  EXPECT_FALSE(fs::exists(staging));
  // The count includes dot folders, so a leftover staging folder from either block would show
  // here.
  EXPECT_EQ(entries(project), 0u);
}

TEST(AgentStage, PublishingOntoAnExistingDestinationMovesNothing) {
  test::TempDir dir;
  const fs::path project = dir / "Demo.palvoro";
  fs::create_directories(project);
  write(dir / "shot.png", "png");
  auto stage = create_agent_stage(project);
  ASSERT_TRUE(stage);
  ASSERT_TRUE(stage_picture_path(*stage, dir / "shot.png"));
  // Made only after the stage exists, because the destination's name is known from the stage.
  fs::create_directories(stage->destination());  // left by an earlier run, even empty
  const Status published = commit_staged_asset(*stage);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().to_string(), "asset destination already exists");
  // The refusal comes before anything is moved: the destination gains no entry and the picture
  // stays in the staging folder.
  EXPECT_EQ(entries(stage->destination()), 0u);
  EXPECT_TRUE(fs::exists(stage->staging() / "assets" / "slides" / "shot.png"));
}

TEST(AgentStage, AMissingPictureIsRefusedAsItIs) {
  test::TempDir dir;
  auto stage = create_agent_stage(dir.path());
  ASSERT_TRUE(stage);
  // The source must exist when it is staged; a path that leads nowhere gives an error and no
  // document path.
  EXPECT_FALSE(stage_picture_path(*stage, dir / "nowhere.png"));
  // The project folder must exist beforehand, as making a stage does not create it.
  EXPECT_FALSE(create_agent_stage(dir / "no such project"));
}

}  // namespace
}  // namespace palvoro::projects
