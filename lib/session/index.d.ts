// Types of kqmedia/session, the object layer over the addon's twenty
// functions. docs/session.md describes it; docs/api.md the functions below it.
/// <reference types="node" />

import { EventEmitter } from 'node:events';
import { Readable, Writable } from 'node:stream';

/**
 * Memory the layer lends or copies. A view that covers its whole ArrayBuffer
 * (and an ArrayBuffer itself) is lent in place; any other view, a pooled
 * Buffer among them, and a SharedArrayBuffer are copied into an ArrayBuffer
 * of their exact size first.
 */
export type BufferSource = ArrayBuffer | ArrayBufferView | SharedArrayBuffer;

/** A colour of the reference library: "#rrggbb" or [r, g, b]. */
export type ReferenceColour = `#${string}` | readonly [number, number, number];

/** The context text of the reference media library (build/media/libkqmedia_ref.so). */
export interface ReferenceContextText {
  /** Where its files are written. Default '.'. */
  outputDir?: string;
  /** Whether ALSA capture devices are offered. Default true. */
  alsa?: boolean;
  /** A capture device that plays a tone. */
  tone?: { frequency?: number; amplitude?: number; samplerate?: number };
  /** Capture devices that play WAV files. */
  wavDevices?: readonly { name: string; path: string; loop?: boolean }[];
}

/** The reference library's raw push configuration. */
export interface RawPushConfig {
  /** Y4M file that the pictures are written to. */
  video?: string;
  /** WAV file that the samples are written to. */
  audio?: string;
  width?: number;
  height?: number;
  fps?: number;
  samplerate?: number;
  channels?: number;
}

/** The reference library's recorder configuration. */
export interface RecorderConfig {
  /** File that the bytes are written to. */
  file: string;
  /** Bytes between two progress events. Default 1 MiB. */
  notifyBytes?: number;
  append?: boolean;
}

/** The reference library's composition configuration. */
export interface CompositionConfig {
  width?: number;
  height?: number;
  background?: ReferenceColour;
  letterbox?: ReferenceColour;
  /** JPEG quality, 1 to 100. Default 85. */
  quality?: number;
}

/**
 * A configuration or context text: an object of the reference library's
 * keys, sent as its JSON (a misspelt key is a type error), or a string as it
 * is (any library's).
 */
export type LibraryText<Config extends object = object> = string | Config;

/** contextInit's five arguments, named. */
export interface OpenOptions {
  /** The media library (.so / .dll). */
  libPath: string;
  /** A dependency library loaded before it; '' (the default) for none. */
  depPath?: string;
  /** Turns the diagnostic log on (true or non-zero). Default off. */
  logSwitch?: boolean | number;
  /** Handed to the library's KQContextInit (a 32-bit integer). Default 0. */
  contextParam?: number;
  /** Handed to the library's KQContextInit. Default ''. */
  contextText?: LibraryText<ReferenceContextText>;
}

/**
 * A status that the addon answered: a negative one, or an Init that gave no
 * instance (status 0). The layer's own checks throw TypeError and RangeError
 * instead, before the addon is called.
 */
export class KqMediaError extends Error {
  readonly name: 'KqMediaError';
  readonly code: 'ERR_KQMEDIA_STATUS';
  /** The status answered; 0 for an Init that gave no instance. */
  readonly status: number;
  /** The addon function that answered it, e.g. 'mediaRawSetRGBA'. */
  readonly operation: string;
  /** Who refused the call: the library (its answer), or the addon before calling it. */
  readonly refusedBy: 'library' | 'addon';
  /** Who refused it, and where to find the log line (logSwitch, KQMEDIA_LOG_FILE). */
  readonly hint: string;
  private constructor();
}

/**
 * Binds the media library. Throws an Error with code
 * 'ERR_KQMEDIA_CONTEXT_OPEN' at once when a context is in place in the
 * process (from any worker thread, through this layer or not), and a
 * KqMediaError when contextInit fails.
 */
export function open(options: OpenOptions): Context;

