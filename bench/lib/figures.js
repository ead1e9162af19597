'use strict';
// Turns the groups' measurements into the figures: a value, the target it is
// held against, whether it is met, and the medians, minima and maxima behind.
const { summary } = require('./group');

const atMost = (limit) => ({ text: `≤ ${limit}`, met: (v) => v <= limit });
const atLeast = (limit) => ({ text: `≥ ${limit}`, met: (v) => v >= limit });
// A figure that is reported, not held against a target.
const reported = { text: 'reported', met: () => null };

// The ratio of two series, round by round (the variants of one round ran
// next to each other), summarised.
function perRound(a, b) {
  return summary(a.samples.map((x, i) => x / b.samples[i]));
}

const brief = (s, digits = 1) => `${s.median.toFixed(digits)} (${s.min.toFixed(digits)} – ${s.max.toFixed(digits)})`;

function figure(figureName, value, unit, target, detail, behind) {
  return { figure: figureName, value, unit, target: target.text, met: target.met(value), detail, behind };
}

// Setter time against another call's time (lower is better).
function callRatio(ns, name, other, otherLabel, target) {
  const a = ns[name];
  const b = ns[other];
  return figure(`${name} per call vs ${otherLabel}`, a.median / b.median, `× ${otherLabel} time`, target,
    { addonNsPerCall: a, [`${otherLabel}NsPerCall`]: b, ratioPerRound: perRound(a, b) },
    `addon ${brief(a)} ns, ${otherLabel} ${brief(b)} ns`);
}

function callFigures(calls) {
  const ns = calls.nsPerCall;
  const jpg = callRatio(ns, 'jpg', 'jpgKoffi', 'koffi', atMost(0.6));
  const jpgEmpty = callRatio(ns, 'jpg', 'empty', 'empty', atMost(5.5));
  const pcm = callRatio(ns, 'pcm', 'pcmKoffi', 'koffi', atMost(0.7));
  const recorder = callRatio(ns, 'recorder', 'recorderKoffi', 'koffi', atMost(0.6));
  jpg.figure = 'mediaRawSetJpg per call vs koffi';
  jpgEmpty.figure = 'mediaRawSetJpg per call vs empty Node-API call';
  pcm.figure = 'mediaRawSetPCM per call vs koffi';
  recorder.figure = 'mediaRecoderWrite per call vs koffi';
  const large = ns.rgbaLarge;
  const small = ns.rgbaSmall;
  return {
    jpg_vs_koffi: jpg,
    jpg_vs_empty: jpgEmpty,
    pcm_vs_koffi: pcm,
    recorder_vs_koffi: recorder,
    zero_copy: figure('mediaRawSetRGBA 8 MiB vs 64 B buffer', large.median / small.median, '× 64-byte time',
      atMost(1.1), { largeNsPerCall: large, smallNsPerCall: small, ratioPerRound: perRound(large, small) },
      `8 MiB ${brief(large)} ns, 64 B ${brief(small)} ns`),
  };
}

// Throughput of the addon against another path: the other's time over the
// addon's time (higher is better).
function throughput(ev, shape, other) {
  const a = ev.ns[`addon${shape}`];
  const b = ev.ns[`${other}${shape}`];
  return {
    value: b.median / a.median,
    detail: {
      addonEventsPerSecond: ev.eventsPerSecond[`addon${shape}`],
      [`${other}EventsPerSecond`]: ev.eventsPerSecond[`${other}${shape}`],
      addonNs: a,
      [`${other}Ns`]: b,
      ratioPerRound: perRound(b, a),
    },
  };
}

function eventFigures(ev) {
  const out = {};
  for (const [id, other, label, target] of [
    ['events_vs_floor', 'floor', 'minimal thread-safe-function path', atLeast(0.8)],
    ['events_vs_koffi', 'koffi', 'koffi callbacks', atLeast(6)],
  ]) {
    const eight = throughput(ev, '8x', other);
    const one = throughput(ev, '1x', other);
    const eps = (name) => `${(ev.eventsPerSecond[name].median / 1e6).toFixed(3)} M/s`;
    out[id] = figure(`event throughput (8 × ${ev.total / 8}) vs ${label}`, eight.value, `× ${other} throughput`,
      target, { events: ev.total, threads8: eight.detail, threads1: { value: one.value, ...one.detail } },
      `8 threads: addon ${eps('addon8x')}, ${other} ${eps(`${other}8x`)}; 1 thread: ${one.value.toFixed(2)} ×` +
      ` (addon ${eps('addon1x')}, ${other} ${eps(`${other}1x`)})`);
  }
  return out;
}

