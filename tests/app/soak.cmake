# A long in-process run of the dashboard: a million ticks through Update and View.
kaldorex_test(app_soak_test SOURCES soak_test.cpp LIBS app)
# Sanitized builds run several times slower: the soak scales its tick count down.
if(KALDOREX_SANITIZE)
  target_compile_definitions(app_soak_test PRIVATE KALDOREX_SANITIZED)
endif()
