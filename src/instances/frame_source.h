// The frame source of mediaRawSetYUV: one file of YUV 4:2:0 frames, read in
// turn by every raw push instance of the process.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kqmedia {

// The path comes from KQMEDIA_FRAME_SOURCE when it is set.
std::string frameSourcePath();

// Reads the next frame of frameSize bytes, starting over after the last whole
// frame. The buffer is shared by every caller, so `lock` keeps the frame
// source for the caller until it is done with the frame. Null, with a log
// line, when no frame can be read.
const uint8_t* readNextFrame(int64_t frameSize, std::unique_lock<std::mutex>& lock);

}  // namespace kqmedia
