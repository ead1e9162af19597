// The library calls of the pushes and the write, one per step, defined once
// for both of the places they are made from: a synchronous handler on the
// JavaScript thread (inline, so the handler costs what a direct call did),
// and a job on the instance's thread (job.cc).
#pragma once

#include <climits>
#include <cstdint>
#include <mutex>

#include "core/log.h"
#include "instances/frame_source.h"
#include "instances/job.h"
#include "instances/media_base.h"

namespace kqmedia {

// width × height × 3 / 2 as the frame source's files are laid out; -1 when the
// product is negative or leaves the signed 32-bit range.
inline int64_t yuvFrameSize(int32_t width, int32_t height) {
  int64_t area = static_cast<int64_t>(width) * height;
  if (area < 0 || area > INT32_MAX / 3)
    return -1;
  return area * 3 / 2;
}

// The bytes a width × height picture of 4-byte pixels, `stride` bytes a row,
// spans from its first byte; -1 for sizes that make no such picture.
inline int64_t rgbaSpan(int32_t width, int32_t height, int32_t stride) {
  if (width < 0 || height < 0 || static_cast<int64_t>(stride) < 4 * static_cast<int64_t>(width))
    return -1;
  if (height == 0)
    return 0;
  return (static_cast<int64_t>(height) - 1) * stride + 4 * static_cast<int64_t>(width);
}

inline int32_t callPushRgba(const KQMediaBase& raw, const PushArgs& push) {
  const KQMediaContext* context = raw.m_context;
  int32_t status = -1;
  if (context && context->m_KQMediaRawSetRGBA) {
    status = context->m_KQMediaRawSetRGBA(raw.m_handle, push.bytes, push.numbers[0],
                                          push.numbers[1], push.numbers[2], push.pass);
  }
  if (status < 0)
    logMessage("m_KQMediaRawSetRGBA error %d", status);
  return status;
}

inline int32_t callPushJpeg(const KQMediaBase& raw, const PushArgs& push) {
  const KQMediaContext* context = raw.m_context;
  if (!context || !context->m_KQMediaRawSetJpg)
    return -1;
  return context->m_KQMediaRawSetJpg(raw.m_handle, push.bytes, static_cast<int32_t>(push.length),
                                     push.pass);
}

// The frame is read whether or not the library is then called.
inline int32_t callPushYuv(const KQMediaBase& raw, const PushArgs& push) {
  int32_t width = push.numbers[0];
  int32_t height = push.numbers[1];
  std::unique_lock<std::mutex> frameLock;
  const uint8_t* frame = readNextFrame(yuvFrameSize(width, height), frameLock);
  const KQMediaContext* context = raw.m_context;
  int32_t status = -1;
  if (frame && context && context->m_KQMediaRawSetYUV)
    status = context->m_KQMediaRawSetYUV(raw.m_handle, frame, width, height, push.pass);
  if (status < 0)
    logMessage("setYUV error %d", status);
  return status;
}

// The library is told how many whole 4-byte units the bytes hold.
inline int32_t callPushPcm(const KQMediaBase& raw, const PushArgs& push) {
  const KQMediaContext* context = raw.m_context;
  if (!context || !context->m_KQMediaRawSetPCM)
    return -1;
  int32_t status =
      context->m_KQMediaRawSetPCM(raw.m_handle, push.bytes, static_cast<int32_t>(push.length / 4),
                                  push.numbers[0], push.numbers[1], push.numbers[2], push.pass);
  if (status < 0)
    logMessage("m_KQMediaRawSetPCM error");
  return status;
}

inline int32_t callWrite(const KQMediaBase& recorder, const PushArgs& push) {
  const KQMediaContext* context = recorder.m_context;
  if (!context)
    return -1;
  if (!context->m_KQMediaRecorderSetData) {
    logMessage("m_KQMediaRecorderSetData empty error");
    return -1;
  }
  int32_t status = context->m_KQMediaRecorderSetData(recorder.m_handle, push.bytes,
                                                     static_cast<int32_t>(push.length));
  if (status < 0)
    logMessage("m_KQMediaRecorderSetData error");
  return status;
}

// A push's or a write's library call; -1 for a step that is none.
inline int32_t callPush(const KQMediaBase& instance, uint32_t step, const PushArgs& args) {
  switch (step) {
    case kStepPushRgba:
      return callPushRgba(instance, args);
    case kStepPushJpeg:
      return callPushJpeg(instance, args);
    case kStepPushYuv:
      return callPushYuv(instance, args);
    case kStepPushPcm:
      return callPushPcm(instance, args);
    case kStepWrite:
      return callWrite(instance, args);
    default:
      return -1;
  }
}

// A synchronous handler's push or write, under its lease: on the instance's
// thread when it has one (after the calls queued there), else right here.
// -1 when the instance was released before the call's turn came.
inline int32_t runPushNow(const InstanceLease& lease, uint32_t step, const PushArgs& args) {
  auto* instance = leasedInstance<KQMediaBase>(lease);
  if (instance->thread())
    return runOnThread(lease, step, args);
  return callPush(*instance, step, args);
}

}  // namespace kqmedia
