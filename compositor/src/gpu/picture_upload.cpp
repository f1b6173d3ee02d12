#include "compositor/src/gpu/picture_upload.h"

#include <string_view>

namespace palvoro::compositor {

VideoFrame upload_view(const Picture& picture) {
  VideoFrame v;
  if (picture.data) v.data = *picture.data;
  v.width = picture.width;
  v.height = picture.height;
  v.kr = picture.kr;
  v.kb = picture.kb;
  v.format = pixel_format_from_code(std::string_view(picture.format.data(), picture.format.size()))
                 .value_or(PixelFormat::Bgra);
  return v;
}

}  // namespace palvoro::compositor
