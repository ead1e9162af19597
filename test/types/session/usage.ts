// The object layer used as intended: this file must compile without errors.
import { once } from 'node:events';
import { Readable, Writable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import {
  open, decodeDataUrl, KqMediaError, Context, RawPush, Recorder, Composition, AudioCapture, MediaInstance,
} from 'kqmedia/session';
import type { Layer, MediaEvent, CaptureFormat, CaptureRead, OpenOptions, FrameChunk } from 'kqmedia/session';

declare function use(...values: unknown[]): void;

async function main(): Promise<void> {
  const options: OpenOptions = { libPath: '/opt/media/libmedia.so', logSwitch: true, contextText: { outputDir: 'out' } };
  using context = open(options);
  const bound: Context = context;
  use(bound.closed);

  // Raw push: `using` releases it at the end of the block.
  {
    using raw = context.rawPush({ video: 'a.y4m' });
    const kind: MediaInstance = raw;
    raw.on('event', (first, second, text) => use(first + second, text.length));
    raw.once('close', () => use('closed'));
    const statuses: number[] = [
      raw.pushRgba(new ArrayBuffer(16), { width: 2, height: 2, stride: 8, pass: 0 }),
      raw.pushRgba(Buffer.alloc(16), { width: 2, height: 2 }),
      raw.pushJpeg(new Uint8Array(4)),
      raw.pushJpeg(new Uint8Array(4), { pass: 33 }),
      raw.pushYuv({ width: 64, height: 48, pass: 1000 }),
      raw.pushPcm(new DataView(new ArrayBuffer(8)), { sampleRate: 48000, channels: 2, bits: 16 }),
    ];
    use(kind, statuses, raw.handle, raw.closed, raw.context, raw.kind, raw.hasRef());
    // The same pushes on the raw push's own thread; a lent frame buffer.
    const queued: Promise<number>[] = [
      raw.pushRgbaAsync(raw.frameBuffer(16), { width: 2, height: 2, stride: 8, pass: 0 }),
      raw.pushJpegAsync(new Uint8Array(4), { pass: 33 }),
      raw.pushYuvAsync({ width: 64, height: 48 }),
      raw.pushPcmAsync(new ArrayBuffer(8), { sampleRate: 48000, channels: 2, bits: 16, pass: 5 }),
    ];
    use(await Promise.all(queued));
    const frames: Writable = raw.createFrameStream({ kind: 'rgba', width: 2, height: 2, depth: 3 });
    const chunk: FrameChunk = { data: raw.frameBuffer(16), pass: 40 };
    frames.write(chunk);
    use(raw.createFrameStream({ kind: 'jpeg' }), raw.createFrameStream({ kind: 'pcm', sampleRate: 8000, channels: 1, bits: 8 }));
    // An instance that must not keep the process alive.
    raw.unref().ref();
  }

  // Events through the iterator.
  const raw: RawPush = context.rawPush('{}');
  setTimeout(() => raw.close(), 10);
  for await (const event of raw) {
    const e: MediaEvent = event;
    use(e.first, e.second, e.text.toUpperCase());
  }
  const iterator: AsyncIterableIterator<MediaEvent> = raw.events();
  use(iterator);
  await raw.close();
  await once(context.rawPush('x'), 'close');
  for (const instance of context.instances) if (instance.hasRef()) use(instance.kind, instance.handle);

  // Recorder: write() and a Writable.
  const recorder: Recorder = context.recorder({ file: 'r.bin' });
  use(recorder.write(new Float32Array(4)), recorder.write(Buffer.from('abc'), { length: 2 }));
  const written: number = await recorder.writeAsync(Buffer.from('abc'), { length: 2 });
  use(written);
  const sink: Writable = recorder.createWriteStream({ highWaterMark: 1 << 16 });
  await pipeline(Readable.from([Buffer.alloc(8)]), sink);

  // Composition: layers as plain objects.
  const composition: Composition = context.composition({ width: 64, height: 64 });
  const planes = { pY: new Uint8Array(64), pU: new Uint8Array(16), pV: new ArrayBuffer(16) };
  const layers: Layer[] = [
    { trackStyle: 0, srcWidth: 8, srcHeight: 8, nYStride: 8, nUStride: 4, nVStride: 4, ...planes },
    { trackStyle: 1, imgName: 'color', imgValue: '#ff0000', scaleMode: 'fill', x: 4, dstWidth: 8 },
    { trackStyle: 7, x: 1 },
  ];
  use(composition.background(layers[1]!), composition.compose(layers));
  // Written in place, each layer is checked against its trackStyle.
  use(composition.compose([
    { srcWidth: 8, srcHeight: 8, nYStride: 8, nUStride: 4, nVStride: 4, ...planes },
    { trackStyle: 1, imgName: 'color', imgValue: '#00ff00' },
    { trackStyle: 2 },
  ]), composition.background({ trackStyle: 1, imgName: 'file', imgValue: 'back.jpg' }));
  const picture: string = composition.picture();
  const bytes: Buffer = decodeDataUrl(picture);
  const status: Promise<number> = composition.composeAsync(layers);
  const answer: Promise<string> = composition.pictureAsync();
  const rendered: Promise<Buffer> = composition.renderAsync(layers);
  const jpegLater: Promise<Buffer> = composition.jpegAsync();
  use(status, answer, rendered, jpegLater);
  const jpeg: Buffer = composition.jpeg();
  use(bytes.length, jpeg.length);
  await composition[Symbol.asyncDispose]();

  // Audio capture: a format, reads, and a stream stopped by a signal.
  using capture: AudioCapture = context.audioCapture();
  use(capture.deviceList.length, capture.devices);
  const format: CaptureFormat = capture.start('Mic A');
  const read: CaptureRead = capture.read(new Int16Array(128));
  use(format.bits, format.samplerate, format.channels, read.first, read.second);
  const controller = new AbortController();
  const stream: Readable = capture.stream({ chunkBytes: 4096, intervalMs: 10, signal: controller.signal });
  try {
    for await (const chunk of stream) {
      use((chunk as Buffer).length);
      controller.abort();
    }
  } catch (error) {
    if (error instanceof KqMediaError) use(error.status, error.operation, error.hint, error.code);
  }
}
use(main);
