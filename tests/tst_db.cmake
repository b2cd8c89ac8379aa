# The page cache of the connection is read through the SQLite C API.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(tst_db PRIVATE PkgConfig::SQLITE3)
