#include "BrowserPage.h"

const std::string& browserPage() {
    static const std::string page = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>depthview</title>
<style>
  body { margin: 0; background: rgb(200, 200, 200); font: 14px monospace; color: #000; }
  #images { display: flex; align-items: flex-start; }
  canvas { display: block; image-rendering: pixelated; }
  #bar { padding: 6px 8px; background: #000; color: #ff0; display: flex; gap: 18px; flex-wrap: wrap; }
  #bar select { font: inherit; }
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
    <option value="rainbow">rainbow 500-4500 mm</option>
  </select></label>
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

// Turbo, from red (near) to blue (far), as a short polynomial.
function turbo(t) {
  t = 1 - Math.min(1, Math.max(0, t));
  const r = 34.61 + t * (1172.33 - t * (10793.56 - t * (33300.12 - t * (38394.49 - t * 14825.05))));
  const g = 23.31 + t * (557.33 + t * (1225.33 - t * (3574.96 - t * (1073.77 + t * 707.56))));
  const b = 27.2 + t * (3211.1 - t * (15327.97 - t * (27814 - t * (22569.18 - t * 6838.66))));
  return [r, g, b].map(v => Math.max(0, Math.min(255, Math.round(v))));
}

function drawDepth() {
  const f = frame;
  if (!f || !f.dw) return;
  if (depthCanvas.width !== f.dw || depthCanvas.height !== f.dh) { depthCanvas.width = f.dw; depthCanvas.height = f.dh; }
  const ctx = depthCanvas.getContext("2d");
  const image = ctx.createImageData(f.dw, f.dh);
  const px = image.data, d = f.depth, mode = colouring.value;
  let map = null;
  if (mode === "histogram") {
    // Near is bright: each depth's grey is the share of readings at or beyond it.
    const counts = new Uint32Array(65536);
    let total = 0;
    for (let i = 0; i < d.length; ++i) if (d[i]) { counts[d[i]]++; total++; }
    map = new Uint8Array(65536);
    let beyond = total;
    for (let v = 1; v < 65536; ++v) { map[v] = total ? Math.round(255 * beyond / total) : 0; beyond -= counts[v]; }
  }
  for (let i = 0, o = 0; i < d.length; ++i, o += 4) {
    const v = d[i];
    if (v === 0) { px[o + 3] = 0; continue; }
    if (mode === "grey") { const g = grey(v, f.maxDepth); px[o] = px[o + 1] = px[o + 2] = g; }
    else if (mode === "histogram") { px[o] = px[o + 1] = px[o + 2] = map[v]; }
    else { const c = turbo((v - 500) / 4000); px[o] = c[0]; px[o + 1] = c[1]; px[o + 2] = c[2]; }
    px[o + 3] = 255;
  }
  ctx.putImageData(image, 0, 0);
}

function drawColour() {
  const f = frame;
  if (!f || !f.cw) return;
  if (colourCanvas.width !== f.cw || colourCanvas.height !== f.ch) { colourCanvas.width = f.cw; colourCanvas.height = f.ch; }
  const ctx = colourCanvas.getContext("2d");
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
depthCanvas.addEventListener("mousemove", e => {
  const r = depthCanvas.getBoundingClientRect();
  const x = Math.floor((e.clientX - r.left) * depthCanvas.width / r.width);
  const y = Math.floor((e.clientY - r.top) * depthCanvas.height / r.height);
  pointerAt = (x >= 0 && y >= 0 && x < depthCanvas.width && y < depthCanvas.height) ? [x, y] : null;
  showPointer();
});
colouring.addEventListener("change", drawDepth);

function connect() {
  const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/stream" +
              (token ? "?token=" + encodeURIComponent(token) : "");
  const ws = new WebSocket(url);
  ws.binaryType = "arraybuffer";
  ws.onopen = () => { state.textContent = "live"; state.className = ""; };
  ws.onclose = () => { state.textContent = "disconnected: retrying"; state.className = "off"; setTimeout(connect, 1000); };
  ws.onmessage = e => {
    const b = e.data, h = new DataView(b);
    if (b.byteLength < 48 || h.getUint32(0, true) !== 0x31465644) return;  // "DVF1"
    const dw = h.getUint16(12, true), dh = h.getUint16(14, true), cw = h.getUint16(16, true), ch = h.getUint16(18, true);
    const depthBytes = h.getUint32(32, true), colourBytes = h.getUint32(36, true);
    if (b.byteLength < 48 + depthBytes + colourBytes) return;
    frame = { depthId: h.getUint32(4, true), colourId: h.getUint32(8, true), dw, dh, cw, ch,
              maxDepth: h.getFloat32(20, true),
              depth: new Uint16Array(b, 48, depthBytes / 2), colour: new Uint8Array(b, 48 + depthBytes, colourBytes) };
    document.getElementById("depthRate").textContent = dw ? rate(h.getFloat32(24, true)) : "none";
    document.getElementById("colourRate").textContent = cw ? rate(h.getFloat32(28, true)) : "none";
    drawDepth();
    drawColour();
    showPointer();
    ++framesShown;
  };
}
connect();
</script>
</body>
</html>
)PAGE";
    return page;
}
