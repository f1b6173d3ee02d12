// Opens an interactive demo page in headless Chromium with JavaScript off and
// reports where each view lies, one JSON object on standard output.
// Usage: node drive_noscript.mjs <chromium> <page.html> <screenshot.png> <profile-dir>
import { chromium } from "playwright-core";

const [chromiumPath, pagePath, shotPath, profileDir] = process.argv.slice(2);
const result = { views: [], errors: [] };

const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: chromiumPath,
  headless: true,
  javaScriptEnabled: false,
  viewport: { width: 1100, height: 760 },
  args: [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--no-first-run",
  ],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto("file://" + pagePath);
  // Each view: its kind, whether it shows, its box on the page and the text
  // a reader sees in it.
  for (const s of await page.locator(".cd-stage > section").all()) {
    const box = await s.boundingBox();
    const info = await s.evaluate((e) => ({
      kind: e.classList.contains("cd-intro") ? "intro" : e.classList.contains("cd-outro") ? "outro" : "step",
      display: getComputedStyle(e).display,
      caption: e.querySelector(".cd-caption")?.innerText ?? null,
    }));
    result.views.push({ ...info, top: box ? box.y : null, bottom: box ? box.y + box.height : null });
  }
  await page.screenshot({ path: shotPath, fullPage: true });
} catch (e) {
  result.errors.push("driver: " + String(e && e.stack || e));
} finally {
  await context.close();
}
process.stdout.write(JSON.stringify(result) + "\n");
