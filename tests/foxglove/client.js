// A Foxglove WebSocket client that is not ours: @foxglove/ws-protocol's FoxgloveClient
// (over npm's ws), decoding each channel with @foxglove/rosmsg2-serialization from the
// schema the server advertised. It takes a few messages of each topic asked for and
// prints what it got as one JSON line.
//   node client.js URL SECONDS TOPIC... [then-unsubscribe | keep] [take:N]
// It takes three messages of each topic, or N with take:N.
// With then-unsubscribe it unsubscribes once it has them, and counts what still comes in
// the second after (but for the first 200 ms, when what the server had sent already may
// still arrive). With keep it stays subscribed for SECONDS and counts what came (for the
// benchmarks).
"use strict";
const crypto = require("crypto");
const WebSocket = require("ws");
const { FoxgloveClient } = require("@foxglove/ws-protocol");
const { parse } = require("@foxglove/rosmsg");
const { MessageReader } = require("@foxglove/rosmsg2-serialization");

async function main() {
  const [url, secondsText, ...rest] = process.argv.slice(2);
  const unsubscribeAfter = rest.includes("then-unsubscribe");
  const keep = rest.includes("keep");
  const take = Number((rest.find((t) => t.startsWith("take:")) ?? "take:3").slice(5));
  const topics = rest.filter((t) => t !== "then-unsubscribe" && t !== "keep" && !t.startsWith("take:"));
  const client = new FoxgloveClient({ ws: new WebSocket(url, [FoxgloveClient.SUPPORTED_SUBPROTOCOL]) });
  const summary = { serverInfo: undefined, channels: [], received: {}, afterUnsubscribe: 0, counted: 0 };
  const wanted = new Map(); // subscription id -> { topic, reader }
  let unsubscribed = false;
  let unsubscribedAt = 0;
  client.on("error", (e) => process.stderr.write(`client.js: ${e.message ?? e}\n`));
  client.on("serverInfo", (info) => (summary.serverInfo = info));
  client.on("advertise", (channels) => {
    for (const c of channels) {
      summary.channels.push({ id: c.id, topic: c.topic, encoding: c.encoding, schemaName: c.schemaName, schemaEncoding: c.schemaEncoding });
      if (!topics.includes(c.topic)) continue;
      const reader = new MessageReader(parse(c.schema, { ros2: true }));
      const id = client.subscribe(c.id);
      wanted.set(id, { topic: c.topic, reader });
      summary.received[c.topic] = [];
    }
  });
  client.on("message", ({ subscriptionId, timestamp, data }) => {
    const w = wanted.get(subscriptionId);
    if (w == undefined) return;
    summary.counted++;
    if (unsubscribed) {
      if (Date.now() - unsubscribedAt > 200) summary.afterUnsubscribe++;
      return;
    }
    const list = summary.received[w.topic];
    if (list.length >= take) return;
    const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    const message = w.reader.readMessage(bytes);
    const m = { ...message, bytes: bytes.length, stamp: Number(timestamp), sha256: crypto.createHash("sha256").update(bytes).digest("hex") };
    if (m.data instanceof Uint8Array) {
      const d = m.data;
      m.samples = Array.from(d.subarray(0, 12));
      m.middle = Array.from(d.subarray(Math.floor(d.length / 2), Math.floor(d.length / 2) + 6));
      if (m.format !== undefined) m.base64 = Buffer.from(d).toString("base64");
      delete m.data;
    }
    list.push(m);
  });
  const end = Date.now() + Number(secondsText) * 1000;
  while (Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    // `take` messages of each, but one of /tf_static: it is sent once.
    const done = topics.length > 0 && topics.every((t) => (summary.received[t] ?? []).length >= (t === "/tf_static" ? 1 : take));
    if (done && !unsubscribeAfter && !keep) break;
    if (done && unsubscribeAfter && !unsubscribed) {
      for (const id of wanted.keys()) client.unsubscribe(id);
      unsubscribed = true;
      unsubscribedAt = Date.now();
      await new Promise((r) => setTimeout(r, 1200));
      break;
    }
  }
  client.close();
  // Exit once the whole line is out: into a pipe Node writes asynchronously.
  process.stdout.write(JSON.stringify(summary, (_k, v) => (typeof v === "bigint" ? Number(v) : v)) + "\n", () =>
    process.exit(0),
  );
}

main().catch((e) => {
  process.stderr.write(`client.js: ${e.stack ?? e}\n`);
  process.exit(1);
});
