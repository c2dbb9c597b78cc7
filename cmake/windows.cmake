# SPDX-License-Identifier: GPL-3.0-or-later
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

# Qt's own texts in Chinese (Debian's qt6-translations-l10n, of the same Qt version) built into a
# Windows program, with a qt.conf that points Qt's translations path at them: the paths a static Qt
# knows are those of the machine that built it.
function(rt_add_qt_chinese_texts target)
  set(qm /usr/share/qt6/translations/qtbase_zh_CN.qm)
  set(conf ${CMAKE_BINARY_DIR}/windows-qt.conf)
  file(WRITE ${conf} "[Paths]\nTranslations = :/i18n\n")
  set_source_files_properties(${qm} PROPERTIES QT_RESOURCE_ALIAS qtbase_zh_CN.qm)
  set_source_files_properties(${conf} PROPERTIES QT_RESOURCE_ALIAS qt.conf)
  qt_add_resources(${target} rt_qt_chinese_texts PREFIX /i18n FILES ${qm})
  qt_add_resources(${target} rt_qt_conf PREFIX /qt/etc FILES ${conf})
endfunction()
