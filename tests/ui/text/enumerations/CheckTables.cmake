# Turns each table below into a header as configuring does, in a process of
# its own: a hostile table either stops with its message or gives the row it
# means; never a header that converts wrongly.
# cmake -DSOURCE=<source tree> -DOUTPUT=<scratch folder> -P CheckTables.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED TABLE)
    set(PROJECT_SOURCE_DIR ${OUTPUT})
    set(CMAKE_BINARY_DIR ${OUTPUT})
    function(target_include_directories) # no targets in a script
    endfunction()
    include(${SOURCE}/cmake/FdtEnumerations.cmake)
    zelmar_generate_enumerations(none ${TABLE} Checked.h)
    return()
endif()

# Each case: what it tries, the table, and "refused: <message>" or "row: <row of the header>".
set(head "table T\nreader ReadT 0\nwriter WriteT \"\"\n")
set(cases
    "a leading zero, which C++ reads as octal" "${head}  010 \"ten\"\n" "refused: code 010 is no plain decimal number"
    "a reader's code with a leading zero" "table T\nreader ReadT -07\n  1 \"one\"\n"
        "refused: code -07 is no plain decimal number"
    "zero with a sign, another spelling of 0" "${head}  0 \"zero\"\n  -0 \"minus zero\"\n"
        "refused: code -0 is no plain decimal number"
    "a code beyond 32 bits" "${head}  2147483648 \"big\"\n" "refused: code 2147483648 is out of the 32-bit range"
    "a code of twenty digits" "${head}  -99999999999999999999 \"small\"\n"
        "refused: code -99999999999999999999 is out of the 32-bit range"
    "the lowest code" "${head}  -2147483648 \"lowest\"\n" "row: {-2147483648, L\"lowest\"},"
    "a code twice" "${head}  1 \"one\"\n  1 \"uno\" written only\n" "refused: T.txt:5: code 1 of table T comes twice"
    "a word twice" "${head}  1 \"one\"\n  2 \"one\"\n" "refused: T.txt:5: word \"one\" of table T comes twice"
    "an empty word twice" "${head}  1 \"\"\n  2 \"\"\n" "refused: T.txt:5: word \"\" of table T comes twice"
    "a table name reused" "${head}  1 \"one\"\ntable T\n  2 \"two\"\n" "refused: T.txt:5: table T comes twice"
    "a converter name reused" "${head}  1 \"one\"\ntable U\nreader ReadT 0\n  2 \"two\"\n"
        "refused: T.txt:6: name ReadT comes twice"
    "a quote inside a word" "${head}  1 \"o\"ne\"\n" "refused: not a reader, writer or row"
    "a carriage return inside a word" "${head}  1 \"o\rne\"\n" "refused: a carriage return stands inside a line"
    "CRLF line ends" "table T\r\nreader ReadT 0\r\n  1 \"one\"\r\n" "row: {1, L\"one\"},\n}"
    "no final newline" "${head}  1 \"one\"" "row: {1, L\"one\"},"
    "a non-ASCII word" "${head}  1 \"Größe µ\"\n" "row: {1, L\"Größe µ\"},"
)
string(REPEAT "long" 2000 long)
list(APPEND cases "a very long line" "${head}  1 \"${long}\"\n" "row: {1, L\"${long}\"},")

set(failures "")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 3)
    math(EXPR tableIndex "${index} + 1")
    math(EXPR expectedIndex "${index} + 2")
    list(GET cases ${index} what)
    list(GET cases ${tableIndex} text)
    list(GET cases ${expectedIndex} expected)
    file(REMOVE_RECURSE ${OUTPUT})
    file(WRITE ${OUTPUT}/T.txt "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DOUTPUT=${OUTPUT} -DTABLE=T.txt
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
    string(REGEX REPLACE "\n *" " " error "${error}")
    if(expected MATCHES "^refused: (.*)")
        string(FIND "${error}" "${CMAKE_MATCH_1}" found)
        if(result EQUAL 0 OR found EQUAL -1)
            string(APPEND failures "${what}: not refused with \"${CMAKE_MATCH_1}\" but ${result} ${error}\n")
        endif()
    elseif(expected MATCHES "^row: (.*)")
        set(row "${CMAKE_MATCH_1}")
        set(found -1)
        if(EXISTS ${OUTPUT}/generated/Checked.h)
            file(READ ${OUTPUT}/generated/Checked.h header)
            string(FIND "${header}" "${row}" found)
        endif()
        if(NOT result EQUAL 0 OR found EQUAL -1)
            string(APPEND failures "${what}: no row ${row} but ${result} ${error}\n")
        endif()
    endif()
endforeach()
if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}")
endif()
