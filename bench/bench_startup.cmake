# The start-up benchmark runs the app on the test helpers' X server.
target_link_libraries(bench_startup PRIVATE vesperly_testsupport)
