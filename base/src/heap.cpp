#include "base/src/heap.h"

#include <malloc.h>

#include "base/src/retire.h"
#include "base/src/waits.h"

namespace palvoro::heap {

void give_back_here() {
  waits::check("giving the heap back (malloc_trim)");
  ::malloc_trim(0);
}

void give_back_behind() {
  retire::process().hand_over([] { ::malloc_trim(0); });
}

void give_back() {
  if (waits::forbidden()) return give_back_behind();
  ::malloc_trim(0);
}

}  // namespace palvoro::heap
