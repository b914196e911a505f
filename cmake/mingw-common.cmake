# Shared part of the MinGW toolchain files. The -posix compilers are required: the default
# win32-threads build has no std::mutex/std::thread and GoogleTest does not build with it.
set(CMAKE_C_COMPILER ${MARVOLET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARVOLET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MARVOLET_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MARVOLET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Everything links the runtime statically, so the programs run on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
