# JUCE is compiled exactly once, into velka_juce, which the plug-in and every
# JUCE-using test link. The modules are linked PRIVATE (so their sources are
# compiled here and nowhere else) and their include directories and
# definitions are re-exported as INTERFACE.

find_package (JUCE CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)

# Debian strips JUCE's bundled codecs and zlib: use the system ones.
pkg_check_modules (VELKA_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib libcurl
    alsa freetype2 fontconfig)

add_library (velka_juce STATIC)

target_link_libraries (velka_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        PkgConfig::VELKA_SYSTEM_LIBS
        pthread dl rt)

target_compile_definitions (velka_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_USE_XRANDR=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        # The test host loads the plug-in through JUCE's own VST3 hosting;
        # JUCE's VST3 wrapper supports being built alongside it.
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_VST3_CAN_REPLACE_VST2=0
    INTERFACE
        $<TARGET_PROPERTY:velka_juce,COMPILE_DEFINITIONS>)

target_include_directories (velka_juce
    INTERFACE
        $<TARGET_PROPERTY:velka_juce,INCLUDE_DIRECTORIES>)

set_target_properties (velka_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# The plug-in's VST3 wrapper is JUCE's own file with the fixes in
# patches/juce-vst3-wrapper.patch (one instance's view closing froze the other
# instances' windows; setComponentState asked a host holding a lock to restart
# from inside the call, which hangs Ardour). The module's file is copied into
# the build tree, patched there and compiled in its place; configure stops when
# the patch does not apply to the installed JUCE.
function (velka_patch_vst3_wrapper)
    find_program (VELKA_PATCH_PROGRAM patch REQUIRED)
    set (patch_file "${PROJECT_SOURCE_DIR}/patches/juce-vst3-wrapper.patch")
    set (relative "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    set (original "${JUCE_MODULES_DIR}/${relative}")
    set (scratch "${PROJECT_BINARY_DIR}/juce-patched/scratch")
    set (patched "${PROJECT_BINARY_DIR}/juce-patched/${relative}")
    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${original}")

    # Debian's file has CRLF line ends; the patch is plain text.
    file (READ "${original}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    file (REMOVE_RECURSE "${scratch}")
    file (WRITE "${scratch}/${relative}" "${text}")
    execute_process (
        COMMAND "${VELKA_PATCH_PROGRAM}" -p1 --batch --forward --silent --no-backup-if-mismatch -r - -d "${scratch}" -i "${patch_file}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if (failed)
        message (FATAL_ERROR "patches/juce-vst3-wrapper.patch does not apply to ${original}:\n${output}")
    endif ()
    # Only a changed result rebuilds the wrapper.
    get_filename_component (patched_dir "${patched}" DIRECTORY)
    file (MAKE_DIRECTORY "${patched_dir}")
    file (COPY_FILE "${scratch}/${relative}" "${patched}" ONLY_IF_DIFFERENT)
    file (REMOVE_RECURSE "${scratch}")

    get_target_property (sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    set (unit "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    if (NOT unit IN_LIST sources)
        message (FATAL_ERROR "JUCE's VST3 wrapper target does not compile ${unit}: the patched wrapper cannot replace it")
    endif ()
    # The module's unit only includes the wrapper; the copy's own includes
    # ("../utility/...") resolve from the module's folder.
    list (TRANSFORM sources REPLACE "^${unit}$" "${patched}")
    set_property (TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories (juce_audio_plugin_client_VST3 INTERFACE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
endfunction ()

# OFF builds the wrapper as JUCE ships it, to see the faults the patch fixes.
option (VELKA_PATCH_JUCE_VST3_WRAPPER "Build JUCE's VST3 wrapper with patches/juce-vst3-wrapper.patch" ON)
if (VELKA_PATCH_JUCE_VST3_WRAPPER)
    velka_patch_vst3_wrapper ()
endif ()
