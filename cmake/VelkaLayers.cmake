# The JUCE-side libraries, one per source folder, layered: each links only
# the layers below it. A static library does not fail on a missing symbol and
# every folder sees all of source/ through the shared include root, so the
# layering is also checked on every build: a folder's files may include only
# headers of their own folder and of the folders of the layers they link.

set (VELKA_LAYER_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VelkaLayerCheck.cmake")

# velka_layer_folders (TARGET FOLDERS <folders...>): the source folders a
# library built elsewhere compiles, so layers that link it may include them.
function (velka_layer_folders target)
    cmake_parse_arguments (ARG "" "" "FOLDERS" ${ARGN})
    set_property (GLOBAL PROPERTY VELKA_LAYER_FOLDERS_${target} ${ARG_FOLDERS})
endfunction ()

# velka_layer (TARGET FOLDER [INTERFACE] [LINKS <targets...>]): a library of
# every *.cpp in source/FOLDER (a header-only folder gives an interface
# library), linking LINKS publicly. Sources another linked library already
# compiles are left out. Builds of the target first check the folder's
# includes against FOLDER and the folders of LINKS and of what they link.
function (velka_layer target folder)
    cmake_parse_arguments (ARG "INTERFACE" "" "LINKS" ${ARGN})
    set (dir "${PROJECT_SOURCE_DIR}/source/${folder}")

    set (allowed "${folder}")
    foreach (dep IN LISTS ARG_LINKS)
        get_property (dep_folders GLOBAL PROPERTY VELKA_LAYER_FOLDERS_${dep})
        list (APPEND allowed ${dep_folders})
    endforeach ()
    list (REMOVE_DUPLICATES allowed)
    set_property (GLOBAL PROPERTY VELKA_LAYER_FOLDERS_${target} ${allowed})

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

    # The check reruns when a file of the folder changes; the glob brings in
    # new files at the next build.
    file (GLOB checked CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    string (MAKE_C_IDENTIFIER "${folder}" stamp_name)
    set (stamp "${CMAKE_BINARY_DIR}/layers/${stamp_name}.checked")
    add_custom_command (OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/source" "-DFOLDER=${folder}"
                "-DALLOWED=${allowed}" "-DSTAMP=${stamp}" -P "${VELKA_LAYER_CHECK_SCRIPT}"
        DEPENDS ${checked} "${VELKA_LAYER_CHECK_SCRIPT}"
        COMMENT "Checking the includes of source/${folder}"
        VERBATIM)
    if (ARG_INTERFACE)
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
