/*
 * Builds the browser view's page once and hands out the same string from then on. Two marks in its
 * script are first replaced with the grabber's rainbow palette and histogram bin shift, so that
 * the browser can colour raw depth itself. The script opens the frame stream, unpacks one message
 * at a time and stores the result in `frame`, from which both canvases and the pointer readout are
 * drawn. A change of colouring or range redraws that stored frame without waiting for another. The
 * playback and recording buttons go the other way, as POST requests whose answer text is shown
 * beside them.
 */
#include "BrowserPage.h"

#include <DepthColouring.h>

#include <string>

namespace {

// The page's colourings take the grabber's own tables, so the browser and the window show
// the same colour for the same depth.
std::string withColourings(std::string page) {
    // The palette is written as decimal numbers with commas between them, because its mark stands
    // inside the brackets of a JavaScript array: bytes 0, 128, 255 become "0,128,255". The script
    // reads the colour of a step at 3 * step, 3 * step + 1 and 3 * step + 2, with steps from 0 to
    // 255, so it relies on 768 numbers in the order red, green, blue. A palette of another length
    // or order would need rainbowTable in the script changed with it.
    std::string palette;
    // to_string takes the byte as an integer and so gives its digits; appending the byte itself
    // would put a raw character into the script. The comma goes before each number except the
    // first, which leaves none at the end.
    for (std::uint8_t byte : rainbowPalette()) palette += (palette.empty() ? "" : ",") + std::to_string(byte);
    // The lambda holds `page` by reference, so each call edits the text that is returned at the
    // end, and a later call searches what an earlier one has already filled in. That is harmless
    // here, as the palette text holds only digits and commas and cannot contain the second mark.
    const auto fill = [&page](const std::string& mark, const std::string& text) {
        // Only the first match is replaced. A mark must therefore stand once in the page, and must
        // not be quoted in a script comment above the place it is meant for, or the comment would
        // take the value instead.
        const std::size_t at = page.find(mark);
        // A mark that is not found is passed over without an error, so its spelling here and in
        // the page must be changed together. The marks are JavaScript comments: with the palette's
        // left in place the array would be empty, and with the bin shift's left in place the
        // constant would have no value, a syntax error that keeps the whole script from running.
        if (at != std::string::npos) page.replace(at, mark.size(), text);
    };
    // The script turns this palette into a table with one colour per millimetre of the chosen
    // range, rebuilt when the range changes, so drawing a pixel is one clamp and one lookup. For
    // 500 to 4500 mm the span is 4000 and the scale floor(255 * 65536 / 4000) = 4177. A depth of
    // 2500 lies 2000 from the far end, and 2000 * 4177 / 65536 = 127.4 gives step 127, read from
    // palette entries 381 to 383. Depths outside the range take the colour of the nearer end.
    fill("/*RAINBOW_PALETTE*/", palette);
    // The script needs the same bin width as the grabber, or its greys would differ from the
    // window's. Pixels without a reading are counted into bin 0 and taken out again, so they don't
    // darken the image. The scale is rounded up so that the full count still gives 255 after
    // flooring. With 4 readings the scale is 255 * 2^30: the nearest occupied bin gets 255, and a
    // bin with one reading nearer than it gets 3 * 255 / 4 = 191.25, floored to 191.
    fill("/*BIN_SHIFT*/", std::to_string(kHistogramBinShift));
    // The grey colouring needs no mark, since it depends only on the largest depth that each frame
    // carries: with 10000, a depth of 5000 is divided by 39.2157, and 127.5 is floored to 127. The
    // page was taken by value, so returning it moves the edited text instead of copying it.
    return page;
}

}  // namespace

