// The avatar picker: which looks can present and where they are watched,
// the list's sections and search, the load states (a stored key, the key
// form, a failure and Try again), and the popover headless with a stand-in
// HeyGen account: choosing a look stores it, a look still being made cannot
// be chosen, the watch button and the menu rows open their pages, and the
// thumbnails ask for the chosen avatar's picture first.

#include "editor/src/narration/avatar_picker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include "base/testing/testing.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::avatar_picker {
namespace {

// Checks the picker from the inside out: plain functions over a list of looks, then the load steps
// on a bare state, then the chooser drawn frame by frame. Stand supplies the service, whose calls
// return what the test set and record what they were given. A fetch finishes apart from the call
// that began it, so settle has to take the answer before the state is read. In the popover tests a
// frame also collects its outcome, which the checks read after a click.
heygen::Look look(std::string id, std::string name, bool own, std::optional<std::string> status = std::nullopt,
                  std::optional<std::string> image = std::nullopt, std::optional<std::string> video = std::nullopt) {
  heygen::Look l;
  l.id = std::move(id);
  l.name = std::move(name);
  l.avatar_type = "avatar";
  l.own = own;
  l.status = std::move(status);
  l.preview_image_url = std::move(image);
  l.preview_video_url = std::move(video);
  l.default_voice_id = "voice-" + l.id;
  return l;
}

TEST(AvatarPickerList, UsableLooksWatchLinksAndSections) {
  struct Usable {
    std::optional<std::string> status;
    bool want;
  };
  // The status is matched exactly, case included: a missing one or "completed" passes, while
  // "Completed" and an empty string do not.
  for (const Usable& c : {Usable{std::nullopt, true}, Usable{"completed", true}, Usable{"processing", false},
                          Usable{"Completed", false}, Usable{"", false}})
    EXPECT_EQ(usable(look("a", "A", false, c.status)), c.want) << c.status.value_or("(none)");

  struct Watch {
    std::optional<std::string> image, video, want;
  };
  // A video is preferred to an image, and only https addresses are given out. In the fourth row
  // the http video gives nothing even though the image is https: there is no falling back.
  const Watch watches[] = {
      {"https://p/a.png", "https://p/a.mp4", "https://p/a.mp4"},
      {"https://p/a.png", std::nullopt, "https://p/a.png"},
      {"http://p/a.png", std::nullopt, std::nullopt},
      {"https://p/a.png", "http://p/a.mp4", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Watch& w : watches)
    EXPECT_EQ(watch_url(look("a", "A", false, std::nullopt, w.image, w.video)), w.want)
        << w.image.value_or("-") << " " << w.video.value_or("-");

  const std::vector<heygen::Look> looks = {look("p1", "Anna office", false), look("m1", "Me at my desk", true),
                                           look("p2", "Bruno studio", false)};
  struct Case {
    const char* query;
    std::vector<Entry> want;
  };
  // An entry is either a heading, with index 0, or no heading and an index into looks.
  const Entry own{"Your avatars", 0}, theirs{"HeyGen avatars", 0};
  // The user's own looks come first whatever their place in the input, so index 1 precedes 0 and
  // 2. A section with no match loses its heading too: "STUDIO" matches only "Bruno studio",
  // ignoring case, and leaves one heading and index 2.
  const Case cases[] = {
      {"", {own, {std::nullopt, 1}, theirs, {std::nullopt, 0}, {std::nullopt, 2}}},
      {"STUDIO", {theirs, {std::nullopt, 2}}},
      {"desk", {own, {std::nullopt, 1}}},
      {"nobody", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries(looks, c.query), c.want) << "\"" << c.query << "\"";
  EXPECT_EQ(make_your_own_page(), "https://app.heygen.com/avatars");
}

// A HeyGen account that answers what the test says, and the pages opened.
struct Stand {
  std::optional<std::string> stored;
  std::function<Result<std::vector<heygen::Look>>(const std::string&)> answer;
  // Held while saved_keys and previews grow; changed is signalled after an address is added to
  // previews.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> saved_keys, previews;
  std::vector<AvatarChoice> saved;
  std::vector<std::string> opened;

  // The callbacks hold a pointer to this Stand, so it must outlive the service and its copies.
  // They read stored and answer when called, which lets a test change either one after the service
  // is made.
  AvatarService service() {
    AvatarService s;
    s.stored_key = [this] { return stored; };
    s.list = [this](const std::string& key) { return answer(key); };
    s.save_key = [this](const std::string& key) -> Status {
      std::lock_guard lock(mutex);
      saved_keys.push_back(key);
      return {};
    };
    s.save = [this](const AvatarChoice& choice) -> Result<AiSettings> {
      saved.push_back(choice);
      // Starts from default settings and sets only the avatar, so the returned settings show the
      // choice while the caller's own stay as they were.
      AiSettings stored_settings;
      stored_settings.set_avatar(choice);
      return stored_settings;
    };
    s.open = [this](const std::string& address) { opened.push_back(address); };
    s.fetch_preview = [this](const std::string& url) -> Result<std::string> {
      std::lock_guard lock(mutex);
      previews.push_back(url);
      changed.notify_all();
      // The address is recorded before the failure is returned, so tests can count requests
      // without needing a real picture.
      return fail(Error("not a picture"));
    };
    return s;
  }
  // Returns at once if the count is already reached, and false after ten seconds. More than n also
  // passes, so exact counts need their own check.
  bool wait_previews(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return previews.size() >= n; });
  }
};

// Waits for the newest fetch to answer, taking its answer.
void settle(AvatarPickerState& state) {
  // Each poll takes the answer first and then asks whether a fetch still runs; the time limit
  // turns a stuck fetch into a failed check.
  EXPECT_TRUE(test::eventually(
      [&] {
        take_answer(state);
        return !state.fetch.running();
      },
      std::chrono::minutes(1)));
}

TEST(AvatarPickerLoad, StoredKeyListsNoKeyAsksAndAFailureOffersTryAgain) {
  Stand stand;
  int lists = 0;
  stand.answer = [&](const std::string& key) -> Result<std::vector<heygen::Look>> {
    // Counted before the key is looked at, so refused requests count as well.
    ++lists;
    if (key != "good") return fail(Error("the key was refused"));
    return std::vector<heygen::Look>{look("a", "Anna", false)};
  };
  const AvatarService service = stand.service();

  AvatarPickerState none;
  load_with_stored_key(none, service);
  EXPECT_TRUE(none.needs_key);
  EXPECT_TRUE(none.key.focus_request);
  EXPECT_EQ(none.load, Load::Idle);
  EXPECT_EQ(lists, 0);

  // A key typed into the form that lists is stored and the list shows.
  start_fetch(none, service, "good", true);
  settle(none);
  EXPECT_EQ(none.load, Load::Loaded);
  EXPECT_FALSE(none.needs_key);
  EXPECT_TRUE(none.focus_search);
  EXPECT_EQ(stand.saved_keys, std::vector<std::string>{"good"});

  // A stored key that fails leaves the failure to show, not the key form.
  stand.stored = "bad";
  AvatarPickerState failing;
  load_with_stored_key(failing, service);
  settle(failing);
  EXPECT_EQ(failing.load, Load::Failed);
  // The error text is shown with its first letter made a capital.
  EXPECT_EQ(failing.failure, "The key was refused");
  stand.stored = "good";
  load_with_stored_key(failing, service);  // Try again
  settle(failing);
  EXPECT_EQ(failing.load, Load::Loaded);
  ASSERT_EQ(failing.looks.size(), 1u);
  // Loaded, asking again lists nothing more.
  const int before = lists;
  load_with_stored_key(failing, service);
  EXPECT_EQ(lists, before);
  EXPECT_EQ(stand.saved_keys.size(), 1u) << "a stored key is not stored again";
}

class AvatarPopover : public ::testing::Test {
 protected:
  // The order matters: the widgets are installed before any frame, the first frame acts on the
  // open request, settle takes the list, and the last frame draws it.
  void SetUp() override {
    ui_kit::install(host);
    stand.stored = "good";
    stand.answer = [this](const std::string&) -> Result<std::vector<heygen::Look>> { return looks; };
    service = stand.service();
    state.open_request = true;
    frame();
    settle(state);
    frame();
  }
  // Time and screen are overwritten here, so callers set only the rest of the input. Outcomes of
  // None are not kept, which is why an empty list means that nothing was chosen.
  Outcome frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {420, 640};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui inner = root.child(ui_kit::Rect::from_size({10, 10}, {380, 60}));
    Outcome got = chooser(state, inner, presenter, settings, service);
    host.end_frame();
    time += 1.0 / 60;
    if (got.code != Code::None) outcomes.push_back(got);
    return got;
  }
  // Draws a frame first, so state changed just before the call is reflected in the lookup. The
  // first match wins if a label repeats, and the pointer is meant for use before the next frame.
  const ui_kit::AccessNode* node(std::string_view label) {
    frame();
    for (const auto& n : host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  void click(std::string_view label) {
    const ui_kit::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    // The centre is worked out before the click draws its frames, so the node is not needed once
    // they replace the tree.
    test::click_at([&](ui_kit::FrameInput in) { frame(std::move(in)); }, n->rect.center());
  }

  ui_kit::Host host;
  double time = 1;
  // Declared before service and state. Members are destroyed in reverse order, so the object the
  // callbacks point into outlasts both.
  Stand stand;
  AvatarService service;
  AvatarPickerState state;
  AiSettings settings;
  std::optional<Presenter> presenter;
  std::vector<Outcome> outcomes;
  // Only the first two have a picture address, so drawing the list asks for two thumbnails.
  std::vector<heygen::Look> looks = {
      look("mine", "Me at my desk", true, std::nullopt, "https://p/mine.png"),
      look("anna", "Anna office", false, std::nullopt, "https://p/anna.png", "https://p/anna.mp4"),
      look("wip", "Still cooking", true, "processing"),
  };
};

TEST_F(AvatarPopover, ChoosingAUsableLookStoresItAndClosesTheList) {
  ASSERT_EQ(state.load, Load::Loaded);
  EXPECT_NE(node("Me at my desk"), nullptr);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 640, std::string(gallery) + "/avatar-picker.png"));
  }
  click("Still cooking");
  EXPECT_TRUE(outcomes.empty()) << "a look still being made cannot be chosen";
  EXPECT_TRUE(stand.saved.empty());
  click("Anna office");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].code, Code::Chosen);
  ASSERT_EQ(stand.saved.size(), 1u);
  EXPECT_EQ(stand.saved[0].avatar_id, "anna");
  ASSERT_TRUE(outcomes[0].settings && outcomes[0].settings->avatar);
  EXPECT_EQ(outcomes[0].settings->avatar->name, "Anna office");
  EXPECT_EQ(node("Me at my desk"), nullptr) << "the popover closed";
}

