// The object layer used as intended: this file must compile without errors.
import { once } from 'node:events';
import { Readable, Writable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import {
  open, decodeDataUrl, KqMediaError, Context, RawPush, Recorder, Composition, AudioCapture, MediaInstance,
} from 'kqmedia/session';
import type { Layer, MediaEvent, CaptureFormat, CaptureRead, OpenOptions } from 'kqmedia/session';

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
      raw.pushRgba(new ArrayBuffer(16), 2, 2, 8, 0),
      raw.pushRgba(Buffer.alloc(16), 2, 2, 8),
      raw.pushJpeg(new Uint8Array(4)),
      raw.pushYuv(64, 48, 1000),
      raw.pushPcm(new DataView(new ArrayBuffer(8)), 48000, 2, 16),
    ];
    use(kind, statuses, raw.handle, raw.closed, raw.context);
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
  await once(raw, 'close');

  // Recorder: write() and a Writable.
  const recorder: Recorder = context.recorder({ file: 'r.bin' });
  use(recorder.write(new Float32Array(4)), recorder.write(Buffer.from('abc'), 2));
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
  const picture: string = composition.picture();
  const bytes: Buffer = decodeDataUrl(picture);
  const status: Promise<number> = composition.composeAsync(layers);
  const answer: Promise<string> = composition.pictureAsync();
  const jpeg: Promise<Buffer> = composition.renderAsync(layers);
  use(status, answer, jpeg);
  use(bytes.length);
  composition[Symbol.dispose]();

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
