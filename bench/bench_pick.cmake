# The pick benchmark drives the real app with the test helpers (X server, notification service).
target_link_libraries(bench_pick PRIVATE vesperly_testsupport)
