# Fails when the plug-in program holds code of the stand-in host, of the
# harness or of the message blocks' reader: they are the other end, and the
# plug-in links none of them. Run as
#   cmake -DNM=nm -DPROGRAM=Twinfold -P no_standin_code.cmake
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} cannot read the symbols of ${PROGRAM}")
endif()
# The plug-in's own code must be seen, or the look-up proves nothing.
if(NOT symbols MATCHES "MirrorSelection")
  message(FATAL_ERROR "no MirrorSelection among the symbols of ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(standin::|harness::|ParseMessageBlocks)[^\n]*" found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${PROGRAM} holds code that is not the plug-in's:\n${lines}")
endif()
