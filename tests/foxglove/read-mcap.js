// An MCAP reader that is not ours: @mcap/core's indexed reader (with @mcap/support's
// zstd and lz4), decoding each message with @foxglove/rosmsg2-serialization from the
// schema in the file. Prints the file's header, schemas, channels, statistics and, per
// topic, the count and the first and last messages, as one JSON line. With --stream, the
// streaming reader instead, record by record from the start (crc-checked), as far as the
// file's whole records go: what a reader makes of a file whose writer was killed.
//   node read-mcap.js [--stream] FILE
"use strict";
const fs = require("fs");
const { McapIndexedReader, McapStreamReader } = require("@mcap/core");
const { loadDecompressHandlers } = require("@mcap/support");
const { parse } = require("@foxglove/rosmsg");
const { MessageReader } = require("@foxglove/rosmsg2-serialization");

async function stream(bytes) {
  const reader = new McapStreamReader({ decompressHandlers: await loadDecompressHandlers(), validateCrcs: true });
  reader.append(bytes);
  const counts = {};
  const topics = new Map();
  let error;
  try {
    for (let record; (record = reader.nextRecord()); ) {
      if (record.type === "Channel") topics.set(record.id, record.topic);
      if (record.type === "Message") counts[topics.get(record.channelId)] = (counts[topics.get(record.channelId)] ?? 0) + 1;
    }
  } catch (e) {
    error = String(e.message ?? e);
  }
  process.stdout.write(JSON.stringify({ counts, done: reader.done(), unread: reader.bytesRemaining(), error }) + "\n");
}

async function main() {
  if (process.argv[2] === "--stream") return stream(fs.readFileSync(process.argv[3]));
  const bytes = fs.readFileSync(process.argv[2]);
  const readable = {
    size: async () => BigInt(bytes.length),
    read: async (offset, length) => new Uint8Array(bytes.buffer, bytes.byteOffset + Number(offset), Number(length)),
  };
  const reader = await McapIndexedReader.Initialize({ readable, decompressHandlers: await loadDecompressHandlers() });
  const summary = {
    header: reader.header,
    schemas: [...reader.schemasById.values()].map((s) => ({ id: s.id, name: s.name, encoding: s.encoding })),
    channels: [...reader.channelsById.values()].map((c) => ({ id: c.id, topic: c.topic, messageEncoding: c.messageEncoding, schemaId: c.schemaId })),
    statistics: reader.statistics,
    chunks: reader.chunkIndexes.length,
    compressions: [...new Set(reader.chunkIndexes.map((c) => c.compression))],
    topics: {},
  };
  const readers = new Map();
  for (const c of reader.channelsById.values()) {
    const schema = reader.schemasById.get(c.schemaId);
    readers.set(c.id, new MessageReader(parse(new TextDecoder().decode(schema.data), { ros2: true })));
  }
  for await (const m of reader.readMessages()) {
    const topic = reader.channelsById.get(m.channelId).topic;
    const entry = (summary.topics[topic] ??= { count: 0, first: undefined, last: undefined, ordered: true, previous: 0n });
    if (m.logTime < entry.previous) entry.ordered = false;
    entry.previous = m.logTime;
    entry.count++;
    {
      const message = readers.get(m.channelId).readMessage(m.data);
      if (message.data instanceof Uint8Array) {
        message.samples = Array.from(message.data.subarray(0, 12));
        delete message.data;
      }
      message.logTime = m.logTime;
      if (entry.count === 1) entry.first = message;
      entry.last = message;
    }
  }
  for (const entry of Object.values(summary.topics)) delete entry.previous;
  process.stdout.write(JSON.stringify(summary, (_k, v) => (typeof v === "bigint" ? Number(v) : v instanceof Map ? Object.fromEntries(v) : v)) + "\n");
}

main().catch((e) => {
  process.stderr.write(`read-mcap.js: ${e.stack ?? e}\n`);
  process.exit(1);
});
