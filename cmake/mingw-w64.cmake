# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model),
# against the static prefix that scripts/windows-deps.sh makes:
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DZDL_WIN_DEPS="$(bash scripts/windows-deps.sh --print-prefix | tail -1)" ...
#
# ZDL_WIN_DEPS may come from the environment instead of the cache.

# This file is also the rules override (see the end): read then, after the
# platform files, it only narrows library searches to static archives. The
# platform's default takes a DLL's import library (libz.dll.a) over the
# archive beside it, and the program would then need that DLL. mingw-w64's
# system import libraries are named lib*.a, so they are still found.
if(CMAKE_PARENT_LIST_FILE MATCHES "/CMake[A-Za-z]*Information\\.cmake$")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  return()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zdl_triplet x86_64-w64-mingw32)
# The -posix compilers, not the win32 ones: std::thread and std::mutex need them.
set(CMAKE_C_COMPILER ${_zdl_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zdl_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_zdl_triplet}-windres)

# This file is read again for every try_compile project, which sees neither the
# caller's cache nor (unless exported) its variables: hand the prefix on
# through the environment of this cmake process.
if(NOT ZDL_WIN_DEPS AND DEFINED ENV{ZDL_WIN_DEPS})
  set(ZDL_WIN_DEPS "$ENV{ZDL_WIN_DEPS}")
endif()
if(ZDL_WIN_DEPS)
  set(ENV{ZDL_WIN_DEPS} "${ZDL_WIN_DEPS}")
  set(ZDL_WIN_DEPS "${ZDL_WIN_DEPS}" CACHE PATH "Prefix of the static Windows libraries (scripts/windows-deps.sh)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZDL_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH ${ZDL_WIN_DEPS} /usr/${_zdl_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config runs on the build machine: keep it away from the build machine's
# own .pc files, which would bring Linux flags and /usr/include in.
set(ENV{PKG_CONFIG_LIBDIR} "${ZDL_WIN_DEPS}/lib/pkgconfig:/usr/${_zdl_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One .exe that needs no DLL besides Windows' own: libgcc, libstdc++ and
# winpthread go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Static archives only: see the top of this file.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)

# The static libcrypto and libssh call into these system DLLs. They have to be
# on every link line, try_compile checks included: libssh's configure probes
# link against libcrypto.a and, when those links fail, quietly builds without
# Ed25519 and EVP_DigestSign. Windows-GNU.cmake overwrites the *_INIT value,
# so the cache entry is set here, the platform's defaults kept. Import
# libraries cost nothing when unused: only the DLLs actually called end up in
# the import table.
set(_zdl_system_libs
  "-lws2_32 -liphlpapi -lcrypt32 -lbcrypt -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
set(CMAKE_C_STANDARD_LIBRARIES "${_zdl_system_libs}" CACHE STRING "Libraries linked into every C program")
set(CMAKE_CXX_STANDARD_LIBRARIES "${_zdl_system_libs}" CACHE STRING "Libraries linked into every C++ program")

# Debian's wine64 package keeps the 64-bit loader off PATH.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZDL_WINE64 NAMES wine64 wine
    PATHS /usr/lib/wine /usr/lib64/wine
    NO_CMAKE_FIND_ROOT_PATH)
  if(ZDL_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZDL_WINE64}")
  endif()
endif()
