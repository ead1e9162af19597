/** One platform package of the reference media library. */
export interface ReferencePackage {
  readonly name: string;
  readonly platform: string;
  readonly arch: string;
  /** `"glibc"` on Linux; null where the platform has one C library. */
  readonly libc: string | null;
  /** The library's file name inside the package. */
  readonly file: string;
}

/** What reading `libPath` throws where no library fits or its package is missing. */
export interface NoReferenceLibraryError extends Error {
  readonly code: 'KQMEDIA_NO_REFERENCE_LIBRARY';
  /** The platform found, e.g. `linux-x64 (C library: glibc)`. */
  readonly platform: string;
  /** The platforms served, e.g. `linux-x64 glibc`. */
  readonly served: string[];
}

/**
 * The absolute path of this platform's reference media library, for
 * `open({ libPath })` of `kqmedia/session` or `contextInit` of `kqmedia`.
 * Reading it throws a {@link NoReferenceLibraryError} where none fits.
 */
export declare const libPath: string;
export declare const PACKAGES: readonly ReferencePackage[];
export declare const ERROR_CODE: 'KQMEDIA_NO_REFERENCE_LIBRARY';
