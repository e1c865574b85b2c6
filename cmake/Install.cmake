# Installation: the executable and its data in one private directory (the
# module directory), a launcher on PATH, the desktop entry, icons and
# AppStream metadata; and a Debian package built by CPack.
include(GNUInstallDirs)

set(VELMORA_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/velmora)
if(CMAKE_INSTALL_LIBDIR MATCHES "/")
  # A multiarch libdir is two levels deep.
  set(VELMORA_PRIVATE_DIR lib/velmora)
endif()

install(TARGETS velmora RUNTIME DESTINATION ${VELMORA_PRIVATE_DIR})
install(FILES ${VELMORA_DATA_FILES} DESTINATION ${VELMORA_PRIVATE_DIR})

file(RELATIVE_PATH VELMORA_LAUNCH_RELATIVE
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${VELMORA_PRIVATE_DIR})
configure_file(${PROJECT_SOURCE_DIR}/dist/velmora.in ${CMAKE_BINARY_DIR}/dist/velmora @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/dist/velmora DESTINATION ${CMAKE_INSTALL_BINDIR})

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
# traced sheets, the picture decoders and a Japanese font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6printsupport6, fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION "Velmora plays a voice clip for each phrase of a Buddhist sutra and turns each character green as it is spoken, over a picture of your choice. A copying mode writes the sutra over the whole desktop.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
