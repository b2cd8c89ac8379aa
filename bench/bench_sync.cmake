# The store benchmarks' text generator reads through the SQLite C API.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(bench_sync PRIVATE PkgConfig::SQLITE3)
