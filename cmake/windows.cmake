# What a Windows build (MinGW-w64 against the static Qt that scripts/windows/static-qt.sh makes)
# does differently from the Linux build. Included from the top-level CMakeLists.txt.

# One self-contained .exe each: the C++ run time and winpthreads linked in.
add_link_options(-static)

if(RADIOTOOL_TESTS)
  # GoogleTest from its source (Debian's googletest package), built with the cross compiler.
  set(RADIOTOOL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It defines GTest::gtest and GTest::gmock as find_package(GTest) does.
  add_subdirectory(${RADIOTOOL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
