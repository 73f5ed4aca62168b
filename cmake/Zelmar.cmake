# Compiler settings shared by every target of the project.
add_library(zelmar_options INTERFACE)
target_compile_options(zelmar_options INTERFACE -Wall -Wextra $<$<BOOL:${ZELMAR_WERROR}>:-Werror>)
# Clang checks the locking that the lock annotations declare.
target_compile_options(zelmar_options INTERFACE $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>)
target_compile_definitions(zelmar_options INTERFACE $<$<CONFIG:Debug>:ZELMAR_DEBUG=1>)
# Source locations in exceptions and log records name files relative to the tree.
target_compile_options(zelmar_options INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(ZELMAR_SANITIZE)
    target_compile_options(zelmar_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                    -fno-omit-frame-pointer)
    target_link_options(zelmar_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZELMAR_TSAN)
    target_compile_options(zelmar_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(zelmar_options INTERFACE -fsanitize=thread)
endif()

# The checking trees (./run test) keep of the debug information only the line
# tables: the sanitizers' stacks name function, file and line (inlined frames
# too) from them, and compiling and linking write a third of the rest.
if(ZELMAR_LINE_TABLES_ONLY)
    target_compile_options(zelmar_options INTERFACE $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
endif()
# The checking trees also compile in batches (CMAKE_UNITY_BUILD): a batch
# compiles the headers and the inline code its sources share once. GCC takes
# every source in a batch for a header and would warn of each test fixture in
# an anonymous namespace; the trees built source by source keep that warning.
target_compile_options(zelmar_options INTERFACE
                       $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${CMAKE_UNITY_BUILD}>>:-Wno-subobject-linkage>)

# A library linked for what its loading does: kept even where the linker drops
# libraries whose functions a program does not call.
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_NO_AS_NEEDED_SUPPORTED TRUE)

# The runtime's shared libraries resolve every symbol when linked; but clang
# links its sanitizer runtime into programs only, and a library it sanitizes
# leaves those symbols to them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ZELMAR_SANITIZE OR ZELMAR_TSAN))
    set(ZELMAR_NO_UNDEFINED "")
else()
    set(ZELMAR_NO_UNDEFINED -Wl,--no-undefined)
endif()

# A deliverable: shared library whose only visible symbols are the ones it
# marks for export (the in-process server entry points).
function(zelmar_add_component name)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                             PREFIX "lib")
    target_link_libraries(${name} PRIVATE zelmar_options platform)
endfunction()

# One test executable for each folder below tests/ that holds *Test.cpp files.
# Extra link libraries follow the folder name. A folder named in
# ZELMAR_WHOLE_TEST_FOLDERS runs as one process holding all its tests.
function(zelmar_add_test_folder folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Test.cpp)
    if(NOT sources)
        return()
    endif()
    string(REPLACE "/" "_" target "${folder}_tests")
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE zelmar_options zelmar_sanitizer_defaults platform GTest::gtest
                                            GTest::gtest_main ${ARGN})
    zelmar_test_program_settings(${target})
    target_compile_definitions(${target} PRIVATE ZELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    zelmar_use_test_headers(${target})
    if(folder IN_LIST ZELMAR_WHOLE_TEST_FOLDERS)
        add_test(NAME ${target}.AllInOneProcess COMMAND ${target})
        # Without a measured cost (zelmar_set_test_costs), the longest test starts first.
        set_tests_properties(${target}.AllInOneProcess
                             PROPERTIES TIMEOUT 1800 ENVIRONMENT "ZELMAR_TEST_BIN=${CMAKE_BINARY_DIR}/bin" COST 1000)
    else()
        zelmar_add_test_shards(${target} ${sources})
    endif()
endfunction()

# What the test, benchmark and fuzz replay programs' own sources compile with:
# the tree's top and the test folder on the include path, and the optimisation
# that ZELMAR_TEST_OPTIMIZATION names (the libraries they test keep the build
# type's).
function(zelmar_test_program_settings target)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE ${ZELMAR_TEST_OPTIMIZATION})
endfunction()

# The headers nearly every test and benchmark source includes, precompiled once
# for all of them (ZELMAR_PRECOMPILED_HEADERS).
function(zelmar_use_test_headers target)
    if(TARGET zelmar_test_headers)
        target_precompile_headers(${target} REUSE_FROM zelmar_test_headers)
    endif()
