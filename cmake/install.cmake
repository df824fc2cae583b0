# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux:   tandrel-cli_<version>_<arch>.deb and tandrel-cli-<version>-linux-<arch>.tar.gz
#            (the program, its man page, README and licence)
#   Windows: tandrel-<version>-win32.zip (Tandrel.exe, tandrel-cli.exe, README, licence,
#            the window's guide in Japanese and English)
# scripts/release builds all three into dist/.
if(NOT WIN32)
  set(CMAKE_INSTALL_DOCDIR share/doc/tandrel-cli CACHE PATH "Documentation (README, licence)")
endif()
include(GNUInstallDirs)

if(TARGET Tandrel)
  install(TARGETS Tandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tandrel-cli)
  install(TARGETS tandrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  # Names that open with a double click.
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.txt)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME LICENSE.txt)
  # The window's guide, in Japanese and in English.
  install(FILES doc/GUIDE-ja.txt doc/GUIDE-en.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The man page, with the version filled in, compressed as Debian keeps them.
  set(man ${TANDREL_GENERATED_DIR}/man/tandrel-cli.1)
  configure_file(doc/tandrel-cli.1.in ${man} @ONLY)
  add_custom_command(OUTPUT ${man}.gz
    COMMAND gzip -9nkf ${man}
    DEPENDS ${man}
    COMMENT "Compressing the man page")
  add_custom_target(tandrel_man ALL DEPENDS ${man}.gz)
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Packages.
set(CPACK_PACKAGE_VENDOR "Tandrel developers")
set(CPACK_PACKAGE_CONTACT "Tandrel developers <dev@tandrel.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME tandrel)
  set(CPACK_PACKAGE_FILE_NAME tandrel-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_PACKAGE_NAME tandrel-cli)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "checks a backup copy of a folder tree against the tree it was made from")
  set(CPACK_PACKAGE_DESCRIPTION
      "tandrel-cli walks every file of the original folder, looks for the file at the same\n"
      "relative path in the backup folder and writes a plain-text report of what is\n"
      "missing, differs in size or contents, or cannot be read. On request it deletes\n"
      "(or moves to the trash) the identical file on one chosen side and removes the\n"
      "folders left empty there.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  find_program(TANDREL_DPKG dpkg)
  if(TANDREL_DPKG)
    execute_process(COMMAND ${TANDREL_DPKG} --print-architecture
                    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} arch)
  endif()
  set(CPACK_PACKAGE_FILE_NAME tandrel-cli-${PROJECT_VERSION}-linux-${arch})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()
include(CPack)
