# Runs COMMAND with ARGUMENTS (a list) and passes only when it exits with
# STATUS (0 when not given), prints exactly EXPECTED and a line feed on
# standard output, and nothing on standard error. ctest's own
# PASS_REGULAR_EXPRESSION ignores the exit status, so a run that printed
# the right text and then failed would pass with it.
#
#   cmake -DCOMMAND=prog -DARGUMENTS=--version "-DEXPECTED=prog 1.0" -P ExpectOutput.cmake
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
execute_process(COMMAND "${COMMAND}" ${ARGUMENTS}
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE status)
set(failed FALSE)
if(NOT status STREQUAL "${STATUS}")
  message(SEND_ERROR "exit status ${status}, expected ${STATUS}")
  set(failed TRUE)
endif()
if(NOT out STREQUAL "${EXPECTED}\n")
  message(SEND_ERROR "standard output was [${out}], expected [${EXPECTED}\\n]")
  set(failed TRUE)
endif()
if(NOT err STREQUAL "")
  message(SEND_ERROR "standard error was [${err}], expected nothing")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${COMMAND} ${ARGUMENTS} did not print and exit as expected")
endif()
