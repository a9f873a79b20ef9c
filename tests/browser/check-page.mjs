// Opens depthview's browser view in Debian's Chromium (through playwright-core), waits for
// frames, and checks the page against what the caller expects:
//   node check-page.mjs URL CHECKS.json
// CHECKS.json: {"colouring": "rainbow" (optional: the depth colouring chosen first),
//               "pixels": [{"canvas": "depth", "x": 40, "y": 100, "rgba": [25, 25, 25, 255]}, ...],
//               "hover": [{"x": 100, "y": 50, "text": "2000 mm at (100, 50)"}], "frames": 3,
//               "left": "text once the pointer has left the image" (optional),
//               "tap": {"x": 40, "y": 60, "text": "1000 mm at (40, 60)"} (optional: a touch),
//               "rainbow": {"near": 1000, "far": 3000} (optional: the range typed in first),
//               "keys": ["[", "}"] (optional: pressed on the page after that),
//               "depthRows": [d0, d1, ...] (optional: every row of the depth the page holds),
//               "viewport": {"width": 393, "height": 851} (optional: the page's size; 1280 x 720),
//               "within": true (optional: both images wholly inside the viewport),
//               "upright": true / false (optional: the images one above the other or not),
//               "controls": true (optional: the buttons on a recording: pause holds the frame,
//               step moves it by one, play goes on, record and stop make a recording, and
//               snapshot downloads the colour and the 16-bit depth)}
// Pointer and touch positions are the depth image's own pixels, wherever the page draws it.
// A pixel may carry "tolerance": N, the most each channel may differ by.
// Prints what it saw; exits 0 when everything matched, 1 otherwise.
import { chromium } from "playwright-core";
import { readFileSync } from "node:fs";

const [url, checksPath] = process.argv.slice(2);
const checks = JSON.parse(readFileSync(checksPath, "utf8"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  // One process for the GPU work: under user-mode emulation (an emulated Pi) a separate GPU
  // process cannot start.
  args: ["--no-sandbox", "--disable-gpu", "--in-process-gpu", "--no-zygote"],
});
let failures = 0;
try {
  const page = await browser.newPage({ viewport: checks.viewport || { width: 1280, height: 720 }, hasTouch: true });
  const requests = [];
  page.on("request", r => requests.push(r.url()));
  await page.goto(url);
  await page.waitForFunction(n => window.depthview && window.depthview.frames() >= n, checks.frames || 3, { timeout: 20000 });
  if (checks.colouring) {
    // The next frame drawn after the choice is in that colouring.
    const shown = await page.evaluate(() => window.depthview.frames());
    await page.selectOption("#colouring", checks.colouring);
    await page.waitForFunction(n => window.depthview.frames() > n + 1, shown, { timeout: 20000 });
  }
  if (checks.rainbow || checks.keys) {
    const shown = await page.evaluate(() => window.depthview.frames());
    if (checks.rainbow) {
      await page.fill("#rainbowNear", String(checks.rainbow.near));
      await page.dispatchEvent("#rainbowNear", "change");
      await page.fill("#rainbowFar", String(checks.rainbow.far));
      await page.dispatchEvent("#rainbowFar", "change");
    }
    await page.locator("#colouring").focus();
    await page.evaluate(() => document.activeElement.blur());
    for (const key of checks.keys || []) await page.keyboard.press(key);
    await page.waitForFunction(n => window.depthview.frames() > n + 1, shown, { timeout: 20000 });
    console.log(`rainbow range on the page: ${await page.locator("#rainbowOption").textContent()}`);
  }
  for (const p of checks.pixels || []) {
    const got = await page.evaluate(({ canvas, x, y }) => {
      const c = document.getElementById(canvas);
      return Array.from(c.getContext("2d").getImageData(x, y, 1, 1).data);
    }, p);
    // A tolerance for colour that came as a JPEG; depth's colours are exact.
    const ok = got.every((v, i) => Math.abs(v - p.rgba[i]) <= (p.tolerance || 0));
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} ${p.canvas} (${p.x}, ${p.y}): ${JSON.stringify(got)}${ok ? "" : " expected " + JSON.stringify(p.rgba)}` +
                (p.tolerance ? ` within ${p.tolerance}` : ""));
  }
  if (checks.depthRows) {
    // Every sample the page unpacked, against the recording's rows (all alike).
    const wrong = await page.evaluate(row => {
      const f = window.depthview.frame();
      let bad = 0;
      for (let i = 0; i < f.depth.length; ++i) if (f.depth[i] !== row[i % f.dw]) ++bad;
      return f.depth.length === row.length * f.dh ? bad : -1;
    }, checks.depthRows);
    if (wrong !== 0) ++failures;
    console.log(`${wrong === 0 ? "ok  " : "FAIL"} depth samples unlike the recording's: ${wrong}`);
  }
  const box = await page.locator("#depth").boundingBox();
  const colourBox = await page.locator("#colour").boundingBox();
  const size = page.viewportSize();
  if (checks.within !== undefined) {
    const inside = b => b && b.x >= 0 && b.y >= 0 && b.x + b.width <= size.width + 0.5 && b.y + b.height <= size.height + 0.5;
    const ok = inside(box) && inside(colourBox);
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} both images inside the ${size.width} x ${size.height} page: depth ${JSON.stringify(box)}, colour ${JSON.stringify(colourBox)}`);
  }
  if (checks.upright !== undefined) {
    const upright = colourBox.y >= box.y + box.height - 0.5;
    const ok = upright === checks.upright;
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} images ${upright ? "one above the other" : "side by side"}`);
  }
  // An image pixel's centre on the page, as drawn there.
  const pixels = await page.evaluate(() => { const c = document.getElementById("depth"); return [c.width, c.height]; });
  const onPage = (x, y) => [box.x + (x + 0.5) * box.width / pixels[0], box.y + (y + 0.5) * box.height / pixels[1]];
  for (const h of checks.hover || []) {
    await page.mouse.move(...onPage(h.x, h.y));
    const text = await page.locator("#pointer").textContent();
    const ok = text === h.text;
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} pointer at (${h.x}, ${h.y}): "${text}"${ok ? "" : ' expected "' + h.text + '"'}`);
  }
  if (checks.left !== undefined) {
    await page.mouse.move(box.x + box.width + 40, box.y + 10);  // off the depth image
    const text = await page.locator("#pointer").textContent();
    const ok = text === checks.left;
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} pointer off the image: "${text}"${ok ? "" : ' expected "' + checks.left + '"'}`);
  }
  if (checks.tap) {
    await page.touchscreen.tap(...onPage(checks.tap.x, checks.tap.y));
    const text = await page.locator("#pointer").textContent();
    const ok = text === checks.tap.text;
    if (!ok) ++failures;
    console.log(`${ok ? "ok  " : "FAIL"} touch at (${checks.tap.x}, ${checks.tap.y}): "${text}"${ok ? "" : ' expected "' + checks.tap.text + '"'}`);
  }
  if (checks.controls) failures += await checkControls(page);
  const ids = await page.evaluate(async () => {
    const seen = [];
    for (let i = 0; i < 10; ++i) { seen.push(window.depthview.frame().depthId); await new Promise(r => setTimeout(r, 60)); }
    return seen;
  });
  console.log(`depth frame IDs seen: ${ids.join(" ")}`);
  const origin = new URL(url).origin;
  const foreign = requests.filter(r => !r.startsWith(origin) && !r.startsWith(origin.replace("http", "ws")));
  if (foreign.length) { ++failures; console.log(`FAIL the page fetched from elsewhere: ${foreign.join(" ")}`); }
} catch (e) {
  ++failures;
  console.log(`FAIL ${e.message}`);
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);

