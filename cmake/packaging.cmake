# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (cpack -G DEB, or `cmake --workflow --preset package`): what the install
# rules put below /usr, with the runtime libraries found by dpkg-shlibdeps as dependencies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Quorvane-Entwickler <quorvane@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quorvane_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by no library lookup: the window needs Qt's xcb platform plugin to open at all, and
# Qt's German texts for its dialogs' buttons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files of identical content and delete duplicates")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quorvane walks a folder and every folder below it, lists every file and
every pair of files that are byte for byte identical, and deletes one file
of a pair on request, only while an identical copy stays on disk. Its user
interface is German.
.
Instead of a deletion, the same check can move the file into the trash,
replace it by a hard link to its twin, or let it share its twin's storage
(btrfs, XFS).
.
The package holds the window (quorvane), the same search without a window
for scripts (quorvane-find), the window's guarded deletion or move to the
trash for scripts (quorvane-rm), and the guarded hard link or shared storage
(quorvane-link).")
include(CPack)
