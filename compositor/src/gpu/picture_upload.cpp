#include "compositor/src/gpu/picture_upload.h"

#include <cstring>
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

bool same_pixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.format != b.format || a.kr != b.kr || a.kb != b.kb) return false;
  if (!a.data || !b.data) return a.data == b.data;
  if (a.data == b.data) return true;
  return a.data->size() == b.data->size() && std::memcmp(a.data->data(), b.data->data(), a.data->size()) == 0;
}

}  // namespace palvoro::compositor
