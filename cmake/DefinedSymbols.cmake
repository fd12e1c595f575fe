# defined_symbols(<library> <nm option, or ""> <out>): the names a shared
# library defines in its dynamic symbol table, as nm (NM) gives them; with
# "-C" demangled, spaces and all. For the -P scripts that check exports.
function(defined_symbols library option out)
  execute_process(COMMAND ${NM} -D --defined-only ${option} ${library}
    OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${table}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")  # "<address> <type> <name>"
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
