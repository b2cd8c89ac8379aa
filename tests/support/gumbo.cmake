# Links ${name} with gumbo, the HTML5 parser the HTML checks read output with.
if(NOT TARGET PkgConfig::GUMBO)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET GLOBAL gumbo)
endif()
target_link_libraries(${name} PRIVATE PkgConfig::GUMBO)
