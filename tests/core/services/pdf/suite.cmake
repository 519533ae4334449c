# One page of each document is rendered here for a look by eye.
target_compile_definitions(${suite} PRIVATE
  KORDAVEL_PDF_PREVIEW_DIR="${CMAKE_BINARY_DIR}/pdf_previews")
