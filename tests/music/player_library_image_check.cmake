# The player DLL as the program embeds it, read from outside with objdump -p: it exports the four
# entry points by name and nothing else (no export by ordinal alone), and every library it imports
# is one that the system provides (here: one of Wine's own DLLs), so that mapping it on a machine
# without the compiler's runtime libraries finds every import.
# cmake -DOBJDUMP=... -DLIBRARY=musicplayer.dll -DSYSTEM_DLLS=<folder of Wine's DLLs> -P player_library_image_check.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()

string(REGEX MATCH "Export Address Table[ \t]+([0-9a-fA-F]+)" found "${dump}")
set(address_count ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[Name Pointer/Ordinal\\] Table[ \t]+([0-9a-fA-F]+)" found "${dump}")
set(name_count ${CMAKE_MATCH_1})
if(NOT address_count OR NOT address_count STREQUAL name_count)
  message(FATAL_ERROR "exports: ${address_count} addresses, ${name_count} names: some are exported by ordinal alone")
endif()

# The names, from the lines "[   n] name" under "[Ordinal/Name Pointer] Table".
# Brackets would group a CMake list's items, so the lines become names before anything is listed.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)+" table "${dump}")
string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]+)\n" "\\1;" exported "${table}")
string(REPLACE "[Ordinal/Name Pointer] Table\n" "" exported "${exported}")
list(REMOVE_ITEM exported "")
list(SORT exported)
set(expected getOSMEChannelVU playOSMEMusicMem setOSMEVolume stopOSMEMusic)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports: [${exported}], expected [${expected}]")
endif()

file(GLOB system_files RELATIVE ${SYSTEM_DLLS} ${SYSTEM_DLLS}/*.dll)
string(TOLOWER "${system_files}" system_files)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found: is this a DLL?")
endif()
foreach(import ${imports})
  string(SUBSTRING "${import}" 10 -1 library)
  string(TOLOWER "${library}" lower)
  if(NOT lower IN_LIST system_files)
    message(FATAL_ERROR "imports ${library}, which the system does not provide")
  endif()
  message(STATUS "imports ${library}")
endforeach()
message(STATUS "exports ${exported}")
