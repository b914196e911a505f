# Project-wide compiler settings and the helpers every subsystem uses to declare targets and
# tests, so that a folder's CMakeLists.txt stays a list of what it builds.

set(MARVOLET_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH MARVOLET_SOURCE_DIR)

# The Wine prefix, session state and generated media live under the top (host) build tree.
if(NOT DEFINED MARVOLET_TOP_BINARY_DIR)
  set(MARVOLET_TOP_BINARY_DIR ${CMAKE_BINARY_DIR})
endif()
set(MARVOLET_WINE_DIR ${MARVOLET_TOP_BINARY_DIR}/wine)
set(MARVOLET_MEDIA_DIR ${MARVOLET_TOP_BINARY_DIR}/media)
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)

if(WIN32)
  set(MARVOLET_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVOLET_SOURCE_DIR}/scripts/wine-run --wine-dir ${MARVOLET_WINE_DIR})
else()
  set(MARVOLET_ARCH host)
endif()

# Warnings as errors on our own targets only (GoogleTest's sources keep their own flags).
function(marvolet_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE
      WIN32_LEAN_AND_MEAN NOMINMAX NO_DSHOW_STRSAFE _WIN32_WINNT=0x0601 WINVER=0x0601)
  else()
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library of ours. PLATFORM_FREE ones are built on the host as well and include no Windows
# header; the others exist only in the Windows builds.
function(marvolet_library name)
  cmake_parse_arguments(ARG "PLATFORM_FREE" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PLATFORM_FREE AND NOT WIN32)
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${MARVOLET_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  marvolet_target_options(${name})
endfunction()

# An in-process COM server DLL on the kit: the kit supplies its entry point and four exports
# (kit/ComServerExports.cpp), which serve the g_kitServerClasses table its SOURCES define.
#   marvolet_com_server(name SOURCES ... [LIBS ...] [TEST_ONLY] [OWN_EXPORTS])  builds name.dll
# A TEST_ONLY server is for tests to load: neither listed nor shipped. An OWN_EXPORTS server's
# SOURCES define the entry point and the exports themselves (a test's server that misbehaves).
function(marvolet_com_server name)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST_ONLY;OWN_EXPORTS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_OWN_EXPORTS)
    list(APPEND ARG_SOURCES ${MARVOLET_SOURCE_DIR}/kit/ComServerExports.cpp)
  endif()
  add_library(${name} SHARED ${ARG_SOURCES} ${MARVOLET_SOURCE_DIR}/kit/ComServer.def)
  # Beside marvolet.exe, where the player finds its filters when they are not registered.
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
  target_include_directories(${name} PRIVATE ${MARVOLET_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kit ${ARG_LIBS})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # The .def names the exports undecorated; stdcall's @N suffixes are matched and dropped.
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
  endif()
  marvolet_target_options(${name})
  marvolet_server_version(${name})
  if(ARG_TEST_ONLY)
    return()
  endif()
  # Shipped in the release packages (package/), which install what the list below names.
  set_property(GLOBAL APPEND PROPERTY MARVOLET_SHIPPED_SERVERS ${name})
  # Listed for scripts/register-servers, which registers every server in the project's prefix.
  set_property(GLOBAL APPEND_STRING PROPERTY MARVOLET_COM_SERVERS "$<TARGET_FILE:${name}>\n")
endfunction()

# Copies the DLLs that the targets dlls build beside the program that target exe builds, after
# each build of it (a test program that loads them from its own folder, as the player does).
function(marvolet_copy_beside exe)
  foreach(dll IN LISTS ARGN)
    add_dependencies(${exe} ${dll})
    add_custom_command(TARGET ${exe} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> $<TARGET_FILE_DIR:${exe}>
      VERBATIM)
  endforeach()
endfunction()

# GoogleTest from the machine's sources, built once per build tree with the build's compiler.
macro(marvolet_use_googletest)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT WIN32)
      foreach(t gtest gtest_main gmock gmock_main)
        target_compile_options(${t} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
      endforeach()
    endif()
  endif()
endmacro()

# Records a test. In the Windows builds every test is also written to marvolet_tests.cmake,
# which the host build's CTest includes, so one ctest run covers all three builds.
#   marvolet_add_test(NAME n COMMAND target-or-program args... [LOCK res...] [TIMEOUT s]
#                     [FIXTURES fx...] [ENVIRONMENT k=v...])
function(marvolet_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND;LOCK;FIXTURES;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # MARVOLET_HEAP_CHECK: every Windows program of a test runs under Wine's heap checks and
  # fails on a heap error Wine reports (scripts/wine-run, tests/e2e/support/marvolet_e2e.py).
  set(env "MARVOLET_MEDIA_DIR=${MARVOLET_MEDIA_DIR}" "MARVOLET_WINE_DIR=${MARVOLET_WINE_DIR}"
          "MARVOLET_SOURCE_DIR=${MARVOLET_SOURCE_DIR}" "MARVOLET_HEAP_CHECK=1" ${ARG_ENVIRONMENT})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_LOCK)
    set_tests_properties(${ARG_NAME} PROPERTIES RESOURCE_LOCK "${ARG_LOCK}")
  endif()
  if(NOT WIN32)
    if(ARG_FIXTURES)
      set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
    return()
  endif()
  # Spell the command out for the host build's CTest: a target runs through the emulator.
  list(POP_FRONT ARG_COMMAND first)
  if(TARGET ${first})
    set(cmd ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${first}> ${ARG_COMMAND})
  else()
    set(cmd ${first} ${ARG_COMMAND})
  endif()
  set(line "add_test([==[${MARVOLET_ARCH}.${ARG_NAME}]==]")
  foreach(part IN LISTS cmd)
    string(APPEND line " [==[${part}]==]")
  endforeach()
  string(APPEND line ")\nset_tests_properties([==[${MARVOLET_ARCH}.${ARG_NAME}]==] PROPERTIES"
    " TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED [==[wine_session;media;${ARG_FIXTURES}]==]"
    " LABELS [==[${MARVOLET_ARCH}]==]")
  string(APPEND line " ENVIRONMENT [==[${env}]==]")
  string(APPEND line " WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]")
  # Tests that show windows of their own share one Wine desktop: keep them apart.
  if(ARG_LOCK)
    string(APPEND line " RESOURCE_LOCK [==[${ARG_LOCK}]==]")
  endif()
  string(APPEND line ")\n")
  set_property(GLOBAL APPEND_STRING PROPERTY MARVOLET_TEST_LIST "${line}")
endfunction()

function(marvolet_write_test_list)
  get_property(content GLOBAL PROPERTY MARVOLET_TEST_LIST)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/marvolet_tests.cmake CONTENT "${content}")
  get_property(servers GLOBAL PROPERTY MARVOLET_COM_SERVERS)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/marvolet_com_servers.txt CONTENT "${servers}")
