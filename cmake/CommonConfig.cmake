# One target that carries the language level and warnings; every target of the project links it.
add_library(cindermoor_common INTERFACE)
target_compile_features(cindermoor_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(cindermoor_common INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
option(CINDERMOOR_WERROR "Treat warnings as errors" OFF)
if(CINDERMOOR_WERROR)
    target_compile_options(cindermoor_common INTERFACE -Werror)
endif()
target_compile_definitions(cindermoor_common INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_SIGNALS_SLOTS_KEYWORDS QT_DISABLE_DEPRECATED_BEFORE=0x060400)
