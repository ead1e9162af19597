// Types of the kqmedia addon: twenty plain functions. docs/api.md describes
// each one in full: its failure values, events and log lines.

declare const kind: unique symbol;
/**
 * A handle naming one live instance of one kind: an integral, non-zero number
 * that is never reused. 0 means that no instance was created. A number that
 * names no live instance of a function's kind takes that function's null path.
 */
type Handle<K extends string> = number & { readonly [kind]: K };

export type AudCapHandle = Handle<'audioCapture'>;
export type RawPushHandle = Handle<'rawPush'>;
export type RecorderHandle = Handle<'recorder'>;
export type ConfluenceHandle = Handle<'confluence'>;
/** The three kinds whose `...Done` functions release each other's instances. */
export type MediaBaseHandle = RawPushHandle | RecorderHandle | ConfluenceHandle;

/** Signed 32-bit: the library's status, -1 for the addon's own failures. */
export type Status = number;

/**
 * Called on the JavaScript thread, after the call that is running has
 * returned, for every event the library raises for the instance; never after
 * the instance's `...Done` has returned. The numbers are signed 32-bit.
 */
export type EventCallback = (first: number, second: number, text: string) => void;

/**
 * A typed array of any element type (a Buffer included) serves as a plane:
 * the library receives the address of its first element. An ArrayBuffer or a
 * DataView does not.
 */
export type Plane =
  | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array
  | Int32Array | Uint32Array | Float32Array | Float64Array
  | BigInt64Array | BigUint64Array;

/**
 * How a layer fills its rectangle. The names are those the reference media
 * library knows; the addon passes any text unchanged, for a library that knows
 * others.
 */
export type ScaleMode = 'fit' | 'fill' | 'stretch' | (string & {});
/** The colour space of a YUV layer's planes; any other text passes unchanged too. */
export type YuvSpace = 'BT709' | 'BT601' | 'BT2020' | 'JPEG' | (string & {});
/** What an image layer's `imgValue` holds; any other text passes unchanged too. */
export type ImageKind = 'file' | 'dataurl' | 'color' | (string & {});

/**
 * What every layer carries. Numbers are converted with ToNumber and ToInt32
 * (a missing one is 0); texts with ToString. `scaleMode` is always read: a
 * layer without it reaches the library with the text "undefined".
 */
export interface LayerPlacement {
  x?: number;
  y?: number;
  dstWidth?: number;
  dstHeight?: number;
  scaleMode: ScaleMode;
  srcWidth?: number;
  srcHeight?: number;
}

/**
 * trackStyle 0 (also when trackStyle is missing): a picture in three planes.
 * Each plane must hold at least stride × rows bytes (Y: srcHeight rows; U and
 * V: half of srcHeight, rounded up), or the call is refused with -1. A layer
 * without its three planes makes the call throw.
 */
export interface YuvLayer extends LayerPlacement {
  trackStyle?: 0;
  /** Read for trackStyle 0: a layer without it carries "undefined". */
  yuvSpace: YuvSpace;
  pY: Plane;
  pU: Plane;
  pV: Plane;
  /**
   * Bytes from one row of the Y plane to the next, at least `srcWidth`. A
   * missing stride reads as 0, which no library can draw from.
   */
  nYStride: number;
  /** Bytes from one row of the U plane to the next, at least half of `srcWidth`, rounded up. */
  nUStride: number;
  /** Bytes from one row of the V plane to the next, at least half of `srcWidth`, rounded up. */
  nVStride: number;
}

/** trackStyle 1: a picture named by two texts. */
export interface ImageLayer extends LayerPlacement {
  trackStyle: 1;
  /** The kind of source: for the reference library a JPEG file, a data URL or a colour. */
  imgName: ImageKind;
  /** The source itself: a path, a data URL, or a colour such as "#rrggbb". */
  imgValue: string;
}

/**
 * Any other trackStyle: a layer without a source; only its placement is read
 * and the source fields keep their defaults. (A type cannot leave 0 and 1 out
 * of `number`: a layer written with trackStyle 0 or 1 still takes that
 * branch, so give it the fields of YuvLayer or ImageLayer.) It carries no
 * planes or image texts, so that a YUV or image layer that lacks one of its
 * fields is not taken for a sourceless one.
 */
export interface SourcelessLayer extends LayerPlacement {
  trackStyle: number;
  pY?: never;
  pU?: never;
  pV?: never;
  imgName?: never;
  imgValue?: never;
}

/** One composition layer. */
export type Layer = YuvLayer | ImageLayer | SourcelessLayer;

/**
 * Loads the dependency library (`depPath`, '' for none) and the media library
 * (`libPath`), resolves its entry points and initialises it. A non-zero
 * `logSwitch` turns the diagnostic log on. Returns the library's status, -1
 * when a library does not load or an entry point is missing, 0 when a
 * context already exists.
 */
