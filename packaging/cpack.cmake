# The Debian package of the installed tree: `cpack -G DEB` in the build directory (or the
# `package` target). The version is the project's; the dependencies on run-time libraries are
# computed by dpkg-shlibdeps from the programs themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUENDEL_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quendel tools developers <tools@quendel.dev>")
set(CPACK_PACKAGE_VENDOR "Quendel tools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "formatter, linter, batch editor and language server for Quendel build files")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tidyfmt prints Quendel build files in one canonical layout and runs lint
checks whose findings it reports as text, JSON or SARIF, or fixes in place.
ruleedit applies editing commands to the rules that label patterns select
across many build files. depprune prints the ruleedit commands that remove
the dependencies of Java rules that their compiler never used. quendel-lsp
brings the formatter, the linter and label navigation into editors that speak
the Language Server Protocol.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quendel.dev/tidyfmt")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/out/;/\\\\.git/")
include(CPack)
