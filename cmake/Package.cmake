# `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr makes the Debian
# package (scripts/package does both); its library dependencies come from dpkg-shlibdeps.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# The licence, as Debian's machine-readable copyright file, and the changelog.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZEL_LICENSE_TEXT)
string(FIND "${ZEL_LICENSE_TEXT}" "Permission is hereby granted" ZEL_LICENSE_START)
string(SUBSTRING "${ZEL_LICENSE_TEXT}" ${ZEL_LICENSE_START} -1 ZEL_LICENSE_BODY)
string(STRIP "${ZEL_LICENSE_BODY}" ZEL_LICENSE_BODY)
# Continuation lines begin with a blank; an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" ZEL_LICENSE_BODY "${ZEL_LICENSE_BODY}")
string(REPLACE "\n" "\n " ZEL_LICENSE_BODY " ${ZEL_LICENSE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in package/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
    COMMAND ${GZIP_EXECUTABLE} -9nc changelog > changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(zel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME zel-usb-cpl)
set(CPACK_PACKAGE_VENDOR "The zel-usb-cpl developers")
set(CPACK_PACKAGE_CONTACT "${ZEL_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZEL_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray control panel of the KM-8 USB audio interface")
# The synopsis above is the first line; this is the rest.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A control panel that lives in the notification area and shows the settings\n"
    "that the interface's driver keeps: buffer depths, sampling rate and clock\n"
    "source, device ranking and names, and channel names.\n"
    ".\n"
    "On Linux, zel-usb-simdriver plays the driver; a systemd user unit starts it\n"
    "at login. With a real class-compliant USB interface, zel-usb-driverd takes\n"
    "its place and sets the rate, buffer depths and clock source through PipeWire\n"
    "and ALSA.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The autostart entry goes to an absolute path (/etc): install with DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries the programs link: the SVG icon plugin the pages use, and Qt's
# translations of the standard buttons.
# deb-systemd-helper --user enables the user units in the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, init-system-helpers (>= 1.65)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The autostart entry in /etc is the administrator's to change.
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/zel-usb-cpl.desktop\n")
# The systemd user units that programs registered: those in ZEL_USER_UNITS are enabled and
# disabled by the maintainer scripts rather than by links in the package, so that they
# can be switched off; those in ZEL_CHOSEN_USER_UNITS are left for users to enable (they
# conflict with an enabled one), and are masked and purged with the others.
get_property(ZEL_USER_UNITS GLOBAL PROPERTY ZEL_USER_UNITS)
get_property(ZEL_CHOSEN_USER_UNITS GLOBAL PROPERTY ZEL_CHOSEN_USER_UNITS)
list(JOIN ZEL_USER_UNITS " " ZEL_ENABLED_USER_UNITS)
set(ZEL_ALL_USER_UNITS ${ZEL_USER_UNITS} ${ZEL_CHOSEN_USER_UNITS})
list(JOIN ZEL_ALL_USER_UNITS " " ZEL_PACKAGED_USER_UNITS)
foreach(script postinst postrm)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in package/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles
    ${CMAKE_BINARY_DIR}/package/postinst ${CMAKE_BINARY_DIR}/package/postrm)
include(CPack)
