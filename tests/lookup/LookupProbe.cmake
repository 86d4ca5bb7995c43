# The update checker's probe of a hanging name lookup (tests/lookup): a program that asks a
# host whose getaddrinfo never answers in time, with that getaddrinfo preloaded from a
# library of its own. Included by each test build that compiles UpdateCheckerTest.cpp:
#   marlock_use_lookup_probe(<test target>)
if(NOT TARGET marlock_slow_lookup)
    set(MARLOCK_SLOW_HOST "update-lookup-hangs.invalid")

    # Plain C without the sanitizers: it only stands in for the C library's function.
    add_library(marlock_slow_lookup SHARED "${CMAKE_CURRENT_LIST_DIR}/SlowLookup.c")
    set_property(TARGET marlock_slow_lookup PROPERTY COMPILE_OPTIONS "")
    set_property(TARGET marlock_slow_lookup PROPERTY LINK_OPTIONS "")
    # Longer than closing may wait for a thread (7 s) and than the connection time-out.
    target_compile_definitions(marlock_slow_lookup PRIVATE
        MARLOCK_SLOW_HOST="${MARLOCK_SLOW_HOST}" MARLOCK_SLOW_LOOKUP_SECONDS=20)
    target_link_libraries(marlock_slow_lookup PRIVATE ${CMAKE_DL_LIBS})

    add_executable(marlock_lookup_probe "${CMAKE_CURRENT_LIST_DIR}/LookupProbe.cpp"
                   "${CMAKE_CURRENT_LIST_DIR}/../support/SanitizerOptions.cpp")
    target_link_libraries(marlock_lookup_probe PRIVATE marlock_shared ${CMAKE_DL_LIBS})
    target_include_directories(marlock_lookup_probe PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")
    target_compile_definitions(marlock_lookup_probe PRIVATE MARLOCK_SLOW_HOST="${MARLOCK_SLOW_HOST}")
endif()

function(marlock_use_lookup_probe target)
    add_dependencies(${target} marlock_lookup_probe marlock_slow_lookup)
    target_compile_definitions(${target} PRIVATE
        MARLOCK_LOOKUP_PROBE="$<TARGET_FILE:marlock_lookup_probe>"
        MARLOCK_SLOW_LOOKUP="$<TARGET_FILE:marlock_slow_lookup>")
endfunction()
