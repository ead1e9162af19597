// The recorder instance: blocks of data handed to the library's recorder.
#pragma once

#include <napi.h>

#include "instances/media_base.h"

namespace kqmedia {

// The recorder kind, in the shape of instances/kind.h.
struct RecorderTraits {
  static constexpr InstanceKind kKind = InstanceKind::Recorder;
  // Bits 1, 2 and 4 make a mask of 7, so a raw push or confluence handle matches as well, but an
  // AudCap handle (8) does not.
  static constexpr KindMask kReleases = kMediaBaseKinds;
  // This names the context's member, not the function in it: the address is resolved only once the
  // library is loaded, too late for a compile-time constant.
  static constexpr auto kCreate = &KQMediaContext::m_KQMediaRecorderInit;
  static constexpr auto kRelease = &KQMediaContext::m_KQMediaRecorderDown;
  static constexpr InitMessages kInit{nullptr, "mediaRecoderInit init err%d", nullptr, nullptr};
  static constexpr DoneMessages kDone{"mediaRecorderDone enter", "mediaRecorderDone null, error"};
  static constexpr CreateMessages kCreateSteps{"recorder KQMediaBase init i_err:%d",
                                               "m_KQMediaRecorderInit empty error",
                                               "m_KQMediaRecorderInit i_err:%d", nullptr};
  static constexpr ReleaseMessages kReleaseSteps{nullptr, nullptr};
};

class KQMediaRecorder final : public KQMediaKind<RecorderTraits> {};

Napi::Value mediaRecoderInit(const Napi::CallbackInfo& info);
// Takes a handle, an ArrayBuffer and a byte count; gives the push's status, or -1 when refused
// beforehand.
napi_value mediaRecoderWrite(napi_env env, napi_callback_info info);
Napi::Value mediaRecoderDone(const Napi::CallbackInfo& info);

}  // namespace kqmedia