function latencyFigures(lat) {
  const us = lat.us;
  const detail = { events: lat.events, intervalUs: lat.intervalUs, ...us };
  return {
    latency_median_us: figure('event latency, median', us.addonMedian.median, 'µs', atMost(100), detail,
      `round medians ${brief(us.addonMedian)} µs; floor ${brief(us.floorMedian)} µs`),
    latency_p99_us: figure('event latency, 99th percentile', us.addonP99.median, 'µs', atMost(1000), detail,
      `round p99s ${brief(us.addonP99)} µs; floor ${brief(us.floorP99)} µs`),
  };
}

function memoryFigures(mem) {
  const b = mem.bytesPerEvent;
  return {
    bytes_per_event: figure(`queued event memory (${mem.events} waiting)`, b.addon.median, 'bytes per event',
      atMost(80),
      { events: mem.events, peakRss: { addon: b.addon, floor: b.floor }, allocatorInUse: { addon: b.addonHeap, floor: b.floorHeap } },
      `peak RSS: addon ${brief(b.addon)}, floor ${brief(b.floor)}; allocator in use: addon ${brief(b.addonHeap)}, ` +
      `floor ${brief(b.floorHeap)} bytes`),
  };
}

function layerFigures(layers) {
  const u = layers.usPerCall;
  const perLayer = Object.fromEntries(layers.counts.map((n) => [n, u[`layers${n}`].median / n]));
  // The cost of one more layer: the slope between 1 and 16 layers.
  const marginal = (u.layers16.median - u.layers1.median) / 15;
  const detail = { usPerCall: u, usPerLayer: perLayer, marginalUsPerLayer: marginal };
  return {
    us_per_layer: figure('layer submission, per layer at 16 layers', u.layers16.median / 16, 'µs per layer',
      atMost(2), detail,
      `per call: 1 → ${brief(u.layers1, 2)}, 4 → ${brief(u.layers4, 2)}, 16 → ${brief(u.layers16, 2)} µs; ` +
      `marginal ${marginal.toFixed(2)} µs`),
    layers16_vs_1: figure('16 layers vs 1 layer', u.layers16.median / u.layers1.median, '× 1-layer time',
      atMost(17), { ...detail, ratioPerRound: perRound(u.layers16, u.layers1) },
      `ratio per round ${brief(perRound(u.layers16, u.layers1), 2)}`),
  };
}

function churnFigures(churn) {
  const m = churn.memory;
  const mib = m.rssGrowthBytes / 2 ** 20;
  const costs = Object.entries(churn.usPerPair).map(([k, s]) => `${k} ${s.median.toFixed(2)}`).join(', ');
  return {
    churn_rss_mib: figure(`churn (${churn.pairs} Init/Done pairs per kind and round)`, mib, 'MiB RSS growth',
      atMost(1), { pairsPerKindAndRound: churn.pairs, usPerPair: churn.usPerPair, memory: m },
      `µs per pair: ${costs}; native heap growth ${(m.nativeGrowthBytes / 1024).toFixed(0)} KiB`),
  };
}

// The object layer's push against the raw function's, and a copied push.
function objectFigures(objects) {
  const ns = objects.nsPerCall;
  const copy = objects.usPerCopiedCall;
  return {
    objects_push_vs_raw: figure('RawPush#pushRgba (8 MiB Buffer, lent in place) vs mediaRawSetRGBA',
      ns.object.median / ns.raw.median, '× raw time', atMost(1.2),
      { objectNsPerCall: ns.object, rawNsPerCall: ns.raw, ratioPerRound: perRound(ns.object, ns.raw),
        alternatingNsPerCall: ns.objectAlternating, alternatingVsRaw: ns.objectAlternating.median / ns.raw.median },
      `object ${brief(ns.object)} ns, raw ${brief(ns.raw)} ns; two Buffers in turn ${brief(ns.objectAlternating)} ns`),
    objects_copy_8mib_us: figure('RawPush#pushRgba from an 8 MiB view that is copied', copy.median, 'µs per call',
      reported, { usPerCall: copy, copies: objects.copies }, `${brief(copy)} µs`),
  };
}

