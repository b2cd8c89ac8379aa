# The floor of every figure: the same SQL through the bare SQLite C API.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(${name} PRIVATE PkgConfig::SQLITE3)
