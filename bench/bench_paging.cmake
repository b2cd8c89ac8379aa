# The paging benchmark makes its home with the test helpers and loads the window from qml/.
target_link_libraries(bench_paging PRIVATE vesperly_testsupport Qt5::Quick)
target_compile_definitions(bench_paging PRIVATE VESPERLY_QML_DIR="${CMAKE_SOURCE_DIR}/qml")
