// A ROS 2 subscriber that is not ours: @foxglove/ros2 (a TypeScript implementation of
// ROS 2's wire protocol on @foxglove/rtps), decoding with ROS 2 Jazzy's message
// definitions from @foxglove/rosmsg-msgs-common. It discovers the node's topics, takes a
// few messages of each topic it is asked for, and prints what it got as one JSON line.
//   node subscribe.js SECONDS [graph[:N]] TOPIC=TYPE... [late:TOPIC=TYPE...]
// A topic marked late is subscribed to only once the others have their messages. With
// "graph", the peer also reads ros_discovery_info (ROS 2's node graph: the newest entry of
// each participant, waiting for N of them) and lists every writer it discovered with its
// GUID and USER_DATA.
"use strict";
const { RosNode } = require("@foxglove/ros2");
const { UdpSocketNode, getNetworkInterfaces } = require("@foxglove/ros2/nodejs");
const { Subscription } = require("@foxglove/ros2/dist/Subscription");
const { parse } = require("@foxglove/rosmsg");
const rtps = require("@foxglove/rtps");
const definitions = require("@foxglove/rosmsg-msgs-common").ros2jazzy;

// rmw_dds_common's graph message as Jazzy defines it (not among the common messages).
const graphDefinition = parse(
  [
    "rmw_dds_common/Gid gid",
    "rmw_dds_common/NodeEntitiesInfo[] node_entities_info_seq",
    "================================================================================",
    "MSG: rmw_dds_common/Gid",
    "char[16] data",
    "================================================================================",
    "MSG: rmw_dds_common/NodeEntitiesInfo",
    "string<=256 node_namespace",
    "string<=256 node_name",
    "rmw_dds_common/Gid[] reader_gid_seq",
    "rmw_dds_common/Gid[] writer_gid_seq",
  ].join("\n"),
  { ros2: true },
);
const hex = (gid) => Buffer.from(gid.data).toString("hex");

// The type's definition first, then those it uses, as the decoder wants them.
function definitionsOf(type) {
  const short = (t) => t.replace("/msg/", "/");
  const seen = new Map();
  const visit = (name) => {
    if (seen.has(name)) return;
    const found = definitions[name];
    if (found == undefined) throw new Error(`no definition of ${name}`);
    seen.set(name, found);
    for (const field of found.definitions) if (field.isComplex) visit(field.type);
  };
  visit(short(type));
  return [...seen.values()];
}

async function main() {
  const seconds = Number(process.argv[2]);
  const withGraph = /^graph(:\d+)?$/.test(process.argv[3] ?? "");
  const participantsWanted = withGraph ? Number(process.argv[3].split(":")[1] ?? 1) : 0;
  const wanted = process.argv.slice(withGraph ? 4 : 3).map((a) => {
    const late = a.startsWith("late:");
    const [topic, type] = (late ? a.slice(5) : a).split("=");
    return { topic, type, late, messages: [] };
  });
  const node = new RosNode({
    name: "depthview_test_peer",
    domainId: Number(process.env.ROS_DOMAIN_ID ?? 0),
    // Port 7400 is shared with the node under test, as DDS participants share it.
    udpSocketCreate: UdpSocketNode.Create,
    getNetworkInterfaces,
    log: process.env.DEPTHVIEW_PEER_LOG ? console : undefined,
  });
  await node.start();
  const publications = new Map();
  const graph = new Map();
  if (withGraph) {
    const participant = node._participant;
    participant.on("discoveredPublication", (p) => {
      publications.set(rtps.makeGuid(p.guidPrefix, p.entityId), { topic: p.topicName, type: p.typeName, userData: p.userData });
    });
    // ROS 2's graph topic is a DDS topic of its own, without the rt/ of ROS topics.
    const subscribeOpts = {
      topicName: "ros_discovery_info",
      typeName: "rmw_dds_common::msg::dds_::ParticipantEntitiesInfo_",
      durability: rtps.Durability.TransientLocal,
      reliability: { kind: rtps.Reliability.Reliable, maxBlockingTime: { sec: 0x7fffffff, nsec: 0xffffffff } },
      history: { kind: rtps.HistoryKind.KeepLast, depth: 1 },
    };
    const readerEntityId = participant.subscribe(subscribeOpts);
    new Subscription({ subscribeOpts, readerEntityId, participant, msgDefinition: graphDefinition }).on("message", (_t, m) => {
      graph.set(hex(m.gid), {
        gid: hex(m.gid),
        nodes: m.node_entities_info_seq.map((n) => ({
          namespace: n.node_namespace,
          name: n.node_name,
          readers: n.reader_gid_seq.map(hex),
          writers: n.writer_gid_seq.map(hex),
        })),
      });
    });
  }
  const subscribe = (w) => {
    const subscription = node.subscribe({ topic: w.topic, dataType: w.type, msgDefinition: definitionsOf(w.type) });
    subscription.on("message", (_time, message, data) => {
      if (w.messages.length < 3) w.messages.push({ message, bytes: data.length });
    });
  };
  wanted.filter((w) => !w.late).forEach(subscribe);
  const end = Date.now() + seconds * 1000;
  let lateDone = false;
  while (Date.now() < end) {
    await new Promise((r) => setTimeout(r, 100));
    const early = wanted.filter((w) => !w.late);
    if (!lateDone && early.every((w) => w.messages.length >= 3)) {
      await new Promise((r) => setTimeout(r, 1000));  // well after the node published them
      wanted.filter((w) => w.late).forEach(subscribe);
      lateDone = true;
    }
    if (lateDone && wanted.every((w) => w.messages.length >= (w.late ? 1 : 3)) && graph.size >= participantsWanted) break;
  }
  const summary = { topics: node.getPublishedTopics(), received: {} };
  if (withGraph) {
    summary.graph = [...graph.values()];
    summary.publications = Object.fromEntries(publications);
  }
  for (const w of wanted) {
    summary.received[w.topic] = w.messages.map(({ message, bytes }) => {
      const m = { ...message, bytes };
      if (m.data instanceof Uint8Array) {
        // Depth and colour samples: a few, as numbers.
        const d = m.data;
        m.samples = Array.from(d.subarray(0, 12));
        m.middle = Array.from(d.subarray(Math.floor(d.length / 2), Math.floor(d.length / 2) + 6));
        // A compressed image whole, for the test to decode.
        if (m.format !== undefined) m.base64 = Buffer.from(d).toString("base64");
        delete m.data;
      }
      return m;
    });
  }
  const text = JSON.stringify(summary, (_k, v) => (typeof v === "bigint" ? Number(v) : v)) + "\n";
  await node.shutdown();
  // Exit only once the whole line is out: into a pipe, Node writes asynchronously, and an
  // exit at once cuts what is beyond the pipe's 64 KB.
  process.stdout.write(text, () => process.exit(0));
}

main().catch((e) => {
  process.stderr.write(`subscribe.js: ${e.stack ?? e}\n`);
  process.exit(1);
});
