# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Installation layout and the Debian package (scripts/package builds it with CPack).
include(GNUInstallDirs)

foreach(program kiru-station kiru-record kiru-sensor-sim kiru-view)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1)
            install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1
                    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        endif()
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/kiru-station.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TARGET kiru-view)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/kiru-view.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(KIRU_ICON_PNG)
    install(FILES ${KIRU_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/icons/kiru-station.svg)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kiru-station.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiru-station)
set(CPACK_PACKAGE_VENDOR "KIRU")
set(CPACK_PACKAGE_CONTACT "KIRU developers <dev@kiru.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Measuring station for the KIRU distance sensor")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads distance frames from a serial port, shows and plots every reading and saves them to a semicolon-separated file. Includes a headless recorder and a simulated sensor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
