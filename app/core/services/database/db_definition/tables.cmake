# The table declarations. Adding a table is adding its declaration file under tables/, its name
# here and its entities in schema_plan.cpp (the one list of positions, sync keys and triggers);
# the table, row and companion classes are generated at build time.
set(kordavel_table_declarations
  stock_delta
  # schema lifecycle, change capture and the core tables
  sync_suppress
  sync_outbox
  integrations
  file
  country
  currency
  address
  tax
  account
  account_move
  account_move_line
  partner
  user
  company
  capital_movement_fx
  sync_state
  # Cash register tables (schema entities 25 to 34, in this order).
  cash_station
  cash_users
  cash_registers
  cash_sessions
  cash_movements
  cash_transfers
  cash_counts
  cash_closings
  cash_audit_logs
  cash_settings
  # Product, stock and sales document tables, in schema order (their entity positions).
  product_category
  product_catalog
  product
  coupon
  coupon_redemption
  stock_adjustment
  order
  order_line
  quote
  quote_line
  ticket
  invoice
  invoice_line
  ticket_line
  delivery
  stock_move
  warehouse
  stock_move_line
  stock_recipe
  stock_recipe_line
  stock_transformation
  stock_transformation_line
  lot
  delivery_line
  tamsira_category
  payment
  # Synchronisation bookkeeping added after the first schema: journal entries waiting for their
  # source document, and the change-feed entries this device could not apply.
  sync_move_source
  sync_feed_refusal
  # The journal's totals per account and month, kept by triggers on its lines.
  account_balance
  invoice_state_count
)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kordavel_db_dir ${CMAKE_CURRENT_LIST_DIR})
set(kordavel_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(kordavel_generated_subdir ${kordavel_generated_dir}/core/services/database/db_definition)
set(kordavel_generator ${CMAKE_SOURCE_DIR}/tools/generate_tables.py)

# The generated sources compile as a few translation units that include them, which saves
# parsing the same headers once per table.
set(KORDAVEL_TABLE_UNITS 4 CACHE STRING "Translation units of the generated table sources (0: one per table)")

set(kordavel_table_inputs)
set(kordavel_table_sources ${kordavel_generated_subdir}/db_definition.g.cpp)
set(kordavel_table_outputs ${kordavel_generated_subdir}/db_definition.g.h)
foreach(name IN LISTS kordavel_table_declarations)
  list(APPEND kordavel_table_inputs ${kordavel_db_dir}/tables/${name}.json)
  list(APPEND kordavel_table_outputs ${kordavel_generated_subdir}/tables/${name}.g.h)
  list(APPEND kordavel_table_sources ${kordavel_generated_subdir}/tables/${name}.g.cpp)
endforeach()
set(kordavel_table_units)
if(KORDAVEL_TABLE_UNITS GREATER 0)
  math(EXPR kordavel_last_unit "${KORDAVEL_TABLE_UNITS} - 1")
  foreach(i RANGE ${kordavel_last_unit})
    list(APPEND kordavel_table_units ${kordavel_generated_subdir}/tables_unity_${i}.g.cpp)
  endforeach()
  set_source_files_properties(${kordavel_table_sources} PROPERTIES HEADER_FILE_ONLY ON)
endif()

add_custom_command(
  OUTPUT ${kordavel_table_outputs} ${kordavel_table_sources} ${kordavel_table_units}
  COMMAND Python3::Interpreter ${kordavel_generator}
    --converters ${kordavel_db_dir}/converters.json
    --out ${kordavel_generated_subdir}
    --unity ${KORDAVEL_TABLE_UNITS}
    ${kordavel_table_inputs}
  DEPENDS ${kordavel_generator} ${kordavel_db_dir}/converters.json ${kordavel_table_inputs}
  COMMENT "Generating the table, row and companion classes"
  VERBATIM)

target_sources(app PRIVATE ${kordavel_table_outputs} ${kordavel_table_sources}
  ${kordavel_table_units})
target_include_directories(app_interface INTERFACE ${kordavel_generated_dir})
