#include "app/src/app/background_jobs.h"

namespace palvoro::app {

ZipOutcome zip_project_job(const ZipPacker& packer, const std::filesystem::path& project) {
  auto packed = packer(project);
  return packed ? ZipOutcome(std::move(*packed)) : ZipOutcome(tl::unexpected(packed.error().to_string()));
}

}  // namespace palvoro::app
