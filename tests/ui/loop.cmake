# The loop in process: command tasks, the painter shell and whole runs on a scripted terminal.
# Whole runs read the screen back through tests/support (libvterm), which Windows builds do not have.
kaldorex_test(ui_loop_test
  SOURCES loop_tasks_test.cpp loop_painter_test.cpp $<$<NOT:$<PLATFORM_ID:Windows>>:loop_run_test.cpp>
  LIBS ui $<$<NOT:$<PLATFORM_ID:Windows>>:test_support>)

# The alarm as this platform's ui library has it and, on Linux, the condition-variable alarm of the others.
kaldorex_test(ui_alarm_test SOURCES alarm_test.cpp LIBS ui)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  kaldorex_test(ui_alarm_wait_test SOURCES alarm_test.cpp "${PROJECT_SOURCE_DIR}/ui/alarm_wait.cpp"
    LIBS ui_text Threads::Threads)
endif()
