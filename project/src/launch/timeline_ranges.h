#pragma once
// Output times at which the picture of an edit jumps.

#include <span>
#include <vector>

namespace palvoro {
struct Slice;
namespace timeline {

// The output start of every slice that does not simply continue the one
// before it: a slide card on either side, or a source or hold slice that does
// not start where the previous one ended. Ascending.
std::vector<double> join_times(std::span<const Slice> slices);

}  // namespace timeline
}  // namespace palvoro
