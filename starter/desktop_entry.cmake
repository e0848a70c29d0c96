# Install-time part of the desktop entry (run from cmake --install): fills in
# the absolute paths of the installed starter and icon.

# The Exec key: the path in double quotes, with the characters that are
# special inside quotes escaped, then the string escape of backslashes, and
# "%" doubled (field codes).
set(exe "${CMAKE_INSTALL_PREFIX}/Zandrel")
string(REPLACE "\\" "\\\\\\\\" exe "${exe}")
string(REPLACE "\"" "\\\\\"" exe "${exe}")
string(REPLACE "`" "\\\\`" exe "${exe}")
string(REPLACE "$" "\\\\$" exe "${exe}")
string(REPLACE "%" "%%" exe "${exe}")
set(EXEC "\"${exe}\"")

if(ZDL_ICON)
  set(icon "${CMAKE_INSTALL_PREFIX}/${ZDL_ICON}")
  string(REPLACE "\\" "\\\\" icon "${icon}")
  set(ICON_LINE "Icon=${icon}")
else()
  set(ICON_LINE "")
endif()

set(out "${ZDL_DESKTOP_OUT}")
configure_file("${ZDL_DESKTOP_IN}" "${out}" @ONLY)
file(INSTALL "${out}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
# ZDL_MENU_DIR: the XDG data folder whose menu should list the program.
if(DEFINED ENV{ZDL_MENU_DIR} AND NOT "$ENV{ZDL_MENU_DIR}" STREQUAL "")
  file(INSTALL "${out}" DESTINATION "$ENV{ZDL_MENU_DIR}/applications")
endif()
