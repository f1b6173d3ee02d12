#include "app/src/app/background_jobs.h"

namespace palvoro::app {

namespace {

template <class T>
void answer(Sender<T>& tx, T outcome, const actions::Wake& wake) {
  (void)tx.send(std::move(outcome));  // nobody listening any more: dropped
  if (wake) wake();
}

}  // namespace

void zip_project_job(ZipPacker packer, std::filesystem::path project, Sender<ZipOutcome> tx, actions::Wake wake) {
  auto packed = packer(project);
  answer(tx, packed ? ZipOutcome(std::move(*packed)) : ZipOutcome(tl::unexpected(packed.error().to_string())), wake);
}

}  // namespace palvoro::app
