#pragma once
// Which click callouts show at an output time, and in which phase of their
// motion. The overlay renderer draws the cards of this list; the editor's
// stage uses it to find the card under the pointer.

#include <vector>

#include "compositor/src/cards/callout_motion.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::callouts {

struct VisibleCallout {
  const PlacedCallout* callout = nullptr;
  CalloutMotionState motion;
};

// True when the scene has slides and t (output seconds) lies inside one.
bool in_slide_at(const Scene& scene, double t);

// The callout's own motion, else the one the style's motion and the look ask for.
CalloutMotion effective_motion(const CardStyle& cards, const Callout& callout);

// Looks drawn as a mark around the target rather than as a card.
bool is_mark(CalloutLook look);

// The base motion length in seconds for a feel and a motion speed.
double motion_length(Feel feel, double motion_speed);

// The visible callouts at t, in callout order; none inside a slide. A
// callout the scene holds (`Scene::held`) is at rest from its first frame
// to its last.
std::vector<VisibleCallout> visible_at(const Scene& scene, double t);

}  // namespace palvoro::callouts
