#pragma once
// Where a shared video went: the share server, the video's identity there and
// its public address.

#include <cstdint>
#include <string>

#include "base/src/json/json.h"

namespace palvoro {

struct ShareLink {
  std::string server;    // base address of the share server
  std::string video_id;  // the server's identifier of the video
  std::string slug;      // short name in the public address
  std::string url;       // the address viewers open
  std::uint32_t version = 0;
  double updated_unix_ms = 0;  // when the link was last set
  std::string title;
  std::string cta_label;
  std::string cta_url;

  bool operator==(const ShareLink&) const = default;
};
PV_JSON(ShareLink);

}  // namespace palvoro
