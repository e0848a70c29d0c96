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

# The WebView2 SDK (scripts/webview2-sdk.sh): its header, taken as a system
# header like the platform's own, and its loader, shipped beside the program.
set(ZDL_WEBVIEW2 "$ENV{ZDL_WEBVIEW2}" CACHE PATH "The WebView2 SDK's prefix (scripts/webview2-sdk.sh)")
if(NOT EXISTS "${ZDL_WEBVIEW2}/include/WebView2.h" OR NOT EXISTS "${ZDL_WEBVIEW2}/bin/WebView2Loader.dll")
  message(FATAL_ERROR "ZDL_WEBVIEW2 (${ZDL_WEBVIEW2}) holds no WebView2 SDK: run scripts/webview2-sdk.sh (make windows does)")
endif()
set(ZDL_WEBVIEW2_LOADER "${ZDL_WEBVIEW2}/bin/WebView2Loader.dll")

include(cmake/page.cmake)

file(GLOB ZDL_CORE_SRC CONFIGURE_DEPENDS host/*.cpp host/platform/win/*.cpp)
list(REMOVE_ITEM ZDL_CORE_SRC ${CMAKE_SOURCE_DIR}/host/main.cpp)
set_source_files_properties(host/version.cpp PROPERTIES COMPILE_DEFINITIONS "ZDL_VERSION=\"${ZDL_VERSION}\"")
add_library(zdl_core STATIC ${ZDL_CORE_SRC} ${ZDL_PAGE_CPP})
target_include_directories(zdl_core PUBLIC ${CMAKE_SOURCE_DIR}/host ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(zdl_core PUBLIC zdl_win_libs ole32 shlwapi)
target_include_directories(zdl_core SYSTEM PRIVATE ${ZDL_WEBVIEW2}/include)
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
# The version record's four numbers: the version's first three numbers, then 0.
string(REGEX MATCHALL "[0-9]+" _zdl_nums "${ZDL_VERSION}.0.0.0")
list(SUBLIST _zdl_nums 0 3 _zdl_nums)
list(JOIN _zdl_nums "," ZDL_VERSION_COMMAS)
string(APPEND ZDL_VERSION_COMMAS ",0")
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
# The loader lies in the base folder, which every version of the program
# finds: an update brings only Zandrel-App.exe.
install(FILES ${ZDL_WEBVIEW2_LOADER} DESTINATION .)
# ...and beside the program in the build folder, where the tests start it.
add_custom_command(TARGET zandrel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZDL_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:zandrel>)

# The setup program (installer/zandrel.nsi), built with Debian's NSIS from
# the installed layout staged in the build folder.
find_program(ZDL_MAKENSIS makensis REQUIRED)
set(ZDL_SETUP ${CMAKE_BINARY_DIR}/Zandrel-Setup-${ZDL_VERSION}.exe)
set(_zdl_stage ${CMAKE_BINARY_DIR}/setup-stage)
add_custom_command(OUTPUT ${ZDL_SETUP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_zdl_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_zdl_stage}/App/${ZDL_VERSION}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zandrel-starter> ${ZDL_ICON_ICO} ${ZDL_WEBVIEW2_LOADER} ${_zdl_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zandrel> ${_zdl_stage}/App/${ZDL_VERSION}
  COMMAND ${ZDL_MAKENSIS} -V2 -DVERSION=${ZDL_VERSION} -DSRC=${_zdl_stage} -DOUT=${ZDL_SETUP}
          ${CMAKE_SOURCE_DIR}/installer/zandrel.nsi
  DEPENDS zandrel zandrel-starter ${CMAKE_SOURCE_DIR}/installer/zandrel.nsi ${ZDL_ICON_ICO} ${ZDL_WEBVIEW2_LOADER}
  VERBATIM)
add_custom_target(setup ALL DEPENDS ${ZDL_SETUP})
install(FILES ${ZDL_SETUP} DESTINATION .)

# The host tests as a Windows program (tests/win.cmake).
include(tests/win.cmake)
