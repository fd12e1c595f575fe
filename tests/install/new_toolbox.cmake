# cmake -DPREFIX=<installed prefix> -DSCRATCH=<folder> -DGENERATOR=... -DMAKE_PROGRAM=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DC_FLAGS=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#       -DINTERFACE_VERSION=<n> -P new_toolbox.cmake
# The installed kalorix-new-toolbox: names of different shapes that it
# accepts build with every warning an error and pass their tests, and two
# such toolboxes load together; the names and arguments it refuses, with one
# line and nothing written; and a run that fails to write, is ended by a
# signal, or races other runs or a link put in DIR's place, leaves nothing
# of its own and writes nowhere but inside DIR.
cmake_minimum_required(VERSION 3.25)  # if() takes quoted text as text
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(new ${PREFIX}/bin/kalorix-new-toolbox)
set(kalorix ${PREFIX}/bin/kalorix)
set(me "kalorix-new-toolbox")

# files_under(<folder> <out>): what the folder holds, every depth, sorted.
function(files_under folder out)
  file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE ${folder} ${folder}/*)
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# ---- names it accepts, of different shapes ------------------------------------
file(MAKE_DIRECTORY ${SCRATCH}/accepted)
string(REPEAT "a" 200 longest)
foreach(name x Box2 a__b_ ${longest})
  set(source ${SCRATCH}/accepted/${name})
  check(${new} ${name} ${source})
  expect_toolbox_passes(${source})
  expect_run(COMMAND ${kalorix} --toolbox ${source}/build/toolbox -e "${name}_twice6(21)" STDOUT "ans = 42\n")
endforeach()
# Their functions bear their names: two of them load together, neither
# hiding the other's.
expect_run(COMMAND ${kalorix} --toolbox ${SCRATCH}/accepted/x/build/toolbox
  --toolbox ${SCRATCH}/accepted/Box2/build/toolbox -e "x_twice(1), Box2_twice(2), x_cpp_twice(3)"
  STDOUT "ans = 2\nans = 4\nans = 6\n")
# The commands it prints work as printed, pasted into a shell, for a DIR of
# blanks and quotes and one that reads as an option.
foreach(dir "${SCRATCH}/accepted/it's a box" "-box")
  execute_process(COMMAND ${new} quoted -- ${dir} WORKING_DIRECTORY ${SCRATCH}/accepted
    RESULT_VARIABLE status OUTPUT_VARIABLE printed)
  string(REGEX REPLACE ".*\n  ([^\n]*)\n$" "\\1" commands "${printed}")
  execute_process(COMMAND sh -c "${commands}" WORKING_DIRECTORY ${SCRATCH}/accepted
    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT built EQUAL 0)
    message(SEND_ERROR "the commands printed for ${dir} [${commands}] gave status ${built}:\n${out}")
  endif()
endforeach()
# Each of its gateways holds when a host operation it reaches fails.
execute_process(COMMAND ${kalorix} --toolbox ${SCRATCH}/accepted/x/build/toolbox --fault-walk
  -e "x_twice(21)\nx_twice6(21)\nx_cpp_twice(21)" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "fault walk: 3 statements, [0-9]+ steps, [0-9]+ held, 0 breached\n$")
  message(SEND_ERROR "the fault walk of a generated toolbox gave status ${status}:\n${out}")
endif()
files_under(${SCRATCH}/accepted/x project_files)
list(FILTER project_files EXCLUDE REGEX "^build")

# ---- what it refuses, with one line, status 2 and nothing written -------------------
file(MAKE_DIRECTORY ${SCRATCH}/full)
file(WRITE ${SCRATCH}/full/kept "")
file(WRITE ${SCRATCH}/plain "")
string(REPEAT "b" 201 too_long)
set(taken "cannot name a toolbox:")
set(macro "it is a macro of the compiler or of the headers the entry includes")
set(declared "the headers the entry includes declare it")
foreach(refusal
    "1box|1box is not a valid C identifier: it names the library, its entry and its message domain"
    "my-box|my-box is not a valid C identifier: it names the library, its entry and its message domain"
    "_box|_box begins with \"_\", as the names of the compiler and the C library do"
    "CMAKE|CMAKE would begin the names of the project's variables (CMAKE_VERSION and others), as CMake's own do"
    "${too_long}|${too_long} is longer than 200 characters, too long for the files its build names after it"
    "int|int ${taken} it is a C or C++ keyword"
    "main|main ${taken} it is the name of a program's entry point"
    "test|test ${taken} it is a target name that CMake reserves"
    "package|package ${taken} it is a target name that CMake reserves"
    "kalorix|kalorix ${taken} kalorix, trevak's toolbox or the C library binds its messages under that name"
    "libc|libc ${taken} kalorix, trevak's toolbox or the C library binds its messages under that name"
    "printf|printf ${taken} it is a symbol of libc.so.6"
    "sin|sin ${taken} it is a symbol of libm.so.6"
    "addCStackFunction|addCStackFunction ${taken} it is a symbol of libast.so.${INTERFACE_VERSION}"
    "NULL|NULL ${taken} ${macro}"
    "linux|linux ${taken} ${macro}"
    "types|types ${taken} ${declared}"
    "size_t|size_t ${taken} ${declared}")
  string(REPLACE "|" ";" refusal "${refusal}")
  list(GET refusal 0 name)
  list(GET refusal 1 why)
  expect_run(COMMAND ${new} ${name} ${SCRATCH}/refused STATUS 2 STDERR "${me}: ${why}\n")
endforeach()
expect_run(COMMAND ${new} box ${SCRATCH}/full STATUS 2 STDERR "${me}: ${SCRATCH}/full exists and is not empty\n")
expect_run(COMMAND ${new} box ${SCRATCH}/plain STATUS 2 STDERR "${me}: ${SCRATCH}/plain exists and is not a folder\n")
set(usage "${me}: usage: ${me} NAME [DIR] (see ${me} --help)\n")
expect_run(COMMAND ${new} STATUS 2 STDERR "${usage}")
expect_run(COMMAND ${new} box ${SCRATCH}/refused extra STATUS 2 STDERR "${usage}")
# An argument that begins with "-" is an option, unless after "--".
expect_run(COMMAND ${new} box -x STATUS 2 STDERR "${me}: -x is not an option of ${me} (see ${me} --help)\n")
expect_run(COMMAND ${new} --verbose box STATUS 2
  STDERR "${me}: --verbose is not an option of ${me} (see ${me} --help)\n")
file(GLOB left LIST_DIRECTORIES true ${SCRATCH}/*)
list(SORT left)
if(NOT left STREQUAL "${SCRATCH}/accepted;${SCRATCH}/full;${SCRATCH}/plain")
  message(SEND_ERROR "a refusal wrote something: ${left}")
endif()
file(GLOB full_holds ${SCRATCH}/full/*)
if(NOT full_holds STREQUAL "${SCRATCH}/full/kept")
  message(SEND_ERROR "a refusal changed ${SCRATCH}/full: ${full_holds}")
endif()
file(MAKE_DIRECTORY ${SCRATCH}/dashed)
check(${CMAKE_COMMAND} -E chdir ${SCRATCH}/dashed ${new} box -- -x)
files_under(${SCRATCH}/dashed/-x written)
if(NOT written STREQUAL project_files)
  message(SEND_ERROR "after --, the folder -x holds [${written}]")
endif()

execute_process(COMMAND ${new} --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(text "Usage: ${me} NAME [DIR]\n" "Exit status: 0 written; 1 a write failed" "SIGINT or SIGTERM")
  string(FIND "${out}" "${text}" at)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR at EQUAL -1)
    message(SEND_ERROR "--help gave ${status}, standard error [${err}], without [${text}]:\n${out}")
  endif()
endforeach()

# ---- the folder: a new one takes the umask, an empty one keeps its mode -------------
check(sh -c "umask 027 && exec \"$0\" box \"$1\"" ${new} ${SCRATCH}/masked)
file(MAKE_DIRECTORY ${SCRATCH}/empty)
file(CHMOD ${SCRATCH}/empty PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
check(${new} box ${SCRATCH}/empty)
execute_process(COMMAND stat -c "%a %n" ${SCRATCH}/masked ${SCRATCH}/masked/CMakeLists.txt ${SCRATCH}/empty
  OUTPUT_VARIABLE modes)
if(NOT modes STREQUAL "750 ${SCRATCH}/masked\n640 ${SCRATCH}/masked/CMakeLists.txt\n711 ${SCRATCH}/empty\n")
  message(SEND_ERROR "modes after the generator: ${modes}")
endif()

# ---- a run that fails or is ended leaves nothing of its own -----------------------
# expect_nothing_left(<run> <folder> <result> <expected result>): the run
# into <folder>, new or empty, ended as expected and left it as it was.
function(expect_nothing_left run folder result expected)
  set(inside "")
  if(folder MATCHES "empty$")
    files_under(${folder} inside)
  elseif(EXISTS ${folder})
    set(inside "the folder itself")
  endif()
  if(NOT result STREQUAL expected OR NOT inside STREQUAL "")
    message(SEND_ERROR "${run} into ${folder} gave [${result}], not [${expected}], and left [${inside}]")
  endif()
endfunction()

# A failed write: no more than 512 bytes to a file (sh counts in blocks of 512).
file(MAKE_DIRECTORY ${SCRATCH}/limited_empty)
foreach(folder ${SCRATCH}/limited_new ${SCRATCH}/limited_empty)
  execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" box \"$1\"" ${new} ${folder}
    RESULT_VARIABLE status ERROR_VARIABLE err)
  expect_nothing_left("a failed write" ${folder} ${status} 1)
  if(NOT err MATCHES "\n${me}: cannot write ${folder}/[^\n]+; nothing this run wrote is left\n$")
    message(SEND_ERROR "a failed write said [${err}]")
  endif()
endforeach()

# run_with_event(<folder> <command> <call> <code> <result> <error>): the
# generator run into <folder> with a <command> ahead of the real one in PATH,
# which runs the shell code <code> when it is called for the <call>th time,
# so that something happens to the run at a known step of it.
function(run_with_event folder command call code result error)
  set(wrapper ${SCRATCH}/wrapper)
  file(REMOVE_RECURSE ${wrapper})
  find_program(real ${command} NO_CACHE REQUIRED)
  file(WRITE ${wrapper}/${command} "#!/bin/sh
count=$(($(cat \"$0.count\" 2>/dev/null || echo 0) + 1))
echo $count > \"$0.count\"
[ $count -ne ${call} ] || { ${code}; }
exec ${real} \"$@\"
")
  file(CHMOD ${wrapper}/${command} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(path $ENV{PATH})
  set(ENV{PATH} ${wrapper}:${path})
  execute_process(COMMAND ${new} box ${folder} RESULT_VARIABLE status ERROR_VARIABLE err)
  set(ENV{PATH} ${path})
  file(STRINGS ${wrapper}/${command}.count count)
  if(count LESS call)
    message(SEND_ERROR "the run into ${folder} called ${command} ${count} times, fewer than ${call}")
  endif()
  set(${result} "${status}" PARENT_SCOPE)
  set(${error} "${err}" PARENT_SCOPE)
endfunction()

# An interrupt or a termination as the third file is written.
foreach(signal_result "INT|User interrupt" "TERM|Subprocess terminated")
  string(REPLACE "|" ";" signal_result "${signal_result}")
  list(GET signal_result 0 signal)
  list(GET signal_result 1 expected)
  file(MAKE_DIRECTORY ${SCRATCH}/${signal}_empty)
  foreach(folder ${SCRATCH}/${signal}_new ${SCRATCH}/${signal}_empty)
    run_with_event(${folder} sed 3 "kill -s ${signal} $PPID" status err)
    expect_nothing_left(SIG${signal} ${folder} "${status}" "${expected}")
  endforeach()
endforeach()

# ---- races: other runs on DIR, and a link put in its place ------------------------
# DIR replaced after it was checked, as the run looks at it before entering
# it: by a link to another folder, which receives nothing, or by a folder
# that is not empty, which is left as it is.
file(MAKE_DIRECTORY ${SCRATCH}/link_target ${SCRATCH}/linked_empty ${SCRATCH}/refilled_empty)
foreach(folder ${SCRATCH}/linked_new ${SCRATCH}/linked_empty)
  run_with_event(${folder} stat 1 "rm -rf ${folder} && ln -s ${SCRATCH}/link_target ${folder}" status err)
  files_under(${SCRATCH}/link_target written)
  if(NOT status EQUAL 1 OR NOT err STREQUAL "${me}: ${folder} changed while the toolbox was written\n"
     OR NOT written STREQUAL "")
    message(SEND_ERROR "${folder} replaced by a link gave ${status} [${err}], and the link's target holds [${written}]")
  endif()
endforeach()
foreach(folder ${SCRATCH}/refilled_new ${SCRATCH}/refilled_empty)
  run_with_event(${folder} stat 1 "rm -rf ${folder} && mkdir ${folder} && : > ${folder}/kept" status err)
  files_under(${folder} written)
  if(NOT status EQUAL 2 OR NOT err STREQUAL "${me}: ${folder} exists and is not empty\n" OR NOT written STREQUAL "kept")
    message(SEND_ERROR "${folder} replaced by a full folder gave ${status} [${err}], and it holds [${written}]")
  endif()
endforeach()

# Four runs at once on one DIR, new or empty: one writes the project, the
# others write nothing.
file(MAKE_DIRECTORY ${SCRATCH}/raced_empty)
foreach(folder raced_new raced_empty)
  execute_process(COMMAND sh -c "for run in 1 2 3 4; do \"$0\" box \"$1\" >/dev/null 2>&1 & runs=\"$runs $!\"; done
      passed=0; for run in $runs; do wait $run && passed=$((passed + 1)); done; echo $passed"
    ${new} ${SCRATCH}/${folder} OUTPUT_VARIABLE passed)
  files_under(${SCRATCH}/${folder} written)
  if(NOT passed STREQUAL "1\n" OR NOT written STREQUAL project_files)
    message(SEND_ERROR "four runs on ${folder}: ${passed} passed, and it holds [${written}]")
  endif()
endforeach()
# DIR put back, over and over, as a link to another folder and as a new
# folder while runs write into it: the other folder receives nothing.
execute_process(COMMAND sh -c "dir=$1/swapped; target=$1/link_target
    for swap in $(seq 5000); do rm -rf \"$dir\"; ln -sT \"$target\" \"$dir\"; rm -f \"$dir\"; mkdir \"$dir\"; done 2>/dev/null &
    swapper=$!
    for run in $(seq 30); do \"$0\" box \"$dir\" >/dev/null 2>&1; done
    kill $swapper 2>/dev/null" ${new} ${SCRATCH})
files_under(${SCRATCH}/link_target written)
if(NOT written STREQUAL "")
  message(SEND_ERROR "runs on a folder replaced by a link wrote into the link's target: [${written}]")
endif()
