/*
 * Ties the members of ShareLink to their JSON keys in one table, which PV_JSON_IMPL then attaches
 * to the type.
 */
#include "project/src/share_link.h"

#include "base/src/json/record.h"

namespace palvoro {
// The quoted keys are the stored form, so a member can be renamed freely but a changed key no
// longer matches saved links.
constexpr auto kShareLink = json::record<ShareLink>(
    "ShareLink",                                            //
    json::req("server", &ShareLink::server),                //
    json::req("videoId", &ShareLink::video_id),             //
    json::req("slug", &ShareLink::slug),                    //
    json::req("url", &ShareLink::url),                      //
    json::def("version", &ShareLink::version),              //
    json::def("updatedUnixMs", &ShareLink::updated_unix_ms),  //
    json::def("title", &ShareLink::title),                  //
    json::def("ctaLabel", &ShareLink::cta_label).skip_if_empty(),
    json::def("ctaUrl", &ShareLink::cta_url).skip_if_empty());
PV_JSON_IMPL(ShareLink, kShareLink)

}  // namespace palvoro
