# The program links neither FFmpeg, libpulse nor libpipewire, even through another
# library: its media module brings them once the window has painted. The
# module exports its entry and nothing else, so none of its copies of our
# code or of what it links can stand in for the program's.
#   cmake -DPROGRAM=<sonivara> -DMODULE=<sonivara-media.so> -DENTRY=<entry name> -P linkage.cmake
cmake_minimum_required(VERSION 3.25)
set(media_libraries "lib(avformat|avcodec|avutil|swresample|pulse|pipewire)[.-]")

function(linked file out)
  execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${file} failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

linked(${PROGRAM} program)
string(REGEX MATCHALL "[^\n\t ]*${media_libraries}[^\n\t ]*" found "${program}")
if(found)
  message(FATAL_ERROR "${PROGRAM} links media libraries: ${found}")
endif()
# The same pattern finds them where they belong.
linked(${MODULE} module)
foreach(lib avformat avcodec swresample pulse pipewire)
  if(NOT module MATCHES "lib${lib}[.-]")
    message(FATAL_ERROR "${MODULE} does not link lib${lib}: ${module}")
  endif()
endforeach()

# Defined symbols of the dynamic table: Ndx is a section number, not UND.
execute_process(COMMAND readelf --dyn-syms -W ${MODULE} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf ${MODULE} failed")
endif()
string(REPLACE "\n" ";" lines "${syms}")
set(exported "")
foreach(line ${lines})
  if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(GLOBAL|WEAK|UNIQUE) +[A-Z]+ +[0-9]+ ([^ @]+)")
    list(APPEND exported ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT exported STREQUAL ENTRY)
  message(FATAL_ERROR "${MODULE} exports '${exported}'; only ${ENTRY} is meant to be")
endif()
