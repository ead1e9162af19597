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

/** A configuration or context text: a string as it is, an object as its JSON. */
export type LibraryText = string | object;

/** contextInit's five arguments, named. */
export interface OpenOptions {
  /** The media library (.so / .dll). */
  libPath: string;
  /** A dependency library loaded before it; '' (the default) for none. */
  depPath?: string;
  /** Turns the diagnostic log on (true or non-zero). Default off. */
  logSwitch?: boolean | number;
  /** Handed to the library's KQContextInit. Default 0. */
  contextParam?: number;
  /** Handed to the library's KQContextInit. Default ''. */
  contextText?: LibraryText;
}

/** A negative status from the library or the addon, or an Init that gave no instance. */
export class KqMediaError extends Error {
  readonly name: 'KqMediaError';
  readonly code: 'ERR_KQMEDIA_STATUS';
  /** The status answered; 0 for an Init that gave no instance. */
  readonly status: number;
  /** The addon function that answered it, e.g. 'mediaRawSetRGBA'. */
  readonly operation: string;
  /** Where to find the library's reason (the diagnostic log, KQMEDIA_LOG_FILE). */
  readonly hint: string;
  private constructor();
}

/**
 * Binds the media library. Throws when a context is already open in the
 * process (from any worker thread, through this layer or not), and a
 * KqMediaError when contextInit fails.
 */
export function open(options: OpenOptions): Context;

/** The bound media library. Only one can be open per process. */
export class Context implements Disposable {
  private constructor();
  /** True once close() has run, or the context was collected. */
  readonly closed: boolean;
  rawPush(config?: LibraryText): RawPush;
  recorder(config?: LibraryText): Recorder;
  composition(config?: LibraryText): Composition;
  audioCapture(): AudioCapture;
  /** Releases every instance still open, then unbinds the library. Idempotent. */
  close(): void;
  [Symbol.dispose](): void;
}

/** One event of the library: its two signed 32-bit numbers and its text. */
export interface MediaEvent {
  first: number;
  second: number;
  text: string;
}

export interface MediaInstanceEvents {
  event: [first: number, second: number, text: string];
  close: [];
}

/**
 * What every kind shares. 'event' carries the library's events in order;
 * 'close' follows close() once the last event of the release has arrived.
 */
export abstract class MediaInstance extends EventEmitter implements Disposable, AsyncIterable<MediaEvent> {
  protected constructor();
  /** The addon's handle; 0 once closed. */
  readonly handle: number;
  readonly closed: boolean;
  /** The Context that made it. */
  readonly context: Context;
  /** Events from now on; ends after close, once the last event has arrived. */
  events(): AsyncIterableIterator<MediaEvent>;
  [Symbol.asyncIterator](): AsyncIterableIterator<MediaEvent>;
  /** Releases the instance. Idempotent. */
  close(): void;
  [Symbol.dispose](): void;

  on(event: 'event', listener: (first: number, second: number, text: string) => void): this;
  on(event: 'close', listener: () => void): this;
  once(event: 'event', listener: (first: number, second: number, text: string) => void): this;
  once(event: 'close', listener: () => void): this;
  off(event: 'event', listener: (first: number, second: number, text: string) => void): this;
  off(event: 'close', listener: () => void): this;
}

/**
 * Raw push. The three numbers of pushRgba and pushPcm reach the library
 * unchanged (the reference library reads width, height, stride and sample
 * rate, channels, bits); `pass` is a time stamp (64-bit). Each returns the
 * library's status (0 or more) and throws a KqMediaError for a negative one.
 */
export class RawPush extends MediaInstance {
  private constructor();
  pushRgba(picture: BufferSource, a: number, b: number, c: number, pass?: number): number;
  /** Lends exactly the picture's bytes. */
  pushJpeg(picture: BufferSource, pass?: number): number;
  /** The next frame of the frame source file (KQMEDIA_FRAME_SOURCE). */
  pushYuv(width: number, height: number, pass?: number): number;
  /** Samples, counted in whole 4-byte units. */
  pushPcm(samples: BufferSource, a: number, b: number, c: number, pass?: number): number;
}

export interface RecorderStreamOptions {
  highWaterMark?: number;
}

export class Recorder extends MediaInstance {
  private constructor();
  /** Hands the first `length` bytes of `data` (all of them by default); the status. */
  write(data: BufferSource, length?: number): number;
  /**
   * A Writable of chunks for write(). Its end (and its destruction) closes
   * the recorder; a negative status fails the stream with a KqMediaError.
   */
  createWriteStream(options?: RecorderStreamOptions): Writable;
}

/** A plane: any memory; a view that does not cover its ArrayBuffer is copied. */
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
  /** Bytes per row of each plane; a missing one reads as 0, below any row width. */
  nYStride: number;
  nUStride: number;
  nVStride: number;
}

/** trackStyle 1: a picture named by two texts. */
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
 * Composition. Layers are checked before the library is called: a TypeError
 * or RangeError names the layer and the field.
 */
export class Composition extends MediaInstance {
  private constructor();
  /** Sets the background layer; the status. */
  background(layer: Layer): number;
  /** Composes the layers, in order; the status. */
  compose(layers: readonly Layer[]): number;
  /** The library's picture answer as it gives it ('' before any); see decodeDataUrl. */
  picture(): string;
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
  /** Bytes asked for at each poll (whole 4-byte units are filled). Default 16384. */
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
   * A Readable of captured bytes (Buffers of first × 4 bytes, taking the
   * first value as the units filled), polled every `intervalMs`. It ends when
   * the capture closes.
   */
  stream(options?: CaptureStreamOptions): Readable;
}

/** Decodes a data: URL (base64 or percent-encoded) to its bytes. */
export function decodeDataUrl(url: string): Buffer;
