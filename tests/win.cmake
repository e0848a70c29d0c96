# The host tests as Windows programs, run under wine by tests/win/run.sh
# against the native zandrel-sim: tests/win/ (the Windows flows) and the
# host's unit tests that need neither the in-process service nor POSIX.
find_package(GTest REQUIRED)

set(ZDL_WIN_UNIT_TESTS json_test.cpp invitation_test.cpp bridge_test.cpp base64_test.cpp account_test.cpp base_test.cpp i18n_test.cpp files_test.cpp sshkey_test.cpp notify_test.cpp)
set(ZDL_WIN_TEST_SRC ${CMAKE_SOURCE_DIR}/tests/win/wine_test.cpp)
foreach(t ${ZDL_WIN_UNIT_TESTS})
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/host/${t})
    list(APPEND ZDL_WIN_TEST_SRC ${CMAKE_SOURCE_DIR}/tests/host/${t})
  endif()
endforeach()
add_executable(zdl_win_tests ${ZDL_WIN_TEST_SRC})
target_include_directories(zdl_win_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/host)
target_compile_definitions(zdl_win_tests PRIVATE
  ZDL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZDL_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(zdl_win_tests PRIVATE zdl_core GTest::gtest GTest::gtest_main)

# The stand-in application of the starter's and the update's layouts.
add_executable(zdl_win_probe ${CMAKE_SOURCE_DIR}/tests/win/probe.cpp)
target_link_libraries(zdl_win_probe PRIVATE zdl_core)
