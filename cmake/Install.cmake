# Install rules: the three programs, desktop integration, manual pages, bash
# completion, license and README. Paths follow GNUInstallDirs, so
# `cmake --install` honours --prefix and DESTDIR.

include(GNUInstallDirs)
# Debian keeps a package's documents under the package's (lower-case) name;
# GNUInstallDirs would take the project's.
set(VELQOR_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/velqor")

# Shown in the manual pages and the AppStream release entry; moves with the version.
set(VELQOR_RELEASE_DATE "2026-12-16")
set(VELQOR_APP_ID "org.velqor.velqor")

set(_velqor_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_velqor_generated "${PROJECT_BINARY_DIR}/packaging")

foreach(program velqor velqorctl velqor-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
if(TARGET velqor-report-pdf)
    install(TARGETS velqor-report-pdf RUNTIME DESTINATION ${VELQOR_INSTALL_HELPERDIR})
endif()

if(TARGET velqor)
    install(FILES "${_velqor_packaging}/${VELQOR_APP_ID}.desktop"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file("${_velqor_packaging}/${VELQOR_APP_ID}.metainfo.xml.in"
                   "${_velqor_generated}/${VELQOR_APP_ID}.metainfo.xml" @ONLY)
    install(FILES "${_velqor_generated}/${VELQOR_APP_ID}.metainfo.xml"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The window's own icon: the drawing and its 64x64 rendering.
    install(FILES "${PROJECT_SOURCE_DIR}/res/icon128.svg"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${VELQOR_APP_ID}.svg)
    install(FILES "${PROJECT_SOURCE_DIR}/res/icon128.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
            RENAME ${VELQOR_APP_ID}.png)
endif()

# Manual pages, compressed as Debian ships them; -n keeps the archive free of
# time stamps so that rebuilds give the same bytes.
find_program(VELQOR_GZIP gzip REQUIRED)
set(_velqor_man_pages)
foreach(program velqor velqorctl velqor-sim)
    if(NOT TARGET ${program})
        continue()
    endif()
    set(page "${_velqor_generated}/man/${program}.1")
    configure_file("${_velqor_packaging}/man/${program}.1.in" "${page}" @ONLY)
    add_custom_command(
        OUTPUT "${page}.gz"
        COMMAND ${VELQOR_GZIP} -9 -n -c "${page}" > "${page}.gz"
        DEPENDS "${page}"
        COMMENT "Compressing the manual page ${program}.1"
        VERBATIM)
    list(APPEND _velqor_man_pages "${page}.gz")
endforeach()
add_custom_target(velqor_man_pages ALL DEPENDS ${_velqor_man_pages})
install(FILES ${_velqor_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET velqorctl)
    install(FILES "${_velqor_packaging}/bash-completion/velqorctl"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# Firewall rules for the modules' replies, where firewalld and ufw look; they
# are offered, not applied: the user enables them (README, man velqor).
install(FILES "${_velqor_packaging}/firewall/velqor.xml"
        DESTINATION lib/firewalld/services)
# ufw reads /etc only: for the prefix /usr that is ../etc, decided when the
# install runs (the Debian package installs with /usr); any other prefix keeps
# its own etc.
install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(VELQOR_ETC "../etc")
    else()
        set(VELQOR_ETC "etc")
    endif()
]])
install(FILES "${_velqor_packaging}/firewall/velqor.ufw"
        DESTINATION "\${VELQOR_ETC}/ufw/applications.d" RENAME velqor)

# The package's own changelog (its top entry names the project version) and
# copyright file, where Debian looks for them.
set(_velqor_changelog "${_velqor_generated}/changelog.gz")
add_custom_command(
    OUTPUT "${_velqor_changelog}"
    COMMAND ${VELQOR_GZIP} -9 -n -c "${_velqor_packaging}/debian/changelog" > "${_velqor_changelog}"
    DEPENDS "${_velqor_packaging}/debian/changelog"
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(velqor_changelog ALL DEPENDS "${_velqor_changelog}")

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
              "${PROJECT_SOURCE_DIR}/docs/troubleshooting.md"
              "${PROJECT_SOURCE_DIR}/docs/commissioning.md"
              "${PROJECT_SOURCE_DIR}/docs/record-format.md"
              "${PROJECT_SOURCE_DIR}/docs/readings.md"
              "${_velqor_packaging}/debian/copyright" "${_velqor_changelog}"
        DESTINATION ${VELQOR_INSTALL_DOCDIR})

# The register profile velqorctl watch and calibrate read by default, as an
# example to copy and check against a module's manual.
install(FILES "${PROJECT_SOURCE_DIR}/res/profiles/default.json"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velqor/profiles)
