# The system's libraries, layered: each links only the layers below it. The
# plain C++ ones go zib::dsp < core < engine < the loop export's plain part;
# the JUCE-side ones are one per source folder. A static library does not
# fail on a missing symbol and every folder sees all of source/ through the
# shared include root, so the layering is also checked on every build: a
# library's files may include only headers of its own folder and of the
# folders of the layers it links.

set (VELKA_LAYER_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VelkaLayerCheck.cmake")

# velka_layer_check (TARGET FOLDER [FILES <names...>] [LINKS <targets...>]):
# before TARGET builds, checks the includes of every header and source of
# source/FOLDER (or only the named FILES of it, for a library that compiles
# part of a folder) against FOLDER and the folders of LINKS and of what they
# link. Layers that link TARGET may then include FOLDER.
function (velka_layer_check target folder)
    cmake_parse_arguments (ARG "" "" "FILES;LINKS" ${ARGN})
    set (dir "${PROJECT_SOURCE_DIR}/source/${folder}")

    set (allowed "${folder}")
    foreach (dep IN LISTS ARG_LINKS)
        get_property (dep_folders GLOBAL PROPERTY VELKA_LAYER_FOLDERS_${dep})
        list (APPEND allowed ${dep_folders})
    endforeach ()
    list (REMOVE_DUPLICATES allowed)
    set_property (GLOBAL PROPERTY VELKA_LAYER_FOLDERS_${target} ${allowed})

    # The check reruns when a checked file changes; the glob brings in new
    # files at the next build.
    if (ARG_FILES)
        list (TRANSFORM ARG_FILES PREPEND "${dir}/" OUTPUT_VARIABLE checked)
    else ()
        file (GLOB checked CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    endif ()
    string (REPLACE ";" "|" files_argument "${ARG_FILES}")
    set (stamp "${CMAKE_BINARY_DIR}/layers/${target}.checked")
    add_custom_command (OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/source" "-DFOLDER=${folder}"
                "-DFILES=${files_argument}" "-DALLOWED=${allowed}" "-DSTAMP=${stamp}" -P "${VELKA_LAYER_CHECK_SCRIPT}"
        DEPENDS ${checked} "${VELKA_LAYER_CHECK_SCRIPT}"
        COMMENT "Checking the includes of ${target} (source/${folder})"
        VERBATIM)

    get_target_property (type ${target} TYPE)
    if (type STREQUAL "INTERFACE_LIBRARY")
        # An interface library builds nothing: its folder is checked by every
        # build and before each layer that links it.
        add_custom_target (${target}_layer_check ALL DEPENDS "${stamp}")
    else ()
        add_custom_target (${target}_layer_check DEPENDS "${stamp}")
        add_dependencies (${target} ${target}_layer_check)
        foreach (dep IN LISTS ARG_LINKS)
            if (TARGET ${dep}_layer_check)
                get_target_property (dep_type ${dep} TYPE)
                if (dep_type STREQUAL "INTERFACE_LIBRARY")
                    add_dependencies (${target} ${dep}_layer_check)
                endif ()
            endif ()
        endforeach ()
    endif ()
endfunction ()

# velka_layer (TARGET FOLDER [INTERFACE] [LINKS <targets...>]): a library of
# every *.cpp in source/FOLDER (a header-only folder gives an interface
# library), linking LINKS publicly, with its includes checked as above.
# Sources another linked library already compiles are left out.
function (velka_layer target folder)
    cmake_parse_arguments (ARG "INTERFACE" "" "LINKS" ${ARGN})
    set (dir "${PROJECT_SOURCE_DIR}/source/${folder}")

    if (ARG_INTERFACE)
        add_library (${target} INTERFACE)
        target_include_directories (${target} INTERFACE "${PROJECT_SOURCE_DIR}/source")
        target_link_libraries (${target} INTERFACE ${ARG_LINKS})
    else ()
        velka_glob_sources (sources "${dir}")
        foreach (dep IN LISTS ARG_LINKS)
            if (TARGET ${dep})
                get_target_property (dep_type ${dep} TYPE)
                if (dep_type STREQUAL "STATIC_LIBRARY")
                    get_target_property (dep_sources ${dep} SOURCES)
                    list (REMOVE_ITEM sources ${dep_sources})
                endif ()
            endif ()
        endforeach ()
        add_library (${target} STATIC ${sources})
        target_include_directories (${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
        target_link_libraries (${target} PUBLIC ${ARG_LINKS})
        set_target_properties (${target} PROPERTIES
            VISIBILITY_INLINES_HIDDEN ON
            CXX_VISIBILITY_PRESET hidden)
        velka_warnings (${target})
    endif ()
    velka_layer_check (${target} "${folder}" LINKS ${ARG_LINKS})
endfunction ()
