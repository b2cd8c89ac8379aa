# The baseline renderer: libcmark, the reference CommonMark implementation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
target_link_libraries(${name} PRIVATE PkgConfig::CMARK)
