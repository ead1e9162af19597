#include "library/context.h"

#include "core/exit_guard.h"
#include "core/log.h"
#include "library/ansi.h"

namespace kqmedia {

KQMediaContext* g_mediaContext = nullptr;

namespace {

// Resolves every entry point in slot order, stopping at the first missing one.
bool resolveEntryPoints(KQMediaContext& context) {
#define KQMEDIA_RESOLVE_SLOT(name)                                                       \
  context.m_##name = reinterpret_cast<name##_t>(findSymbol(context.m_libModule, #name)); \
  if (!context.m_##name) {                                                               \
    logMessage("not find function%s ", #name);                                           \
    return false;                                                                        \
  }
  KQ_ENTRY_POINTS(KQMEDIA_RESOLVE_SLOT)
#undef KQMEDIA_RESOLVE_SLOT
  return true;
}

}  // namespace

int32_t KQMediaContext::init(const std::string& depPath, const std::string& libPath,
                             int32_t logSwitch, int32_t contextParam,
                             const std::string& contextText) {
  // First, so that every line below already follows the new switch.
  g_logEnabled.store(logSwitch, std::memory_order_relaxed);
  logMessage("KQMediaContext::init enter");

  if (!depPath.empty()) {
    m_depModule = loadLibrary(depPath);
    if (!m_depModule) {
      int32_t error = lastLoadError();
      logMessage("the dep path is: %s error load failed error:%d",
                 utf8ToAnsi(depPath.c_str()).c_str(), error);
      return -1;
    }
  }
  m_libModule = loadLibrary(libPath);
  m_libPath = libPath;
  if (!m_libModule) {
    // The code first: the conversion may set the last error itself.
    int32_t error = lastLoadError();
    logMessage("the lib path is: %s error load failed error:%d",
               utf8ToAnsi(libPath.c_str()).c_str(), error);
    return -1;
  }
  if (!resolveEntryPoints(*this))
    return -1;

  int32_t status = m_KQContextInit(contextParam, &m_libContext, contextText.c_str());
  if (status < 0) {
    logMessage("KQContextInit i_err %d ", status);
  } else {
    m_initialized = true;
  }
  return status;
}

int32_t contextInitLocked(const ProcessLock&, const std::string& depPath,
                          const std::string& libPath, int32_t logSwitch, int32_t contextParam,
                          const std::string& contextText) {
  int32_t status = 0;
  // A record left by a failed attempt binds nothing: answering 0 would
  // report a failure as success. contextDone clears it for a retry.
  if (g_mediaContext && !g_mediaContext->m_initialized) {
    logMessage("context init error %d", -1);
    return -1;
  }
  if (!g_mediaContext) {
    // The record stays in place whatever init returns; contextDone removes it.
    g_mediaContext = new KQMediaContext();
    status = g_mediaContext->init(depPath, libPath, logSwitch, contextParam, contextText);
    // The library's exit-time code registered at its load (and at its
    // KQContextInit) runs after the exit guard.
    exit_guard::rearmAfterLoad();
    if (status < 0) {
      logMessage("context init error %d", status);
      return status;
    }
  }
  writePlainLine("contextInit");
  return status;
}

void contextDoneLocked(const ProcessLock&) {
  if (KQMediaContext* context = g_mediaContext) {
    if (context->m_initialized) {
      logMessage("done enter");
      if (context->m_libContext && context->m_KQContextDone) {
        logMessage("KQContextDone call");
        context->m_KQContextDone(context->m_libContext);
        logMessage("KQContextDone call end");
      }
      // The media library goes first: the reverse of the loading order.
      bool libraryGone = true;
      if (context->m_libModule) {
        unloadLibrary(context->m_libModule);
        context->m_libModule = nullptr;
        libraryGone = !libraryResident(context->m_libPath);
      }
      // A media library that the loader keeps (glibc never unloads one that
      // defined a unique symbol first) keeps its dependency, which it may
      // still use until the process ends, so that the dependency never goes
      // before it. Its reference is then left to the process.
      if (context->m_depModule) {
        if (libraryGone)
          unloadLibrary(context->m_depModule);
        context->m_depModule = nullptr;
      }
      logMessage("done end");
    }
    delete context;
    g_mediaContext = nullptr;
  }
  logMessage("contextDone kernal end");
}

}  // namespace kqmedia
