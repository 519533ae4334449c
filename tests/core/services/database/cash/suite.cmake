# Two large test sources: one unit each, so that they compile side by side.
set_target_properties(${suite} PROPERTIES UNITY_BUILD_BATCH_SIZE 1)
