# What `cmake --install` lays out and what CPack turns into a .deb: the shell in bin, its desktop
# entry, its icon at every size it exists in, the copyright file, and the folder where the agent
# service program goes (libexec/corvantel/corvantel, found beside the shell at run time).
#
# The desktop sees one application, named by the application id "ai.tessmor.corvantel": the
# packaged entry is "ai.tessmor.corvantel.desktop", the windows carry that id (WM_CLASS, the
# Wayland app id, StartupWMClass in the entry), the launcher badge is sent for that entry, and the
# entry handles the link scheme itself. The shell writes no per-user entry of that id while this
# one is installed, since a user entry would hide it.

install(FILES ${CMAKE_SOURCE_DIR}/packaging/ai.tessmor.corvantel.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME corvantel-desktop.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/corvantel-desktop.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvantel-desktop)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/corvantel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantel-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessmor")
set(CPACK_PACKAGE_CONTACT "Corvantel desktop developers <desktop@corvantel.ai>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop shell for the Corvantel agent service")
set(CPACK_PACKAGE_DESCRIPTION
  "Starts the local Corvantel agent service for each project folder, shows its web app in a window, and gives the page a menu bar, a tray, folder opening, deep links, downloads and self-update.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvantel.ai")
# The libraries the program links come from dpkg-shlibdeps. glib-networking is not linked: it is
# the GIO module that gives libsoup its TLS, without which no https feed or page can be fetched.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking")
# Loaded only when present: the tray and the X11 keyboard libraries (dlopen), the desktop's
# opener, and pkexec, which self-update asks for administrator rights to install a new .deb.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libayatana-appindicator3-1, libx11-6, libxcb1, libxcb-xinput0, xdg-utils, pkexec")
include(CPack)
