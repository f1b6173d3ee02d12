// Plays a demo page's video from step to step in headless Chromium and
// reports where it stopped, one JSON object on standard output.
// Usage: node drive_video.mjs <chromium> <page.html> <profile-dir>
import { chromium } from "playwright-core";

const [chromiumPath, pagePath, profileDir] = process.argv.slice(2);
const result = { stops: [], errors: [] };

const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: chromiumPath,
  headless: true,
  viewport: { width: 1000, height: 700 },
  args: [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--no-first-run", "--autoplay-policy=no-user-gesture-required",
  ],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => result.errors.push(String(e)));
  await page.goto("file://" + pagePath);
  // Where the page stands, read in the page itself, so that an event
  // handler there can take it at the moment something happens.
  await page.evaluate(() => {
    window.cdState = () => {
      const shown = [...document.querySelectorAll(".cd-stage > section")].filter((s) => !s.hidden);
      const v = document.querySelector(".cd-movie");
      let view = "none";
      if (shown.length === 1) {
        const s = shown[0];
        view = s.classList.contains("cd-intro") ? "intro" : s.classList.contains("cd-outro") ? "outro"
          : [...document.querySelectorAll(".cd-step")].indexOf(s) + 1;
      }
      return { view, time: v.currentTime, paused: v.paused, videoShown: !v.hidden,
               watching: document.querySelector(".cd").classList.contains("cd-watching") };
    };
  });
  const state = () => page.evaluate(() => window.cdState());
  const waitFor = async (view) => {
    for (let i = 0; i < 100; i++) {
      const s = await state();
      if (s.view === view && s.paused) return s;
      await page.waitForTimeout(50);
    }
    return await state();
  };
  // After a key or click the page may still be changing views: give it a
  // moment, then wait (on a busy machine, up to 5 s) until one view shows.
  const settled = async () => {
    await page.waitForTimeout(100);
    await page.waitForFunction(
      () => [...document.querySelectorAll(".cd-stage > section")].filter((s) => !s.hidden).length === 1,
      null, { timeout: 5000 },
    ).catch(() => {});
    return await state();
  };
  // The way to the first stop is taken as the video's time moves while it
  // plays and the intro has gone: on a busy machine a look a moment after
  // the click can come when the video has already stopped there.
  await page.evaluate(() => {
    const v = document.querySelector(".cd-movie");
    v.addEventListener("timeupdate", () => {
      if (window.cdTravelling || v.paused) return;
      const s = window.cdState();
      if (s.view !== "intro") window.cdTravelling = s;
    });
  });
  await page.click(".cd-start");
  result.stops.push(await waitFor(1));
  result.travelling = await page.evaluate(() => window.cdTravelling ?? window.cdState());
  await page.keyboard.press("ArrowRight");
  result.stops.push(await waitFor(2));
  await page.keyboard.press("ArrowLeft");
  result.back = await settled();
  await page.keyboard.press("End");
  result.end = await settled();
  await page.click(".cd-outro .cd-restart");
  await page.waitForTimeout(150);
  await page.click(".cd-skip");
  result.skipped = await settled();
  await page.keyboard.press("Home");
  await page.waitForTimeout(100);
  await page.click(".cd-watch");
  await page.waitForTimeout(700);
  result.watching = await state();
  await page.keyboard.press("Escape");
  result.left = await settled();
} catch (e) {
  result.errors.push("driver: " + String(e && e.stack || e));
} finally {
  await context.close();
}
process.stdout.write(JSON.stringify(result) + "\n");
