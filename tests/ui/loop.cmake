# The loop in process: command tasks, the painter shell and whole runs on a scripted terminal.
kaldorex_test(ui_loop_test
  SOURCES loop_tasks_test.cpp loop_painter_test.cpp loop_run_test.cpp
  LIBS ui test_support)
