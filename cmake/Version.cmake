# The project's version (project() in the top CMakeLists.txt) in every binary and package we
# ship: a generated header with the numbers, which the resource scripts' VERSIONINFO reads, and
# the player's application manifest.

set(MARVOLET_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${MARVOLET_SOURCE_DIR}/res/marvolet_version.h.in
  ${MARVOLET_GENERATED_DIR}/marvolet_version.h @ONLY)
if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(MARVOLET_MANIFEST_ARCH amd64)
  else()
    set(MARVOLET_MANIFEST_ARCH x86)
  endif()
  configure_file(${MARVOLET_SOURCE_DIR}/res/marvolet.manifest.in
    ${MARVOLET_GENERATED_DIR}/marvolet.manifest @ONLY)
endif()

# Windres's include path for a script that reads the version: the generated header and res/.
function(marvolet_version_includes target)
  target_include_directories(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${MARVOLET_GENERATED_DIR}>
    $<$<COMPILE_LANGUAGE:RC>:${MARVOLET_SOURCE_DIR}/res>)
endfunction()

# A filter DLL's version resource, from the shared template.
function(marvolet_server_version name)
  set(MARVOLET_SERVER_NAME ${name})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  configure_file(${MARVOLET_SOURCE_DIR}/res/ServerVersion.rc.in ${script} @ONLY)
  target_sources(${name} PRIVATE ${script})
  marvolet_version_includes(${name})
  set_source_files_properties(${script} TARGET_DIRECTORY ${name} PROPERTIES OBJECT_DEPENDS
    "${MARVOLET_GENERATED_DIR}/marvolet_version.h;${MARVOLET_SOURCE_DIR}/res/VersionInfo.rc")
endfunction()
