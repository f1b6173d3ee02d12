// Managing the saved slide library for agents, and the slide_templates
// listing.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "editor/src/agent/library_templates.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/templates.h"

namespace palvoro::agents {
namespace {

namespace fs = std::filesystem;

// A project with one title slide (id 7) on the timeline and one (id 8) off it.
EditorState with_slides() {
  EditorState s;
  SlideItem on;
  on.id = 7;
  on.title = "Launch day";
  SlideItem off;
  off.id = 8;
  s.project.slides = {on, off};
  Slice clip;
  clip.slide = SlideRef{7, 2500, false};
  // Only slide 7 is referenced by a slice. Slide 8 exists in the project but has no clip, which is
  // what the off-timeline refusal depends on.
  s.project.slices = {clip};
  // Saves that send expected_revision are measured against this 5: the first test sends 5 and
  // passes, the refusal table sends 4 and is turned away.
  s.edit_revision = 5;
  return s;
}

// The library path is passed in by each test, so all writes stay inside its own temporary folder.
Reply call(const char* args, const EditorState* s, const fs::path& library) {
  return manage_slide_templates(json::Value::parse(args), s, library);
}

// Code and message are joined into one string, so a single comparison covers both, and an
// unexpected success shows up as "ok".
std::string failure(const Reply& r) { return r.ok ? "ok" : r.data.at("code").get<std::string>() + ": " + r.text; }

// The steps build on each other: the save yields the id and revision, the refused rename must
// leave that revision valid for the real one, and the delete empties the library again.
TEST(ManageSlideTemplates, SaveRenameAndDeleteChangeOnlyTheLibrary) {
  test::TempDir dir;
  const fs::path library = dir / "slide-templates";
  EditorState s = with_slides();
  // Saving must not add an undo entry, so the journal length is taken first and compared after the
  // save.
  const std::size_t journal_before = s.journal.entries.size();

  const Reply saved =
      call(R"({"action":"save","slide":7,"name":"Launch","keep_text":true,"expected_revision":5})", &s, library);
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.text, "Saved slide library updated. Project content and undo history are unchanged.");
  const json::Value t = saved.data.at("template");
  EXPECT_EQ(t.at("name"), "Launch");
  EXPECT_EQ(t.at("template"), "title");
  // Only keep_text was sent. The two options left out are reported as false.
  EXPECT_EQ(t.at("options").dump(), R"({"keep_custom_logo":false,"keep_pictures":false,"keep_text":true})");
  EXPECT_EQ(s.journal.entries.size(), journal_before);
  const std::string id = t.at("id").get<std::string>();
  const std::string revision = t.at("revision").get<std::string>();

  // A stale template revision leaves the name.
  const std::string stale = R"({"action":"rename","id":")" + id + R"(","name":"New","expected_template_revision":"x"})";
  // The "x" can't match the revision returned by the save. If this call had renamed the template
  // anyway, the next rename would be holding an outdated revision.
  EXPECT_EQ(failure(call(stale.c_str(), &s, library)),
            "template_library_failed: manage_slide_templates: The saved template changed. Read list_library "
            "slide_templates and review it before retrying.");
  const std::string rename = R"({"action":"rename","id":")" + id + R"(","name":"Day one","expected_template_revision":")" +
                             revision + R"("})";
  // Rename and delete work on the saved library alone and accept a null state, whereas a save with
  // a null state is refused in the table below.
  const Reply renamed = call(rename.c_str(), nullptr, library);  // works with no project open
  ASSERT_TRUE(renamed.ok) << renamed.text;
  EXPECT_EQ(renamed.data.at("template").at("name"), "Day one");

  // No expected_template_revision is sent, and the delete still goes through even though the
  // rename came after the revision was read.
  const std::string remove = R"({"action":"delete","id":")" + id + R"("})";
  const Reply deleted = call(remove.c_str(), nullptr, library);
  ASSERT_TRUE(deleted.ok) << deleted.text;
  EXPECT_EQ(deleted.data.dump(), R"({"deleted":")" + id + R"(","inserted_slides_preserved":true})");
  // The library is read back from its folder, so the check doesn't rest on what the delete reply
  // claims.
  auto listed = slide_templates::list(library);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->templates.empty());
}

