# One place for the project's warning set, applied per target so JUCE's own
# sources keep their defaults.
function (velka_warnings target)
    target_compile_options (${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
    if (VELKA_WERROR)
        target_compile_options (${target} PRIVATE -Werror)
    endif ()
endfunction ()

# Adds every source below DIR (non-recursive) matching *.cpp to TARGET; new
# files join the build without editing shared CMake files.
function (velka_glob_sources out dir)
    file (GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    set (${out} ${found} PARENT_SCOPE)
endfunction ()
