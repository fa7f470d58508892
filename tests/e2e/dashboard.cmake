kaldorex_test(dashboard_e2e_test SOURCES dashboard_test.cpp LIBS test_support)
target_compile_definitions(dashboard_e2e_test PRIVATE KALDOREX_BINARY="$<TARGET_FILE:kaldorex>")
add_dependencies(dashboard_e2e_test kaldorex)
