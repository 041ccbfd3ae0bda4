# `make deb`: a Debian package of the installed layout, with its library
# dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mireth)
set(CPACK_PACKAGE_VERSION
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR Vesk)
set(CPACK_PACKAGE_CONTACT "Vesk <mireth@vesk.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for Chinese dictionaries of Buddhist terms")
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Mireth looks a term up in every selected dictionary, lists the matching
entries and shows the chosen one with the term in colour, pictures, glyphs
for rare characters and cross-references. It keeps a search history and
favourites, prints and saves entries, and lets users make dictionaries of
their own from a tagged text format.

The package holds the window (mireth), a command-line companion
(mireth-cli) and a small demo dictionary.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vesk.example.org/mireth)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OpenCC's conversion tables and Qt's translations (its own dialogs in
# Chinese) are data, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libopencc-data, qt6-translations-l10n")
# Chinese text needs a font that has it, and the CJK extensions (characters
# kept as glyph codes) fonts of their own; a Wayland session needs Qt's
# Wayland plugin to run natively; typing Chinese needs an input method that
# reaches Qt 6.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, fonts-hanazono, fonts-babelstone-han, qt6-wayland, fcitx5-frontend-qt6 | ibus"
)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
