# Reads the Kindle fixtures of the tests.
target_compile_definitions(${name} PRIVATE VESPERLY_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