// The asynchronous calls against the synchronous ones (groups/async.js).
function asyncFigures(a) {
  const main = a.mainMsPerFrame;
  const fps = a.fps;
  const delay = a.loopDelayP99Ms;
  const scene = '1920×1080, four 640×360 layers, JPEG';
  const push = a.push;
  const pushMain = push.mainMsPerFrame;
  const pushFps = push.fps;
  const mainRatio = (name) => pushMain[`${name}Async`].median / pushMain[`${name}Sync`].median;
  const fpsRatio = (name) => pushFps[`${name}Async`].median / pushFps[`${name}Sync`].median;
  const camera = a.cameraUi;
  const made = camera.frames.async;
  const dropped = made.cameraAsked - made.cameraMade + made.uiAsked - made.uiMade;
  const cameraTarget = { text: '≤ 3, none dropped', met: (v) => v <= 3 && dropped === 0 };
  const composeRatio = Math.max(main.async.median, main.asyncViews.median) / main.sync.median;
  return {
    compose_async_main_ms_vs_sync: figure(`JavaScript thread time per frame, renderAsync vs sync (${scene}; the larger of separate planes and planes that are views of one frame)`,
      composeRatio, '× sync time', atMost(0.1),
      { asyncMs: main.async, asyncViewsMs: main.asyncViews, syncMs: main.sync, ratioPerRound: perRound(main.async, main.sync),
        viewsRatioPerRound: perRound(main.asyncViews, main.sync) },
      `async ${brief(main.async, 3)} ms, views ${brief(main.asyncViews, 3)} ms, sync ${brief(main.sync, 2)} ms per frame`),
    compose_async_fps_vs_sync: figure('frames per second, renderAsync with two in flight vs sync',
      fps.async.median / fps.sync.median, '× sync frame rate', atLeast(1.0),
      { asyncFps: fps.async, asyncViewsFps: fps.asyncViews, syncFps: fps.sync, ratioPerRound: perRound(fps.async, fps.sync), jpegBytes: a.jpegBytes },
      `async ${brief(fps.async)} frames/s, sync ${brief(fps.sync)} frames/s`),
    compose_async_loop_delay_p99_ms: figure('event-loop delay p99, a frame every 1/60 s (renderAsync)',
      delay.async.median, 'ms', reported, { asyncMs: delay.async, syncMs: delay.sync, pacedMs: a.pacedMs },
      `async ${brief(delay.async, 2)} ms, sync ${brief(delay.sync, 2)} ms`),
    push_async_main_ms_vs_sync: figure('JavaScript thread time per 1920×1080 frame, pushRgbaAsync and pushJpegAsync vs sync (the larger)',
      Math.max(mainRatio('rgba'), mainRatio('jpeg')), '× sync time', atMost(0.1),
      { rgbaRatio: mainRatio('rgba'), jpegRatio: mainRatio('jpeg'), ms: pushMain, rgbaBytes: push.rgbaBytes, jpegBytes: push.jpegBytes },
      `RGBA async ${brief(pushMain.rgbaAsync, 3)} ms, sync ${brief(pushMain.rgbaSync, 2)} ms; ` +
      `JPEG (${(push.jpegBytes / 1024).toFixed(0)} KiB) async ${brief(pushMain.jpegAsync, 3)} ms, sync ${brief(pushMain.jpegSync, 2)} ms`),
    push_async_fps_vs_sync: figure('frames per second, pushes with two in flight vs sync (the smaller of RGBA and JPEG)',
      Math.min(fpsRatio('rgba'), fpsRatio('jpeg')), '× sync frame rate', atLeast(1.0),
      { rgbaRatio: fpsRatio('rgba'), jpegRatio: fpsRatio('jpeg'), fps: pushFps },
      `RGBA async ${brief(pushFps.rgbaAsync)}, sync ${brief(pushFps.rgbaSync)}; JPEG async ${brief(pushFps.jpegAsync)}, ` +
      `sync ${brief(pushFps.jpegSync)} frames/s`),
    camera_ui_loop_delay_p99_ms: figure('event-loop delay p99, a 30 fps 1080p RGBA camera and a 60 fps 1080p UI, both asynchronous',
      camera.loopDelayP99Ms.async.median, 'ms', cameraTarget,
      { asyncMs: camera.loopDelayP99Ms.async, syncMs: camera.loopDelayP99Ms.sync, frames: camera.frames, dropped },
      `async ${brief(camera.loopDelayP99Ms.async, 2)} ms (camera ${made.cameraMade}/${made.cameraAsked}, UI ${made.uiMade}/${made.uiAsked} ` +
      `frames made/asked), sync ${brief(camera.loopDelayP99Ms.sync, 2)} ms`),
  };
}

function figures(raw) {
  return {
    ...(raw.calls && callFigures(raw.calls)),
    ...(raw.events && eventFigures(raw.events)),
    ...(raw.latency && latencyFigures(raw.latency)),
    ...(raw.memory && memoryFigures(raw.memory)),
    ...(raw.layers && layerFigures(raw.layers)),
    ...(raw.churn && churnFigures(raw.churn)),
    ...(raw.objects && objectFigures(raw.objects)),
    ...(raw.async && asyncFigures(raw.async)),
  };
}

module.exports = { figures };
