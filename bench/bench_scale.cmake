# The scaling table starts the app on the test helpers' X server and runs the floor SQL bare
# through the SQLite C API.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(bench_scale PRIVATE vesperly_testsupport PkgConfig::SQLITE3)
