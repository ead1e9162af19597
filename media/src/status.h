// Status values of every entry point, and the numbers of the events.
#pragma once

#include <cstdint>

namespace kqref {

enum Status : int32_t {
  kOk = 0,
  kInvalidArgument = -1,  // unknown handle, null pointer, value out of range
  kBadConfig = -2,        // configuration or context text that is not valid
  kIoError = -3,          // a file that cannot be opened, read or written
  kSizeMismatch = -4,     // a size that does not match the data or the stream
  kBadData = -5,          // data that cannot be decoded (not a JPEG, a bad WAV)
  kWrongState = -6,       // a call that the object's state does not allow
  kUnknownDevice = -7,    // a capture device that the list does not offer
  kDeviceError = -8,      // a capture device that fails to open or run
};

// The first number of every event.
enum EventCode : int32_t {
  kEventError = -1,    // second: the negative status
  kEventOpened = 1,    // an output file was opened; second: 0
  kEventVideo = 2,     // a video frame was written; second: its index
  kEventAudio = 3,     // audio was written; second: sample frames so far
  kEventProgress = 4,  // the recorder passed a multiple of its step; second: bytes so far
  kEventClosed = 5,    // an output file was closed; second: frames or bytes in it
  kEventComposed = 6,  // a canvas was composed; second: its frame number
};

// Clamps a count into the event's second number.
inline int32_t clampCount(uint64_t n) {
  return n > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(n);
}

}  // namespace kqref
