// Calls that must not compile. Each `@ts-expect-error` fails the type check
// when the line below it compiles, so every case here proves a rejection.
import * as kq from '../../index.js';
import type {
  AudCapHandle, ConfluenceHandle, Layer, RawPushHandle, RecorderHandle,
} from '../../index.js';

// Marks a value as used.
declare function use(...values: unknown[]): void;

declare const cap: AudCapHandle;
declare const raw: RawPushHandle;
declare const rec: RecorderHandle;
declare const conf: ConfluenceHandle;
const buffer = new ArrayBuffer(16);
const planes = {
  pY: new Uint8Array(8), pU: new Uint8Array(2), pV: new Uint8Array(2),
  nYStride: 4, nUStride: 2, nVStride: 2,
};

// Handles of another kind, or numbers that no ...Init returned.
// @ts-expect-error a recorder handle is not a raw push handle
kq.mediaRawSetJpg(rec, buffer, 16, 0);
// @ts-expect-error a composition handle is not a raw push handle
kq.mediaRawSetPCM(conf, buffer, 1, 2, 3, 0);
// @ts-expect-error a raw push handle is not a recorder handle
kq.mediaRecoderWrite(raw, buffer, 16);
// @ts-expect-error an audio capture handle is not a composition handle
kq.mediaConfluenceGetJpg(cap);
// @ts-expect-error a plain number is no handle
kq.mediaRawSetYUV(1, 4, 2, 0);
// @ts-expect-error the result of an ...Init may be 0 until it is checked
kq.mediaRawSetYUV(kq.mediaRawInit('', () => undefined), 4, 2, 0);

// The media-base ...Done functions take only the three media-base kinds;
// mediaAudCapDone takes only audio capture handles.
// @ts-expect-error
kq.mediaRawDone(cap);
// @ts-expect-error
kq.mediaRecoderDone(cap);
// @ts-expect-error
kq.mediaConfluenceDone(cap);
// @ts-expect-error
kq.mediaAudCapDone(raw);
// @ts-expect-error
kq.mediaAudCapDone(rec);
// @ts-expect-error
kq.mediaAudCapDone(conf);

// Only an ArrayBuffer where one is required.
// @ts-expect-error a string is not an ArrayBuffer
kq.mediaRawSetJpg(raw, 'picture', 7, 0);
// @ts-expect-error a string is not an ArrayBuffer
kq.mediaRecoderWrite(rec, 'data', 4);
// @ts-expect-error a typed array is not an ArrayBuffer
kq.mediaRawSetRGBA(raw, new Uint8Array(16), 2, 2, 8, 0);
// @ts-expect-error a SharedArrayBuffer is not an ArrayBuffer
kq.mediaRawSetPCM(raw, new SharedArrayBuffer(16), 1, 2, 3, 0);
// @ts-expect-error a DataView is not an ArrayBuffer
kq.mediaAudCapRead(cap, new DataView(buffer), () => undefined);

// Callbacks of the wrong shape.
// @ts-expect-error the event text is a string, the first value a number
kq.mediaRawInit('{}', (first: string) => use(first));
// @ts-expect-error an event carries three values, not four
kq.mediaRecoderInit('{}', (a: number, b: number, c: string, d: number) => use(a, b, c, d));
// @ts-expect-error an event callback is required
kq.mediaConfluenceInit('{}');
// @ts-expect-error the device list is a string
kq.mediaAudCapInit((list: number) => use(list));
// @ts-expect-error the capture format is three numbers
kq.mediaAudCapStart(cap, 'Mic', (bits: number, rate: number, ch: number, x: number) => x);
// @ts-expect-error a callback is not optional
kq.mediaAudCapRead(cap, buffer);

// Other arguments.
// @ts-expect-error a path is a string
kq.contextInit(0, '/lib.so', 1, 0, '');
// @ts-expect-error the configuration is a string
kq.mediaRawInit({ name: 'camera' }, () => undefined);
// @ts-expect-error the picture is a string, not a number
const jpg: number = kq.mediaConfluenceGetJpg(conf);

// Layers.
// @ts-expect-error a layer without trackStyle is a YUV layer and needs its planes
kq.mediaConfluenceAddBackImg(conf, { scaleMode: 'fit', yuvSpace: 'BT709' });
// @ts-expect-error an empty object is no layer
kq.mediaConfluenceAddBackImg(conf, {});
// @ts-expect-error every layer names its scale mode
kq.mediaConfluenceAddBackImg(conf, { trackStyle: 2 });
// @ts-expect-error a YUV layer names its colour space
kq.mediaConfluenceAddBackImg(conf, { scaleMode: 'fit', ...planes });
// @ts-expect-error an ArrayBuffer is not a plane
kq.mediaConfluenceAddBackImg(conf, { scaleMode: 'fit', yuvSpace: 'BT709', ...planes, pY: buffer });
// A YUV layer names its three strides: a missing one reads as 0, which fails.
// @ts-expect-error
kq.mediaConfluenceAddBackImg(conf, { scaleMode: 'fit', yuvSpace: 'BT709', pY: planes.pY, pU: planes.pU,
  pV: planes.pV });
// @ts-expect-error
kq.mediaConfluenceProc(conf, [{ trackStyle: 0, scaleMode: 'fit', yuvSpace: 'BT709', pY: planes.pY,
  pU: planes.pU, pV: planes.pV, nYStride: 4, nUStride: 2 }]);
// @ts-expect-error an image layer names its source kind and its value
kq.mediaConfluenceAddBackImg(conf, { trackStyle: 1, scaleMode: 'fit', imgName: 'file' });
// @ts-expect-error the known names complete, but a text is still a text
kq.mediaConfluenceAddBackImg(conf, { trackStyle: 1, scaleMode: 'fit', imgName: 7, imgValue: 'a.jpg' });
// @ts-expect-error positions are numbers
const badLayer: Layer = { trackStyle: 2, scaleMode: 'fit', x: {} };
// @ts-expect-error the layers of mediaConfluenceProc come in an array
kq.mediaConfluenceProc(conf, { trackStyle: 2, scaleMode: 'fit' });

use(jpg, badLayer);
