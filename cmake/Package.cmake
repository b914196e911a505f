# Release packages (package/): an NSIS installer and a zip of the player and a list of server
# DLLs, made by package/Stage.cmake.

# The packages' name without its ending: marvolet-1.2.3-win32 (-win64 for x86_64), which
# -setup.exe and .zip follow.
function(marvolet_package_base arch out_var)
  if(arch STREQUAL "x86_64")
    set(${out_var} marvolet-${PROJECT_VERSION}-win64 PARENT_SCOPE)
  else()
    set(${out_var} marvolet-${PROJECT_VERSION}-win32 PARENT_SCOPE)
  endif()
endfunction()

if(WIN32)
  find_program(MARVOLET_MAKENSIS makensis REQUIRED)
  marvolet_package_base(${CMAKE_SYSTEM_PROCESSOR} MARVOLET_PACKAGE_BASE)
  set(MARVOLET_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
  set(MARVOLET_PACKAGE_SETUP ${MARVOLET_PACKAGE_DIR}/${MARVOLET_PACKAGE_BASE}-setup.exe)
  set(MARVOLET_PACKAGE_ZIP ${MARVOLET_PACKAGE_DIR}/${MARVOLET_PACKAGE_BASE}.zip)
endif()

# A target of the default build that makes OUT_DIR/BASE-setup.exe and OUT_DIR/BASE.zip from the
# player and the DLLs that SERVER_LIST names (one path a line), built by the SERVERS targets.
#   marvolet_add_package(target BASE name OUT_DIR dir SERVER_LIST file SERVERS targets...)
function(marvolet_add_package target)
  cmake_parse_arguments(ARG "" "BASE;OUT_DIR;SERVER_LIST" "SERVERS" ${ARGN})
  set(sources ${MARVOLET_SOURCE_DIR}/package)
  get_property(image_dir GLOBAL PROPERTY MARVOLET_RESOURCE_IMAGE_DIR)
  set(setup ${ARG_OUT_DIR}/${ARG_BASE}-setup.exe)
  set(zip ${ARG_OUT_DIR}/${ARG_BASE}.zip)
  add_custom_command(
    OUTPUT ${setup} ${zip}
    COMMAND ${CMAKE_COMMAND}
      -DVERSION=${PROJECT_VERSION} -DARCH=${MARVOLET_ARCH} -DBASE=${ARG_BASE}
      -DPLAYER=$<TARGET_FILE:marvolet> -DSERVER_LIST=${ARG_SERVER_LIST} -DSTRIP=${CMAKE_STRIP}
      -DMAKENSIS=${MARVOLET_MAKENSIS} -DSCRIPT=${sources}/marvolet.nsi
      -DICON=${image_dir}/marvolet.ico -DOUT_DIR=${ARG_OUT_DIR} -P ${sources}/Stage.cmake
    DEPENDS marvolet ${ARG_SERVERS} ${ARG_SERVER_LIST} ${sources}/marvolet.nsi
      ${sources}/Stage.cmake ${image_dir}/marvolet.ico
    COMMENT "Packaging ${ARG_BASE}: installer and zip"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${setup} ${zip})
endfunction()
