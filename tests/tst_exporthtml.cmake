include(${CMAKE_CURRENT_SOURCE_DIR}/support/gumbo.cmake)
