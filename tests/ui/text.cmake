kaldorex_test(ui_text_test SOURCES keys_test.cpp width_test.cpp frame_test.cpp LIBS ui_text)
