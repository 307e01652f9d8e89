cmake_minimum_required(VERSION 3.25)
# The program's PE subsystem, as its optional header gives it: 3 for a
# console program, which Windows gives a console when it starts it; 2 for a
# Windows program, which it starts without one.
#
#   cmake -DEXE=<exe> -DOBJDUMP=<objdump> -DSUBSYSTEM=<2|3> -P check_subsystem.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
if(NOT dump MATCHES "\nSubsystem[ \t]+([0-9a-fA-F]+)[ \t]*([^\n]*)")
  message(FATAL_ERROR "no Subsystem in the PE header of ${EXE}")
endif()
math(EXPR subsystem "0x${CMAKE_MATCH_1}")
message(STATUS "Subsystem ${subsystem} ${CMAKE_MATCH_2}")
if(NOT subsystem EQUAL SUBSYSTEM)
  message(FATAL_ERROR "${EXE} has subsystem ${subsystem} ${CMAKE_MATCH_2}, expected ${SUBSYSTEM}")
endif()