endfunction()

# A host unit test: GoogleTest under AddressSanitizer and UndefinedBehaviorSanitizer.
function(marvolet_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  marvolet_use_googletest()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  target_include_directories(${name} PRIVATE ${MARVOLET_SOURCE_DIR})
  marvolet_target_options(${name})
  marvolet_add_test(NAME unit.${name} COMMAND ${name})
endfunction()

# A Windows test program: GoogleTest built with MinGW, run under Wine. LOOPBACK_HTTP runs it
# inside the tests' HTTP server on 127.0.0.1, which serves the test media (MARVOLET_HTTP_BASE).
#   marvolet_win_test(name SOURCES ... LIBS ... [LOCK desktop] [TIMEOUT s] [FIXTURES fx...]
#                     [LOOPBACK_HTTP])
function(marvolet_win_test name)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "LOOPBACK_HTTP" "TIMEOUT" "SOURCES;LIBS;LOCK;FIXTURES" ${ARGN})
  marvolet_use_googletest()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  target_include_directories(${name} PRIVATE ${MARVOLET_SOURCE_DIR})
  marvolet_target_options(${name})
  set(extra)
  if(ARG_LOCK)
    list(APPEND extra LOCK ${ARG_LOCK})
  endif()
  if(ARG_TIMEOUT)
    list(APPEND extra TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_FIXTURES)
    list(APPEND extra FIXTURES ${ARG_FIXTURES})
  endif()
  if(ARG_LOOPBACK_HTTP)
    marvolet_add_test(NAME win.${name} COMMAND python3
      ${MARVOLET_SOURCE_DIR}/tests/win/support/loopback_http.py --root ${MARVOLET_MEDIA_DIR} --
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> ${extra})
  else()
    marvolet_add_test(NAME win.${name} COMMAND ${name} ${extra})
  endif()
endfunction()
