# One folder = one library. Sources are every *.cpp in the folder, except:
#   *_test.cpp          unit tests, built into <name>_tests and registered with CTest; a test of a
#                       platform-only subject (x_linux_test.cpp, x_win_test.cpp, or x_test.cpp when
#                       x exists only as x_linux.cpp/x_posix.cpp) is built on that platform only
#   *_linux.cpp         Linux backends (picked on Linux only)
#   *_posix.cpp         POSIX backends (picked on Linux only)
#   *_win.cpp           Windows backends (picked on Windows only)
#   *_main.cpp          program entry points, added by the folder itself
#
# quellix_module(NAME name DEPS <public libs> PRIVATE_DEPS <private libs> TEST_DEPS <libs>
#                [POSIX_TESTS] [POSIX_TEST_FILES <x_test.cpp ...>])
#   POSIX_TESTS: the test program needs POSIX, not built for Windows
#   POSIX_TEST_FILES: these test files alone need POSIX (shell scripts, fork), left out on Windows
function(quellix_module)
  cmake_parse_arguments(M "POSIX_TESTS" "NAME" "DEPS;PRIVATE_DEPS;TEST_DEPS;POSIX_TEST_FILES" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    get_filename_component(base "${src}" NAME_WE)
    if(base MATCHES "_test$")
      string(REGEX REPLACE "_test$" "" subject "${base}")
      set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
      if(subject MATCHES "_win$")
        set(test_platform_ok ${WIN32})
      elseif(subject MATCHES "_(linux|posix)$")
        set(test_platform_ok ${UNIX})
      elseif(WIN32 AND NOT EXISTS "${dir}/${subject}.cpp" AND NOT EXISTS "${dir}/${subject}_win.cpp"
             AND (EXISTS "${dir}/${subject}_linux.cpp" OR EXISTS "${dir}/${subject}_posix.cpp"))
        set(test_platform_ok OFF)
      else()
        set(test_platform_ok ON)
      endif()
      get_filename_component(file_name "${src}" NAME)
      if(WIN32 AND file_name IN_LIST M_POSIX_TEST_FILES)
        set(test_platform_ok OFF)
      endif()
      if(test_platform_ok)
        list(APPEND test_sources "${src}")
      endif()
    elseif(base MATCHES "_main$")
    elseif(base MATCHES "_win$")
      if(WIN32)
        list(APPEND lib_sources "${src}")
      endif()
    elseif(base MATCHES "_(linux|posix)$")
      if(UNIX)
        list(APPEND lib_sources "${src}")
      endif()
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()

  add_library(${M_NAME} STATIC ${lib_sources})
  target_include_directories(${M_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})

  if(M_POSIX_TESTS AND WIN32)
    set(test_sources "")
  endif()
  if(QUELLIX_BUILD_TESTS AND test_sources)
    add_executable(${M_NAME}_tests ${test_sources})
    target_link_libraries(${M_NAME}_tests PRIVATE ${M_NAME} ${M_TEST_DEPS} quellix_test_support
                                                  GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${M_NAME}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${M_NAME}")
  endif()
endfunction()
