// The avatar list's thumbnails: the square cut out of landscape, portrait
// and square pictures (portraits keep their upper part), the result always
// 160 × 160 showing only that square, and bytes that are no picture refused.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "compositor/src/export/stills.h"
#include "editor/src/narration/avatar_thumbnail.h"
#include "base/src/waits.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro::avatar_picker {
namespace {

// A w × h PNG that is green inside `inner` and red outside it.
std::vector<std::uint8_t> framed_png(std::uint32_t w, std::uint32_t h, Square inner) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool in = x >= inner.left && x < inner.left + inner.side && y >= inner.top && y < inner.top + inner.side;
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = in ? 0 : 255;
      p[1] = in ? 255 : 0;
      p[2] = 0;
      p[3] = 255;
    }
  auto png = exporting::encode_png(rgba, w, h);
  EXPECT_TRUE(png);
  return png ? *png : std::vector<std::uint8_t>{};
}

TEST(AvatarThumbnail, TheSquareIsCutFromTheCentreAndPortraitsKeepTheirTop) {
  struct Case {
    std::uint32_t w, h;
    Square square;
  } cases[] = {
      {400, 300, {50, 0, 300}},
      {300, 500, {0, 40, 300}},
      {160, 160, {0, 0, 160}},
      {1, 9, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbnail_square(c.w, c.h), c.square) << c.w << "x" << c.h;
    auto thumb = make_thumbnail(framed_png(c.w, c.h, c.square));
    ASSERT_TRUE(thumb) << thumb.error().to_string();
    ASSERT_EQ(thumb->size(), std::size_t(kThumbnailSide) * kThumbnailSide * 4);
    // Only the green square is left, to its very edges.
    for (std::size_t i : {std::size_t(0), std::size_t(kThumbnailSide - 1), thumb->size() / 4 - 1,
                          thumb->size() / 8 + kThumbnailSide / 2}) {
      EXPECT_EQ((*thumb)[i * 4], 0) << c.w << "x" << c.h << " pixel " << i;
      EXPECT_EQ((*thumb)[i * 4 + 1], 255) << c.w << "x" << c.h << " pixel " << i;
    }
  }
}

TEST(AvatarThumbnail, BytesThatAreNoPictureAreRefused) {
  const std::vector<std::uint8_t> html = {'<', 'h', 't', 'm', 'l', '>', 'n', 'o'};
  EXPECT_FALSE(make_thumbnail(html));
  EXPECT_FALSE(make_thumbnail({}));
  std::vector<std::uint8_t> cut = framed_png(40, 30, {5, 0, 30});
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(make_thumbnail(cut)) << "a download that broke off";
}

// The worker over a stand-in download: each address is fetched once and
// only over https, a picture that downloads and decodes becomes a kit
// picture named after its address, and one that fails stays without one.
TEST(AvatarPreviews, EachAddressIsFetchedOnceAndFailuresStayPictureless) {
  const std::vector<std::uint8_t> png = framed_png(200, 100, {50, 0, 100});
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  std::vector<std::string> fetched;
  ui_kit::Host host;
  {
    AvatarPreviewCache cache(
        [&] {
          std::lock_guard lock(m);
          ++wakes;
          cv.notify_all();
        },
        [&](const std::string& url) -> Result<std::string> {
          {
            std::lock_guard lock(m);
            fetched.push_back(url);
          }
          if (url.ends_with("/good.png")) return std::string(png.begin(), png.end());
          if (url.ends_with("/page")) return std::string("<html>not a picture</html>");
          return fail("the service answered 404");
        });
    const std::vector<std::string> urls = {"https://cdn.test/good.png", "https://cdn.test/page",
                                           "https://cdn.test/gone.png"};
    for (const std::string& u : urls) EXPECT_FALSE(cache.preview_texture(host, u)) << "nothing until it is made";
    EXPECT_FALSE(cache.preview_texture(host, "http://cdn.test/plain.png"));
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return wakes == 3; }));
    }
    const auto good = cache.preview_texture(host, urls[0]);
    ASSERT_TRUE(good);
    const ui_kit::Picture* picture = ui_kit::find_picture(host, *good);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->name, "avatar-https://cdn.test/good.png");
    EXPECT_EQ(picture->width, 160);
    EXPECT_FALSE(cache.preview_texture(host, urls[1]));
    EXPECT_FALSE(cache.preview_texture(host, urls[2]));
    EXPECT_FALSE(cache.preview_texture(host, "http://cdn.test/plain.png"));
    EXPECT_EQ(cache.asked(), 3u) << "failed addresses are not asked for again";
  }
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://cdn.test/good.png", "https://cdn.test/page",
                                               "https://cdn.test/gone.png"}))
      << "one after another, in the order asked, and never over plain http";
}

// The cache going while a download is under way: the window waits for
// nothing (it goes inside a frame, where a wait ends the test run), the job
// ends behind it once the download returns, and the address still waiting
// is never fetched.
TEST(AvatarPreviews, TheCacheGoesWithoutWaitingForTheDownloadUnderWay) {
  std::mutex m;
  std::condition_variable cv;
  bool fetching = false;
  bool release = false;
  bool job_gone = false;
  std::vector<std::string> fetched;
  // Goes with the last copy of the stand-in download: the job's, as it ends.
  std::shared_ptr<void> held_by_the_job(nullptr, [&](void*) {
    std::lock_guard lock(m);
    job_gone = true;
    cv.notify_all();
  });
  ui_kit::Host host;
  auto cache = std::make_unique<AvatarPreviewCache>(
      std::function<void()>{}, [&, held = std::move(held_by_the_job)](const std::string& url) -> Result<std::string> {
        (void)held;
        std::unique_lock lock(m);
        fetched.push_back(url);
        fetching = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return fail("the download broke off");
      });
  EXPECT_FALSE(cache->preview_texture(host, "https://cdn.test/a.png"));
  EXPECT_FALSE(cache->preview_texture(host, "https://cdn.test/b.png"));
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return fetching; }));
  }
  waits::enter_frame();
  cache.reset();
  waits::leave_frame();
  {
    std::unique_lock lock(m);
    release = true;
    cv.notify_all();
  }
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return job_gone; }));
    EXPECT_EQ(fetched, std::vector<std::string>{"https://cdn.test/a.png"});
  }
}

}  // namespace
}  // namespace palvoro::avatar_picker
