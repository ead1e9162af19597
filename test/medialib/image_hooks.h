// What the platform's load and unload notifications call.
#pragma once

namespace kqstandin {

void onImageLoad();
// Stops and joins every thread of the stand-in; nothing of it runs afterwards.
void onImageUnload();
// For a loader that holds its lock while notifying: threads cannot be joined
// there, so they are told to stop, waited for until they raise no more (unless
// the process already ended them) and then let go.
void onImageUnloadUnderLoaderLock(bool threadsGone);

}  // namespace kqstandin