endfunction()

# The tests of one executable as ctest entries of about ten tests each (gtest's
# own sharding): a process per test spent more time starting and stopping
# sanitized processes than testing, and tests sharing a process also catch
# state one leaves behind for the next, as in a frame's long-lived process.
# One test alone: bin/<executable> --gtest_filter=<Suite>.<Test>.
set(ZELMAR_TESTS_PER_SHARD 10)
function(zelmar_add_test_shards target)
    set(count 0)
    foreach(source ${ARGN})
        file(STRINGS ${source} tests REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
        list(LENGTH tests found)
        math(EXPR count "${count} + ${found}")
    endforeach()
    math(EXPR shards "(${count} + ${ZELMAR_TESTS_PER_SHARD} - 1) / ${ZELMAR_TESTS_PER_SHARD}")
    if(shards LESS 1)
        set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        set(name ${target}.${index}of${shards})
        add_test(NAME ${name} COMMAND ${target})
        # Without a measured cost (zelmar_set_test_costs), the shards of the
        # larger programs, whose tests run longer, start first.
        set_tests_properties(${name} PROPERTIES TIMEOUT 300 COST ${count}
                             ENVIRONMENT "ZELMAR_TEST_BIN=${CMAKE_BINARY_DIR}/bin;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# Each ctest entry of the calling folder costs what the table measured it to
# take in a tree of this kind (`asan`: the AddressSanitizer tree; `tsan`:
# ThreadSanitizer, for any other tree too, optimised as it is), in seconds:
# ctest starts the costliest first, so that no long entry is left to run
# alone at the end. A shard the table does not name (its program's count of
# shards changed) costs its program's measured total spread over the shards
# it has now; an entry of a program the table does not know keeps the cost
# it was given. Rows: `<tree> <entry> <seconds>`; tests/RefreshTestCosts.cmake
# writes them from the times of a run (README).
function(zelmar_set_test_costs table)
    if(ZELMAR_SANITIZE)
        set(tree asan)
    else()
        set(tree tsan)
    endif()
    set(rows)
    if(EXISTS ${table})
        file(STRINGS ${table} rows REGEX "^${tree} [^ ]+ [0-9]+\\.[0-9]$")
        # A refreshed table orders the next run.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    endif()
    foreach(row ${rows})
        string(REPLACE " " ";" fields "${row}")
        list(GET fields 1 entry)
        list(GET fields 2 seconds)
        set(cost_${entry} ${seconds})
        # Program totals in tenths of a second: the table writes one decimal.
        if(entry MATCHES "^(.+)\\.[0-9]+of[0-9]+$")
            set(program ${CMAKE_MATCH_1})
            string(REPLACE "." "" tenths "${seconds}")
            if(NOT DEFINED total_${program})
                set(total_${program} 0)
            endif()
            math(EXPR total_${program} "${total_${program}} + ${tenths}")
        endif()
    endforeach()
    get_property(entries DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY TESTS)
    set(unmeasured 0)
    foreach(entry ${entries})
        if(DEFINED cost_${entry})
            set_tests_properties(${entry} PROPERTIES COST ${cost_${entry}})
            continue()
        endif()
        math(EXPR unmeasured "${unmeasured} + 1")
        if(NOT entry MATCHES "^(.+)\\.[0-9]+of([0-9]+)$")
            continue()
        endif()
        set(program ${CMAKE_MATCH_1})
        set(shards ${CMAKE_MATCH_2})
        if(DEFINED total_${program})
            math(EXPR tenths "${total_${program}} / ${shards}")
            math(EXPR whole "${tenths} / 10")
            math(EXPR tenth "${tenths} % 10")
            set_tests_properties(${entry} PROPERTIES COST ${whole}.${tenth})
        endif()
    endforeach()
    if(unmeasured GREATER 0)
        list(LENGTH entries count)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${table})
        message(STATUS "${name} has no measured cost for ${unmeasured} of the ${count} test entries of this "
                       "tree: they start by an estimate (README, \"Test costs\", says how to refresh it)")
    endif()
endfunction()

# A layer of the business object: a static library of the sources in the given
# folders, linking the layers below it. Symbols stay hidden until a component
# exports them.
function(zelmar_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "LINKS;EXCLUDE")
    set(sources)
    foreach(folder ${layer_UNPARSED_ARGUMENTS})
        file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND sources ${folder_sources})
    endforeach()
    # Sources that belong to a component of their own (its control class).
    foreach(excluded ${layer_EXCLUDE})
        list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${excluded})
    endforeach()
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${layer_LINKS} PRIVATE zelmar_options)
endfunction()

