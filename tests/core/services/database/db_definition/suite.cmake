# The largest test sources of the tree: compiled two by two, so that a build on few cores does not
# end waiting for one unit that holds them all.
set_target_properties(${suite} PROPERTIES UNITY_BUILD_BATCH_SIZE 2)
