# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Installation layout: what `cmake --install` puts under the prefix. The Debian packages
# (debian/, scripts/package) take these files through dh_auto_install and share them out
# in debian/*.install.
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
