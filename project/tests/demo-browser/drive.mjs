// Clicks through an interactive demo page in headless Chromium and reports
// what a viewer saw, one JSON object on standard output.
// Usage: node drive.mjs <chromium> <page.html> <screenshot.png> <profile-dir>
import { chromium } from "playwright-core";

const [chromiumPath, pagePath, shotPath, profileDir] = process.argv.slice(2);
const result = { steps: [], errors: [] };

const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: chromiumPath,
  headless: true,
  viewport: { width: 1100, height: 760 },
  args: [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--no-first-run",
  ],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (e) => result.errors.push(String(e)));
  page.on("dialog", async (d) => { result.errors.push("dialog: " + d.message()); await d.dismiss(); });
  await page.goto("file://" + pagePath);

  // Which view shows: "intro", "outro" or the step number.
  const current = () => page.evaluate(() => {
    const shown = [...document.querySelectorAll(".cd-stage > section")].filter((s) => !s.hidden);
    if (shown.length !== 1) return "views shown: " + shown.length;
    const s = shown[0];
    if (s.classList.contains("cd-intro")) return "intro";
    if (s.classList.contains("cd-outro")) return "outro";
    return [...document.querySelectorAll(".cd-step")].indexOf(s) + 1;
  });
  // After a click or key the page may still be changing views: give it a
  // moment, then wait (on a busy machine, up to 5 s) until one view shows.
  const settle = async () => {
    await page.waitForTimeout(80);
    await page.waitForFunction(
      () => [...document.querySelectorAll(".cd-stage > section")].filter((s) => !s.hidden).length === 1,
      null, { timeout: 5000 },
    ).catch(() => {});
  };

  result.title = await page.title();
  result.start = await current();
  await page.click(".cd-intro .cd-start");
  await settle();
  const n = await page.locator(".cd-step").count();
  for (let i = 1; i <= n; i++) {
    const at = await current();
    const sec = page.locator(".cd-step").nth(i - 1);
    const info = await sec.evaluate((s) => {
      const b = s.querySelector(".cd-bubble");
      return {
        caption: s.querySelector(".cd-caption").textContent,
        side: b.getAttribute("data-side"),
        visible: getComputedStyle(b).visibility,
        hash: location.hash,
      };
    });
    info.at = at;
    result.steps.push(info);
    const hot = sec.locator(".cd-hotspot");
    if (await hot.count()) await hot.click();
    else await sec.locator(".cd-next").click();
    await settle();
  }
  result.end = await current();
  result.cta = await page.evaluate(() => {
    const a = document.querySelector(".cd-cta");
    return a ? a.getAttribute("href") : null;
  });

  // The keyboard: Home, Right, Right, Left, End.
  const keys = [];
  for (const k of ["Home", "ArrowRight", "ArrowRight", "ArrowLeft", "End"]) {
    await page.keyboard.press(k);
    await settle();
    keys.push(await current());
  }
  result.keys = keys;
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");
  await page.waitForTimeout(500);
  result.injected = await page.evaluate(() => window.__injected === true);
  await page.screenshot({ path: shotPath });
} catch (e) {
  result.errors.push("driver: " + String(e && e.stack || e));
} finally {
  await context.close();
}
process.stdout.write(JSON.stringify(result) + "\n");
