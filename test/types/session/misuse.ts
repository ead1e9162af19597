// Uses of the object layer that must not compile. Each `@ts-expect-error`
// fails the type check when the line below it compiles.
import { open, Context, RawPush, KqMediaError } from 'kqmedia/session';
import type { ImageLayer, OpenOptions, YuvLayer } from 'kqmedia/session';

declare function use(...values: unknown[]): void;
declare const context: Context;
declare const raw: RawPush;

// @ts-expect-error the library path is required
const noPath: OpenOptions = { depPath: '' };
// @ts-expect-error contexts come from open(), not from a constructor
new Context();
// @ts-expect-error instances come from a Context
new RawPush();
// @ts-expect-error errors are the layer's to make
new KqMediaError();
// @ts-expect-error memory must be a buffer or a view, not an array of numbers
raw.pushRgba([1, 2, 3], 1, 1, 4);
// @ts-expect-error a YUV layer needs its three planes
const missingPlane: YuvLayer = { trackStyle: 0, pY: new Uint8Array(4), pU: new Uint8Array(1), nYStride: 2, nUStride: 1, nVStride: 1 };
// @ts-expect-error a YUV layer needs its strides
const missingStride: YuvLayer = { pY: new Uint8Array(4), pU: new Uint8Array(1), pV: new Uint8Array(1), nYStride: 2 };
// @ts-expect-error an image layer needs its two texts
const missingName: ImageLayer = { trackStyle: 1, imgValue: 'x' };
// @ts-expect-error 'event' listeners receive numbers and a text
raw.on('event', (first: string) => use(first));
// @ts-expect-error a handle cannot be set
raw.handle = 5;
// @ts-expect-error audio capture takes no configuration
context.audioCapture('{}');
// @ts-expect-error start() needs a device name
context.audioCapture().start(1);
// @ts-expect-error an unknown option is refused
open({ libPath: 'x', logswitch: 1 });
use(noPath, missingPlane, missingStride, missingName);
