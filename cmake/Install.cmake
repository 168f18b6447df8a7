# Install rules and the Debian package.
#
# The program finds its skins and its help beside its executable, so it lives in a private
# folder of its own:
#
#   <prefix>/<libdir>/cindermoor/cindermoor       the executable
#   <prefix>/<libdir>/cindermoor/skins/*.ssk      the skins
#   <prefix>/<libdir>/cindermoor/Help.html        the manual
#   <prefix>/<libdir>/cindermoor/Image/           empty; used only by a copy that can write there
#   <prefix>/<bindir>/cindermoor                  a relative symbolic link to the executable
#
# plus the desktop entry, the icon, the man page (compressed), the copyright notice and the
# package's change log in their usual places below share/.
# A system-wide copy cannot write beside itself; it keeps each user's data in
# ~/.local/share/Cindermoor/ instead (a copy below a prefix the user can write to uses Image/).

include(GNUInstallDirs)


set(CINDERMOOR_INSTALL_PRIVATE_DIR "${CMAKE_INSTALL_LIBDIR}/cindermoor")

if(TARGET cindermoor)
    install(TARGETS cindermoor
        RUNTIME DESTINATION "${CINDERMOOR_INSTALL_PRIVATE_DIR}")

    # The link in bindir is made at install time: relative, so that it stays right under any
    # prefix and inside a staging tree (DESTDIR, or the folder CPack installs into). The two
    # @...@ folders are filled in now; everything else is evaluated when installing.
    set(_cm_link_code [[
        set(_cm_libdir "@CMAKE_INSTALL_LIBDIR@")
        set(_cm_bindir "@CMAKE_INSTALL_BINDIR@")
        if(NOT IS_ABSOLUTE "${_cm_libdir}")
            set(_cm_libdir "${CMAKE_INSTALL_PREFIX}/${_cm_libdir}")
        endif()
        if(NOT IS_ABSOLUTE "${_cm_bindir}")
            set(_cm_bindir "${CMAKE_INSTALL_PREFIX}/${_cm_bindir}")
        endif()
        file(RELATIVE_PATH _cm_target "${_cm_bindir}" "${_cm_libdir}/cindermoor/cindermoor")
        set(_cm_link "$ENV{DESTDIR}${_cm_bindir}/cindermoor")
        message(STATUS "Installing: ${_cm_link} -> ${_cm_target}")
        file(MAKE_DIRECTORY "$ENV{DESTDIR}${_cm_bindir}")
        if(IS_SYMLINK "${_cm_link}" OR EXISTS "${_cm_link}")
            file(REMOVE "${_cm_link}")
        endif()
        file(CREATE_LINK "${_cm_target}" "${_cm_link}" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_cm_link}")
    ]])
    string(CONFIGURE "${_cm_link_code}" _cm_link_code @ONLY)
    install(CODE "${_cm_link_code}")
    unset(_cm_link_code)
endif()

# An empty "Image" folder beside the executable: a copy that can write to its own folder (one
# installed below a prefix of the user's own) keeps its data there, as a portable copy does.
install(DIRECTORY DESTINATION "${CINDERMOOR_INSTALL_PRIVATE_DIR}/Image")

