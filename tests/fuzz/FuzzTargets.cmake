# One fuzz target: its source with LLVMFuzzerTestOneInput, linked with a
# replay main into <name>_replay, which runs as the test fuzz.<name> over
# tests/fuzz/corpus/<name> in every tree. With ZELMAR_FUZZ under clang the
# same source also becomes the libFuzzer binary <name>_fuzzer (unless the
# fuzz folder already builds one of that name).
function(zelmar_add_fuzz_target name source)
    set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set(defaults ${PROJECT_SOURCE_DIR}/tests/SanitizerDefaults.cpp)
    add_executable(${name}_replay ${source})
    zelmar_test_program_settings(${name}_replay)
    target_link_libraries(${name}_replay PRIVATE zelmar_options zelmar_fuzz_replay_main zelmar_sanitizer_defaults
                                                 platform ${ARGN})
    add_test(NAME fuzz.${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "ZELMAR_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
    if(ZELMAR_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TARGET ${name}_fuzzer)
        add_executable(${name}_fuzzer ${source} ${defaults})
        target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        target_link_libraries(${name}_fuzzer PRIVATE zelmar_options platform ${ARGN})
        target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()
