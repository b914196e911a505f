# Makes one architecture's release pair: stages the player and every server DLL listed by the
# build (stripped), writes the installer's list of servers, runs makensis,
# and zips the staged folder. Run by the build as
#   cmake -DVERSION= -DARCH= -DBASE= -DPLAYER= -DSERVER_LIST= -DSTRIP= -DMAKENSIS= -DSCRIPT=
#         -DICON= -DOUT_DIR= -P Stage.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var VERSION ARCH BASE PLAYER SERVER_LIST STRIP MAKENSIS SCRIPT ICON OUT_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "Stage.cmake: ${var} is not set")
  endif()
endforeach()

set(stage_root ${OUT_DIR}/stage-${BASE})
set(stage ${stage_root}/${BASE})
file(REMOVE_RECURSE ${stage_root})
file(MAKE_DIRECTORY ${stage})

function(stage_binary source)
  cmake_path(GET source FILENAME name)
  string(TOLOWER "${name}" lower)
  if(lower IN_LIST staged_lower)
    message(FATAL_ERROR "Stage.cmake: two binaries named ${name}")
  endif()
  file(COPY_FILE ${source} ${stage}/${name})
  execute_process(COMMAND ${STRIP} --strip-all ${stage}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Stage.cmake: ${STRIP} ${name} failed")
  endif()
  set(staged_lower ${staged_lower} ${lower} PARENT_SCOPE)
endfunction()

set(staged_lower)
stage_binary(${PLAYER})

# One server DLL a line; the installer registers and unregisters each through the macro it
# passes to MARVOLET_SERVERS.
file(STRINGS ${SERVER_LIST} servers)
set(nsh "; The filter DLLs of this build, written by Stage.cmake.\n")
string(APPEND nsh "!macro MARVOLET_SERVERS EACH\n")
foreach(dll IN LISTS servers)
  if(dll STREQUAL "")
    continue()
  endif()
  stage_binary(${dll})
  cmake_path(GET dll FILENAME name)
  string(APPEND nsh "  !insertmacro \${EACH} \"${name}\"\n")
endforeach()
string(APPEND nsh "!macroend\n")
file(WRITE ${stage_root}/servers.nsh "${nsh}")

set(setup ${OUT_DIR}/${BASE}-setup.exe)
set(zip ${OUT_DIR}/${BASE}.zip)
file(REMOVE ${setup} ${zip})
execute_process(
  COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DARCH=${ARCH} -DSTAGE=${stage}
    -DSERVERS=${stage_root}/servers.nsh -DICON=${ICON} -DOUTFILE=${setup} ${SCRIPT}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Stage.cmake: makensis failed")
endif()

# The zip holds one folder, named like the zip, so that unpacking it spills nothing.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${BASE}
  WORKING_DIRECTORY ${stage_root}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Stage.cmake: zipping ${BASE} failed")
endif()
