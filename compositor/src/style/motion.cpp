#include "compositor/src/style/motion.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


constexpr auto kFeel = json::enumeration<Feel>("Feel", {"off", "calm", "lively", "crisp"});
PV_STYLE_ENUM_IMPL(Feel, kFeel)

constexpr auto kEntrance =
    json::enumeration<Entrance>("Entrance", {"none", "fade", "rise", "zoom", "grow", "slideLeft", "slideRight"});
PV_STYLE_ENUM_IMPL(Entrance, kEntrance)

namespace {

// A move as the style reads it: the three older spellings are accepted and an
// unknown name lists all eight.
constexpr std::array<std::pair<std::string_view, Move>, 8> kMoveNames{{
    {"cut", Move::Cut},
    {"dissolve", Move::Fade},
    {"fade", Move::Fade},
    {"float", Move::Float},
    {"push", Move::SlideOver},
    {"slideOver", Move::SlideOver},
    {"zoom", Move::ZoomThrough},
    {"zoomThrough", Move::ZoomThrough},
}};

struct MoveCodec {
  static Status read(json::In in, Move& out) { return style_detail::read_listed_enum(in, out, kMoveNames); }
  static json::OValue write(const Move& v, const json::WriteOpts& o) { return json_write(v, o); }
};

constexpr auto kTransition = json::record<Transition>("Transition",                                         //
                                                      json::req("move", &Transition::move).with<MoveCodec>(),  //
                                                      json::req("ms", &Transition::ms));

struct TransitionCodec {
  static Status read(json::In in, std::optional<Transition>& out) {
    if (in.is_null()) {
      out.reset();
      return ok();
    }
    out.emplace();
    return json::read_with(kTransition, in, *out);
  }
  static json::OValue write(const std::optional<Transition>& v, const json::WriteOpts& o) {
    return v ? json::write_with(kTransition, *v, o) : json::OValue(nullptr);
  }
};

bool is_none_feel(const std::optional<Feel>& v) { return !v; }
bool is_none_transition(const std::optional<Transition>& v) { return !v; }
bool is_empty(const std::vector<SlideElement>& v) { return v.empty(); }

}  // namespace

bool same(const Transition& a, const Transition& b) { return style_detail::same_fields(kTransition, a, b); }

constexpr auto kMotionStyle =
    json::record<MotionStyle>("MotionStyle",                                                               //
                              json::def("feel", &MotionStyle::feel),                                       //
                              json::def("joinsFeel", &MotionStyle::joins_feel).skip_if(is_none_feel),      //
                              json::def("opening", &MotionStyle::opening),                                 //
                              json::def("openingMs", &MotionStyle::opening_ms),                            //
                              json::def("ending", &MotionStyle::ending),                                   //
                              json::def("endingMs", &MotionStyle::ending_ms),                              //
                              json::def("between", &MotionStyle::between).with<MoveCodec>(),               //
                              json::def("betweenMs", &MotionStyle::between_ms),                            //
                              json::def("slides", &MotionStyle::slides).skip_if(is_none_transition).with<TransitionCodec>(),  //
                              json::def("smoothCuts", &MotionStyle::smooth_cuts),                          //
                              json::def("cuts", &MotionStyle::cuts).skip_if(is_none_transition).with<TransitionCodec>(),  //
                              json::def("cameraPop", &MotionStyle::camera_pop));
PV_STYLE_IMPL(MotionStyle, kMotionStyle)

constexpr auto kSlideBranding =
    json::record<SlideBranding>("SlideBranding",                                                        //
                                json::def("logo", &SlideBranding::logo),                                //
                                json::def("includePages", &SlideBranding::include_pages),               //
                                json::def("onEverySlide", &SlideBranding::on_every_slide).skip_if(is_empty));
PV_STYLE_IMPL(SlideBranding, kSlideBranding)

}  // namespace palvoro