/** The bound media library. Only one can be open per process. */
export class Context implements Disposable, AsyncDisposable {
  private constructor();
  /** True once close() has run, or the context was collected. */
  readonly closed: boolean;
  /** The open instances of this context, oldest first. */
  readonly instances: MediaInstance[];
  rawPush(config?: LibraryText<RawPushConfig>): RawPush;
  recorder(config?: LibraryText<RecorderConfig>): Recorder;
  composition(config?: LibraryText<CompositionConfig>): Composition;
  audioCapture(): AudioCapture;
  /**
   * Releases every instance still open, then unbinds the library; settles
   * once each released instance has emitted 'close'. Every call gives that
   * one promise.
   */
  close(): Promise<void>;
  [Symbol.dispose](): void;
  [Symbol.asyncDispose](): Promise<void>;
}

/** One event of the library: its two signed 32-bit numbers and its text. */
export interface MediaEvent {
  first: number;
  second: number;
  text: string;
}

/** The events of every instance, for EventEmitter's typed methods. */
export interface MediaInstanceEvents {
  event: [first: number, second: number, text: string];
  close: [];
}

export type InstanceKind = 'raw push' | 'recorder' | 'composition' | 'audio capture';

/**
 * What every kind shares. 'event' carries the library's events in order;
 * 'close' follows close() once the last event of the release has arrived.
 * Like a socket, an open instance keeps the process alive until it is
 * closed, unless unref() was called.
 */
export abstract class MediaInstance extends EventEmitter<MediaInstanceEvents>
  implements Disposable, AsyncDisposable, AsyncIterable<MediaEvent> {
  protected constructor();
  /** The addon's handle; 0 once closed. */
  readonly handle: number;
  readonly kind: InstanceKind;
  /** True from close() (or the context's close) on. */
  readonly closed: boolean;
  /** The Context that made it. */
  readonly context: Context;
  /** Events from now on; ends after close, once the last event has arrived. */
  events(): AsyncIterableIterator<MediaEvent>;
  [Symbol.asyncIterator](): AsyncIterableIterator<MediaEvent>;
  /**
   * Releases the instance; settles after 'close', once the last event has
   * arrived. Every call gives that one promise, also after it has settled.
   */
  close(): Promise<void>;
  [Symbol.dispose](): void;
  [Symbol.asyncDispose](): Promise<void>;
  /** Keeps the process alive while the instance is open (the default). */
  ref(): this;
  /** Lets the process end while the instance is open. */
  unref(): this;
  /** True while the instance keeps the process alive. */
  hasRef(): boolean;
}

/** An integer that the library passes through with a push: a time stamp (64-bit). */
export interface Pass {
  pass?: number;
}

/** A picture of 4-byte pixels, row after row from the first byte. */
export interface RgbaPicture extends Pass {
  width: number;
  height: number;
  /** Bytes a row, at least 4 × width (the default). */
  stride?: number;
}

/** The format of PCM samples. */
export interface PcmFormat extends Pass {
  sampleRate: number;
  channels: number;
  bits: number;
}

/** The size of a frame of the frame source file. */
export interface YuvFrame extends Pass {
  width: number;
  height: number;
}

/**
 * Raw push. Each push returns the library's status (0 or more) and throws a
 * KqMediaError for a negative one; a TypeError or RangeError for what its
 * checks refuse, before the library is called.
 */
