# A stand-in application library, so that the host's behaviour can be checked on its own.
add_library(test_stub_app MODULE ${CMAKE_CURRENT_SOURCE_DIR}/host/stub_app/stub_app.cpp)
target_link_libraries(test_stub_app PRIVATE miranel_engine Qt6::Widgets Qt6::Test)
set_target_properties(test_stub_app PROPERTIES
  PREFIX "" OUTPUT_NAME app SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/stub_data)
add_dependencies(${suite} test_stub_app kordavel)
target_compile_definitions(${suite} PRIVATE
  STUB_DATA_DIR="${CMAKE_BINARY_DIR}/tests/stub_data"
  KORDAVEL_EXECUTABLE="$<TARGET_FILE:kordavel>")
