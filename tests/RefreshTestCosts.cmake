# Rewrites tests/TestCosts.txt from the times of the last `./run test`, which
# leaves each tree's results in build/<tree>/tests.xml (ctest --output-junit):
#
#   cmake -P tests/RefreshTestCosts.cmake
#
# A tree's rows become the entries that passed there, each at the seconds it
# took; an entry that failed keeps the row it had. A tree without results
# keeps its rows. -DBUILD=<folder> reads the trees below another folder.
cmake_minimum_required(VERSION 3.25)

get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT DEFINED BUILD)
    set(BUILD ${source}/build)
endif()
set(table ${source}/tests/TestCosts.txt)
set(trees asan tsan)

if(EXISTS ${table})
    file(STRINGS ${table} old REGEX "^[a-z]+ [^ ]+ [0-9]+\\.[0-9]$")
else()
    set(old)
endif()

# Seconds as the table writes them: one decimal, cut (ctest may write a tiny
# time as 1e-05).
function(one_decimal time out)
    if(time MATCHES "^([0-9]+)\\.([0-9])")
        set(${out} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" PARENT_SCOPE)
    elseif(time MATCHES "^[0-9]+$")
        set(${out} "${time}.0" PARENT_SCOPE)
    else()
        set(${out} "0.0" PARENT_SCOPE)
    endif()
endfunction()

set(rows)
foreach(tree ${trees})
    set(results ${BUILD}/${tree}/tests.xml)
    set(kept)
    foreach(row ${old})
        if(row MATCHES "^${tree} ([^ ]+) ")
            set(old_${tree}_${CMAKE_MATCH_1} "${row}")
            list(APPEND kept "${row}")
        endif()
    endforeach()
    if(NOT EXISTS ${results})
        message(STATUS "${tree}: no ${results}; its rows stay")
        list(APPEND rows ${kept})
        continue()
    endif()
    file(STRINGS ${results} cases REGEX "<testcase name=")
    set(passed 0)
    set(failed 0)
    foreach(case ${cases})
        if(NOT case MATCHES "name=\"([^\"]+)\".* time=\"([^\"]+)\" status=\"([a-z]+)\"")
            continue()
        endif()
        set(entry ${CMAKE_MATCH_1})
        set(time ${CMAKE_MATCH_2})
        if(CMAKE_MATCH_3 STREQUAL "run")
            one_decimal(${time} seconds)
            list(APPEND rows "${tree} ${entry} ${seconds}")
            math(EXPR passed "${passed} + 1")
        else()
            if(DEFINED old_${tree}_${entry})
                list(APPEND rows "${old_${tree}_${entry}}")
            endif()
            math(EXPR failed "${failed} + 1")
        endif()
    endforeach()
    message(STATUS "${tree}: ${passed} entries measured, ${failed} not passed (their rows stay)")
endforeach()

list(SORT rows)
string(REPLACE ";" "\n" body "${rows}")
file(WRITE ${table}
     "# What each ctest entry costs, in seconds, in each checking tree (asan: AddressSanitizer and\n"
     "# UBSan; tsan: ThreadSanitizer), as measured by `./run test`: ctest starts the costliest first\n"
     "# (cmake/Zelmar.cmake, zelmar_set_test_costs). Written by `cmake -P tests/RefreshTestCosts.cmake`.\n"
     "${body}\n")
