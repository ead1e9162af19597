'use strict';
// The peer: koffi loading the stand-in and calling its entry points directly,
// with the same arguments the addon passes, and a koffi callback registered
// on a type that matches KQEventCallback.
const koffi = require('koffi');
const paths = require('./paths');

function loadPeer() {
  // The same image the addon loaded: dlopen hands back the loaded library.
  const lib = koffi.load(paths.standin);
  const EventCallback = koffi.proto(
    'void KQEventCallback(void *user, int32_t first, int32_t second, const char *text)');
  const fn = {
    rawInit: lib.func('int32_t KQMediaRawInit(KQEventCallback *cb, void *user, const char *config, _Out_ void **handle)'),
    rawDown: lib.func('void KQMediaRawDown(void *handle)'),
    rawSetJpg: lib.func('int32_t KQMediaRawSetJpg(void *handle, const void *data, int32_t value, int64_t pass)'),
    rawSetPCM: lib.func('int32_t KQMediaRawSetPCM(void *handle, const void *data, int32_t units, int32_t a, int32_t b, int32_t c, int64_t pass)'),
    recorderInit: lib.func('int32_t KQMediaRecorderInit(KQEventCallback *cb, void *user, const char *config, _Out_ void **handle)'),
    recorderSetData: lib.func('int32_t KQMediaRecorderSetData(void *handle, const void *data, int32_t length)'),
    recorderDown: lib.func('void KQMediaRecorderDown(void *handle)'),
  };

  // Creates a library object through `init`; `onEvent` (or none) receives its
  // events on the JavaScript thread. Returns { handle, release() }; release
  // resolves once the object is gone.
  function create(init, down, onEvent) {
    const callback = onEvent ? koffi.register(onEvent, koffi.pointer(EventCallback)) : null;
    const out = [null];
    const status = init(callback, null, '{}', out);
    if (status !== 0) throw new Error(`koffi: creation gave ${status}`);
    return {
      handle: out[0],
      // The release joins the stand-in's raising threads, and a thread that is
      // raising waits for the JavaScript thread to run its callback: so the
      // release runs on a koffi worker thread while this thread goes on
      // serving callbacks.
      release() {
        return new Promise((resolve, reject) => {
          down.async(out[0], (error) => {
            if (callback) koffi.unregister(callback);
            if (error) reject(error);
            else resolve();
          });
        });
      },
    };
  }

  return {
    fn,
    createRaw: (onEvent) => create(fn.rawInit, fn.rawDown, onEvent),
    createRecorder: (onEvent) => create(fn.recorderInit, fn.recorderDown, onEvent),
  };
}

module.exports = { loadPeer };
