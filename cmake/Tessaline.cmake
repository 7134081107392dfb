# Helpers shared by every folder's CMakeLists.txt.

# Every Qt target: no implicit conversions between QString and 8-bit text or URLs.
set(TESSALINE_QT_DEFINES QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)

# tessaline_library(<name> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>]
#                   [DEFINES <public defs...>] [PRIVATE_DEFINES <defs...>])
# One static library per folder, built from the sources its CMakeLists.txt lists. Includes are written from the
# project root, so the root is the only include folder; PUBLIC names what the library's headers include, PRIVATE
# what only its sources include.
function(tessaline_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE;DEFINES;PRIVATE_DEFINES" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "tessaline_library(${name}): no SOURCES listed")
    endif()
    foreach(_s ${ARG_SOURCES})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_s})
            message(FATAL_ERROR "tessaline_library(${name}): ${_s} does not exist")
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    target_compile_definitions(${name} PUBLIC ${ARG_DEFINES} PRIVATE ${ARG_PRIVATE_DEFINES} ${TESSALINE_QT_DEFINES})
endfunction()

# tessaline_test(<name> LABEL <area> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>])
# One Qt Test executable registered with CTest and labelled by its area. The time-out is only the last bound on a
# program that hangs (each wait inside a test has a bound of its own): the heaviest programs in the sanitizer build
# took about 300 s on a busy machine, so the default leaves them four times that.
function(tessaline_test name)
    cmake_parse_arguments(ARG "GUI" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test tessaline_testsupport ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE ${TESSALINE_QT_DEFINES})
    add_dependencies(${name} Ventrel)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 1200)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESSALINE_BUILD_DIR=${CMAKE_BINARY_DIR};TESSALINE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tessaline_bench(<name> SOURCES <files...> LIBS <targets...>)
function(tessaline_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE ${TESSALINE_QT_DEFINES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