// The string is a static local: the first call builds it, and the language makes other threads
// that call meanwhile wait until it is finished. After that it is only read, so server threads can
// share the reference without a lock, and it stays valid until the program's statics are
// destroyed.
const std::string& browserPage() {
    // The raw string ends only at its own PAGE delimiter, so quotes and backslashes in the page
    // need no escaping. In a stream message depth starts at byte 56 and colour right behind it:
    // raw 640 x 480 depth takes 614400 bytes, which puts colour at 614456. A message shorter than
    // its stated parts, or whose depth count is not width times height, is dropped. Unpacking is
    // asynchronous, so arrivals wait in a single slot: if 6 and 7 come while 5 is unpacked, 7
    // replaces 6 and is shown next.
    static const std::string page = withColourings(R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>depthview</title>
<style>
  body { margin: 0; background: rgb(200, 200, 200); font: 14px monospace; color: #000; }
  #images { display: flex; align-items: flex-start; }
  canvas { display: block; image-rendering: pixelated; }
  #depth { touch-action: none; }
  #bar { padding: 6px 8px; background: #000; color: #ff0; display: flex; gap: 18px; flex-wrap: wrap; }
  #bar select, #bar input, #bar button { font: inherit; }
  #bar button { min-height: 32px; }  /* a finger's size */
  #bar input { width: 7ch; }
  /* As wide as its longest text ("no reading at (65535, 65535)"), so a changing readout
     never moves the images under the pointer. */
  #pointer { display: inline-block; min-width: 38ch; }
  #state.off { color: #f66; }
</style>
</head>
<body>
<div id="bar">
  <span id="state">connecting</span>
  <span>depth <span id="depthRate">-</span></span>
  <span>colour <span id="colourRate">-</span></span>
  <span id="pointer">move the pointer over the depth image</span>
  <label>depth colouring <select id="colouring">
    <option value="grey">grey</option>
    <option value="histogram">histogram</option>
    <option value="rainbow" id="rainbowOption">rainbow 500-4500 mm</option>
  </select></label>
  <label>rainbow from <input id="rainbowNear" type="number" min="0" max="65534" step="250" value="500" size="6">
    to <input id="rainbowFar" type="number" min="1" max="65535" step="250" value="4500" size="6"> mm</label>
  <span id="buttons"><button id="pause">pause</button> <button id="play">play</button> <button id="step">step</button>
    <button id="snapshot">snapshot</button> <button id="record">record</button> <button id="stop">stop</button></span>
  <span id="said"></span>
</div>
<div id="images"><canvas id="depth" width="0" height="0"></canvas><canvas id="colour" width="0" height="0"></canvas></div>
<script>
"use strict";
const token = new URLSearchParams(location.search).get("token");
const depthCanvas = document.getElementById("depth"), colourCanvas = document.getElementById("colour");
const state = document.getElementById("state"), pointer = document.getElementById("pointer");
const colouring = document.getElementById("colouring");
let frame = null;          // the newest frame: {depthId, colourId, dw, dh, cw, ch, maxDepth, depth, colour}
let framesShown = 0;
window.depthview = { frames: () => framesShown, frame: () => frame };

// The viewer's grey: 0 (no reading) transparent; otherwise depth / (max / 255), at most
// 255, in the viewer's single-precision arithmetic.
function grey(d, maxDepth) {
  if (d === 0) return -1;
  if (!(maxDepth > 0)) return 255;
  const q = Math.fround(d / Math.fround(maxDepth / 255));
  return q >= 255 ? 255 : Math.floor(q);
}

// The grabber's rainbow, from the grabber's own palette (256 steps, R G B; put in by the
// server): step 255 at the near end, 0 at the far, in its 16.16 fixed point.
const RAINBOW = [/*RAINBOW_PALETTE*/];
function rainbowTable(near, far) {
  const span = Math.max(1, far - near), scale = Math.floor((255 * 65536) / span);
  const table = new Uint8Array(3 * (far - near + 1));
  for (let d = near; d <= far; ++d) {
    const fromFar = far - d, clamped = fromFar <= 0 ? 0 : Math.min(fromFar, span);
    const step = Math.min(255, Math.floor((clamped * scale) / 65536)), o = 3 * (d - near);
    table[o] = RAINBOW[3 * step]; table[o + 1] = RAINBOW[3 * step + 1]; table[o + 2] = RAINBOW[3 * step + 2];
  }
  return table;
}
// The range as the window's [ ] { } keys set it, and with the same limits (near 0 to
// 65534 mm, far above near up to 65535 mm); typed, or the same keys on the page.
const nearInput = document.getElementById("rainbowNear"), farInput = document.getElementById("rainbowFar");
const RANGE_STEP = 250;
let rainbowNear = 500, rainbowFar = 4500, rainbow = rainbowTable(rainbowNear, rainbowFar);
function setRainbowRange(near, far) {
  near = Math.max(0, Math.min(Math.floor(near) || 0, 65534));
  far = Math.max(near + 1, Math.min(Math.floor(far) || 0, 65535));
  rainbowNear = near; rainbowFar = far;
  rainbow = rainbowTable(near, far);
  nearInput.value = near; farInput.value = far;
  document.getElementById("rainbowOption").textContent = "rainbow " + near + "-" + far + " mm";
  drawDepth();
}

// The grabber's histogram: bins of 2^BIN_SHIFT mm up to the sensor's maximum, counted on
// every second pixel of every second row; a bin's grey is the share of readings at or
// beyond it (the nearest white), in the grabber's 32.32 fixed point.
const BIN_SHIFT = /*BIN_SHIFT*/;
function histogramTable(d, width, height, maxDepth) {
  const lastBin = Math.floor(Math.max(1, Math.min(65535, Math.fround(maxDepth)))) >>> BIN_SHIFT;
  const counts = new Uint32Array(lastBin + 1);
  let zeros = 0, counted = 0;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const v = d[y * width + x];
      if (v === 0) ++zeros;
      ++counts[Math.min(v >>> BIN_SHIFT, lastBin)];
      ++counted;
    }
  }
  const readings = counted - zeros, two32 = 4294967296;
  const scale = readings === 0 ? 0 : Math.floor((255 * two32 + readings - 1) / readings);
  const greys = new Uint8Array(lastBin + 1);
  let nearer = 0;
  for (let b = 0; b <= lastBin; ++b) {
    greys[b] = Math.floor(((readings - nearer) * scale) / two32);
    nearer += counts[b] - (b === 0 ? zeros : 0);
  }
  return { greys, lastBin };
}

// The images as large as the page lets them be, keeping their aspect and their pixels
// sharp: side by side where the page is wider than tall (a desktop, a phone turned),
// one above the other where it is taller (a phone held upright).
const images = document.getElementById("images");
function layoutImages() {
  const across = document.documentElement.clientWidth;
  const down = window.innerHeight - document.getElementById("bar").getBoundingClientRect().height;
  const upright = down > across;
  const shown = [depthCanvas, colourCanvas].filter(c => c.width > 0 && c.height > 0);
  if (shown.length === 0) return;
  const w = shown.map(c => c.width), h = shown.map(c => c.height);
  const needAcross = upright ? Math.max(...w) : w.reduce((a, b) => a + b, 0);
  const needDown = upright ? h.reduce((a, b) => a + b, 0) : Math.max(...h);
  const scale = Math.max(0.1, Math.min(across / needAcross, down / needDown));
  images.style.flexDirection = upright ? "column" : "row";
  for (const c of shown) {
    c.style.width = Math.floor(c.width * scale) + "px";
    c.style.height = Math.floor(c.height * scale) + "px";
  }
}
window.addEventListener("resize", layoutImages);

function drawDepth() {
  const f = frame;
  if (!f || !f.dw) return;
  if (depthCanvas.width !== f.dw || depthCanvas.height !== f.dh) { depthCanvas.width = f.dw; depthCanvas.height = f.dh; layoutImages(); }
  const ctx = depthCanvas.getContext("2d");
  const image = ctx.createImageData(f.dw, f.dh);
  const px = image.data, d = f.depth, mode = colouring.value;
  const histogram = mode === "histogram" ? histogramTable(d, f.dw, f.dh, f.maxDepth) : null;
  for (let i = 0, o = 0; i < d.length; ++i, o += 4) {
    const v = d[i];
    if (v === 0) { px[o + 3] = 0; continue; }
    if (mode === "grey") { const g = grey(v, f.maxDepth); px[o] = px[o + 1] = px[o + 2] = g; }
    else if (mode === "histogram") { px[o] = px[o + 1] = px[o + 2] = histogram.greys[Math.min(v >>> BIN_SHIFT, histogram.lastBin)]; }
    else {
      const t = 3 * (Math.min(Math.max(v, rainbowNear), rainbowFar) - rainbowNear);
      px[o] = rainbow[t]; px[o + 1] = rainbow[t + 1]; px[o + 2] = rainbow[t + 2];
    }
    px[o + 3] = 255;
  }
  ctx.putImageData(image, 0, 0);
}

function drawColour() {
  const f = frame;
  if (!f || !f.cw) return;
  if (colourCanvas.width !== f.cw || colourCanvas.height !== f.ch) { colourCanvas.width = f.cw; colourCanvas.height = f.ch; layoutImages(); }
  const ctx = colourCanvas.getContext("2d");
  if (f.colourImage) { ctx.drawImage(f.colourImage, 0, 0); return; }
  const image = ctx.createImageData(f.cw, f.ch);
  const px = image.data, c = f.colour;
  for (let i = 0, o = 0; i < c.length; i += 3, o += 4) { px[o] = c[i]; px[o + 1] = c[i + 1]; px[o + 2] = c[i + 2]; px[o + 3] = 255; }
  ctx.putImageData(image, 0, 0);
}

function rate(v) { return v > 0 ? v.toFixed(1) + " fps" : "measuring"; }
let pointerAt = null;
function showPointer() {
  const f = frame;
  if (!pointerAt || !f || !f.dw) return;
  const [x, y] = pointerAt;
  const d = f.depth[y * f.dw + x];
  pointer.textContent = (d ? d + " mm" : "no reading") + " at (" + x + ", " + y + ")";
}
const pointerHint = pointer.textContent;
// Pointer events: a mouse, a pen, or a finger on a phone (a touch shows the depth there).
function pointAt(e) {
  const r = depthCanvas.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * depthCanvas.width / r.width);
  const y = Math.floor((e.clientY - r.top) * depthCanvas.height / r.height);
  pointerAt = (x >= 0 && y >= 0 && x < depthCanvas.width && y < depthCanvas.height) ? [x, y] : null;
  if (pointerAt) showPointer(); else pointer.textContent = pointerHint;
}
depthCanvas.addEventListener("pointermove", pointAt);
depthCanvas.addEventListener("pointerdown", pointAt);
// Off the image nothing is pointed at: the readout goes back to its hint. (A finger
// lifted "leaves" too: its reading stays, a tap is how a phone reads the depth.)
depthCanvas.addEventListener("pointerleave", e => {
  if (e.pointerType === "touch") return;
  pointerAt = null;
  pointer.textContent = pointerHint;
});
colouring.addEventListener("change", drawDepth);
nearInput.addEventListener("change", () => setRainbowRange(Number(nearInput.value), rainbowFar));
farInput.addEventListener("change", () => setRainbowRange(rainbowNear, Number(farInput.value)));
document.addEventListener("keydown", e => {
  if (e.target instanceof HTMLInputElement) return;  // typing a number
  const moves = { "[": [0, -RANGE_STEP], "]": [0, RANGE_STEP], "{": [-RANGE_STEP, 0], "}": [RANGE_STEP, 0] }[e.key];
  if (moves) setRainbowRange(rainbowNear + moves[0], rainbowFar + moves[1]);
});