TEST(ManageSlideTemplates, RefusalsLeaveTheLibraryAlone) {
  test::TempDir dir;
  const fs::path library = dir / "slide-templates";
  const EditorState s = with_slides();
  struct Row {
    const char* name;
    const char* args;
    const EditorState* state;
    // A null here means that only the prefix of the message is checked, not its wording.
    const char* want;
  };
  const std::string prefix = "template_library_failed: manage_slide_templates: ";
  // Three of the rows that pass &s send no expected_revision and get past the project revision
  // check to their own refusal. Only the row sending 4 against the project's 5 stops there.
  const Row rows[] = {
      {"no project", R"({"action":"save","slide":7,"name":"A"})", nullptr, "Open the source project first"},
      {"stale project", R"({"action":"save","slide":7,"name":"A","expected_revision":4})", &s,
       "The project changed. Read get_timeline and review the source before saving."},
      {"slide gone", R"({"action":"save","slide":9,"name":"A"})", &s, "The source slide no longer exists"},
      {"slide off the timeline", R"({"action":"save","slide":8,"name":"A"})", &s,
       "The source slide is no longer on the timeline"},
      {"template gone", R"({"action":"delete","id":"slide-0"})", &s, nullptr},
  };
  test::for_each_case(rows, [&](const Row& r) {
    const std::string got = failure(call(r.args, r.state, library));
    // This test must come before the concatenation, because adding a null char pointer to a
    // std::string is undefined behaviour.
    if (r.want) {
      EXPECT_EQ(got, prefix + r.want);
    } else {
      // rfind with position 0 can match only at the very start, so it works as a "starts with"
      // check.
      EXPECT_EQ(got.rfind(prefix, 0), 0u) << got;
    }
  });
  // The schema check comes first and reads nothing.
  for (const char* args : {R"({"action":"save","slide":7,"name":"A","expected_revision":"5"})",
                           R"({"action":"rename","id":"x"})", R"({"action":"move","id":"x"})"}) {
    // The three bad inputs are a revision sent as the string "5", a rename without a new name, and
    // an unknown action.
    const Reply r = call(args, &s, library);
    EXPECT_EQ(r.data.at("code"), "bad_arguments") << args;
  }
  // The test never creates this folder itself, so its absence shows that no refused call, not even
  // the delete, made it on the way.
  EXPECT_FALSE(fs::exists(library));
}

TEST(SlideTemplatesListing, KindsSavedLibraryAndDefaults) {
  test::TempDir dir;
  const json::Value none = slide_templates_listing(nullptr, dir / "missing");
  // A folder that does not exist counts as an empty library, not as a problem.
  EXPECT_EQ(none.at("saved_library").dump(), R"({"problems":[],"templates":[]})");
  // The key must be present and hold null when no project is open, so a reader can rely on finding
  // it.
  ASSERT_TRUE(none.contains("project_defaults"));
  EXPECT_TRUE(none.at("project_defaults").is_null());
  const json::Value& kinds = none.at("slide_templates");
  ASSERT_EQ(kinds.size(), 9u);
  EXPECT_EQ(kinds.back().at("template"), "page");
  // The kinds are looked up by position, so reordering them breaks these checks even if their
  // content is unchanged.
  EXPECT_EQ(kinds[2].at("example").dump(), R"({"body":"faster than before","title":"3×"})");
  EXPECT_EQ(kinds[6].at("picture_fields").dump(), R"(["image","after_image"])");
  EXPECT_EQ(kinds[6].at("responsive"), true);
  // A kind with no sample text still lists its fields, as empty strings.
  EXPECT_EQ(kinds[7].at("example").dump(), R"({"body":"","title":""})");
  EXPECT_EQ(kinds[1].at("uses_points"), true);
  EXPECT_EQ(kinds[1].at("picture_fields").dump(), "[]");

  // A library that cannot be listed is still a listing, with its problem.
  std::ofstream(dir / "not-a-folder") << "x";
  const json::Value broken = slide_templates_listing(nullptr, dir / "not-a-folder");
  EXPECT_TRUE(broken.at("saved_library").at("templates").empty());
  EXPECT_EQ(broken.at("saved_library").at("problems").size(), 1u);

  const EditorState s = with_slides();
  // An open project turns the null defaults into an object, even though the library is still
  // missing.
  EXPECT_TRUE(slide_templates_listing(&s, dir / "missing").at("project_defaults").is_object());
}

}  // namespace
}  // namespace palvoro::agents