export class RawPush extends MediaInstance {
  private constructor();
  /**
   * A width × height picture with `stride` bytes a row; its
   * (height − 1) × stride + 4 × width bytes must lie within `data`.
   */
  pushRgba(data: BufferSource, picture: RgbaPicture): number;
  /** Lends exactly the picture's bytes. */
  pushJpeg(data: BufferSource, options?: Pass): number;
  /** The next frame (width × height × 3 / 2 bytes) of the frame source file (KQMEDIA_FRAME_SOURCE). */
  pushYuv(frame: YuvFrame): number;
  /** Samples, whole 4-byte units of `data` (its byte length a multiple of 4). */
  pushPcm(data: BufferSource, format: PcmFormat): number;
  /**
   * The pushes on the raw push's own thread, in call order: each resolves
   * with the status and rejects with the error its synchronous twin throws.
   * A whole ArrayBuffer, or a view covering one, is taken over: the caller's
   * is detached at once (byteLength 0), without a copy. Any other memory
   * (part of a larger buffer, a SharedArrayBuffer) is copied by the call.
   */
  pushRgbaAsync(data: BufferSource, picture: RgbaPicture): Promise<number>;
  pushJpegAsync(data: BufferSource, options?: Pass): Promise<number>;
  pushYuvAsync(frame: YuvFrame): Promise<number>;
  pushPcmAsync(data: BufferSource, format: PcmFormat): Promise<number>;
  /**
   * A Buffer of `byteLength` bytes over an ArrayBuffer of its own, for an
   * asynchronous push to take over: the memory of an earlier taken-over
   * frame whose call has settled (holding that frame's bytes), else fresh
   * and zero-filled.
   */
  frameBuffer(byteLength: number): Buffer;
  /**
   * A Writable of frames (object mode): each chunk a frame's memory, or
   * `{ data, pass }`, pushed with the kind's asynchronous push, `depth`
   * frames (2) in flight. Its end waits for them and closes the raw push,
   * and so does its destruction; a rejected push fails the stream.
   */
  createFrameStream(shape: FrameStreamShape): Writable;
}

/** The frames of a raw push's frame stream. */
export type FrameStreamShape = FrameStreamOptions &
  (
    | { kind: 'rgba'; width: number; height: number; stride?: number }
    | { kind: 'jpeg' }
    | { kind: 'pcm'; sampleRate: number; channels: number; bits: number }
  );

export interface FrameStreamOptions {
  /** Frames in flight at once, 1 to 64; default 2. */
  depth?: number;
  /** Frames the stream buffers before write() answers false; default 2. */
  highWaterMark?: number;
}

/** A chunk of a frame stream: the frame's memory, or that with its pass value. */
export type FrameChunk = BufferSource | { data: BufferSource; pass?: number };

export interface RecorderStreamOptions {
  highWaterMark?: number;
}

export class Recorder extends MediaInstance {
  private constructor();
  /** Hands the first `length` bytes of `data` (all of them by default); the status. */
  write(data: BufferSource, options?: { length?: number }): number;
  /**
   * write() on the recorder's own thread, in call order: resolves with the
   * status, rejects with write()'s errors. The data is taken over as the raw
   * push's asynchronous pushes take theirs.
   */
  writeAsync(data: BufferSource, options?: { length?: number }): Promise<number>;
  /**
   * A Writable whose chunks are written on the recorder's thread, one at a
   * time, each copied (a chunk may be shared); the next is taken once the
   * library has written the last. Its end (and its destruction) closes
   * the recorder; a negative status fails the stream with a KqMediaError.
   */
  createWriteStream(options?: RecorderStreamOptions): Writable;
}

/**
 * A plane: any memory. A view that does not cover its ArrayBuffer is copied
 * (once, by the addon, for an asynchronous call).
 */
export type PlaneSource = BufferSource;

/** What every layer carries. Integers are 32-bit; sizes are not negative. */
export interface LayerPlacement {
  x?: number;
  y?: number;
  dstWidth?: number;
  dstHeight?: number;
  /** Default 'fit'. */
  scaleMode?: string;
  srcWidth?: number;
  srcHeight?: number;
}

/**
 * trackStyle 0 (the default): three 4:2:0 planes. Each stride is at least its
 * row width (Y srcWidth, U and V ceil(srcWidth / 2)) and each plane at least
 * stride × rows bytes (Y srcHeight rows, U and V ceil(srcHeight / 2)).
 */
export interface YuvLayer extends LayerPlacement {
  trackStyle?: 0;
  /** Default 'BT709'. */
  yuvSpace?: string;
  pY: PlaneSource;
  pU: PlaneSource;
  pV: PlaneSource;
  /** Bytes per row of each plane. */
  nYStride: number;
  nUStride: number;
  nVStride: number;
}

