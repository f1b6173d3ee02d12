// The style sheets every demo page carries.

#include "project/src/interactive_demo/page.h"

namespace palvoro::page {
namespace {

// Holds two style sheets as raw string literals and hands them out as views; nothing is computed
// or copied. Views share one grid cell (grid-area 1/1), so a leaving view fades out on top of the
// arriving one. Rule order matters: [hidden] and .cd-leaving have equal weight and are both
// !important, so .cd-leaving must come later to stay visible while it fades. The page has to set
// --accent, --ratio, --x, --y and --d, which are read here but not defined. Text between the
// delimiters is output, so a C++ comment placed there would end up in the CSS.
constexpr std::string_view kStyle = R"CSS(
*,*::before,*::after{box-sizing:border-box}
html,body{margin:0}
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;background:#f3f3f5;color:#17171c;padding:min(40px,3vw)}
.cd{--surface:#fff;--text:#17171c;--muted:#64646e;--line:rgba(17,17,28,.1);--ease:cubic-bezier(.2,.7,.2,1);--pace:1;max-width:1280px;margin:0 auto;color:var(--text)}
@media (prefers-color-scheme:dark){body{background:#101013;color:#ededf2}.cd{--surface:#1d1d22;--text:#f1f1f5;--muted:#a3a3ad;--line:rgba(255,255,255,.12)}}
html.cd-embedded body{background:transparent;padding:0}
.cd-feel-lively{--ease:cubic-bezier(.34,1.56,.64,1);--pace:.9}
.cd-feel-crisp{--ease:cubic-bezier(.3,0,.2,1);--pace:.6}
.cd-stage{position:relative;border-radius:14px;background:#0c0c0f;box-shadow:0 18px 50px rgba(0,0,0,.22),0 2px 8px rgba(0,0,0,.12);overflow:hidden;display:grid}
html.cd-embedded .cd-stage{border-radius:10px;box-shadow:none}
.cd-stage>section,.cd-stage>.cd-movie{grid-area:1/1}
.cd-progress{position:absolute;top:0;left:0;right:0;height:3px;background:rgba(255,255,255,.12);z-index:5}
.cd-progress>span{display:block;height:100%;width:0;background:var(--accent);transition:width .35s var(--ease)}
.cd-watching .cd-progress{display:none}
[hidden]{display:none!important}
.cd-step,.cd-card{position:relative;animation:cd-in calc(.26s*var(--pace)) var(--ease)}
.cd-leaving{display:block!important;z-index:3;pointer-events:none;animation:cd-out calc(.24s*var(--pace)) ease forwards}
@keyframes cd-in{from{opacity:0}to{opacity:1}}
@keyframes cd-out{from{opacity:1}to{opacity:0}}
.cd-frame{position:relative;line-height:0}
.cd-shot{display:block;width:100%;height:auto}
.cd-card{aspect-ratio:var(--ratio);display:grid;place-items:center;overflow:hidden}
.cd-card>.cd-shot{position:absolute;inset:0;width:100%;height:100%;object-fit:cover;filter:blur(3px) saturate(.6) brightness(.55);transform:scale(1.03)}
.cd-panel{position:relative;max-width:520px;margin:24px;padding:28px 30px;border-radius:16px;background:var(--surface);color:var(--text);text-align:center;box-shadow:0 12px 40px rgba(0,0,0,.3);animation:cd-pop calc(.3s*var(--pace)) var(--ease)}
.cd-panel h1,.cd-panel h2{margin:0 0 8px;font-size:24px;line-height:1.2;overflow-wrap:break-word}
.cd-word{display:inline-block;max-width:100%}
.cd-panel p{margin:0 0 10px;color:var(--muted)}
.cd-meta{font-size:13px}
.cd-actions{display:flex;gap:10px;justify-content:center;flex-wrap:wrap;margin-top:16px}
.cd-btn{display:inline-flex;align-items:center;gap:6px;font:600 13px/1 inherit;font-family:inherit;border-radius:8px;padding:8px 12px;border:1px solid transparent;cursor:pointer;text-decoration:none;background:transparent;color:inherit}
.cd-btn:focus-visible{outline:2px solid var(--accent);outline-offset:2px}
.cd-primary{background:var(--accent);color:var(--on-accent)}
.cd-ghost{border-color:var(--line);color:var(--text)}
.cd-big{font-size:15px;border-radius:10px;padding:11px 18px}
.cd-chip{background:rgba(20,20,24,.62);color:#fff;backdrop-filter:blur(8px);-webkit-backdrop-filter:blur(8px);border-color:rgba(255,255,255,.14)}
.cd-icon{padding:8px}
.cd-ico{flex:none}
.cd-hotspot{position:absolute;left:var(--x);top:var(--y);width:max(var(--d),26px);aspect-ratio:1;transform:translate(-50%,-50%);border-radius:50%;padding:0;cursor:pointer;background:var(--accent-soft);border:2px solid var(--accent);box-shadow:0 0 0 3px rgba(255,255,255,.85);z-index:2}
.cd-hotspot::before{content:"";position:absolute;inset:-6px;border-radius:50%}
.cd-hotspot::after{content:"";position:absolute;inset:-2px;border-radius:50%;border:2px solid var(--accent);animation:cd-pulse 1.8s ease-out infinite}
.cd-hotspot:hover{background:var(--accent-strong)}
.cd-dot{position:absolute;left:50%;top:50%;width:max(30%,6px);aspect-ratio:1;border-radius:50%;background:var(--accent);transform:translate(-50%,-50%)}
@keyframes cd-pulse{from{transform:scale(1);opacity:.9}to{transform:scale(2.2);opacity:0}}
.cd-nudge{animation:cd-nudge .45s var(--ease)}
.cd-hotspot.cd-nudge{animation:cd-nudge-spot .45s var(--ease)}
@keyframes cd-nudge-spot{50%{transform:translate(-50%,-50%) scale(1.4)}}
@keyframes cd-nudge{50%{transform:scale(1.08)}}
.cd-bubble{position:absolute;left:0;top:0;width:clamp(220px,34%,360px);border-radius:12px;background:var(--surface);color:var(--text);padding:14px 16px 12px;box-shadow:0 10px 30px rgba(0,0,0,.28);z-index:4;visibility:hidden;line-height:1.45}
.cd-bubble[data-side]{visibility:visible;animation:cd-pop calc(.26s*var(--pace)) var(--ease)}
.cd-bubble::before{content:"";position:absolute;width:12px;height:12px;background:inherit;transform:rotate(45deg)}
.cd-bubble[data-side=below]::before{top:-6px;left:calc(var(--ax) - 6px)}
.cd-bubble[data-side=above]::before{bottom:-6px;left:calc(var(--ax) - 6px)}
.cd-bubble[data-side=right]::before{left:-6px;top:calc(var(--ay) - 6px)}
.cd-bubble[data-side=left]::before{right:-6px;top:calc(var(--ay) - 6px)}
.cd-bubble[data-side=none]::before{display:none}
@keyframes cd-pop{from{opacity:0;transform:scale(.96)}to{opacity:1;transform:none}}
.cd-caption{margin:0 0 10px}
.cd-foot{display:flex;align-items:center;gap:8px}
.cd-count{margin-right:auto;color:var(--muted);font-size:12px}
.cd-wait .cd-bubble{width:auto;min-width:200px;padding:10px 12px}
.cd-wait .cd-caption{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
.cd-compact .cd-bubble{position:static;width:auto;border-radius:0;box-shadow:none;visibility:visible;animation:none}
.cd-compact .cd-bubble::before{display:none}
.cd-feel-off .cd-bubble,.cd-feel-off .cd-panel,.cd-feel-off .cd-leaving,.cd-feel-off .cd-step,.cd-feel-off .cd-card{animation:none}
.cd-feel-off .cd-leaving{display:none!important}
.cd-feel-off .cd-hotspot::after{animation-duration:2.6s}
.cd-movie{display:block;width:100%;aspect-ratio:var(--ratio);object-fit:contain;background:#000}
.cd-under{visibility:hidden}
.cd-tools{position:absolute;top:12px;right:12px;display:flex;gap:8px;z-index:6}
.cd-sound .cd-off{display:none}
.cd-sound[aria-pressed=false] .cd-on{display:none}
.cd-sound[aria-pressed=false] .cd-off{display:inline}
.cd-ask{box-shadow:0 0 0 2px var(--accent)}
.cd-sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
@media (prefers-reduced-motion:reduce){.cd *,.cd *::before,.cd *::after{animation:none!important;transition:none!important}}
)CSS";

// Without the script every view shows at once, so the views leave the one
// grid cell they share and follow one another as a list.
constexpr std::string_view kNoScript = R"CSS(
.cd-stage{gap:16px}
.cd-stage>section{grid-area:auto}
.cd-step[hidden],.cd-outro[hidden]{display:block!important}
.cd-step{background:var(--surface)}
.cd-bubble{position:static;visibility:visible;width:auto;box-shadow:none;border-radius:0}
.cd-bubble::before{display:none}
.cd-foot,.cd-actions,.cd-progress{display:none!important}
)CSS";

}  // namespace

// The view points at a literal with static storage, so it stays valid for the whole run and the
// caller frees nothing. Durations in this sheet scale by --pace: with .cd-feel-crisp at .6, the
// .26s step fade takes .156s. The .cd-feel rules must follow .cd, as they override its --ease and
// --pace at equal weight when both classes sit on one element. A bubble stays invisible until it
// has a data-side attribute, which also picks its arrow's edge. Hotspots need their own nudge
// keyframes: an animated transform replaces the static one, so a plain scale would lose the
// centring translate(-50%,-50%).
std::string_view style_sheet() { return kStyle; }
// An addition to the main sheet, not a replacement: it reads --surface, which .cd sets there, and
// must come after it. Rules such as .cd-stage>section and .cd-bubble have the same weight in both
// sheets, so the later one wins; placed first, this sheet would leave the sections stacked in one
// cell and the bubbles hidden. Showing hidden steps does not depend on that order, because
// .cd-step[hidden] with !important outweighs the plain [hidden] rule. A new kind of view that
// starts hidden needs its own selector beside .cd-step and .cd-outro, or it stays hidden when
// scripts are off.
std::string_view noscript_style_sheet() { return kNoScript; }

}  // namespace palvoro::page
