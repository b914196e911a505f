# The host build drives the two Windows builds and owns the test session they run in.
include(ExternalProject)

foreach(arch i686 x86_64)
  ExternalProject_Add(windows_${arch}
    SOURCE_DIR ${MARVOLET_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${arch}
    CMAKE_ARGS
      -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${MARVOLET_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DMARVOLET_TOP_BINARY_DIR=${CMAKE_BINARY_DIR}
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_BINARY_DIR}/${arch}/marvolet_tests.cmake)
endforeach()

# One Xvfb display and one persistent wineserver for the whole run, private to this build
# tree; every Windows test requires them. The media fixture generates the test clips.
add_test(NAME session.start COMMAND ${MARVOLET_SOURCE_DIR}/scripts/session start ${MARVOLET_WINE_DIR})
add_test(NAME session.stop COMMAND ${MARVOLET_SOURCE_DIR}/scripts/session stop ${MARVOLET_WINE_DIR})
set_tests_properties(session.start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 600)
set_tests_properties(session.stop PROPERTIES FIXTURES_CLEANUP wine_session)
add_test(NAME media.make COMMAND ${MARVOLET_SOURCE_DIR}/scripts/make-media ${MARVOLET_MEDIA_DIR})
set_tests_properties(media.make PROPERTIES FIXTURES_SETUP media TIMEOUT 600)
add_test(NAME media.audio COMMAND ${MARVOLET_SOURCE_DIR}/scripts/make-audio-media ${MARVOLET_MEDIA_DIR}/audio)
set_tests_properties(media.audio PROPERTIES FIXTURES_SETUP audio_media TIMEOUT 600)
