include(${CMAKE_SOURCE_DIR}/tests/support/gumbo.cmake)
