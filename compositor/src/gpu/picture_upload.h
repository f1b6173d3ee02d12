#pragma once
// The compositor's upload of the media layer's decoded pictures: the view
// that `Compositor::upload_frame` takes, made from a picture.

#include "compositor/src/gpu/frame_upload.h"
#include "winmedia/src/picture.h"

namespace palvoro::compositor {

// The upload's view of a decoded picture; it borrows the picture's bytes,
// which the picture keeps alive for as long as the view is used. A format
// code the upload does not know is read as BGRA, whose size check refuses
// a picture that is not.
VideoFrame upload_view(const Picture& picture);

// Whether two pictures draw the same: same size, format and matrix, and the
// same bytes. A screen that stood still gives the same picture again and
// again; uploading it once keeps everything drawn from it.
bool same_pixels(const Picture& a, const Picture& b);

}  // namespace palvoro::compositor
