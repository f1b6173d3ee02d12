// The script every demo page carries: one view at a time, the caption bubble
// beside its hotspot, the video played from step to step, and the keys.

#include "project/src/interactive_demo/page.h"

namespace palvoro::page {
namespace {

// The views are numbered 0 for the intro, 1 to n for the steps and n + 1 for the outro, and cur is
// the one on show; it starts at -1 so that the first show() has nothing to hide. Three modes use
// the video: travel plays towards the next view, hold lets a sentence finish on a step, and
// watching hands the video to the viewer. go() ends all three before it moves. It reads the
// playback position first, because endHold() clears the hold that says whether the position
// matters.
constexpr std::string_view kScript = R"JS(
(function(){"use strict";
var cd=document.getElementById("cd");if(!cd)return;
var root=document.documentElement;
try{if(window.self!==window.top)root.classList.add("cd-embedded");}catch(e){root.classList.add("cd-embedded");}
var stage=cd.querySelector(".cd-stage"),intro=cd.querySelector(".cd-intro"),outro=cd.querySelector(".cd-outro");
var steps=[].slice.call(cd.querySelectorAll(".cd-step")),n=steps.length,views=[intro].concat(steps,[outro]);
var bar=cd.querySelector(".cd-progress"),fill=bar?bar.firstElementChild:null,live=cd.querySelector(".cd-sr");
var video=cd.querySelector(".cd-movie"),music=cd.querySelector(".cd-music"),tools=cd.querySelector(".cd-tools");
var skipBtn=cd.querySelector(".cd-skip"),tourBtn=cd.querySelector(".cd-tour"),soundBtn=cd.querySelector(".cd-sound");
function num(v){var x=parseFloat(v);return isFinite(x)?x:NaN;}
function clamp(v,lo,hi){return Math.max(lo,Math.min(hi,v));}
function c01(v){return isFinite(v)?clamp(v,0,1):0;}
function quietly(f){try{var p=f();if(p&&p.catch)p.catch(function(){});}catch(e){}}
var stops=steps.map(function(s){var t=num(s.getAttribute("data-t"));return t>0?t:0;});
var holds=steps.map(function(s,i){var h=num(s.getAttribute("data-hold"));return isFinite(h)&&h>stops[i]?h:stops[i];});
var reduce=!!(window.matchMedia&&window.matchMedia("(prefers-reduced-motion: reduce)").matches);
var travelOn=!!video&&!reduce;
var duck=music?num(music.getAttribute("data-duck")):1;duck=isFinite(duck)?clamp(duck,0,1):1;
if(music)music.volume=0;
var cur=-1,travel=null,hold=null,watching=false,muted=false,pendingSeek=null,rampId=0,frameId=0;

function announce(text){if(!live)return;live.textContent="";setTimeout(function(){live.textContent=text;},30);}
function setProgress(p){if(fill)fill.style.width=clamp(p,0,100)+"%";}
function rampMusic(to,ms){
  if(!music)return;cancelAnimationFrame(rampId);
  if(to>0&&music.paused)quietly(function(){return music.play();});
  var from=music.volume,t0=performance.now();
  function tick(now){var k=ms>0?clamp((now-t0)/ms,0,1):1;music.volume=c01(from+(to-from)*k);
    if(k<1)rampId=requestAnimationFrame(tick);else if(to<=0)music.pause();}
  rampId=requestAnimationFrame(tick);
}
function musicPlaying(){return !!music&&!music.paused;}
function seekTo(t){
  if(!video||t==null)return;
  if(video.readyState>=1&&isFinite(video.duration)){try{video.currentTime=t;}catch(e){}}else pendingSeek=t;
}
function compact(){var c=stage.clientWidth<560;cd.classList.toggle("cd-compact",c);return c;}
function place(sec){
  if(!sec||!sec.classList.contains("cd-step")||sec.hidden)return;
  var b=sec.querySelector(".cd-bubble"),fr=sec.querySelector(".cd-frame"),hs=sec.querySelector(".cd-hotspot");
  if(compact()){b.style.left="";b.style.top="";b.setAttribute("data-side","none");return;}
  var W=fr.clientWidth,H=fr.clientHeight,bw=b.offsetWidth,bh=b.offsetHeight,m=12,left,top,side;
  if(!hs){left=Math.max(m,(W-bw)/2);top=Math.max(m,H-bh-16);side="none";}
  else{
    var x=num(hs.getAttribute("data-x"))/100*W,y=num(hs.getAttribute("data-y"))/100*H;
    if(!isFinite(x))x=0;if(!isFinite(y))y=0;
    var gap=Math.max(hs.offsetWidth/2,13)+14;
    if(y+gap+bh+m<=H)side="below";else if(y-gap-bh-m>=0)side="above";
    else if(x+gap+bw+m<=W)side="right";else if(x-gap-bw-m>=0)side="left";else side="none";
    if(side==="below"||side==="above"){left=clamp(x-bw/2,m,W-bw-m);top=side==="below"?y+gap:y-gap-bh;}
    else if(side==="right"||side==="left"){top=clamp(y-bh/2,m,H-bh-m);left=side==="right"?x+gap:x-gap-bw;}
    else{left=x<W/2?W-bw-m:m;top=y<H/2?H-bh-m:m;}
    b.style.setProperty("--ax",clamp(x-left,18,bw-18)+"px");b.style.setProperty("--ay",clamp(y-top,18,bh-18)+"px");
  }
  b.style.left=left+"px";b.style.top=top+"px";b.setAttribute("data-side",side);
}
function controls(){
  cd.classList.toggle("cd-watching",watching);
  if(!tools)return;
  tools.hidden=!(travel||watching||cur!==0);
  if(skipBtn)skipBtn.hidden=!travel;
  if(tourBtn)tourBtn.hidden=!watching;
  if(soundBtn){soundBtn.hidden=!(travel||watching||hold);soundBtn.setAttribute("aria-pressed",muted?"false":"true");
    soundBtn.setAttribute("aria-label",muted?"Turn sound on":"Turn sound off");}
}
function focusIn(v,i){
  var el=null;
  if(i>=1&&i<=n)el=v.querySelector(".cd-hotspot")||v.querySelector(".cd-next");
  else el=v.querySelector(".cd-start")||v.querySelector(".cd-cta")||v.querySelector(".cd-restart");
  if(el){try{el.focus({preventScroll:true});}catch(e){el.focus();}}
}
function show(i,focus){
  i=clamp(i,0,n+1);
  var v=views[i];
  if(video&&!watching)video.hidden=true;
  views.forEach(function(w,k){if(k!==i&&!w.classList.contains("cd-leaving"))w.hidden=true;});
  v.hidden=false;
  if(i===cur){place(v);controls();return;}
  var prev=cur>=0?views[cur]:null;cur=i;
  if(prev&&prev!==v){
    prev.classList.add("cd-leaving");
    setTimeout(function(){prev.classList.remove("cd-leaving");if(views[cur]!==prev)prev.hidden=true;},260);
  }
  if(bar){bar.hidden=i===0;bar.setAttribute("aria-valuenow",String(Math.round(i)));}
  setProgress(n?i/n*100:100);
  if(musicPlaying()&&!watching){
    if(i>=1&&i<=n)rampMusic(hold?duck:1,900);else if(i===0)rampMusic(0,600);else rampMusic(0,2500);
  }
  if(i>=1&&i<=n){place(v);var cap=v.querySelector(".cd-caption");
    announce("Step "+i+" of "+n+". "+(cap?cap.textContent:""));}
  else if(i===n+1){var hd=v.querySelector("h2");announce(hd?hd.textContent:"");}
  for(var k=i+1;k<=Math.min(i+2,n+1);k++){[].forEach.call(views[k].querySelectorAll("img[loading]"),function(im){im.removeAttribute("loading");});}
  if(focus)focusIn(v,i);
  try{if(i>=1&&i<=n)history.replaceState(null,"","#step-"+i);else if(location.hash)history.replaceState(null,"",location.pathname+location.search);}catch(e){}
  controls();
}
function stopTravel(){
  if(!travel)return;travel=null;cancelAnimationFrame(frameId);if(video)video.pause();controls();
}
function endHold(back){
  if(!hold)return;var s=hold.step;hold=null;cancelAnimationFrame(frameId);video.pause();
  if(back&&cur===s&&musicPlaying())rampMusic(1,900);controls();
}
function holdTick(){
  if(!hold)return;var t=video.currentTime;video.volume=c01((hold.end-t)/0.45);
  if(t>=hold.end-0.008){endHold(true);return;}
  frameId=requestAnimationFrame(holdTick);
}
function arrive(i){
  var tr=travel;travel=null;cancelAnimationFrame(frameId);
  if(i<=n&&tr&&holds[i-1]-stops[i-1]>0.05&&!muted){
    hold={step:i,end:holds[i-1]};show(i,true);if(musicPlaying())rampMusic(duck,900);holdTick();return;
  }
  video.pause();show(i,true);
}
function travelStep(){
  var tr=travel;if(!tr||!tr.started)return;
  var t=video.currentTime,end=tr.end!=null?Math.max(tr.end,holds[tr.target-1]):Infinity;
  video.volume=c01(Math.min(c01((t-tr.quiet)/0.3),(end-t)/0.45));
  var span=tr.end!=null?tr.end-tr.from:(isFinite(video.duration)?video.duration-tr.from:0);
  var frac=span>0?c01((t-tr.from)/span):0;
  setProgress(n?((tr.target-1)+frac)/n*100:100);
  if(tr.end!=null&&t>=tr.end-0.008)arrive(tr.target);
}
function travelLoop(){if(!travel)return;travelStep();if(travel)frameId=requestAnimationFrame(travelLoop);}
function travelFail(){var tr=travel;travel=null;travelOn=false;if(video){video.pause();video.hidden=true;}
  if(tr){seekTo(tr.target<=n?stops[tr.target-1]:null);show(tr.target,true);}}
function travelStarted(){
  if(!travel)return;travel.started=true;
  views.forEach(function(v){v.hidden=true;});video.hidden=false;
  if(travel.target<=n)announce("Playing to step "+travel.target);
  controls();travelLoop();
}
function travelTo(i,heard){
  var from=cur,quiet=0;
  if(from>=1&&from<=n){if(heard!=null&&heard>stops[from-1]+0.01)quiet=heard;seekTo(stops[from-1]);}
  var end=i<=n?stops[i-1]:null;
  if(end!=null&&Math.abs(video.currentTime-end)<=0.02){seekTo(end);show(i,true);return;}
  travel={target:i,from:video.currentTime,end:end,quiet:quiet,started:false};
  if(bar)bar.hidden=false;video.volume=0;if(music)rampMusic(duck,600);
  var p;try{p=video.play();}catch(e){p=null;}
  if(p&&p.then){p.then(travelStarted,function(err){
    if(!travel)return;
    if(err&&err.name==="NotAllowedError"){muted=true;video.muted=true;if(music)music.muted=true;
      if(soundBtn)soundBtn.classList.add("cd-ask");
      var q;try{q=video.play();}catch(e2){q=null;}
      if(q&&q.then)q.then(travelStarted,function(e3){if(!(e3&&e3.name==="AbortError"))travelFail();});else travelStarted();}
    else if(!(err&&err.name==="AbortError"))travelFail();
  });}else travelStarted();
  controls();
}
function viewTime(i){return i===0?0:(i<=n?stops[i-1]:null);}
function go(i){
  var heard=hold&&video?video.currentTime:null;
  leaveWatching(false,true);stopTravel();endHold(false);
  i=clamp(i,0,n+1);
  if(travelOn&&i===cur+1&&i>=1)travelTo(i,heard);
  else{seekTo(viewTime(i));show(i,true);}
}
function next(){if(cur<n+1)go(cur+1);}
function back(){
  if(travel){stopTravel();seekTo(viewTime(cur));show(cur,true);return;}
  if(cur>0)go(cur-1);
}
function skip(){if(!travel)return;var t=travel.target;stopTravel();seekTo(viewTime(t));show(t,true);}
function restart(){
  leaveWatching(false,true);stopTravel();endHold(false);
  if(video)seekTo(0);if(music){try{music.currentTime=0;}catch(e){}}
  if(travelOn&&n>0){show(0,false);travelTo(1,null);}else show(n>0?1:0,true);
}
function watch(){
  if(!video)return;stopTravel();endHold(false);watching=true;
  views.forEach(function(v){v.hidden=true;});if(bar)bar.hidden=true;
  video.hidden=false;video.controls=true;seekTo(0);video.volume=1;video.muted=muted;
  if(music){try{music.currentTime=0;}catch(e){}music.muted=muted;music.volume=0;rampMusic(duck,300);}
  quietly(function(){return video.play();});
  try{video.focus({preventScroll:true});}catch(e){}
  controls();
}
function leaveWatching(land,quiet){
  if(!watching)return;watching=false;video.controls=false;var t=video.currentTime;video.pause();
  if(land){var k=n+1;for(var i=0;i<n;i++){if(stops[i]>=t-0.05){k=i+1;break;}}
    seekTo(viewTime(k));show(k,true);}
  else if(!quiet&&music)rampMusic(0,600);
  controls();
}
function toggleSound(){
  muted=!muted;if(video)video.muted=muted;if(music)music.muted=muted;
  if(soundBtn)soundBtn.classList.remove("cd-ask");controls();
}
function nudge(el){if(!el)return;el.classList.remove("cd-nudge");void el.offsetWidth;el.classList.add("cd-nudge");}

if(video){
  video.addEventListener("loadedmetadata",function(){if(pendingSeek!=null){var t=pendingSeek;pendingSeek=null;seekTo(t);}});
  video.addEventListener("timeupdate",function(){
    if(travel)travelStep();
    if(watching&&music&&!music.paused&&isFinite(music.duration)&&music.duration>0){
      var want=video.currentTime%music.duration;if(Math.abs(music.currentTime-want)>0.25){try{music.currentTime=want;}catch(e){}}}
  });
  video.addEventListener("play",function(){if(watching&&music){try{music.currentTime=isFinite(music.duration)&&music.duration>0?video.currentTime%music.duration:video.currentTime;}catch(e){}rampMusic(duck,250);}});
  video.addEventListener("pause",function(){if(watching&&music)rampMusic(0,250);});
  video.addEventListener("volumechange",function(){if(watching){muted=video.muted;if(music)music.muted=muted;controls();}});
  video.addEventListener("ended",function(){
    if(watching){watching=false;video.controls=false;show(n+1,true);}
    else if(travel&&travel.end==null){travel=null;show(n+1,true);}
  });
  video.addEventListener("error",function(){travelOn=false;if(travel)travelFail();});
}
cd.addEventListener("click",function(e){
  var b=e.target.closest?e.target.closest("button"):null;
  if(b&&cd.contains(b)){
    var c=b.classList;
    if(c.contains("cd-hotspot")||c.contains("cd-next")||c.contains("cd-start"))next();
    else if(c.contains("cd-back"))back();
    else if(c.contains("cd-restart"))restart();
    else if(c.contains("cd-skip"))skip();
    else if(c.contains("cd-watch"))watch();
    else if(c.contains("cd-tour"))leaveWatching(true);
    else if(c.contains("cd-sound"))toggleSound();
    return;
  }
  var fr=e.target.closest?e.target.closest(".cd-frame"):null;
  if(fr&&!travel){var sec=fr.closest(".cd-step");if(sec)nudge(sec.querySelector(".cd-hotspot")||sec.querySelector(".cd-next"));}
});
document.addEventListener("keydown",function(e){
  if(e.defaultPrevented||e.ctrlKey||e.altKey||e.metaKey)return;
  var k=e.key;
  if(watching){if(k==="Escape"){e.preventDefault();leaveWatching(true);}return;}
  var a=document.activeElement;
  if((k===" "||k==="Enter")&&a&&a.matches&&a.matches("button,a,input,textarea,select,[contenteditable]"))return;
  var fwd=k==="ArrowRight"||k===" "||k==="Enter"||k==="PageDown",bk=k==="ArrowLeft"||k==="PageUp";
  if(travel){
    if(fwd)skip();else if(bk)back();
    else if(k==="Home"){stopTravel();seekTo(0);show(0,true);}
    else if(k==="End"){stopTravel();show(n+1,true);}
    else return;
    e.preventDefault();return;
  }
  var t=fwd?cur+1:bk?cur-1:k==="Home"?0:k==="End"?n+1:null;
  if(t==null)return;e.preventDefault();
  if(t<0||t>n+1||t===cur)return;
  go(t);
});
function relayout(){if(cur>=1&&cur<=n)place(views[cur]);else compact();}
window.addEventListener("resize",relayout);
if(window.ResizeObserver)new ResizeObserver(relayout).observe(stage);
var start=0,m=/^#step-(\d+)$/.exec(location.hash||"");
if(m){var k0=parseInt(m[1],10);if(k0>=1&&k0<=n)start=k0;}
if(steps[0]){var im=steps[0].querySelector("img");if(im)im.removeAttribute("loading");}
if(start)seekTo(stops[start-1]);
show(start,false);
})();
)JS";

}  // namespace

// The view refers to a string literal, which lives as long as the program, so callers may keep it
// without copying.
std::string_view script() { return kScript; }

}  // namespace palvoro::page
