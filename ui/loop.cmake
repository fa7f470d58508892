# ui: the loop (queue, commands, painter, run order) and this platform's terminal backend.
if(WIN32)
  set(KALDOREX_UI_BACKEND windows/console.cpp windows/console_input.cpp windows/records.cpp windows/system.cpp)
else()
  set(KALDOREX_UI_BACKEND posix/terminal.cpp posix/crash.cpp posix/system.cpp)
endif()

# The alarm the paint and timer threads sleep on: a kernel timer on Linux, a condition variable elsewhere.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(KALDOREX_UI_ALARM alarm_timerfd.cpp)
else()
  set(KALDOREX_UI_ALARM alarm_wait.cpp)
endif()

add_library(ui STATIC runtime.cpp painter.cpp tasks.cpp ${KALDOREX_UI_ALARM} ${KALDOREX_UI_BACKEND})
target_link_libraries(ui PUBLIC ui_text Threads::Threads)
kaldorex_warnings(ui)
if(NOT WIN32)
  # Names the frames of a panic's stack trace.
  target_link_options(ui INTERFACE -rdynamic)
endif()