# Skins and the manual beside the executable.
file(GLOB CINDERMOOR_SKIN_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/skins/*.ssk")
install(FILES ${CINDERMOOR_SKIN_FILES}
    DESTINATION "${CINDERMOOR_INSTALL_PRIVATE_DIR}/skins")
install(FILES "${PROJECT_SOURCE_DIR}/docs/manual/Help.html"
    DESTINATION "${CINDERMOOR_INSTALL_PRIVATE_DIR}")

# The documents Debian wants compressed, made at build time; gzip -n keeps no name or time
# stamp, so the package is the same whenever it is built.
set(CINDERMOOR_DIST_DIR "${PROJECT_BINARY_DIR}/dist")
set(CINDERMOOR_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/cindermoor")
# The package's version and maintainer, also named in its change log.
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CINDERMOOR_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelkor <support@zelkor.com>")
find_program(CINDERMOOR_GZIP gzip REQUIRED)
configure_file("${PROJECT_SOURCE_DIR}/dist/linux/changelog.Debian.in" "${CINDERMOOR_DIST_DIR}/changelog.Debian"
    @ONLY)
set(_cm_compressed)
foreach(_cm_source "${PROJECT_SOURCE_DIR}/dist/linux/cindermoor.1" "${CINDERMOOR_DIST_DIR}/changelog.Debian")
    get_filename_component(_cm_name "${_cm_source}" NAME)
    set(_cm_copy "${CINDERMOOR_DIST_DIR}/gz/${_cm_name}")
    add_custom_command(OUTPUT "${CINDERMOOR_DIST_DIR}/${_cm_name}.gz"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CINDERMOOR_DIST_DIR}/gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${_cm_source}" "${_cm_copy}"
        COMMAND "${CINDERMOOR_GZIP}" -9nf "${_cm_copy}"
        COMMAND ${CMAKE_COMMAND} -E rename "${_cm_copy}.gz" "${CINDERMOOR_DIST_DIR}/${_cm_name}.gz"
        DEPENDS "${_cm_source}"
        VERBATIM)
    list(APPEND _cm_compressed "${CINDERMOOR_DIST_DIR}/${_cm_name}.gz")
endforeach()
add_custom_target(cindermoor_dist_files ALL DEPENDS ${_cm_compressed})
unset(_cm_compressed)

# Desktop integration, the man page, the copyright notice and the package's change log.
install(FILES "${PROJECT_SOURCE_DIR}/dist/linux/cindermoor.desktop"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/resources/images/icons/app.svg"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps"
    RENAME cindermoor.svg)
install(FILES "${CINDERMOOR_DIST_DIR}/cindermoor.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/dist/linux/copyright" "${CINDERMOOR_DIST_DIR}/changelog.Debian.gz"
    DESTINATION "${CINDERMOOR_INSTALL_DOC_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/dist/linux/lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
    RENAME cindermoor)

# The Debian package: cpack -G DEB in the build folder.
# Values reach CPack as written here (the description holds quotes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "cindermoor")
set(CPACK_PACKAGE_VENDOR "Zelkor")
set(CPACK_PACKAGE_CONTACT "Zelkor <support@zelkor.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps chosen folders out of reach of other users of the same account")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.zelkor.com/cindermoor/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "cindermoor")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zelkor.com/cindermoor/")
# The long description; CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of it as the
# first line and indents the rest (an empty line becomes a paragraph break).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Cindermoor keeps a password-protected list of folders. Each folder is open
or locked: locked by renaming (its name gains two trailing dots) or by
disguise (a desktop.ini makes it pose as a system folder on Windows).
On Linux a locked folder also has its access rights taken away (mode 000),
so file managers, shells and other programs get \"Permission denied\"; root
is not kept out. No file content is read, changed or encrypted.

Before removing this package, each user should run 'cindermoor Uninstall'
to unlock their folders and remove their data and file-manager entries.
Purging the package also removes the data that root's own use of the tool
left in /usr/lib/cindermoor.")
# Dependencies from the libraries the executable links (dpkg-shlibdeps), added to these: a CJK
# font, without which the state word "类型B" shows as empty boxes, and Qt's SVG image plugin,
# which draws the banner when the default password is set to another word.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Purging removes what a copy run by root wrote into its install folder (Image/Sub.., the settings
# and hand-off files). The path is filled in here; DPKG_ROOT is honoured as dpkg sets it.
set(CINDERMOOR_PACKAGE_PRIVATE_DIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CINDERMOOR_INSTALL_PRIVATE_DIR}")
if(IS_ABSOLUTE "${CINDERMOOR_INSTALL_PRIVATE_DIR}")
    set(CINDERMOOR_PACKAGE_PRIVATE_DIR "${CINDERMOOR_INSTALL_PRIVATE_DIR}")
endif()
configure_file("${PROJECT_SOURCE_DIR}/dist/linux/postrm.in" "${CINDERMOOR_DIST_DIR}/debian/postrm" @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CINDERMOOR_DIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
