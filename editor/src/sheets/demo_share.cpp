#include "editor/src/sheets/demo_share.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include <fmt/format.h>

#include "ai/src/temp_files.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "project/src/interactive_demo/page_model.h"
#include "share/src/checks.h"
#include "share/src/details.h"
#include "share/src/upload.h"

namespace palvoro::demo_share {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_demo_counter{0};

std::string trimmed(std::string_view s) { return std::string(unicode::trim(s)); }

std::string with_causes(const share::ShareError& e) { return e.message; }

// The whole file, or why not.
// The whole file, at most `limit` bytes (a file that grew past its checked
// size is refused, not read whole).
Result<std::string> read_all(const fs::path& path, std::uint64_t limit) {
  fsutil::ReadOptions options;
  options.max_bytes = limit;
  return fsutil::read_file(path, options);
}

// The first step's picture as the preview, or why it was left out.
std::optional<std::string> put_preview(const share::Client& client, const std::string& id,
                                       const launch::StepGuideResult& exported) {
  if (exported.guide.steps.empty()) return std::nullopt;
  const fs::path file = exported.folder / exported.guide.steps.front().picture_file;
  const std::optional<std::string> type = picture_type(file);
  if (!type) return "the screenshot isn\u2019t a PNG, JPEG or WebP";
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return ec.message();
  if (size > kPictureLimit) return "the screenshot is larger than the share server takes";
  auto bytes = read_all(file, kPictureLimit);
  if (!bytes) return bytes.error().to_string();
  if (auto put = client.put_poster(id, std::move(*bytes), *type); !put) return with_causes(put.error());
  return std::nullopt;
}

}  // namespace

Result<fs::path> work_folder() {
  auto base = temp_files::folder();
  if (!base) return tl::unexpected(Error("couldn\u2019t make a work folder: " + base.error().to_string()));
  return *base / fmt::format("demo-{}-{}", ::getpid(), g_demo_counter.fetch_add(1));
}

Result<std::optional<share::Cta>> button(const DemoSettings& s) {
  if (trimmed(s.cta_label).empty() || trimmed(s.cta_url).empty()) return std::optional<share::Cta>{};
  return share::check_cta(s.cta_label, s.cta_url);
}

std::optional<std::string> picture_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  return std::nullopt;
}

UploadResult upload(const launch::StepGuideResult& exported, const DemoSettings& settings, const std::string& title,
                    double duration_s, const CancelFlag& stop, const std::function<void(DemoShareProgress)>& report,
                    const share_sheet::Connect& connect) {
  // 1. The video file.
  const fs::path video_file = exported.folder / "video.mp4";
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(video_file, ec);
  if (ec) return fmt::format("the demo\u2019s video is missing ({})", ec.message());

  // 2–3. The server.
  report(progress::Connecting{});
  auto client = connect ? connect() : share_sheet::connect_from_settings();
  if (!client) return with_causes(client.error());

  // 4. The button; the demo goes without one it cannot have.
  std::vector<std::string> warnings;
  std::optional<share::Cta> cta;
  if (auto b = button(settings)) cta = std::move(*b);
  else warnings.push_back("The button was left out: " + b.error().to_string() + ".");

  // 5–6. The demo's steps, and its music as a file of its own.
  SharedDemo demo = page::shared_demo(exported.guide);
  std::optional<std::string> music;
  if (demo.music) {
    const fs::path music_file = exported.folder / "music.mp4";
    const std::uintmax_t music_size = fs::file_size(music_file, ec);
    if (ec) {
      warnings.push_back(fmt::format("The background music was left out ({}).", ec.message()));
    } else if (music_size > kMusicLimit) {
      warnings.push_back("The background music was left out: it\u2019s too long to send.");
    } else if (auto bytes = read_all(music_file, kMusicLimit); !bytes) {
      warnings.push_back(fmt::format("The background music was left out ({}).", bytes.error().to_string()));
    } else {
      music = std::move(*bytes);
    }
    if (!music) demo.music.reset();  // the page plays no music then
  }

  // 7–9. What the server is told.
  share::MediaInfo media;
  media.size = size;
  if (duration_s > 0) media.duration = duration_s;
  media.width = exported.width;
  media.height = exported.height;
  std::optional<ShareLink> earlier;
  if (settings.link && settings.link->server == client->server()) earlier = settings.link;
  share::VideoDetails details;
  details.title = title;
  details.cta = cta;
  details.demo = demo;
  share::VideoDetails creating = details;
  creating.duration = media.duration;
  creating.width = media.width;
  creating.height = media.height;

  // 10. The video: the earlier one updated (made again when it is gone), or a new one.
  share::ShareResult<share::Video> video = tl::unexpected(share::ShareError::plain(""));
  if (earlier) {
    video = client->update_video(earlier->video_id, details);
    if (!video && video.error().api && video.error().api->status == 404) video = client->create_video(creating);
  } else {
    video = client->create_video(creating);
  }
  if (!video) return with_causes(video.error());

  // 11. The file.
  if (stop.is_cancelled()) return Cancelled{};
  share::Uploader up(video->id, video_file, media, stop);
  report(progress::Uploading{0, size});
  auto uploaded = up.run(*client, [&](std::uint64_t sent, std::uint64_t total) { report(progress::Uploading{sent, total}); });
  if (!uploaded) {
    if (share::is_cancelled(uploaded.error())) return Cancelled{};
    return with_causes(uploaded.error());
  }

  // 12. The music.
  if (music) {
    report(progress::Music{});
    if (auto put = client->put_music(video->id, std::move(*music)); !put)
      warnings.push_back("The background music was left out: " + with_causes(put.error()) + ".");
  }

  // 13. The preview picture.
  report(progress::Picture{});
  if (auto why = put_preview(*client, video->id, exported))
    warnings.push_back("The preview picture was left out: " + *why + ".");

  // 14. The link.
  const share::Video& v = *uploaded;
  DemoShared out;
  out.link.server = client->server();
  out.link.video_id = v.id;
  out.link.slug = v.slug;
  out.link.url = v.url;
  out.link.version = v.version;
  out.link.title = title;
  if (cta) {
    out.link.cta_label = cta->label;
    out.link.cta_url = cta->url;
  }
  out.link.updated_unix_ms = share_sheet::unix_ms_now();
  out.warnings = std::move(warnings);
  out.steps = exported.steps;
  out.same_link = earlier && earlier->url == v.url;
  return out;
}

std::optional<std::string> unshare(const ShareLink& link, const share_sheet::Connect& connect) {
  auto client = connect ? connect() : share_sheet::connect_from_settings();
  if (!client) return with_causes(client.error());
  if (client->server() != link.server)
    return "this demo is on " + link.server + ", but Settings \u203a Sharing points at " + client->server();
  auto gone = client->delete_video(link.video_id);
  if (gone || (gone.error().api && gone.error().api->status == 404)) return std::nullopt;
  return with_causes(gone.error());
}

}  // namespace palvoro::demo_share
