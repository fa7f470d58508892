# Fault tests: the real dashboard on a pseudo-terminal under signals, lost terminals, size storms and pastes.
kaldorex_test(faults_e2e_test SOURCES faults_test.cpp LIBS test_support ui)
target_compile_definitions(faults_e2e_test PRIVATE KALDOREX_BINARY="$<TARGET_FILE:kaldorex>")
add_dependencies(faults_e2e_test kaldorex)
# Sanitized builds run several times slower: the test scales its largest input down.
if(KALDOREX_SANITIZE)
  target_compile_definitions(faults_e2e_test PRIVATE KALDOREX_SANITIZED)
endif()
