// Every function used as intended: this file must compile without errors.
import * as kq from '../../index.js';
import type {
  AudCapHandle, ConfluenceHandle, EventCallback, ImageLayer, Layer, MediaBaseHandle,
  RawPushHandle, RecorderHandle, SourcelessLayer, Status, YuvLayer,
} from '../../index.js';

// Marks a value as used.
declare function use(...values: unknown[]): void;

const status: Status = kq.contextInit('', '/opt/media/libmedia.so', 1, 0, '{}');
if (status < 0) throw new Error(`contextInit ${status}`);

// Audio capture: results arrive through callbacks before each call returns.
const cap = kq.mediaAudCapInit((deviceList: string) => use(deviceList.length));
if (cap !== 0) {
  const capture: AudCapHandle = cap;
  const started: Status = kq.mediaAudCapStart(capture, 'Mic A', (bits, samplerate, channels) => {
    const total: number = bits + samplerate + channels;
    use(total);
  });
  kq.mediaAudCapRead(capture, new ArrayBuffer(4096), (first: number, second: number) => {
    use(first, second, started);
  });
  // A callback may ignore trailing arguments.
  kq.mediaAudCapRead(capture, new ArrayBuffer(16), () => undefined);
  const closed: 0 | -1 = kq.mediaAudCapDone(capture);
  use(closed);
}

// The three event-receiving kinds share one callback shape.
const onEvent: EventCallback = (first, second, text) => {
  use(first | 0, second | 0, text.toUpperCase());
};
const raw = kq.mediaRawInit('{"name":"camera"}', onEvent);
const recorder = kq.mediaRecoderInit('{}', (first: number) => use(first));
const confluence = kq.mediaConfluenceInit('{}', onEvent);

if (raw !== 0 && recorder !== 0 && confluence !== 0) {
  const r: RawPushHandle = raw;
  const rec: RecorderHandle = recorder;
  const conf: ConfluenceHandle = confluence;

  const picture = new Uint8Array(64);
  kq.mediaRawSetJpg(r, picture.buffer, picture.byteLength, 1);
  kq.mediaRawSetYUV(r, 1080, 1920, 2);
  kq.mediaRawSetRGBA(r, new ArrayBuffer(16), 2, 2, 8, 3);
  kq.mediaRawSetPCM(r, new ArrayBuffer(4096), 48000, 2, 16, 4);

  const block = new ArrayBuffer(256);
  const written: Status = kq.mediaRecoderWrite(rec, block, block.byteLength);
  use(written);

  const jpg: string = kq.mediaConfluenceGetJpg(conf);
  use(jpg.length);

  // Planes of any typed-array type.
  const yuv: YuvLayer = {
    x: 0, y: 0, dstWidth: 4, dstHeight: 2, scaleMode: 'fit', srcWidth: 4, srcHeight: 2,
    yuvSpace: 'BT709', pY: new Uint8Array(8), pU: new Uint16Array(1), pV: new Float32Array(1),
    nYStride: 4, nUStride: 2, nVStride: 2,
  };
  const image: ImageLayer = { trackStyle: 1, scaleMode: 'fill', imgName: 'logo', imgValue: 'data' };
  // The texts a library interprets take any string, a variable's included.
  const fromConfig: string = jpg;
  const custom: YuvLayer = { ...yuv, scaleMode: fromConfig, yuvSpace: 'BT2100' };
  use(custom);
  const plain: SourcelessLayer = { trackStyle: 2, scaleMode: 'fit', x: 10, y: 10 };
  kq.mediaConfluenceAddBackImg(conf, { trackStyle: 0, ...yuv });
  kq.mediaConfluenceAddBackImg(conf, image);
  const layers: readonly Layer[] = [yuv, image, plain];
  kq.mediaConfluenceProc(conf, layers);
  kq.mediaConfluenceProc(conf, []);

  // Each of the three ...Done functions releases any of the three kinds.
  const anyBase: MediaBaseHandle[] = [r, rec, conf];
  const done: (0 | -1)[] = [
    kq.mediaRawDone(rec), kq.mediaRecoderDone(conf), kq.mediaConfluenceDone(r),
    kq.mediaRawDone(anyBase[0]!), kq.mediaRecoderDone(rec), kq.mediaConfluenceDone(conf),
  ];
  use(done);
}

const finished: 0 = kq.contextDone();
use(finished);

// The texts name the values that the reference library knows, so that an
// editor offers them: the literal members of each text's type.
type Known<T> = T extends string ? (string extends T ? never : T) : never;
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const knownNames: [
  Same<Known<YuvLayer['scaleMode']>, 'fit' | 'fill' | 'stretch'>,
  Same<Known<YuvLayer['yuvSpace']>, 'BT709' | 'BT601' | 'BT2020' | 'JPEG'>,
  Same<Known<ImageLayer['imgName']>, 'file' | 'dataurl' | 'color'>,
] = [true, true, true];
use(knownNames);
