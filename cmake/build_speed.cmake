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
# static functions) must then differ between the files of one target.
function(kordavel_unity_build target batch_size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  # A file-local type used by a class of another included file is fine within one unit.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# The unit that gathers a target's moc output is all but empty in a target with few or no
# Q_OBJECT classes (the test programs have none): loading the precompiled header (about 7 s of
# CPU) would be nearly its whole cost.
function(kordavel_moc_unit_without_precompiled_header target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
