# The expected export files, compared byte for byte.
target_compile_definitions(${suite} PRIVATE
  KORDAVEL_CASH_REPORT_FILES="${dir}/expected")
