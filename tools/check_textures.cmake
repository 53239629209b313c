# Runs the texture generator into OUTPUT and fails unless its files equal those in COMMITTED.
# To refresh the committed files: make_textures app/data
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_textures failed: ${result}")
endif()
foreach(name texture1.bmp texture2.bmp tileview.ico)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/${name} ${COMMITTED}/${name}
    RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "${COMMITTED}/${name} is not what make_textures writes; run make_textures app/data")
  endif()
endforeach()
