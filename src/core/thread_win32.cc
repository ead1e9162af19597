/*
 * Runs a body on a Windows thread; the handle doubles as the started flag, null meaning there is
 * nothing to join.
 */
#include <windows.h>

#include "core/thread.h"

namespace kqmedia {

struct NativeThread::Platform {
  HANDLE thread = nullptr;
  Body body = nullptr;
  void* arg = nullptr;
};

namespace {

DWORD WINAPI runBody(LPVOID platform) {
  auto* p = static_cast<NativeThread::Platform*>(platform);
  p->body(p->arg);
  return 0;
}

}  // namespace

NativeThread::NativeThread() : m_platform(new Platform) {}

NativeThread::~NativeThread() {
  join();
}

bool NativeThread::start(Body body, void* arg) {
  if (m_platform->thread)
    return false;
  // Stored before CreateThread, since the new thread may read both at once.
  m_platform->body = body;
  m_platform->arg = arg;
  m_platform->thread = CreateThread(nullptr, 0, runBody, m_platform.get(), 0, nullptr);
  return m_platform->thread != nullptr;
}

void NativeThread::join() {
  if (!m_platform->thread)
    return;
  WaitForSingleObject(m_platform->thread, INFINITE);
  // The wait leaves the handle open, so it is closed here; nulling it then permits another start.
  CloseHandle(m_platform->thread);
  m_platform->thread = nullptr;
}

}  // namespace kqmedia
