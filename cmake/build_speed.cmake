# One precompiled header for the application and everything that links it: the Qt, QCoro and
# standard headers that most sources include. It is built once, with the application library's
# flags, and reused by the test programs and benchmarks.
set(kordavel_precompiled_headers
  <algorithm> <coroutine> <deque> <exception> <functional> <map> <memory> <mutex> <optional>
  <stdexcept> <string> <type_traits> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QLocale> <QMap> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QWidget>
  <QCoro/QCoroTask> <QCoro/QCoroSignal>)

# The first target given owns the header; every later one reuses it. A reusing target must
# compile with the owner's flags: position-independent code like the owner (-fPIC, not -fPIE)
# and the owner's definitions, which it has by linking the owner.
function(kordavel_use_precompiled_headers target)
  get_property(owner GLOBAL PROPERTY kordavel_pch_owner)
  if(NOT owner)
    target_precompile_headers(${target} PRIVATE ${kordavel_precompiled_headers})
    set_property(GLOBAL PROPERTY kordavel_pch_owner ${target})
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

# Compiles a target's sources several to one file. File-local names (anonymous namespaces,
# static functions) must then differ between the files of one target. The batch size is the
# target's UNITY_BUILD_BATCH_SIZE as it stands once its folder is read (a suite.cmake may change
# it, and sources may be added after this call).
function(kordavel_unity_build target batch_size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch_size})
  # A file-local type used by a class of another included file is fine within one unit.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # A deferred call reads its arguments' variables when it runs: the name is written in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kordavel_write_unity_batches [[${target}]])")
endfunction()

# The batches are written here rather than by CMake's UNITY_BUILD, whose batches include each
# source by its absolute path: a clone in another folder then missed every batch in the compiler
# cache. Each source is included by its path from the batch's folder, the same text in every clone
# whose build folder sits at the same place in its tree. The sources batched and their order are
# those CMake takes: the target's C++ sources in order, without those skipped, compiled only as
# headers, or given flags of their own. Batch files keep CMake's names (unity_N_cxx.cxx), which
# name their static constructors in app/start_functions.txt, and are rewritten only when their
# text changes.
function(kordavel_write_unity_batches target)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir ${binary_dir}/Unity/${target})
  set(own_flags COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
  set(batched)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc|C|c\\+\\+)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
    set(alone OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY ${own_flags})
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(property IN_LIST own_flags AND NOT value STREQUAL "NOTFOUND")
        set(alone ON)
      elseif(NOT property IN_LIST own_flags AND value)
        set(alone ON)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND batched ${source})
    endif()
  endforeach()
  # A batched source is compiled only through its batch.
  if(batched)
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES
      HEADER_FILE_ONLY ON)
  endif()
  set(index 0)
  set(batch_files)
  list(LENGTH batched count)
  while(count GREATER 0)
    set(text "/* The sources of one unit of ${target}, by their paths from here. */\n")
    foreach(i RANGE 1 ${batch_size})
      if(count EQUAL 0)
        break()
      endif()
      list(POP_FRONT batched source)
      math(EXPR count "${count} - 1")
      file(RELATIVE_PATH path ${batch_dir} ${source})
      string(APPEND text "\n#include \"${path}\"\n")
    endforeach()
    set(batch_file ${batch_dir}/unity_${index}_cxx.cxx)
    file(CONFIGURE OUTPUT ${batch_file} CONTENT "${text}" @ONLY)
    list(APPEND batch_files ${batch_file})
    math(EXPR index "${index} + 1")
  endwhile()
  if(batch_files)
    target_sources(${target} PRIVATE ${batch_files})
  endif()
endfunction()

# The unit that gathers a target's moc output is all but empty in a target with few or no
# Q_OBJECT classes (the test programs have none): loading the precompiled header (about 7 s of
# CPU) would be nearly its whole cost.
function(kordavel_moc_unit_without_precompiled_header target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