TEST_F(AvatarPopover, WatchAndMenuRowsOpenTheirPages) {
  click("Watch Anna office on HeyGen");
  EXPECT_EQ(stand.opened, std::vector<std::string>{"https://p/anna.mp4"});
  EXPECT_TRUE(outcomes.empty()) << "the watch button does not choose the look";
  click("Make your own avatar on HeyGen");
  ASSERT_EQ(stand.opened.size(), 2u);
  EXPECT_EQ(stand.opened[1], "https://app.heygen.com/avatars");
  // The chosen avatar's own watch row comes first in the menu.
  settings.avatar = AvatarChoice::from_look(looks[1]);
  click("Watch Anna office on HeyGen");
  EXPECT_GE(stand.opened.size(), 3u);
  click("Key and more in Settings\u2026");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].code, Code::OpenSettings);
}

TEST_F(AvatarPopover, SearchNarrowsAndSaysWhenNothingMatches) {
  state.query = "anna";
  EXPECT_NE(node("Anna office"), nullptr);
  EXPECT_EQ(node("Me at my desk"), nullptr);
  state.query = "zzz";
  frame();
  bool said = false;
  // The message is looked for among the drawn shapes by its exact text, not among the
  // accessibility nodes.
  for (const auto& s : host.shapes()) said = said || s.text == "No avatar matches that search.";
  EXPECT_TRUE(said);
}

