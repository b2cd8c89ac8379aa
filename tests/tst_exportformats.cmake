# The exports are read back by the readers of their formats: YAML (yaml-cpp) and CommonMark
# (cmark) for Markdown, libcsv for CSV, gumbo for HTML.
include(${CMAKE_CURRENT_SOURCE_DIR}/support/gumbo.cmake)
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::CMARK)
    pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET GLOBAL libcmark)
endif()
find_package(yaml-cpp REQUIRED)
find_library(CSV_LIBRARY csv REQUIRED)
target_link_libraries(${name} PRIVATE PkgConfig::CMARK yaml-cpp ${CSV_LIBRARY})
