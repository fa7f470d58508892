# Fault tests: the real dashboard on a pseudo-terminal under signals, lost and stalled terminals, job
# control, size storms and pastes.
add_executable(job_shell job_shell.cpp)
kaldorex_warnings(job_shell)
kaldorex_test(faults_e2e_test SOURCES faults_test.cpp LIBS test_support ui)
target_compile_definitions(faults_e2e_test PRIVATE KALDOREX_BINARY="$<TARGET_FILE:kaldorex>"
                                                   JOB_SHELL="$<TARGET_FILE:job_shell>")
add_dependencies(faults_e2e_test kaldorex job_shell)
# Sanitized builds run several times slower: the test scales its largest input down.
if(KALDOREX_SANITIZE)
  target_compile_definitions(faults_e2e_test PRIVATE KALDOREX_SANITIZED)
endif()