export function contextInit(depPath: string, libPath: string, logSwitch: number,
  contextParam: number, contextText: string): Status;
/** Releases every live instance, then finishes and unloads the library. */
export function contextDone(): 0;

/** Opens audio capture; `callback` receives the device list before the call returns. */
export function mediaAudCapInit(callback: (deviceList: string) => void): AudCapHandle | 0;
/** Starts capture on a device; `callback` receives the format before the call returns. */
export function mediaAudCapStart(handle: AudCapHandle, device: string,
  callback: (bits: number, samplerate: number, channels: number) => void): Status;
/**
 * Reads captured audio into the buffer, in whole 4-byte units; `callback`
 * receives the library's two values before the call returns.
 * A small Buffer's `.buffer` is usually the shared pool of small Buffers:
 * passing it lends every byte of the pool, other Buffers' included (see
 * docs/api.md, Conventions); pass an ArrayBuffer of its own.
 */
export function mediaAudCapRead(handle: AudCapHandle, buffer: ArrayBuffer,
  callback: (first: number, second: number) => void): Status;
/** Closes audio capture. Accepts audio capture handles only. */
export function mediaAudCapDone(handle: AudCapHandle): 0 | -1;

/** Creates a raw push instance. */
export function mediaRawInit(config: string, onEvent: EventCallback): RawPushHandle | 0;
/**
 * Pushes a JPEG picture; the library reads the buffer in place. `value` is the
 * byte count lent (the picture may be shorter): one below 0 or above
 * `picture.byteLength` is refused with -1.
 * A small Buffer's `.buffer` is usually the shared pool of small Buffers:
 * passing it lends every byte of the pool, other Buffers' included (see
 * docs/api.md, Conventions); pass an ArrayBuffer of its own.
 */
export function mediaRawSetJpg(handle: RawPushHandle, picture: ArrayBuffer, value: number,
  pass: number): Status;
/** Pushes the next frame of the frame source file (KQMEDIA_FRAME_SOURCE). */
export function mediaRawSetYUV(handle: RawPushHandle, width: number, height: number,
  pass: number): Status;
/**
 * Pushes an RGBA picture; the library reads the buffer in place. `a`, `b` and
 * `c` pass unchanged, and the addon cannot check them against the buffer: the
 * reference library reads them as width, height and row stride, and a picture
 * they describe beyond `picture.byteLength` makes it read past the buffer.
 * A small Buffer's `.buffer` is usually the shared pool of small Buffers:
 * passing it lends every byte of the pool, other Buffers' included (see
 * docs/api.md, Conventions); pass an ArrayBuffer of its own.
 */
export function mediaRawSetRGBA(handle: RawPushHandle, picture: ArrayBuffer, a: number, b: number,
  c: number, pass: number): Status;
/**
 * Pushes PCM samples; the library is told the count of whole 4-byte units.
 * A small Buffer's `.buffer` is usually the shared pool of small Buffers:
 * passing it lends every byte of the pool, other Buffers' included (see
 * docs/api.md, Conventions); pass an ArrayBuffer of its own.
 */
export function mediaRawSetPCM(handle: RawPushHandle, samples: ArrayBuffer, a: number, b: number,
  c: number, pass: number): Status;
/** Releases a raw push instance, or a recorder or composition through its own release. */
export function mediaRawDone(handle: MediaBaseHandle): 0 | -1;

/** Creates a recorder. */
export function mediaRecoderInit(config: string, onEvent: EventCallback): RecorderHandle | 0;
/**
 * Hands `length` bytes of `data` to the recorder. A length that is negative
 * or beyond the buffer's byte length is refused with -1.
 * A small Buffer's `.buffer` is usually the shared pool of small Buffers:
 * passing it lends every byte of the pool, other Buffers' included (see
 * docs/api.md, Conventions); pass an ArrayBuffer of its own.
 */
export function mediaRecoderWrite(handle: RecorderHandle, data: ArrayBuffer, length: number): Status;
/** Releases a recorder, or a raw push or composition instance through its own release. */
export function mediaRecoderDone(handle: MediaBaseHandle): 0 | -1;

/** Creates a composition. */
export function mediaConfluenceInit(config: string, onEvent: EventCallback): ConfluenceHandle | 0;
/** Releases a composition, or a raw push or recorder instance through its own release. */
export function mediaConfluenceDone(handle: MediaBaseHandle): 0 | -1;
/** The composed picture as the library gives it; '' when there is none. */
export function mediaConfluenceGetJpg(handle: ConfluenceHandle): string;
/** Sets a background layer. */
export function mediaConfluenceAddBackImg(handle: ConfluenceHandle, layer: Layer): Status;
/** Submits the layers to compose, in array order. */
export function mediaConfluenceProc(handle: ConfluenceHandle, layers: readonly Layer[]): Status;
