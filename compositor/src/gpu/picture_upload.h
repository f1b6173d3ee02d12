#pragma once
// The compositor's upload of the media layer's decoded pictures: the view
// that `Compositor::upload_frame` takes, made from a picture.

#include "compositor/src/gpu/frame_upload.h"
#include "media/src/picture.h"

namespace palvoro::compositor {

// The upload's view of a decoded picture; it borrows the picture's bytes,
// which the picture keeps alive for as long as the view is used. A format
// code the upload does not know is read as BGRA, whose size check refuses
// a picture that is not.
VideoFrame upload_view(const Picture& picture);

// Where the picture `after` converts to other texels than `before` does: one
// rectangle of texels bounding them (for Y'CbCr, the luma samples that
// differ and the texels whose conversion reads a chroma sample that does;
// for BGRA, the texels that differ), empty when they draw the same. None
// when that is not known: the two differ in size, format or matrix, or
// their bytes fall short of what the upload reads. A screen that stood
// still gives the same picture again and again; uploading it once keeps
// everything drawn from it.
std::optional<TexelRect> changed_texels(const Picture& before, const Picture& after);

// How far apart, in 8-bit steps, two pictures' samples may lie and still
// count as the same picture: luma (and each BGRA channel) and chroma apart.
// 16-bit samples are measured in the same steps (256 of their units).
struct PictureTolerance {
  unsigned luma = 0;
  unsigned chroma = 0;
};

// Whether two pictures draw nearly the same: same size, format and matrix,
// and no sample further from its counterpart than `tolerance` allows. After
// each change of the screen a recording's decoder refines the picture for a
// while by a step or two; those refinements need not redraw everything.
bool nearly_same_pixels(const Picture& a, const Picture& b, PictureTolerance tolerance);

// What the export lets a recording's decoder refine before it uploads the
// picture again: one step of luma, chroma exact. A frame kept this way stays
// within 4 steps a channel of the refined one, except on a screen shown
// larger than its pictures under the sharp filter, whose sharpening makes
// a step between neighbours grow to 6: that screen takes no tolerance.
inline constexpr PictureTolerance kDecoderRefinement{1, 0};
PictureTolerance refinement_tolerance(double texels_per_pixel, bool sharp_filter);

}  // namespace palvoro::compositor
