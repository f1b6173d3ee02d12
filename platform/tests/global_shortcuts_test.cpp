// The desktop's global shortcuts portal, spoken to through the real portal
// front end on a private bus, with a back end of the test's own that binds
// without a dialog and presses the shortcuts.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/testing/testing.h"
#include "platform/src/host/global_shortcuts.h"
#include "platform/testing/test_shortcuts_portal.h"

namespace palvoro::platform::global_shortcuts {
namespace {

// The ids of pressed shortcuts, as the portal's thread hands them over.
struct Presses {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> ids;
  void add(std::string_view id) {
    std::lock_guard lock(m);
    ids.emplace_back(id);
    cv.notify_all();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return ids.size() >= n; });
  }
};

// The outcome of one binding, as the portal's thread hands it over.
struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> text;  // "ok: id id" or the error
  std::function<void(Result<std::vector<std::string>>)> done() {
    return [this](Result<std::vector<std::string>> r) {
      std::string t = r ? "ok:" : r.error().to_string();
      if (r)
        for (const auto& id : *r) t += " " + id;
      std::lock_guard lock(m);
      text = t;
      cv.notify_all();
    };
  }
  std::string wait() {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return text.has_value(); });
    return text.value_or("no answer");
  }
};

TEST(GlobalShortcutsPortal, BoundShortcutsArePressedThroughThePortal) {
  test::TempDir dir;
  testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir.path())) GTEST_SKIP() << *why;
  Presses presses;
  auto client = Portal::open([&](std::string_view id) { presses.add(id); });
  PV_ASSERT_OK(client);

  Outcome first;
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+2"},
                   {"add-marker", "Add marker", "CTRL+ALT+SHIFT+M"}},
                  first.done());
  EXPECT_EQ(first.wait(), "ok: stop-recording add-marker");
  auto bound = portal.wait_for_binding(1);
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->size(), 2u);
  EXPECT_EQ((*bound)[0].id, "stop-recording");
  EXPECT_EQ((*bound)[0].description, "Start / stop recording");
  EXPECT_EQ((*bound)[0].preferred_trigger, "CTRL+ALT+SHIFT+2");

  portal.activate("add-marker");
  ASSERT_TRUE(presses.wait_for(1));
  EXPECT_EQ(presses.ids[0], "add-marker");

  // Bound again with another chord: a new session, whose presses arrive; the
  // old session's would not.
  Outcome second;
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+9"}}, second.done());
  EXPECT_EQ(second.wait(), "ok: stop-recording");
  bound = portal.wait_for_binding(2);
  ASSERT_TRUE(bound);
  EXPECT_EQ((*bound)[0].preferred_trigger, "CTRL+ALT+SHIFT+9");
  portal.activate("stop-recording");
  ASSERT_TRUE(presses.wait_for(2));
  EXPECT_EQ(presses.ids[1], "stop-recording");
}

// Desktops keep a program's shortcuts from one start to the next, and some
// show the person a window of their own at every binding: a second start
// finds them bound and asks for nothing, keeping the keys the person chose;
// only a shortcut changed in the program's own settings is bound again.
TEST(GlobalShortcutsPortal, ShortcutsAreBoundOnceAndKeptOverTwoStarts) {
  test::TempDir dir;
  testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir.path())) GTEST_SKIP() << *why;
  const Shortcut stop{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+2"};
  const Shortcut marker{"add-marker", "Add marker", "CTRL+ALT+SHIFT+M"};
  {
    auto client = Portal::open([](std::string_view) {});
    PV_ASSERT_OK(client);
    Outcome first;
    (*client)->bind({stop, marker}, first.done());
    EXPECT_EQ(first.wait(), "ok: stop-recording add-marker");
    EXPECT_EQ(portal.bindings(), 1);
  }
  portal.person_sets_keys("stop-recording", "CTRL+F9");

  Presses presses;
  auto client = Portal::open([&](std::string_view id) { presses.add(id); });
  PV_ASSERT_OK(client);
  // The program hands its shortcuts over one by one as it starts.
  Outcome one, both;
  (*client)->bind({stop}, one.done());
  EXPECT_EQ(one.wait(), "ok: stop-recording add-marker");
  (*client)->bind({stop, marker}, both.done());
  EXPECT_EQ(both.wait(), "ok: stop-recording add-marker");
  EXPECT_EQ(portal.bindings(), 1);
  portal.activate("stop-recording");
  ASSERT_TRUE(presses.wait_for(1));
  EXPECT_EQ(presses.ids[0], "stop-recording");

  Outcome changed;
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+9"}, marker}, changed.done());
  EXPECT_EQ(changed.wait(), "ok: stop-recording add-marker");
  auto bound = portal.wait_for_binding(2);
  ASSERT_TRUE(bound);
  EXPECT_EQ((*bound)[0].preferred_trigger, "CTRL+ALT+SHIFT+9");
}

