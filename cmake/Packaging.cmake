# SPDX-License-Identifier: GPL-3.0-or-later
# Installing and packaging: beside the programs and their man pages (man/), the README with its
# picture, the licence and copyright, the changelog, the demo pack as an example, the desktop
# entries with their icons and AppStream metainfo, and bash completion; then the .deb (CPack).
option(SD_DEBIAN_LAYOUT
       "Install as the .deb lays it out: no copy of the GPL (Debian keeps it in common-licenses)"
       OFF)

set(sd_DOC ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md NOTICE DESTINATION ${sd_DOC})
install(FILES debian/copyright DESTINATION ${sd_DOC})
if(NOT SD_DEBIAN_LAYOUT)
  install(FILES LICENSE DESTINATION ${sd_DOC})
endif()
# The README's picture, where its link looks for it.
install(FILES docs/artshow-main-screen.png DESTINATION ${sd_DOC}/docs)
install(DIRECTORY demo/ DESTINATION ${sd_DOC}/examples/demo)

# The desktop: an entry and its metainfo for each program, the icon, bash completion.
install(FILES desktop/invalid.staticdelirium.artshow.desktop
              desktop/invalid.staticdelirium.reqgen.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/invalid.staticdelirium.artshow.metainfo.xml
              desktop/invalid.staticdelirium.reqgen.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# ansiscreen as the file managers' thumbnailer of the scene's file types.
install(FILES desktop/invalid.staticdelirium.ansiscreen.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES desktop/invalid.staticdelirium.ansiscreen.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 16 32 48 64 128 256)
  install(FILES desktop/icons/${size}x${size}/staticdelirium.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(program artshow reqgen ansiscreen)
  install(FILES desktop/completion.bash RENAME ${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

find_program(SD_GZIP gzip REQUIRED)
set(sd_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${sd_CHANGELOG}
  COMMAND ${SD_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/debian/changelog > ${sd_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
  COMMENT "changelog.gz")
add_custom_target(sd_changelog ALL DEPENDS ${sd_CHANGELOG})
install(FILES ${sd_CHANGELOG} DESTINATION ${sd_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "Static Delirium")
set(CPACK_PACKAGE_CONTACT "Static Delirium tools maintainers <maintainers@staticdelirium.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "art-pack viewer and request-form generator of a BBS art group")
# Continuation lines as dpkg wants them, less the one blank CPack puts in front of each.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "artshow plays the ANSI art of an unpacked art pack line by line at ten speeds,\n"
  "in 80x25 or 80x50, and shows its texts in a scrolling reader that can print.\n"
  "reqgen fills in a full-screen request form and writes it as a plain-text file\n"
  "to upload to the group's board. ansiscreen plays one file through the same\n"
  "ANSI console driver and shows or dumps the screen.\n"
  ".\n"
  "Both programs run on an emulated DOS PC shown in the terminal, or with\n"
  "--window in a window that draws the VGA's own font. In a terminal the\n"
  "viewer needs at least 80 columns by 50 rows.")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries opened only when a feature needs them are in no link line for shlibdeps.
get_property(sd_opened GLOBAL PROPERTY SD_OPENED_SONAMES)
set(sd_opened_packages)
foreach(soname ${sd_opened})
  sd_soname_package(package ${soname})
  list(APPEND sd_opened_packages ${package})
endforeach()
list(REMOVE_DUPLICATES sd_opened_packages)
list(JOIN sd_opened_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | lpr")
set(CPACK_STRIP_FILES ON)
include(CPack)
