// A hint to the processor inside a spin loop: it saves power and lets a
// sibling hardware thread run, and costs nothing where there is no such hint.
#pragma once

namespace kqmedia {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace kqmedia
