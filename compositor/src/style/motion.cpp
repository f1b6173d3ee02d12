#include "compositor/src/style/motion.h"

#include "compositor/src/style/fields.h"

namespace palvoro {

constexpr auto kFeel = json::enumeration<Feel>("Feel", {"off", "calm", "lively", "crisp"});
PV_STYLE_ENUM_IMPL(Feel, kFeel)

constexpr auto kEntrance =
    json::enumeration<Entrance>("Entrance", {"none", "fade", "rise", "zoom", "grow", "slideLeft", "slideRight"});
PV_STYLE_ENUM_IMPL(Entrance, kEntrance)

namespace {

bool is_none_feel(const std::optional<Feel>& v) { return !v; }
bool is_none_transition(const std::optional<Transition>& v) { return !v; }
bool is_empty(const std::vector<SlideElement>& v) { return v.empty(); }

}  // namespace

// The transition is the project's record, read and written by its own reader.
bool same(const Transition& a, const Transition& b) {
  return style_detail::same(a.move, b.move) && style_detail::same(a.ms, b.ms);
}

constexpr auto kMotionStyle =
    json::record<MotionStyle>("MotionStyle",                                                               //
                              json::def("feel", &MotionStyle::feel),                                       //
                              json::def("joinsFeel", &MotionStyle::joins_feel).skip_if(is_none_feel),      //
                              json::def("opening", &MotionStyle::opening),                                 //
                              json::def("openingMs", &MotionStyle::opening_ms),                            //
                              json::def("ending", &MotionStyle::ending),                                   //
                              json::def("endingMs", &MotionStyle::ending_ms),                              //
                              json::def("between", &MotionStyle::between),               //
                              json::def("betweenMs", &MotionStyle::between_ms),                            //
                              json::def("slides", &MotionStyle::slides).skip_if(is_none_transition),  //
                              json::def("smoothCuts", &MotionStyle::smooth_cuts),                          //
                              json::def("cuts", &MotionStyle::cuts).skip_if(is_none_transition),  //
                              json::def("cameraPop", &MotionStyle::camera_pop));
PV_STYLE_IMPL(MotionStyle, kMotionStyle)

constexpr auto kSlideBranding =
    json::record<SlideBranding>("SlideBranding",                                                        //
                                json::def("logo", &SlideBranding::logo),                                //
                                json::def("includePages", &SlideBranding::include_pages),               //
                                json::def("onEverySlide", &SlideBranding::on_every_slide).skip_if(is_empty));
PV_STYLE_IMPL(SlideBranding, kSlideBranding)

}  // namespace palvoro
