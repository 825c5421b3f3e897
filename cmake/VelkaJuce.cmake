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
