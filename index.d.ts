// Types of the kqmedia addon: twenty plain functions.

declare const kind: unique symbol;
/** A handle naming one live instance of one kind; 0 means none was created. */
type Handle<K extends string> = number & { readonly [kind]: K };

export type AudCapHandle = Handle<'audioCapture'>;
export type RawPushHandle = Handle<'rawPush'>;
export type RecorderHandle = Handle<'recorder'>;
export type ConfluenceHandle = Handle<'confluence'>;
/** The three kinds whose `...Done` functions release each other's instances. */
export type MediaBaseHandle = RawPushHandle | RecorderHandle | ConfluenceHandle;

/** Signed 32-bit: the library's status, -1 for the addon's own failures. */
export type Status = number;

/** Called on the JavaScript thread for every event the library raises. */
export type EventCallback = (first: number, second: number, text: string) => void;

/** Typed arrays of any element type (a Buffer included) serve as planes. */
export type Plane =
  | Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array
  | Int32Array | Uint32Array | Float32Array | Float64Array
  | BigInt64Array | BigUint64Array;

/** One composition layer. */
export interface Layer {
  x?: number;
  y?: number;
  dstWidth?: number;
  dstHeight?: number;
  scaleMode?: string;
  /** 0: YUV planes; 1: an image named by two texts; other values: no source. */
  trackStyle?: number;
  srcWidth?: number;
  srcHeight?: number;
  imgName?: string;
  imgValue?: string;
  yuvSpace?: string;
  pY?: Plane;
  pU?: Plane;
  pV?: Plane;
  nYStride?: number;
  nUStride?: number;
  nVStride?: number;
}

export function contextInit(depPath: string, libPath: string, logSwitch: number,
  contextParam: number, contextText: string): Status;
export function contextDone(): 0;

export function mediaAudCapInit(callback: (deviceList: string) => void): AudCapHandle | 0;
export function mediaAudCapStart(handle: AudCapHandle, device: string,
  callback: (bits: number, samplerate: number, channels: number) => void): Status;
export function mediaAudCapRead(handle: AudCapHandle, buffer: ArrayBuffer,
  callback: (first: number, second: number) => void): Status;
export function mediaAudCapDone(handle: AudCapHandle): 0 | -1;

export function mediaRawInit(config: string, onEvent: EventCallback): RawPushHandle | 0;
export function mediaRawSetJpg(handle: RawPushHandle, picture: ArrayBuffer, value: number,
  pass: number): Status;
export function mediaRawSetYUV(handle: RawPushHandle, width: number, height: number,
  pass: number): Status;
export function mediaRawSetRGBA(handle: RawPushHandle, picture: ArrayBuffer, a: number, b: number,
  c: number, pass: number): Status;
export function mediaRawSetPCM(handle: RawPushHandle, samples: ArrayBuffer, a: number, b: number,
  c: number, pass: number): Status;
export function mediaRawDone(handle: MediaBaseHandle): 0 | -1;

export function mediaRecoderInit(config: string, onEvent: EventCallback): RecorderHandle | 0;
export function mediaRecoderWrite(handle: RecorderHandle, data: ArrayBuffer, length: number): Status;
export function mediaRecoderDone(handle: MediaBaseHandle): 0 | -1;

export function mediaConfluenceInit(config: string, onEvent: EventCallback): ConfluenceHandle | 0;
export function mediaConfluenceDone(handle: MediaBaseHandle): 0 | -1;
export function mediaConfluenceGetJpg(handle: ConfluenceHandle): string;
export function mediaConfluenceAddBackImg(handle: ConfluenceHandle, layer: Layer): Status;
export function mediaConfluenceProc(handle: ConfluenceHandle, layers: Layer[]): Status;
