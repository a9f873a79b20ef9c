// An MCAP file written by an implementation that is not ours: @mcap/core's writer (schemas
// and channels inside its chunks, as it puts them), messages serialised by
// @foxglove/rosmsg2-serialization from ROS 2's own message definitions. Depth as mono16,
// colour as bgr8 with padded rows, stamped with the wall clock: what another ROS 2 driver
// records, not what depthview writes.
//   node write-mcap.js FILE [zstd|none|fake-lz4|fake-bz2]
// Frame n (from 1), pixel (x, y) of 64 x 48: depth 1000 + 10 n + x; colour r = n, g = x, b = y.
"use strict";
const fs = require("fs");
const { McapWriter } = require("@mcap/core");
const { parse } = require("@foxglove/rosmsg");
const { MessageWriter } = require("@foxglove/rosmsg2-serialization");
const zstd = require("@foxglove/wasm-zstd");

const WIDTH = 64, HEIGHT = 48, FRAMES = 10, FX = 50;
const START = 1800000000n * 1000000000n;  // 2027-01-15, in nanoseconds
const PERIOD = 33333000n;

const header = `builtin_interfaces/Time stamp
string frame_id
================================================================================
MSG: builtin_interfaces/Time
int32 sec
uint32 nanosec`;
const imageSchema = `std_msgs/Header header
uint32 height
uint32 width
string encoding
uint8 is_bigendian
uint32 step
uint8[] data
================================================================================
MSG: std_msgs/Header
${header}`;
const infoSchema = `std_msgs/Header header
uint32 height
uint32 width
string distortion_model
float64[] d
float64[9] k
float64[9] r
float64[12] p
uint32 binning_x
uint32 binning_y
sensor_msgs/RegionOfInterest roi
================================================================================
MSG: std_msgs/Header
${header}
================================================================================
MSG: sensor_msgs/RegionOfInterest
uint32 x_offset
uint32 y_offset
uint32 height
uint32 width
bool do_rectify`;

function stampOf(nanos) {
  return { sec: Number(nanos / 1000000000n), nanosec: Number(nanos % 1000000000n) };
}

async function main() {
  const [file, compression = "zstd"] = process.argv.slice(2);
  await zstd.isLoaded;
  const chunks = [];
  const writable = {
    position: () => BigInt(chunks.reduce((n, c) => n + c.length, 0)),
    write: async (bytes) => { chunks.push(Buffer.from(bytes)); },
  };
  const compressChunk = {
    zstd: (data) => ({ compression: "zstd", compressedData: zstd.compress(data, 3) }),
    none: undefined,
    "fake-lz4": (data) => ({ compression: "lz4", compressedData: data }),
    "fake-bz2": (data) => ({ compression: "bz2", compressedData: data }),
  }[compression];
  const writer = new McapWriter({ writable, compressChunk, chunkSize: 64 * 1024 });
  await writer.start({ profile: "ros2", library: "@mcap/core" });
  const image = await writer.registerSchema({ name: "sensor_msgs/msg/Image", encoding: "ros2msg", data: new TextEncoder().encode(imageSchema) });
  const info = await writer.registerSchema({ name: "sensor_msgs/msg/CameraInfo", encoding: "ros2msg", data: new TextEncoder().encode(infoSchema) });
  const channel = async (topic, schemaId) => writer.registerChannel({ topic, schemaId, messageEncoding: "cdr", metadata: new Map() });
  const depthTopic = await channel("/cam/depth/image", image);
  const depthInfoTopic = await channel("/cam/depth/camera_info", info);
  const colourTopic = await channel("/cam/color/image", image);
  const imageWriter = new MessageWriter(parse(imageSchema, { ros2: true }));
  const infoWriter = new MessageWriter(parse(infoSchema, { ros2: true }));
  let sequence = 0;
  const add = async (channelId, time, data) => {
    await writer.addMessage({ channelId, sequence: sequence++, logTime: time, publishTime: time, data });
  };
  for (let n = 1; n <= FRAMES; n++) {
    const time = START + BigInt(n - 1) * PERIOD;
    const depth = new Uint8Array(WIDTH * HEIGHT * 2);
    for (let y = 0; y < HEIGHT; y++) {
      for (let x = 0; x < WIDTH; x++) {
        const value = 1000 + 10 * n + x, at = 2 * (y * WIDTH + x);
        depth[at] = value & 255;
        depth[at + 1] = value >> 8;
      }
    }
    const h = { stamp: stampOf(time), frame_id: "cam_depth_optical_frame" };
    await add(depthTopic, time, imageWriter.writeMessage({ header: h, height: HEIGHT, width: WIDTH, encoding: "mono16", is_bigendian: 0, step: WIDTH * 2, data: depth }));
    await add(depthInfoTopic, time, infoWriter.writeMessage({
      header: h, height: HEIGHT, width: WIDTH, distortion_model: "plumb_bob", d: [0, 0, 0, 0, 0],
      k: [FX, 0, WIDTH / 2, 0, FX, HEIGHT / 2, 0, 0, 1], r: [1, 0, 0, 0, 1, 0, 0, 0, 1],
      p: [FX, 0, WIDTH / 2, 0, 0, FX, HEIGHT / 2, 0, 0, 0, 1, 0], binning_x: 0, binning_y: 0,
      roi: { x_offset: 0, y_offset: 0, height: 0, width: 0, do_rectify: false },
    }));
    const step = WIDTH * 3 + 4;  // rows padded, as some drivers' are
    const colour = new Uint8Array(step * HEIGHT);
    for (let y = 0; y < HEIGHT; y++) {
      for (let x = 0; x < WIDTH; x++) colour.set([y, x, n], y * step + 3 * x);  // b, g, r
    }
    const later = time + 1000000n;
    await add(colourTopic, later, imageWriter.writeMessage({ header: { stamp: stampOf(later), frame_id: "cam_color_optical_frame" }, height: HEIGHT, width: WIDTH, encoding: "bgr8", is_bigendian: 0, step, data: colour }));
  }
  await writer.end();
  fs.writeFileSync(file, Buffer.concat(chunks));
}

main().catch((e) => {
  process.stderr.write(`write-mcap.js: ${e.stack ?? e}\n`);
  process.exit(1);
});
