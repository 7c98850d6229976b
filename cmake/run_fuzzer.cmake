# Runs one fuzzer (see fuzz.cmake) for SECONDS: the committed seeds are copied into the fuzzer's
# scratch corpus in the build tree, which is the only folder the fuzzer writes, so inputs it finds
# stay there for the next run and the seeds are never touched. Any sanitizer report, hang (10 s on
# one input) or abort of the target fails the run; the input that did it is left in the scratch
# folder as crash-*, timeout-* or oom-*.
#   cmake -DSECONDS=<n> -P build/tests/fuzz/<name>.cmake
file(MAKE_DIRECTORY ${SCRATCH})
if(EXISTS ${SEEDS})
  file(GLOB seeds ${SEEDS}/*)
  file(COPY ${seeds} DESTINATION ${SCRATCH})
endif()
set(options -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
            -artifact_prefix=${SCRATCH}/)
if(DICT)
  list(APPEND options -dict=${DICT})
endif()
execute_process(COMMAND ${FUZZER} ${options} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${SCRATCH}")
endif()
