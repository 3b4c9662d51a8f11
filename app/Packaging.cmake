# The Debian package: `cpack -G DEB` in the build folder makes
# workbench_<version>_<arch>.deb of what `cmake --install` installs under
# /usr, stripped, with its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME workbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed c5ed54c1 maintainers <maintainers@users.noreply.c-seed-c5ed54c1.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "developer's workbench that renders display templates")
# The long description, in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
A single-window workbench for a developer: six buttons each run one small
experiment and report in an output log, the window caption or an HTML view.
Button1 renders a display template, an XHTML page whose play areas each get
a centred, bordered frame with their name, as the page shows in the view;
a template named on the command line renders again on every save (--watch),
and its preview (--preview) shows the page alone, an error beside it.
.
Without a window, workbench --run render writes the page for a build script,
whole or not at all with -o FILE, and an error names its file, line and
column as editors and build logs read them.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
