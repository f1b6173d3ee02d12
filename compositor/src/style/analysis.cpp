/*
 * Maps the analysis results to and from JSON, one record table per type that pairs each key with a
 * member. A macro after each table ties it to its type, and the generic JSON reader then works
 * from these tables, as the parsing of a face list shows. Block file names are padded to four
 * digits, so block 7 gives light-0007.json and names sort in block order up to 9999.
 */
#include "compositor/src/style/analysis.h"

#include <fmt/format.h>

#include "base/src/json/record.h"

namespace palvoro::analysis {


// The quoted keys are the file format, and the members are only where the values land. Renaming a
// member is harmless as long as its key stays, but changing a key such as skinYcc cuts the link to
// data already written under it.
constexpr auto kLightSample = json::record<LightSample>("LightSample",                                //
                                                        json::def("time", &LightSample::time),          //
                                                        json::def("skin", &LightSample::skin),          //
                                                        json::def("skinYcc", &LightSample::skin_ycc),   //
                                                        json::def("skinSpread", &LightSample::skin_spread),  //
                                                        json::def("skinShare", &LightSample::skin_share),    //
                                                        json::def("room", &LightSample::room),          //
                                                        json::def("roomShare", &LightSample::room_share),  //
                                                        json::def("roomLog", &LightSample::room_log),   //
                                                        json::def("mean", &LightSample::mean),          //
                                                        json::def("bright", &LightSample::bright),      //
                                                        json::def("noise", &LightSample::noise));
PV_JSON_IMPL(LightSample, kLightSample)

constexpr auto kFacePoints = json::record<FacePoints>("FacePoints",                                  //
                                                      json::def("time", &FacePoints::time),            //
                                                      json::def("leftEye", &FacePoints::left_eye),     //
                                                      json::def("rightEye", &FacePoints::right_eye),   //
                                                      json::def("eyeSize", &FacePoints::eye_size),     //
                                                      json::def("mouth", &FacePoints::mouth),          //
                                                      json::def("mouthSize", &FacePoints::mouth_size));
PV_JSON_IMPL(FacePoints, kFacePoints)

constexpr auto kLightFile = json::record<LightFile>("LightFile",                            //
                                                    json::def("version", &LightFile::version),  //
                                                    json::def("light", &LightFile::light),      //
                                                    json::def("points", &LightFile::points));
// The version is mapped like any other field and compared with nothing here, so a caller that
// depends on it has to check it after reading.
PV_JSON_IMPL(LightFile, kLightFile)

std::string light_file_name(std::uint32_t block) { return fmt::format("light-{:04}.json", block); }

constexpr auto kFace = json::record<Face>("Face",                                 //
                                          json::req("time", &Face::time),          //
                                          json::req("center", &Face::center),      //
                                          json::req("size", &Face::size),          //
                                          json::req("confidence", &Face::confidence));
// All four keys are declared with `req`, in contrast to the light and point records above, which
// use `def` throughout.
PV_JSON_IMPL(Face, kFace)

Result<std::vector<Face>> faces_from_text(std::string_view text) {
  // Text that does not parse ends the function here with the parser's error. The document stays in
  // scope until the faces have been read from its root.
  PV_TRY_ASSIGN(json::TextDoc doc, json::TextDoc::parse(text));
  std::vector<Face> faces;
  // The root itself is read as the list, with no enclosing object. An error on the way is returned
  // in place of the list, so a caller never receives a partly filled one.
  PV_TRY(json::json_read(doc.root(), faces));
  return faces;
}

constexpr auto kWindow = json::record<Window>("Window",                                      //
                                              json::req("start", &Window::start),            //
                                              json::req("end", &Window::end),                //
                                              json::req("confidence", &Window::confidence),  //
                                              json::def("noise", &Window::noise));
// `noise` is the one key of this record declared with `def`; start, end and confidence use `req`.
PV_JSON_IMPL(Window, kWindow)

constexpr auto kCached = json::record<Cached>("Cached", json::req("windows", &Cached::windows));
// The windows sit under a key of their own and not at the root, unlike the face list.
PV_JSON_IMPL(Cached, kCached)

}  // namespace palvoro::analysis
