# JUCE is compiled exactly once, into velka_juce, which the plug-in and every
# JUCE-using test link. The modules are linked PRIVATE (so their sources are
# compiled here and nowhere else) and their include directories and
# definitions are re-exported as INTERFACE.

find_package (JUCE CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)

# The JUCE whose files the patches in patches/ were made against (Debian 12's
# juce-modules-source). Another JUCE is told of here; its patches must still
# apply exactly, or configure stops.
set (VELKA_JUCE_PATCHED_VERSION 7.0.5)
if (NOT JUCE_VERSION VERSION_EQUAL VELKA_JUCE_PATCHED_VERSION)
    message (WARNING "The JUCE patches in patches/ were made for JUCE ${VELKA_JUCE_PATCHED_VERSION}, "
                     "but this is JUCE ${JUCE_VERSION} (${JUCE_MODULES_DIR}). They are applied only where every "
                     "line they touch is found exactly as it was; read them against this JUCE before trusting the build.")
endif ()

# Debian strips JUCE's bundled codecs and zlib: use the system ones.
pkg_check_modules (VELKA_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib libcurl
    alsa freetype2 fontconfig)

add_library (velka_juce STATIC)

# The sanitizer flags reach every target from the top folder's options; a
# build that leaves JUCE uninstrumented takes them off JUCE's modules alone.
if (VELKA_SANITIZE AND NOT VELKA_SANITIZE_JUCE)
    get_target_property (juce_options velka_juce COMPILE_OPTIONS)
    list (FILTER juce_options EXCLUDE REGEX "^-f(no-)?sanitize")
    set_target_properties (velka_juce PROPERTIES COMPILE_OPTIONS "${juce_options}")
endif ()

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

