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
# plus the desktop entry, the icon and the man page in their usual places below share/.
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

# Desktop integration and the man page.
install(FILES "${PROJECT_SOURCE_DIR}/dist/linux/cindermoor.desktop"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/resources/images/icons/app.svg"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps"
    RENAME cindermoor.svg)
install(FILES "${PROJECT_SOURCE_DIR}/dist/linux/cindermoor.1"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The Debian package: cpack -G DEB in the build folder.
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
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelkor <support@zelkor.com>")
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
so file managers, shells and other programs get "Permission denied"; root
is not kept out. No file content is read, changed or encrypted.

Before removing this package, each user should run 'cindermoor Uninstall'
to give folders locked by renaming their names back.")
# Dependencies from the libraries the executable links (dpkg-shlibdeps), added to these: a CJK
# font, without which the state word "类型B" shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
