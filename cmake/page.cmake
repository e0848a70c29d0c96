# Assembles host/page into one HTML document and compiles it into the host as
# zdl::indexHTML. The scripts are listed in load order in host/page/scripts.cmake.
include(${CMAKE_SOURCE_DIR}/host/page/scripts.cmake)
set(ZDL_PAGE_INPUTS ${CMAKE_SOURCE_DIR}/host/page/index.html)
set(ZDL_PAGE_STYLE_PATHS "")
foreach(s ${ZDL_PAGE_STYLES})
  list(APPEND ZDL_PAGE_STYLE_PATHS ${CMAKE_SOURCE_DIR}/host/page/${s})
endforeach()
string(REPLACE ";" "|" ZDL_PAGE_STYLE_ARG "${ZDL_PAGE_STYLE_PATHS}")
set(ZDL_PAGE_SCRIPT_PATHS "")
foreach(s ${ZDL_PAGE_SCRIPTS})
  list(APPEND ZDL_PAGE_SCRIPT_PATHS ${CMAKE_SOURCE_DIR}/host/page/${s})
endforeach()
set(ZDL_PAGE_HTML ${CMAKE_BINARY_DIR}/generated/index.html)
set(ZDL_PAGE_CPP ${CMAKE_BINARY_DIR}/generated/page_html.cpp)
string(REPLACE ";" "|" ZDL_PAGE_SCRIPT_ARG "${ZDL_PAGE_SCRIPT_PATHS}")
add_custom_command(
  OUTPUT ${ZDL_PAGE_HTML} ${ZDL_PAGE_CPP}
  COMMAND ${CMAKE_COMMAND}
    -DSRC_DIR=${CMAKE_SOURCE_DIR}/host/page
    "-DSCRIPTS=${ZDL_PAGE_SCRIPT_ARG}"
    "-DSTYLES=${ZDL_PAGE_STYLE_ARG}"
    -DOUT_HTML=${ZDL_PAGE_HTML}
    -DOUT_CPP=${ZDL_PAGE_CPP}
    -P ${CMAKE_SOURCE_DIR}/cmake/assemble_page.cmake
  DEPENDS ${ZDL_PAGE_INPUTS} ${ZDL_PAGE_STYLE_PATHS} ${ZDL_PAGE_SCRIPT_PATHS}
    ${CMAKE_SOURCE_DIR}/cmake/assemble_page.cmake ${CMAKE_SOURCE_DIR}/host/page/scripts.cmake
  COMMENT "Assembling the page"
  VERBATIM)
add_custom_target(zdl_page DEPENDS ${ZDL_PAGE_HTML} ${ZDL_PAGE_CPP})