# Faults of JUCE's own that the product runs into are fixed by patches kept in
# patches/, each applied to Debian's module source at configure time: the
# files a patch changes are copied into the build tree and patched there, and
# the module's unit is compiled from a copy beside them, so its quoted
# includes of those files find the patched ones first. Configure stops when a
# patch does not apply to the installed JUCE. A patch applies with no fuzz:
# every line of its context must be found as it was, so a hunk never lands
# in a place that only looks like the one it was made for.
#
#   velka_patch_juce_module (PATCHES <files in patches/, applied in turn>
#                            TARGET <JUCE module target>
#                            UNIT <unit, relative to the modules folder>
#                            FILES <files the patches change, relative to it>)
function (velka_patch_juce_module)
    cmake_parse_arguments (PARSE_ARGV 0 arg "" "TARGET;UNIT" "PATCHES;FILES")
    if (NOT arg_PATCHES)
        return ()
    endif ()
    find_program (VELKA_PATCH_PROGRAM patch REQUIRED)
    set (unit "${JUCE_MODULES_DIR}/${arg_UNIT}")
    set (tree "${PROJECT_BINARY_DIR}/juce-patched")
    set (scratch "${tree}/scratch")
    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unit}")

    get_target_property (sources ${arg_TARGET} INTERFACE_SOURCES)
    if (NOT unit IN_LIST sources)
        list (JOIN arg_PATCHES ", " patch_list)
        message (FATAL_ERROR "${arg_TARGET} does not compile ${unit}: patches ${patch_list} cannot take its place")
    endif ()

    file (REMOVE_RECURSE "${scratch}")
    foreach (relative IN LISTS arg_FILES ITEMS "${arg_UNIT}")
        set (original "${JUCE_MODULES_DIR}/${relative}")
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
        # Debian's files have CRLF line ends; the patches are plain text.
        file (READ "${original}" text)
        string (REPLACE "\r\n" "\n" text "${text}")
        file (WRITE "${scratch}/${relative}" "${text}")
    endforeach ()
    foreach (patch IN LISTS arg_PATCHES)
        set (patch_file "${PROJECT_SOURCE_DIR}/patches/${patch}")
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        execute_process (
            COMMAND "${VELKA_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --silent --no-backup-if-mismatch -r - -d "${scratch}"
                    -i "${patch_file}"
            RESULT_VARIABLE failed
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if (failed)
            message (FATAL_ERROR "patches/${patch} does not apply exactly to JUCE ${JUCE_VERSION} in ${JUCE_MODULES_DIR} "
                                 "(made for JUCE ${VELKA_JUCE_PATCHED_VERSION}):\n${output}")
        endif ()
    endforeach ()
    # A copy the patch no longer changes would still be found beside the unit.
    string (REGEX REPLACE "/.*" "" module "${arg_UNIT}")
    file (GLOB_RECURSE copies RELATIVE "${tree}" "${tree}/${module}/*")
    foreach (relative IN LISTS copies)
        if (NOT relative IN_LIST arg_FILES AND NOT relative STREQUAL arg_UNIT)
            file (REMOVE "${tree}/${relative}")
        endif ()
    endforeach ()
    # Only a changed result rebuilds the module.
    foreach (relative IN LISTS arg_FILES ITEMS "${arg_UNIT}")
        get_filename_component (directory "${tree}/${relative}" DIRECTORY)
        file (MAKE_DIRECTORY "${directory}")
        file (COPY_FILE "${scratch}/${relative}" "${tree}/${relative}" ONLY_IF_DIFFERENT)
        # What the copies include beside themselves ("../utility/...", the
        # module's other files) comes from the module's own folders: for
        # quoted includes only, and as a compile option rather than an include
        # directory, so it stays with the targets compiling the module and out
        # of the include directories velka_juce exports.
        get_filename_component (original_directory "${JUCE_MODULES_DIR}/${relative}" DIRECTORY)
        target_compile_options (${arg_TARGET} INTERFACE "SHELL:-iquote \"${original_directory}\"")
    endforeach ()
    file (REMOVE_RECURSE "${scratch}")

    list (TRANSFORM sources REPLACE "^${unit}$" "${tree}/${arg_UNIT}")
    set_property (TARGET ${arg_TARGET} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction ()

# OFF builds the file as JUCE ships it, to see the faults a patch fixes.
option (VELKA_PATCH_JUCE_VST3_WRAPPER "Build JUCE's VST3 wrapper with patches/juce-vst3-wrapper.patch" ON)
option (VELKA_PATCH_JUCE_PARENT_POSITION "Build JUCE's Linux window peer with patches/juce-gui-basics-parent-position.patch" ON)
option (VELKA_PATCH_JUCE_MODAL_WINDOWS "Build JUCE's modal components with patches/juce-gui-basics-modal-windows.patch" ON)
option (VELKA_PATCH_JUCE_FOCUS_GAIN "Build JUCE's component peer with patches/juce-gui-basics-focus-gain.patch" ON)
option (VELKA_PATCH_JUCE_EMBEDDED_KEYS "Build JUCE's X window system with patches/juce-gui-basics-embedded-keys.patch" ON)
option (VELKA_PATCH_JUCE_QUEUED_X_EVENTS
        "Build JUCE's Linux message loop and X window system with patches/juce-events-queued-input.patch and juce-gui-basics-queued-x-events.patch" ON)

# One instance's view closing froze the other instances' windows;
# setComponentState asked a host holding a lock to restart from inside the
# call, which hangs Ardour.
if (VELKA_PATCH_JUCE_VST3_WRAPPER)
    velka_patch_juce_module (PATCHES juce-vst3-wrapper.patch TARGET juce_audio_plugin_client_VST3
                             UNIT juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
                             FILES juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
endif ()

# JUCE's GUI module: each patch with its option and the file it changes.
set (gui_basics_patch_table
    # Embedded editors shared one parent position for their screen positions:
    # with two instances' windows open, a click in one could act in the other.
    VELKA_PATCH_JUCE_PARENT_POSITION juce-gui-basics-parent-position.patch juce_gui_basics/native/juce_linux_Windowing.cpp
    # Closing a card in one instance brought another instance's open card to
    # the front with the keyboard focus.
    VELKA_PATCH_JUCE_MODAL_WINDOWS juce-gui-basics-modal-windows.patch juce_gui_basics/components/juce_Component.cpp
    # A click in the editor inside a host's window that moves the X focus
    # about focused a text field, and the window's focus coming in after the
    # click gave the focus back to the control focused before.
    VELKA_PATCH_JUCE_FOCUS_GAIN juce-gui-basics-focus-gain.patch juce_gui_basics/windows/juce_ComponentPeer.cpp
    # The editor holds the X focus inside a host's window once clicked: the
    # keys it does not use go on to the host's window, else the host heard none.
    VELKA_PATCH_JUCE_EMBEDDED_KEYS juce-gui-basics-embedded-keys.patch juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
    # Events Xlib read ahead while a call waited for a reply waited in its
    # queue until the next event came in: a click on the close button too.
    VELKA_PATCH_JUCE_QUEUED_X_EVENTS juce-gui-basics-queued-x-events.patch juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp)
set (gui_basics_patches "")
set (gui_basics_files "")
while (gui_basics_patch_table)
    list (POP_FRONT gui_basics_patch_table patch_option patch_file patched_file)
    if (${patch_option})
        list (APPEND gui_basics_patches ${patch_file})
        list (APPEND gui_basics_files ${patched_file})
    endif ()
endwhile ()
list (REMOVE_DUPLICATES gui_basics_files)
velka_patch_juce_module (PATCHES ${gui_basics_patches} TARGET juce_gui_basics
                         UNIT juce_gui_basics/juce_gui_basics.cpp
                         FILES ${gui_basics_files})

# The message loop's half of the queued X events (the window system's calls it).
if (VELKA_PATCH_JUCE_QUEUED_X_EVENTS)
    velka_patch_juce_module (PATCHES juce-events-queued-input.patch TARGET juce_events
                             UNIT juce_events/juce_events.cpp
                             FILES juce_events/native/juce_linux_Messaging.cpp)
endif ()

# JUCE's headers are most of what a JUCE-side file compiles (about ten of its
# twelve seconds): they are compiled once into a precompiled header that the
# files of the JUCE-side libraries share, and once into one that the test
# suites share (each header takes some 400 MB; a target that shares one must
# be compiled with the same options as its owner). A file that sets one of
# JUCE's options before it includes JUCE compiles the headers itself.
#
#   velka_juce_precompiled (TARGET [REUSE_FROM <owner>] [HEADERS <more headers...>])
function (velka_juce_precompiled target)
    cmake_parse_arguments (ARG "" "REUSE_FROM" "HEADERS" ${ARGN})
    if (ARG_REUSE_FROM)
        target_precompile_headers (${target} REUSE_FROM ${ARG_REUSE_FROM})
    else ()
        target_precompile_headers (${target} PRIVATE <juce_audio_utils/juce_audio_utils.h> ${ARG_HEADERS})
    endif ()
    get_target_property (sources ${target} SOURCES)
    foreach (source IN LISTS sources)
        if (NOT source MATCHES "\\.cpp$")
            continue ()
        endif ()
        file (STRINGS "${source}" options REGEX "^#define (JUCE_|DONT_SET_USING_JUCE_NAMESPACE)")
        if (options)
            set_source_files_properties ("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif ()
    endforeach ()
endfunction ()
