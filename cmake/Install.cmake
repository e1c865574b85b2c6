# Installation: the executable on PATH, its clips, title files and default
# picture in an architecture-independent data folder, the desktop entry,
# icons, AppStream metadata, manual page, copyright and changelog; and a
# Debian package built by CPack.
include(GNUInstallDirs)

set(VELMORA_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velmora)
set(VELMORA_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velmora)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELMORA_DATA_FILES} DESTINATION ${VELMORA_INSTALL_DATA_DIR})

# The installed program finds its data relative to itself, so a package and
# an install under any prefix both work; in a build tree the data lies
# beside the executable and wins.
file(RELATIVE_PATH VELMORA_DATA_FROM_PROGRAM
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/velmora)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/ModuleDirectory.cpp APPEND PROPERTY COMPILE_DEFINITIONS VELMORA_DATA_FROM_PROGRAM="${VELMORA_DATA_FROM_PROGRAM}")

install(FILES ${PROJECT_SOURCE_DIR}/dist/org.talvix.Velmora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/org.talvix.Velmora.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
file(GLOB VELMORA_ICONS ${PROJECT_SOURCE_DIR}/res/icons/velmora-*.png)
foreach(icon ${VELMORA_ICONS})
  string(REGEX REPLACE ".*velmora-([0-9]+)\\.png$" "\\1" size ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME velmora.png)
endforeach()

# The manual page and the changelog, compressed as Debian keeps them: at the
# highest level, without a name or time stamp, so every build is the same.
find_program(VELMORA_GZIP gzip REQUIRED)
set(VELMORA_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(VELMORA_COMPRESSED)
foreach(pair "velmora.1;velmora.1.gz" "changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${VELMORA_DIST_OUT}/${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_DIST_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/${source} ${VELMORA_DIST_OUT}/${source}
    COMMAND ${VELMORA_GZIP} -9nf ${VELMORA_DIST_OUT}/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/dist/${source}
    COMMENT "Compressing ${source}")
  list(APPEND VELMORA_COMPRESSED ${VELMORA_DIST_OUT}/${compressed})
endforeach()
add_custom_target(velmora_dist ALL DEPENDS ${VELMORA_COMPRESSED})
install(FILES ${VELMORA_DIST_OUT}/velmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELMORA_DIST_OUT}/changelog.gz ${PROJECT_SOURCE_DIR}/dist/copyright
  DESTINATION ${VELMORA_INSTALL_DOC_DIR})

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Talvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sutra recitation and copying tutor")
set(CPACK_PACKAGE_CONTACT "Talvix <velmora@talvix.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: the X11 platform
# plugin, the SQLite driver of the practice record, print support for the
# traced sheets, SDL and the sound server's client library (opened once the
# window is up), libsndfile for the learner's recordings (opened when one is first
# written or read) and a Japanese font. The IPA gothic serves the
# menus and dialogs as well as Noto CJK at a tenth of its size; Noto CJK
# stays the alternative.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6printsupport6, libsdl2-2.0-0, libpulse0, libsndfile1, fonts-ipafont-gothic | fonts-noto-cjk")
# Qt's Wayland plugin, so that on a Wayland session the program runs there
# itself rather than through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n, qt6-wayland")
# Wrapped for an 80-column terminal; CPack puts the summary above it and a
# leading space before each line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velmora plays a voice clip for each phrase of a Buddhist sutra and turns\n"
  "each character green as it is spoken, over a picture of your choice.\n"
  "Options slow the voice down with its pitch kept, add an echo, pause after\n"
  "each phrase and repeat the sutra. A copying mode writes the sutra over the\n"
  "whole desktop. The user interface is in Japanese.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
