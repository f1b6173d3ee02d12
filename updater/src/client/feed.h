#pragma once
// The update feed: the request address and reading the reply.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/json/json.h"
#include "updater/src/client/config.h"

namespace palvoro::updater {

// One offered build as the feed sends it.
struct FeedUpdate {
  std::string kind;
  std::string version;
  std::uint64_t build = 0;
  std::optional<std::string> notes_html;
  std::optional<std::string> url;
  std::optional<std::uint64_t> size;
  std::optional<std::string> ed_signature;
  bool critical = false;
};
PV_JSON(FeedUpdate);

struct Feed {
  std::optional<FeedUpdate> update;
};
PV_JSON(Feed);

// A checked offer that can be downloaded and installed.
struct Offer {
  std::string version;  // the display version
  std::string notes;    // notes_html, empty when absent
  std::string url;
  std::string signature;
  std::uint64_t build = 0;
  std::uint64_t size = 0;  // 1 to 2 GiB
  bool critical = false;

  // "0.3.3 (build 952)" (`version_label`).
  std::string label() const { return version_label(version, std::to_string(build)); }

  friend bool operator==(const Offer&, const Offer&) = default;
};

struct NoUpdate {
  friend bool operator==(const NoUpdate&, const NoUpdate&) = default;
};
struct FeedError {
  std::string text;
  friend bool operator==(const FeedError&, const FeedError&) = default;
};
using FeedOutcome = std::variant<NoUpdate, Offer, FeedError>;

inline constexpr std::uint64_t kMaxInstallerSize = 2147483648ull;  // 2 GiB

// The feed address with the query of this copy (device, build, version,
// channel, os, arch); `Updater::check` appends the platform.
std::string feed_url(std::string_view feed, const Environment& env, bool beta);

// Downloads come over https, or over plain http from this machine only.
bool is_allowed_download_url(std::string_view url);

// Reads the feed's reply for a copy running `running_build`.
FeedOutcome parse_feed(std::string_view body, std::uint64_t running_build);

}  // namespace palvoro::updater
