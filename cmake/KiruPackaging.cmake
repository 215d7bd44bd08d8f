# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The KIRU station developers
# Installation layout: what `cmake --install` puts under the prefix. The Debian packages
# (debian/, scripts/package) take these files through dh_auto_install and share them out
# in debian/*.install.
include(GNUInstallDirs)

set(KIRU_PROGRAMS kiru-station kiru-record kiru-view)
if(UNIX)
    list(APPEND KIRU_PROGRAMS kiru-sensor-sim) # it needs a pseudo-terminal: POSIX only
endif()
foreach(program ${KIRU_PROGRAMS})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/kiru-station.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kiru-view.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(KIRU_ICON_PNG)
    install(FILES ${KIRU_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/kiru-station.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