// A desktop that lists nothing in a new session, though it keeps what was
// bound, and shows the person a window at every binding (KDE's first
// portal): what was asked is kept in a file, so a later start asks nothing;
// keys changed in the program's settings, or another desktop, are asked.
TEST(GlobalShortcutsPortal, ADesktopThatListsNothingIsAskedOnceForTheSameKeys) {
  test::TempDir dir;
  testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir.path())) GTEST_SKIP() << *why;
  portal.list_nothing();
  test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
  const auto asked = dir / "data" / "desktop-shortcuts.txt";
  std::filesystem::create_directories(asked.parent_path());
  const Shortcut stop{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+2"};
  const Shortcut marker{"add-marker", "Add marker", "CTRL+ALT+SHIFT+M"};
  auto start_with = [&](const std::vector<Shortcut>& list) {
    auto client = Portal::open([](std::string_view) {}, asked);
    if (!client) return client.error().to_string();
    Outcome o;
    (*client)->bind(list, o.done());
    return o.wait();
  };
  EXPECT_EQ(start_with({stop, marker}), "ok: stop-recording add-marker");
  EXPECT_EQ(portal.bindings(), 1);
  // The next starts: nothing asked, whether all at once or one by one.
  EXPECT_EQ(start_with({stop, marker}), "ok: stop-recording add-marker");
  EXPECT_EQ(start_with({stop}), "ok: stop-recording");
  EXPECT_EQ(portal.bindings(), 1);
  // Other keys chosen in the program's settings are asked for, once.
  const Shortcut stop9{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+9"};
  EXPECT_EQ(start_with({stop9, marker}), "ok: stop-recording add-marker");
  EXPECT_EQ(portal.bindings(), 2);
  EXPECT_EQ(start_with({stop9, marker}), "ok: stop-recording add-marker");
  EXPECT_EQ(portal.bindings(), 2);
  // The same account on another desktop is asked there.
  {
    test::ScopedEnv other("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_EQ(start_with({stop9, marker}), "ok: stop-recording add-marker");
    EXPECT_EQ(portal.bindings(), 3);
  }
  // A file that is not what was kept asks again rather than failing.
  test::write_text(asked, std::string(4096, '\t'));
  EXPECT_EQ(start_with({stop9}), "ok: stop-recording");
  EXPECT_EQ(portal.bindings(), 4);
}

// A portal that answers nothing does not hold the client's end up: the
// binding out and the one waiting behind it are both told that it ended.
TEST(GlobalShortcutsPortal, AClientEndsPromptlyWhileThePortalAnswersNothing) {
  test::TempDir dir;
  testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir.path())) GTEST_SKIP() << *why;
  auto client = Portal::open([](std::string_view) {});
  PV_ASSERT_OK(client);
  ASSERT_TRUE(portal.freeze_front_end());
  Outcome out, waiting;
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+2"}}, out.done());
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+9"}}, waiting.done());
  client->reset();
  EXPECT_EQ(out.wait(), "the global shortcuts ended before the desktop answered");
  EXPECT_EQ(waiting.wait(), "the global shortcuts ended before the desktop answered");
}

// Bindings asked for while one is out with the desktop wait behind it, only
// the newest: the one it replaces is told so and never asked for.
TEST(GlobalShortcutsPortal, OnlyTheNewestBindingWaitsBehindTheOneOut) {
  test::TempDir dir;
  testing::TestShortcutsPortal portal;
  if (auto why = portal.start(dir.path())) GTEST_SKIP() << *why;
  auto client = Portal::open([](std::string_view) {});
  PV_ASSERT_OK(client);
  ASSERT_TRUE(portal.freeze_front_end());
  Outcome out, replaced, newest;
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+2"}}, out.done());
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+5"}}, replaced.done());
  (*client)->bind({{"stop-recording", "Start / stop recording", "CTRL+ALT+SHIFT+9"}}, newest.done());
  // Told once the newest came, while the first is still out.
  EXPECT_EQ(replaced.wait(), "a newer set of shortcuts replaced it");
  portal.thaw_front_end();
  EXPECT_EQ(out.wait(), "ok: stop-recording");
  EXPECT_EQ(newest.wait(), "ok: stop-recording");
  auto bound = portal.wait_for_binding(2);
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->size(), 1u);
  EXPECT_EQ((*bound)[0].preferred_trigger, "CTRL+ALT+SHIFT+9");
  EXPECT_EQ(portal.bindings(), 2);
}

TEST(GlobalShortcutsPortal, ABusWithoutThePortalSaysSo) {
  test::TempDir dir;
  testing::TestShortcutsPortal bare;
  if (auto why = bare.start(dir.path(), false)) GTEST_SKIP() << *why;
  auto client = Portal::open([](std::string_view) {});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().to_string().rfind("the desktop has no global shortcuts portal: ", 0), 0u)
      << client.error().to_string();
}

}  // namespace
}  // namespace palvoro::platform::global_shortcuts
