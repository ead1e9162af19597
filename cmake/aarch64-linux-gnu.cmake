# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu, whose
# sysroot (libc6-dev-arm64-cross) is /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KQ_ARM64_TRIPLE aarch64-linux-gnu)

find_program(KQ_ARM64_CXX NAMES ${KQ_ARM64_TRIPLE}-g++ ${KQ_ARM64_TRIPLE}-g++-12 REQUIRED)
find_program(KQ_ARM64_CC NAMES ${KQ_ARM64_TRIPLE}-gcc ${KQ_ARM64_TRIPLE}-gcc-12 REQUIRED)
set(CMAKE_CXX_COMPILER "${KQ_ARM64_CXX}")
set(CMAKE_C_COMPILER "${KQ_ARM64_CC}")
find_program(CMAKE_STRIP NAMES ${KQ_ARM64_TRIPLE}-strip)
find_program(CMAKE_OBJDUMP NAMES ${KQ_ARM64_TRIPLE}-objdump)

# Libraries, headers and packages from the target's tree only, programs from
# the build machine: a host package would put the x86-64 headers first.
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
