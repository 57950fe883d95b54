# CPack: one Debian package, velqor_VERSION_ARCH.deb, holding everything the
# install rules put in place. Runtime dependencies come from dpkg-shlibdeps.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velqor")
set(CPACK_PACKAGE_VENDOR "Velqor developers")
set(CPACK_PACKAGE_CONTACT "Velqor developers <velqor@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Ethernet temperature/humidity modules")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# `package_source` takes the tree without its build directories and history.
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/")
# RelWithDebInfo binaries carry their debug sections; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velqor finds Ethernet temperature/humidity field modules on the LAN by UDP
broadcast on port 1901, lists them, and reads and writes their network and
device parameters, resets them to factory settings and writes a new MAC.
.
The package holds the desktop tool (velqor, Qt 6), the command line tool
velqorctl with JSON output, and velqor-sim, simulated modules for tests,
demonstrations and training.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins and its own translations (the standard buttons and the
# file dialogs in Chinese) are loaded at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# The window's texts are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-droid-fallback")
# velqor-sim's manual page runs it in a network namespace with ip(8).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "iproute2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The ufw profile lives in /etc: a user's edits to it survive an upgrade.
file(WRITE "${PROJECT_BINARY_DIR}/packaging/conffiles" "/etc/ufw/applications.d/velqor\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/packaging/conffiles")

include(CPack)
