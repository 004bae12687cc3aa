# CMake toolchain for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers, whose
# std::thread and std::mutex work).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=scripts/windows/mingw-toolchain.cmake \
#         -DTALVERA_WINDOWS_SYSROOT=<cache>/sysroot ...
#
# TALVERA_WINDOWS_SYSROOT (a cache variable, or the environment variable of that name) is the
# sysroot scripts/windows.sh builds. When it is given, its qt, firebird, shapelib and googletest
# prefixes go on CMAKE_PREFIX_PATH, and Qt's cross build takes moc, rcc and uic from the host Qt
# (Debian's qt6-base-dev-tools, the same 6.4.2) through QT_HOST_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVERA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVERA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVERA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVERA_MINGW_HOST}-windres)
set(CMAKE_AR ${TALVERA_MINGW_HOST}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${TALVERA_MINGW_HOST}-ranlib CACHE FILEPATH "Ranlib")

if(NOT TALVERA_WINDOWS_SYSROOT AND DEFINED ENV{TALVERA_WINDOWS_SYSROOT})
  set(TALVERA_WINDOWS_SYSROOT "$ENV{TALVERA_WINDOWS_SYSROOT}")
endif()
set(TALVERA_WINDOWS_SYSROOT "${TALVERA_WINDOWS_SYSROOT}" CACHE PATH
    "Sysroot of the Windows build (scripts/windows.sh sysroot)")
# try_compile projects see the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVERA_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVERA_MINGW_HOST})
if(TALVERA_WINDOWS_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${TALVERA_WINDOWS_SYSROOT}")
  foreach(_talvera_prefix qt firebird shapelib googletest)
    if(IS_DIRECTORY "${TALVERA_WINDOWS_SYSROOT}/${_talvera_prefix}")
      list(APPEND CMAKE_PREFIX_PATH "${TALVERA_WINDOWS_SYSROOT}/${_talvera_prefix}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES CMAKE_PREFIX_PATH)
  if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Host Qt (moc, rcc, uic)")
  endif()
  if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Host Qt's CMake packages")
  endif()
endif()

# Programs run on the build machine; libraries, headers and packages come from Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
