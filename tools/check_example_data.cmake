# Runs the example data generator into OUTPUT and fails unless its files equal those in COMMITTED.
# To refresh the committed files: make_example_data examples/data
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_example_data failed: ${result}")
endif()
foreach(name sprites.bmp slide-8.bmp slide-16.bmp slide-24.bmp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/${name} ${COMMITTED}/${name}
    RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "${COMMITTED}/${name} is not what make_example_data writes; run make_example_data examples/data")
  endif()
endforeach()