// The page's buttons on a recording; the number of checks that failed.
async function checkControls(page) {
  let failed = 0;
  const check = (ok, what) => { if (!ok) ++failed; console.log(`${ok ? "ok  " : "FAIL"} ${what}`); };
  const press = async (id, answer) => {
    await page.locator("#said").evaluate(e => { e.textContent = ""; });
    await page.click("#" + id);
    await page.waitForFunction(() => document.getElementById("said").textContent !== "", null, { timeout: 20000 });
    const text = await page.locator("#said").textContent();
    check(answer.test(text), `${id}: "${text}"`);
    return text;
  };
  const depthId = () => page.evaluate(() => window.depthview.frame().depthId);
  let paused = await press("pause", /^paused at frame \d+ \/ \d+$/);
  // Held at the last frame there is none to step to: play on and pause again.
  for (let i = 0; i < 5 && /frame (\d+) \/ \1$/.test(paused); ++i) {
    await press("play", /^playing$/);
    await page.waitForTimeout(200);
    paused = await press("pause", /^paused at frame \d+ \/ \d+$/);
  }
  const at = Number(paused.match(/frame (\d+)/)[1]);
  // The page shows the frame the playback holds, and no other comes.
  await page.waitForFunction(n => window.depthview.frame().depthId === n, at, { timeout: 20000 });
  const held = [];
  for (let i = 0; i < 5; ++i) { held.push(await depthId()); await page.waitForTimeout(100); }
  check(held.every(id => id === at), `paused: frame IDs ${held.join(" ")}`);
  await press("step", new RegExp(`^frame ${at + 1} / \\d+$`));
  await page.waitForFunction(n => window.depthview.frame().depthId === n, at + 1, { timeout: 20000 });
  check(true, `stepped: frame ${at + 1} shown`);
  await press("play", /^playing$/);
  await page.waitForFunction(n => window.depthview.frame().depthId !== n, at + 1, { timeout: 20000 });
  check(true, "playing: the frames go on");
  const downloads = [];
  page.on("download", d => downloads.push(d.suggestedFilename()));
  await page.click("#snapshot");
  for (let i = 0; i < 100 && downloads.length < 2; ++i) await page.waitForTimeout(100);
  check(downloads.length === 2 && downloads.some(n => /^depthview-.*-colour\.png$/.test(n)) &&
        downloads.some(n => /^depthview-.*-depth16\.png$/.test(n)), `snapshot downloads: ${downloads.join(" ")}`);
  await press("record", /^recording to depthview-\d{8}-\d{6}(-\d+)?\.oni$/);
  await page.waitForTimeout(1000);
  await press("stop", /^recording stopped: [1-9]\d* depth and [1-9]\d* colour frames in depthview-.*\.oni$/);
  return failed;
}