// The buttons: the viewer's own controls, asked of the server, whose answer shows beside
// them (on a sensor the playback buttons say they are for recordings).
const said = document.getElementById("said");
function withToken(path) {
  return token ? path + (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token) : path;
}
async function control(action) {
  try {
    const answer = await fetch(withToken("/control?action=" + action),
                               { method: "POST", headers: { "X-Depthview-Control": "1" } });
    said.textContent = (await answer.text()).trim();
  } catch (err) {
    said.textContent = "no answer: " + err.message;
  }
}
for (const action of ["pause", "play", "step", "record", "stop"]) {
  document.getElementById(action).addEventListener("click", () => control(action));
}
// A snapshot: the colour image and the raw depth (16-bit, millimetres) as files.
document.getElementById("snapshot").addEventListener("click", () => {
  const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").replace(/\..*/, "");
  for (const [path, name] of [["/colour.png", "colour"], ["/depth16.png", "depth16"]]) {
    const link = document.createElement("a");
    link.href = withToken(path);
    link.download = "depthview-" + stamp + "-" + name + ".png";
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  said.textContent = "snapshot: colour and 16-bit depth";
});

function connect() {
  const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/stream?compact=1" +
              (token ? "&token=" + encodeURIComponent(token) : "");
  const ws = new WebSocket(url);
  ws.binaryType = "arraybuffer";
  ws.onopen = () => { state.textContent = "live"; state.className = ""; };
  ws.onclose = () => { state.textContent = "disconnected: retrying"; state.className = "off"; setTimeout(connect, 1000); };
  ws.onmessage = e => {
    // One message unpacked at a time; of those that come meanwhile only the newest waits.
    if (unpacking) { waiting = e.data; return; }
    show(e.data);
  };
}

// A zlib stream inflated by the browser's own decoder.
async function inflated(bytes) {
  return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"))).arrayBuffer();
}

let unpacking = false, waiting = null;
async function show(b) {
  unpacking = true;
  try {
    const f = await unpacked(b);
    if (f) {
      frame = f;
      document.getElementById("depthRate").textContent = f.dw ? rate(f.depthRate) : "none";
      document.getElementById("colourRate").textContent = f.cw ? rate(f.colourRate) : "none";
      drawDepth();
      drawColour();
      showPointer();
      ++framesShown;
    }
  } catch (err) {
    // A frame that does not unpack is skipped; the next one comes a moment later.
  }
  unpacking = false;
  if (waiting) { const next = waiting; waiting = null; show(next); }
}

// "DVF2": the 56-byte header, depth deflated (or raw), colour a JPEG (or raw RGB).
async function unpacked(b) {
  const h = new DataView(b);
  if (b.byteLength < 56 || h.getUint32(0, true) !== 0x32465644) return null;  // "DVF2"
  const dw = h.getUint16(12, true), dh = h.getUint16(14, true), cw = h.getUint16(16, true), ch = h.getUint16(18, true);
  const depthBytes = h.getUint32(32, true), colourBytes = h.getUint32(36, true);
  const depthCodec = h.getUint8(48), colourCodec = h.getUint8(49);
  if (b.byteLength < 56 + depthBytes + colourBytes) return null;
  const depthPart = new Uint8Array(b, 56, depthBytes), colourPart = new Uint8Array(b, 56 + depthBytes, colourBytes);
  const depth = depthCodec === 1 ? new Uint16Array(await inflated(depthPart)) : new Uint16Array(b.slice(56, 56 + depthBytes));
  if (depth.length !== dw * dh) return null;
  const f = { depthId: h.getUint32(4, true), colourId: h.getUint32(8, true), dw, dh, cw, ch,
              maxDepth: h.getFloat32(20, true), depthRate: h.getFloat32(24, true), colourRate: h.getFloat32(28, true),
              depth, colour: null, colourImage: null };
  if (colourCodec === 2) {
    f.colourImage = await createImageBitmap(new Blob([colourPart], { type: "image/jpeg" }));
  } else {
    f.colour = colourPart;
  }
  return f;
}
connect();
</script>
</body>
</html>
)PAGE");
    // The text holds nothing that belongs to one client, which is why one copy serves them all.
    // The access token is read in the browser from the page's own address and added there to the
    // stream, control and snapshot requests. The chosen colouring and range also live in the
    // browser, so two clients can view the same frame differently. When the stream closes, the
    // script connects again after a second, with the same token and without reloading the page.
    return page;
}