/** trackStyle 1: a picture named by two texts (the reference library: 'file', 'dataurl' or 'color'). */
export interface ImageLayer extends LayerPlacement {
  trackStyle: 1;
  imgName: string;
  imgValue: string;
}

/** Any other trackStyle: a layer without a source. */
export interface SourcelessLayer extends LayerPlacement {
  trackStyle: number;
}

export type Layer = YuvLayer | ImageLayer | SourcelessLayer;

/**
 * The layer that a layer's trackStyle calls for: 0 (or none) its three
 * planes and strides, 1 its two texts. A layer whose trackStyle is only
 * known as a number is taken as any Layer.
 */
export type LayerFor<T> = T extends { trackStyle: infer S extends number }
  ? number extends S ? Layer : S extends 0 ? YuvLayer : S extends 1 ? ImageLayer : SourcelessLayer
  : YuvLayer;

/**
 * Composition. Layers are checked before the library is called: a TypeError
 * or RangeError names the layer and the field.
 */
export class Composition extends MediaInstance {
  private constructor();
  /** Sets the background layer; the status. */
  background<const L extends Layer>(layer: L & LayerFor<L>): number;
  /** Composes the layers, in order; the status. */
  compose<const L extends readonly Layer[]>(layers: L & { readonly [K in keyof L]: LayerFor<L[K]> }): number;
  /** The library's picture answer as it gives it ('' before any); see jpeg(). */
  picture(): string;
  /**
   * The picture's bytes (the library's data: URL decoded). Throws an Error
   * with code 'ERR_KQMEDIA_NO_PICTURE' before the library has a picture.
   */
  jpeg(): Buffer;
  /**
   * compose() on the composition's own thread; resolves with the status.
   * The planes are copied before it returns, so their buffers are free at
   * once. Every error (TypeError, RangeError, KqMediaError, a closed
   * composition) is a rejection.
   */
  composeAsync<const L extends readonly Layer[]>(layers: L & { readonly [K in keyof L]: LayerFor<L[K]> }): Promise<number>;
  /** picture() on the composition's own thread, after the calls before it. */
  pictureAsync(): Promise<string>;
  /** jpeg() on the composition's own thread, after the calls before it. */
  jpegAsync(): Promise<Buffer>;
  /** composeAsync(), then jpegAsync(), as one call on the composition's thread. */
  renderAsync<const L extends readonly Layer[]>(layers: L & { readonly [K in keyof L]: LayerFor<L[K]> }): Promise<Buffer>;
  /** Waits for the asynchronous calls in flight, then releases; settles after 'close'. */
  close(): Promise<void>;
}

export interface CaptureFormat {
  bits: number;
  samplerate: number;
  channels: number;
}

/** The library's two values of a read (the reference library: frames, stream time in µs). */
export interface CaptureRead {
  first: number;
  second: number;
}

export interface CaptureStreamOptions {
  /** Bytes asked for at each poll (whole 4-byte units are filled), at least 4. Default 16384. */
  chunkBytes?: number;
  /** Milliseconds between polls. Default 20. */
  intervalMs?: number;
  /** Destroys the stream with an AbortError when it aborts. */
  signal?: AbortSignal;
  highWaterMark?: number;
}

/** Audio capture; it raises no events, and its iterator ends at close. */
export class AudioCapture extends MediaInstance {
  private constructor();
  /** The library's device list, as it gives it. */
  readonly deviceList: string;
  /** The device list parsed as JSON; undefined when it is not JSON. */
  readonly devices: unknown;
  /** Starts capture on a device; the format the library answers. */
  start(device: string): CaptureFormat;
  /** Fills `buffer` in whole 4-byte units; the library's two values. */
  read(buffer: BufferSource): CaptureRead;
  /**
   * A Readable of captured bytes (Buffers of first × 4 bytes, each its own
   * memory, taking the first value as the units filled), polled every
   * `intervalMs`. It ends when the capture closes.
   */
  stream(options?: CaptureStreamOptions): Readable;
}

/** Decodes a data: URL (base64 or percent-encoded) to its bytes. */
export function decodeDataUrl(url: string): Buffer;
