#pragma once
// The frame's routing between panels: what each panel shows of another
// inside its own space (see `HostedBodies`).

namespace palvoro {
struct Editor;
struct HostedBodies;
}

namespace palvoro::frame {

// Sets every hosted body that is not set yet: the Parts, Words and Narrator
// bodies, the slide card and the slide modes in the inspector, the slide
// canvas on the stage.
void host_bodies(Editor& editor);
// Every hosted body, for a panel drawn on its own (tests, benchmarks).
HostedBodies hosted_bodies();

}  // namespace palvoro::frame
