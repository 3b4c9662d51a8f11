# Writes OUTPUT, INPUT compressed as Debian wants it: gzip -9 without a name
# or a time stamp in its header, so the same input gives the same bytes.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P GzipFile.cmake
execute_process(COMMAND gzip -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip could not compress ${INPUT}: ${result}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
