# The plug-in class itself, not only its C export.
target_link_libraries(${suite} PRIVATE norvane_shared_plugin_core)
