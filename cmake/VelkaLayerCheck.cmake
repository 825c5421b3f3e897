# Fails when a file of source/FOLDER (every header and source, or only the
# "|"-separated FILES of it) includes a header of a source folder outside
# ALLOWED (the folder itself and those of the layers it links).
# Run by the build (see VelkaLayers.cmake); writes STAMP when all is well.

cmake_minimum_required (VERSION 3.22)

if (FILES)
    string (REPLACE "|" ";" names "${FILES}")
    list (TRANSFORM names PREPEND "${SOURCE_ROOT}/${FOLDER}/" OUTPUT_VARIABLE files)
else ()
    file (GLOB files "${SOURCE_ROOT}/${FOLDER}/*.h" "${SOURCE_ROOT}/${FOLDER}/*.cpp")
endif ()
set (faults "")
foreach (file IN LISTS files)
    file (STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach (line IN LISTS lines)
        if (NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
            continue ()
        endif ()
        set (included "${CMAKE_MATCH_1}")
        # Relative to the including file first (as the compiler looks), then
        # to the source root.
        get_filename_component (here "${file}" DIRECTORY)
        if (EXISTS "${here}/${included}" AND line MATCHES "\"")
            get_filename_component (resolved "${here}/${included}" ABSOLUTE)
        elseif (EXISTS "${SOURCE_ROOT}/${included}")
            get_filename_component (resolved "${SOURCE_ROOT}/${included}" ABSOLUTE)
        else ()
            continue () # a system, JUCE or generated header
        endif ()
        file (RELATIVE_PATH relative "${SOURCE_ROOT}" "${resolved}")
        if (relative MATCHES "^\\.\\.")
            continue ()
        endif ()
        get_filename_component (included_folder "${relative}" DIRECTORY)
        if (NOT included_folder IN_LIST ALLOWED)
            file (RELATIVE_PATH shown "${SOURCE_ROOT}/.." "${file}")
            string (APPEND faults "\n  ${shown}: ${included} (source/${included_folder} is not among them)")
        endif ()
    endforeach ()
endforeach ()

if (faults)
    string (REPLACE ";" " " allowed_text "${ALLOWED}")
    message (FATAL_ERROR "Upward include in source/${FOLDER}; it may include only ${allowed_text}:${faults}")
endif ()
file (WRITE "${STAMP}" "")
