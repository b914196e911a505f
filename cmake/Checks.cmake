# Source checks, run by the host build's ctest beside the tests: the code's format, and
# clang-tidy over the product's sources as the i686 cross build compiles them.
add_test(NAME check.format COMMAND ${MARVOLET_SOURCE_DIR}/scripts/check-format ${MARVOLET_SOURCE_DIR})
add_test(NAME check.tidy COMMAND ${MARVOLET_SOURCE_DIR}/scripts/check-tidy
  --build ${CMAKE_BINARY_DIR}/i686 --jobs 4)
set_tests_properties(check.format check.tidy PROPERTIES LABELS check)
set_tests_properties(check.tidy PROPERTIES PROCESSORS 4 TIMEOUT 600)
