# The Windows build: the host's core with the Win32 platform backends, the
# application (Zandrel-App.exe), the starter (Zandrel.exe) and the host tests
# that run under wine, each statically linked against the prefix that
# scripts/windows-deps.sh builds. `make windows` lays them out in dist/windows.

find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_path(ZDL_LIBSSH_INCLUDE libssh/libssh.h REQUIRED)
find_library(ZDL_LIBSSH_LIB NAMES libssh.a ssh REQUIRED)
find_path(ZDL_JSON_INCLUDE nlohmann/json.hpp REQUIRED)

add_library(zdl_win_libs INTERFACE)
target_include_directories(zdl_win_libs INTERFACE ${ZDL_LIBSSH_INCLUDE} ${ZDL_JSON_INCLUDE})
target_compile_definitions(zdl_win_libs INTERFACE LIBSSH_STATIC
  # Windows 10 APIs; Unicode (wide) functions by default.
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(zdl_win_libs INTERFACE ${ZDL_LIBSSH_LIB} OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
  Threads::Threads ws2_32 iphlpapi crypt32 bcrypt shell32 user32 kernel32 advapi32)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

include(cmake/page.cmake)

file(GLOB ZDL_CORE_SRC CONFIGURE_DEPENDS host/*.cpp host/platform/win/*.cpp)
list(REMOVE_ITEM ZDL_CORE_SRC ${CMAKE_SOURCE_DIR}/host/main.cpp)
set_source_files_properties(host/version.cpp PROPERTIES COMPILE_DEFINITIONS "ZDL_VERSION=\"${ZDL_VERSION}\"")
add_library(zdl_core STATIC ${ZDL_CORE_SRC} ${ZDL_PAGE_CPP})
target_include_directories(zdl_core PUBLIC ${CMAKE_SOURCE_DIR}/host ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(zdl_core PUBLIC zdl_win_libs)
# Every throw records its stack before unwinding (platform/win/crashtrace_win.cpp).
target_link_options(zdl_core INTERFACE -Wl,--wrap=__cxa_throw)

# The resources of both executables: the icon and the manifest (UTF-8 as the
# code page of the C library's narrow calls, the common controls of today,
# awareness of the monitor's scale).
set(ZDL_ICON_ICO "${CMAKE_SOURCE_DIR}/build/starter/icons/zandrel.ico" CACHE FILEPATH
    "the program's icon (the Linux build draws it: build/starter/icons/zandrel.ico)")
if(NOT EXISTS "${ZDL_ICON_ICO}")
  message(FATAL_ERROR "${ZDL_ICON_ICO} is missing: build the Linux build first (make build)")
endif()
configure_file(${CMAKE_SOURCE_DIR}/host/platform/win/zandrel.rc.in ${CMAKE_BINARY_DIR}/zandrel.rc @ONLY)
set(ZDL_RC ${CMAKE_BINARY_DIR}/zandrel.rc)
set_source_files_properties(${ZDL_RC} PROPERTIES OBJECT_DEPENDS
  "${ZDL_ICON_ICO};${CMAKE_SOURCE_DIR}/host/platform/win/zandrel.manifest")

add_executable(zandrel host/main.cpp ${ZDL_RC})
target_link_libraries(zandrel PRIVATE zdl_core)
# What members install carries no symbol table: crash traces name module
# offsets, which addr2line resolves on a build of the same sources without -s.
target_link_options(zandrel PRIVATE -s)
set_target_properties(zandrel PROPERTIES OUTPUT_NAME Zandrel-App)

add_executable(zandrel-starter starter/main.cpp starter/message_win.cpp ${ZDL_RC})
target_link_libraries(zandrel-starter PRIVATE zdl_core)
target_link_options(zandrel-starter PRIVATE -Wl,--gc-sections -s)
target_compile_options(zandrel-starter PRIVATE -ffunction-sections -fdata-sections)
set_target_properties(zandrel-starter PROPERTIES OUTPUT_NAME Zandrel)

# The installed layout: Zandrel.exe, App/<version>/Zandrel-App.exe, the icon.
install(TARGETS zandrel-starter RUNTIME DESTINATION .)
install(TARGETS zandrel RUNTIME DESTINATION App/${ZDL_VERSION})
install(FILES ${ZDL_ICON_ICO} DESTINATION .)

# The host tests as a Windows program (tests/win.cmake).
include(tests/win.cmake)
