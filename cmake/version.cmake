# The version, as the programs and the Windows resources see it.
#
# "Tandrel Ver 107": the caption writes the three parts of the version one
# after the other.
set(TANDREL_TITLE
    "Tandrel Ver ${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(TANDREL_VERSION_QUAD
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${TANDREL_GENERATED_DIR}/tandrel/version.h
               @ONLY)

# tandrel_windows_resources(<target> FILE <name.exe> DESCRIPTION <text>
#                           MANIFEST <template> [RC_VAR <variable>])
# Gives a Windows program the application icon, a VERSIONINFO resource and its
# manifest, all generated into the build folder from res/ with the version
# above. RC_VAR names a variable that receives the generated .rc, for test
# programs that need the same resources.
function(tandrel_windows_resources target)
  cmake_parse_arguments(R "" "FILE;DESCRIPTION;MANIFEST;RC_VAR" "" ${ARGN})
  set(dir ${TANDREL_GENERATED_DIR}/res)
  set(TANDREL_RC_FILE ${R_FILE})
  set(TANDREL_RC_DESCRIPTION ${R_DESCRIPTION})
  string(REGEX REPLACE "\\.exe$" "" TANDREL_RC_INTERNAL ${R_FILE})
  set(TANDREL_RC_ICON ${PROJECT_SOURCE_DIR}/res/tandrel.ico)
  set(TANDREL_RC_MANIFEST ${dir}/${R_FILE}.manifest)
  set(TANDREL_RC_VERSION_H ${TANDREL_GENERATED_DIR}/tandrel/version.h)
  configure_file(${R_MANIFEST} ${TANDREL_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/program.rc.in ${dir}/${R_FILE}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${R_FILE}.rc)
  # windres reports no dependencies of its own.
  set_source_files_properties(${dir}/${R_FILE}.rc PROPERTIES
    OBJECT_DEPENDS "${TANDREL_RC_ICON};${TANDREL_RC_MANIFEST};${TANDREL_RC_VERSION_H}")
  if(R_RC_VAR)
    set(${R_RC_VAR} ${dir}/${R_FILE}.rc PARENT_SCOPE)
  endif()
endfunction()
