# Compiles the German locale (decimal comma) into FOLDER/de_DE.UTF-8 once
# for a test run, for the tests that read the user's decimal separator.
# Where localedef cannot build it, FOLDER is left without it and those
# tests skip. Run as
#   cmake -DFOLDER=build/native/test-locales -P compile_locale.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND localedef -i de_DE -f UTF-8 ${FOLDER}/de_DE.UTF-8
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  file(REMOVE_RECURSE ${FOLDER}/de_DE.UTF-8)
  message(STATUS "localedef could not build de_DE here (${failed})")
endif()
