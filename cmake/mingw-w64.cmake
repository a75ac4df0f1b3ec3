# Cross-compiling the Windows edition on Debian with MinGW-w64 (64-bit, POSIX
# threads, so std::thread and std::mutex work as on Linux).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLZK_WINDOWS_DEPS=<prefixes> ...
# LZK_WINDOWS_DEPS lists the install prefixes of the cross-built libraries
# (scripts/windows-deps.sh prints them); they are searched before the
# compiler's own root, and nothing is taken from the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LZK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LZK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LZK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LZK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LZK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LZK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Handed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LZK_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH ${LZK_WINDOWS_DEPS} /usr/${LZK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks at the cross-built libraries only.
set(lzk_pc_dirs "")
foreach(prefix IN LISTS LZK_WINDOWS_DEPS)
  list(APPEND lzk_pc_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" lzk_pc_dirs "${lzk_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${lzk_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
