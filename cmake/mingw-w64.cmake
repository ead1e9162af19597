# Cross build for 64-bit Windows with Debian's mingw-w64 (x86_64-w64-mingw32).
# The POSIX thread model is needed: GCC 12's win32 model has no std::thread
# or std::mutex, which the addon and the stand-in library both use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KQ_MINGW_TRIPLE x86_64-w64-mingw32)

# Debian installs the thread-model variants with a suffix; the plain name is
# an alternative that may point at either, so the suffixed one wins.
find_program(KQ_MINGW_CXX NAMES ${KQ_MINGW_TRIPLE}-g++-posix ${KQ_MINGW_TRIPLE}-g++ REQUIRED)
find_program(KQ_MINGW_CC NAMES ${KQ_MINGW_TRIPLE}-gcc-posix ${KQ_MINGW_TRIPLE}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER "${KQ_MINGW_CXX}")
set(CMAKE_C_COMPILER "${KQ_MINGW_CC}")
find_program(CMAKE_RC_COMPILER NAMES ${KQ_MINGW_TRIPLE}-windres)
find_program(CMAKE_DLLTOOL NAMES ${KQ_MINGW_TRIPLE}-dlltool REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${KQ_MINGW_TRIPLE}-objdump)

# Libraries, headers and packages come from the target's tree only; programs
# from the build machine. A Linux package found by accident would add
# -isystem /usr/include and break the build.
set(CMAKE_FIND_ROOT_PATH /usr/${KQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
