// Uses of the object layer that must not compile. Each `@ts-expect-error`
// fails the type check when the line below it compiles.
import { open, Context, RawPush, KqMediaError, Composition, Recorder, AudioCapture } from 'kqmedia/session';
import type { ImageLayer, OpenOptions, YuvLayer } from 'kqmedia/session';

declare function use(...values: unknown[]): void;
declare const context: Context;
declare const raw: RawPush;
declare const composition: Composition;
declare const recorder: Recorder;
declare const capture: AudioCapture;
declare const frame: Buffer;

// @ts-expect-error the library path is required
const noPath: OpenOptions = { depPath: '' };
// @ts-expect-error contexts come from open(), not from a constructor
new Context();
// @ts-expect-error instances come from a Context
new RawPush();
// @ts-expect-error errors are the layer's to make
new KqMediaError();
// @ts-expect-error memory must be a buffer or a view, not an array of numbers
raw.pushRgba([1, 2, 3], { width: 1, height: 1 });
// @ts-expect-error the picture's numbers are named, not positional
raw.pushRgba(frame, 1920, 1080, 7680);
// @ts-expect-error a picture needs its height
raw.pushRgba(frame, { width: 1920, stride: 7680 });
// @ts-expect-error the samples' format is named, not positional (nor a units count first)
raw.pushPcm(frame, 1024, 48000, 2, 16);
// @ts-expect-error a sample rate is a number
raw.pushPcm(frame, { sampleRate: '48000', channels: 2, bits: 16 });
// @ts-expect-error the time stamp is a number, not a bigint
raw.pushJpeg(frame, { pass: 10n });
// @ts-expect-error the time stamp is a number, not a string
raw.pushRgba(frame, { width: 2, height: 2, pass: '10' });
// @ts-expect-error a YUV frame's size is named
raw.pushYuv(64, 48);
// @ts-expect-error a length is named
recorder.write(frame, 3);
// @ts-expect-error an asynchronous push gives a promise of the status
const pushedNow: number = raw.pushRgbaAsync(frame, { width: 2, height: 2 });
// @ts-expect-error an asynchronous write's length is named
recorder.writeAsync(frame, 3);
// @ts-expect-error a frame stream of RGBA frames needs their size
raw.createFrameStream({ kind: 'rgba' });
// @ts-expect-error there is no such kind of frame stream
raw.createFrameStream({ kind: 'png' });
// @ts-expect-error a trackStyle-0 layer needs its planes and strides
composition.compose([{ trackStyle: 0, srcWidth: 16, srcHeight: 16 }]);
// @ts-expect-error a layer without trackStyle is a trackStyle-0 layer, which needs its planes
composition.compose([{ srcWidth: 16, srcHeight: 16 }]);
// @ts-expect-error an image layer needs its value
composition.background({ trackStyle: 1, imgName: 'color' });
// @ts-expect-error an image layer needs its value, off the JavaScript thread too
void composition.composeAsync([{ trackStyle: 1, imgName: 'color' }]);
// @ts-expect-error an image layer needs its value, off the JavaScript thread too
void composition.renderAsync([{ trackStyle: 1, imgName: 'color' }]);
// @ts-expect-error 'close' listeners receive nothing
raw.once('close', (why: string) => use(why));
// @ts-expect-error there is no such event
raw.on('data', () => use());
// @ts-expect-error a misspelt key of the reference library's raw push configuration
context.rawPush({ vidoe: 'x.y4m' });
// @ts-expect-error a misspelt key of the reference library's recorder configuration
context.recorder({ flie: 'r.bin' });
// @ts-expect-error the reference library's composition has no such key
context.composition({ widht: 640 });
// @ts-expect-error a capture device of the context text needs its path
open({ libPath: 'x', contextText: { wavDevices: [{ name: 'Mic' }] } });
// @ts-expect-error close() gives a promise, not a boolean
const closedNow: boolean = raw.close();
// @ts-expect-error capture stream options are named
capture.stream(4096);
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
use(noPath, missingPlane, missingStride, missingName, closedNow);