# Sources that a unity build compiles on their own, each beside the batches of
# its target: a file-local name of theirs (in an anonymous namespace, or
# static) is also another source's. Paths from the top of the tree. A source
# whose batch fails with a redefinition or an ambiguous name goes here.
set(ZELMAR_SOURCES_APART
    DeviceModel/methods/MethodBase.cpp
    DeviceModel/methods/PageBuiltIns.cpp
    DtmSpecific/MenuTable.cpp
    demo/UiPictures.cpp
    framework/core/DTMStateMachine.cpp
    framework/dtmcore/DTMCoreImpl.cpp
    framework/dtmcore/ParameterAccess.cpp
    framework/dtmdata/DTMParameterDocumentImpl.cpp
    framework/dtmdata/DeviceType.cpp
    online_ui/TimerView.cpp
    platform/fdt/ActiveXControlProxy.cpp
    platform/fdt/DtmEventsProxies.cpp
    platform/fdt/DtmProxies.cpp
    platform/fdt/FdtProxies.cpp
    platform/fdt/FrameProxies.cpp
    platform/satellite/SatelliteProxies.cpp
    platform/satellite/UpdateUIProxy.cpp
    platform/system/RegistryStore.cpp
    platform/windowing/Bitmaps.cpp
    platform/windowing/Gdi.cpp
    platform/windowing/WindowTree.cpp
    platform/windowing/controls/DateTimePickerControl.cpp
    platform/windowing/controls/TabControl.cpp
    platform/windowing/pictures/PngFiles.cpp
    platform/xml/XdrDataType.cpp
    platform/xml/XdrValidator.cpp
    platform/xml/XmlLibraryMessages.cpp
    platform/xml/XmlNode.cpp
    tests/DeviceModel/parameters/OnlineValueLedgerTest.cpp
    tests/DeviceModel/services/HARTExportServiceTest.cpp
    tests/fixtures/SimulatedFrame.cpp
    tests/framework/dtmcore/BaseServicesTest.cpp
    tests/framework/dtmcore/BothControlsOnCoreTest.cpp
    tests/framework/dtmcore/BusinessObjectScenarioTest.cpp
    tests/framework/dtmcore/DTMCoreFrameCallsTest.cpp
    tests/framework/dtmcore/DeviceMethodOutcomesTest.cpp
    tests/framework/dtmcore/DroppedWorkTest.cpp
    tests/framework/dtmcore/EditSessionsTest.cpp
    tests/framework/dtmcore/IdentityCheckFailuresTest.cpp
    tests/framework/dtmcore/OnlineWriteOutcomesTest.cpp
    tests/framework/dtmcore/ParameterAccessTest.cpp
    tests/framework/dtmcore/StoppedTransfersTest.cpp
    tests/framework/dtmcore/UserInteractionTest.cpp
    tests/framework/dtmdata/DTMParameterDocumentTest.cpp
    tests/framework/dtmdata/FdtDocumentFilteringTest.cpp
    tests/framework/dtmdata/XMLTagFilterTest.cpp
    tests/platform/com/ServerRegistrationTest.cpp
    tests/platform/threading/GlobalInterfaceTableTest.cpp
    tests/ui/framework/FdtActiveXImplTest.cpp
    tests/ui/text/StringUtilitiesTest.cpp
    ui/controls/FdtTextControl.cpp
    ui/framework/ActionArea.cpp
    ui/framework/IdentificationArea.cpp
    ui/framework/StatusArea.cpp
    ui/framework/ToolTipManager.cpp)
function(zelmar_compile_sources_apart)
    set(directories ${PROJECT_SOURCE_DIR})
    set(pending ${PROJECT_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending directory)
        get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${below})
        list(APPEND pending ${below})
    endwhile()
    list(TRANSFORM ZELMAR_SOURCES_APART PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    set_source_files_properties(${sources} DIRECTORY ${directories} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
