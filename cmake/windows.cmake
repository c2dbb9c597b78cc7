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

# The program's icon in the .exe, for Explorer, the taskbar and the Start menu entries: an .ico made
# from the PNGs the window carries (the largest stays PNG inside, as Windows keeps it).
find_program(RT_ICOTOOL icotool REQUIRED)
set(rt_png ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor)
set(rt_icon_pngs)
foreach(size IN ITEMS 16 24 32 48 64)
  list(APPEND rt_icon_pngs ${rt_png}/${size}x${size}/apps/radiotool.png)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/radiotool.ico
  COMMAND ${RT_ICOTOOL} -c -o ${CMAKE_BINARY_DIR}/radiotool.ico ${rt_icon_pngs} -r ${rt_png}/256x256/apps/radiotool.png
  DEPENDS ${rt_icon_pngs} ${rt_png}/256x256/apps/radiotool.png
  VERBATIM)
add_custom_target(rt_windows_icon DEPENDS ${CMAKE_BINARY_DIR}/radiotool.ico)
file(WRITE ${CMAKE_BINARY_DIR}/radiotool-icon.rc "1 ICON \"${CMAKE_BINARY_DIR}/radiotool.ico\"\n")
enable_language(RC)
function(rt_add_windows_icon target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/radiotool-icon.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/radiotool-icon.rc TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/radiotool.ico)
  add_dependencies(${target} rt_windows_icon)
endfunction()
