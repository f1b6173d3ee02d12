#pragma once
// Files of the model hub fetched by name, the way the hub's own clients get
// them: the hub is asked what the file is (its size and SHA-256, from the
// answer's headers, without following the redirect to its storage), then
// the file is downloaded, resumably, and kept only when it has that digest.
// A file already in the cache folder is used as it is.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "net/src/download.h"

namespace palvoro::net {

// The hub's address: `HF_ENDPOINT` when it is set (as the hub's clients read
// it), without trailing slashes; else the public hub.
std::string hub_endpoint();

// One file of a hub repository.
struct HubFile {
  std::string repo;               // "owner/name"
  std::string path;               // inside the repository: "onnx/model.onnx"
  std::string revision = "main";  // a branch or commit
  std::string what;               // "the person matte model": for messages
};

// "<endpoint>/<repo>/resolve/<revision>/<path>".
std::string hub_file_url(std::string_view endpoint, const HubFile& file);

// Where the cache keeps a hub file: <cache>/<owner>--<name>/<revision>/<path>.
// An error when the repository, revision or path is not a plain name (empty
// parts, "." or "..", a leading "/", a back-slash).
Result<std::filesystem::path> hub_cache_path(const std::filesystem::path& cache, const HubFile& file);

// What the hub says of a file before sending it.
struct HubFileHead {
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal
};
// Asks `url` with a HEAD request. The digest is the `X-Linked-Etag` of a
// redirect to the hub's storage, else the answer's `ETag`; a digest that is
// not a SHA-256 (the hub names small files by their Git object) is an error.
Result<HubFileHead> ask_hub_file(const std::string& url, const HubFile& file, const CancelFlag& cancel,
                                 const DownloadLimits& limits = {});

// The cached copy of `file`, downloading it from `endpoint` first when the
// cache does not have it. Errors: "<what> isn't on the model hub (<url>:
// the server said 404)" (kind NotFound); "the model hub doesn't give <what>
// (<url>: the server said 403)" (kind PermissionDenied, also for 401);
// "the model hub can't be reached (<cause>)"; the download's own errors
// (verification, stalls, cancel). Downloads of one process run one at a time.
Result<std::filesystem::path> hub_download(const std::string& endpoint, const HubFile& file,
                                           const std::filesystem::path& cache, const CancelFlag& cancel,
                                           const ByteProgress& progress = {}, const DownloadLimits& limits = {});

}  // namespace palvoro::net
