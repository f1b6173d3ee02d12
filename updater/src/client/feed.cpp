/*
 * Builds the address of the feed request and turns the reply into one of three outcomes: nothing
 * newer, a checked offer, or an error text. parse_feed reads the JSON through the record tables
 * and then applies its own checks in order, so an Offer has a newer build, an allowed address and
 * a size in range. The signature is only carried along here; fetch_installer passes the offer on
 * to verify_download.
 */
#include "updater/src/client/feed.h"

#include <fmt/format.h>

#include "base/src/json/record.h"
#include "base/src/url.h"

namespace palvoro::updater {

// The address, size and signature are optional at this level, so that parse_feed can answer a
// missing one with its own error text.
constexpr auto kFeedUpdate = json::record<FeedUpdate>("FeedUpdate",                                //
                                                      json::req("kind", &FeedUpdate::kind),        //
                                                      json::req("version", &FeedUpdate::version),  //
                                                      json::req("build", &FeedUpdate::build),      //
                                                      json::opt("notes_html", &FeedUpdate::notes_html),  //
                                                      json::opt("url", &FeedUpdate::url),                //
                                                      json::opt("size", &FeedUpdate::size),              //
                                                      json::opt("ed_signature", &FeedUpdate::ed_signature),  //
                                                      json::def("critical", &FeedUpdate::critical));
PV_JSON_IMPL(FeedUpdate, kFeedUpdate)

constexpr auto kFeed = json::record<Feed>("Feed", json::opt("update", &Feed::update));
PV_JSON_IMPL(Feed, kFeed)

std::string feed_url(std::string_view feed, const Environment& env, bool beta) {
  std::string query;
  auto add = [&](std::string_view name, std::string_view value) {
    if (!query.empty()) query.push_back('&');
    query.append(name);
    query.push_back('=');
    query += url::percent_encode(value);
  };
  if (env.device && !env.device->empty()) add("device", *env.device);
  add("build", env.build);
  add("version", env.version);
  add("channel", beta ? "beta" : "stable");
  add("os", env.os);
  add("arch", env.arch);
  // The separator depends on the configured address: "feed" gets "?", "feed?k=1" gets "&", and
  // "feed?" or "feed?k=1&" gets nothing more.
  std::string_view sep = "&";
  if (feed.find('?') == std::string_view::npos) {
    sep = "?";
  } else if (!feed.empty() && (feed.back() == '?' || feed.back() == '&')) {
    sep = "";
  }
  return std::string(feed) + std::string(sep) + query;
}

bool is_allowed_download_url(std::string_view url) {
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  const std::string_view rest = url.substr(7);
  for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
    if (rest.size() > host.size() && rest.starts_with(host) && (rest[host.size()] == ':' || rest[host.size()] == '/')) {
      return true;
    }
  }
  return false;
}

namespace {

bool is_display_version(std::string_view v) {
  if (v.empty() || v.size() > 32) return false;
  for (char c : v) {
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return true;
}

// An XML reply of this kind counts as no update. As a feed error it would bring an early retry
// and, after a check by hand, a failure message.
bool looks_like_old_appcast(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r' ||
                             body[i] == '\f' || body[i] == '\v')) {
    ++i;
  }
  return i < body.size() && body[i] == '<' && body.find("<rss") != std::string_view::npos &&
         body.find("sparkle") != std::string_view::npos;
}

}  // namespace

FeedOutcome parse_feed(std::string_view body, std::uint64_t running_build) {
  if (looks_like_old_appcast(body)) return NoUpdate{};
  auto feed = json::from_text<Feed>(body);
  if (!feed) return FeedError{fmt::format("the feed couldn't be read ({})", feed.error().to_string())};
  if (!feed->update) return NoUpdate{};
  const FeedUpdate& u = *feed->update;
  // Compared before the kind and the download fields, so an incomplete entry for a build that
  // isn't newer is no error.
  if (u.build <= running_build) return NoUpdate{};
  // The version becomes part of a file name and of messages. One with other characters gives way
  // to the build number: "1.2-rc" of build 952 is shown as "952".
  const std::string version = is_display_version(u.version) ? u.version : std::to_string(u.build);
  if (u.kind != "install") return FeedError{fmt::format("the feed offered an update of kind \"{}\"", u.kind)};
  if (!u.url || !u.size || !u.ed_signature) return FeedError{"the feed named no download"};
  if (!is_allowed_download_url(*u.url)) return FeedError{fmt::format("the download isn't https: {}", *u.url)};
  // Both ends of the range are allowed: 1 byte and exactly 2147483648 bytes pass, 0 doesn't.
  if (*u.size < 1 || *u.size > kMaxInstallerSize) {
    return FeedError{fmt::format("the download's size can't be right ({} bytes)", *u.size)};
  }
  Offer o;
  o.version = version;
  o.notes = u.notes_html.value_or("");
  o.url = *u.url;
  o.signature = *u.ed_signature;
  o.build = u.build;
  o.size = *u.size;
  o.critical = u.critical;
  return o;
}

}  // namespace palvoro::updater
