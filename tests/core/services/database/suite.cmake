# A table declared for the tests only: every column kind, a secret column and a table constraint.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(sample_decl ${CMAKE_CURRENT_SOURCE_DIR}/core/services/database/test_tables/sample_row.json)
set(sample_out ${CMAKE_CURRENT_BINARY_DIR}/generated_test/core/services/database/db_definition)
add_custom_command(
  OUTPUT ${sample_out}/tables/sample_row.g.h ${sample_out}/tables/sample_row.g.cpp
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/generate_tables.py --tables-only
    --converters ${CMAKE_SOURCE_DIR}/app/core/services/database/db_definition/converters.json
    --out ${sample_out} ${sample_decl}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/generate_tables.py ${sample_decl}
  VERBATIM)
target_sources(${suite} PRIVATE ${sample_out}/tables/sample_row.g.h
  ${sample_out}/tables/sample_row.g.cpp)
target_include_directories(${suite} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated_test)