TEST_F(AvatarPopover, ThumbnailsAreAskedOnceAndTheChosenAvatarsPictureWins) {
  // The rows in view ask for their pictures, each once, whatever comes of it.
  ASSERT_TRUE(stand.wait_previews(2));
  // Further frames give a repeated request the chance to appear; a retry of a failed picture would
  // make the list longer than two.
  for (int i = 0; i < 5; ++i) frame();
  {
    // The block releases the lock before wait_previews below, which takes the same mutex, as
    // fetch_preview does.
    std::lock_guard lock(stand.mutex);
    EXPECT_EQ(stand.previews, (std::vector<std::string>{"https://p/mine.png", "https://p/anna.png"}));
  }
  AvatarChoice chosen = AvatarChoice::from_look(looks[1]);
  // Differs from the address in the look itself, so the recorded request tells which of the two
  // was used.
  chosen.preview_image_url = "https://p/anna-chosen.png";
  settings.avatar = chosen;
  EXPECT_FALSE(thumbnail_for(state, host, service, "anna", settings)) << "a failed picture stays without one";
  EXPECT_FALSE(thumbnail_for(state, host, service, "nobody", settings));
  ASSERT_TRUE(stand.wait_previews(3));
  std::lock_guard lock(stand.mutex);
  EXPECT_EQ(stand.previews.back(), "https://p/anna-chosen.png");
  EXPECT_EQ(stand.previews.size(), 3u) << "an id no one knows asks for nothing";
}

}  // namespace
}  // namespace palvoro::avatar_picker
