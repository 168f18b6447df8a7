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

include(CheckCXXCompilerFlag)
# Hardening, for every target and so for the shipped program too (Debian's usual build flags).
# _FORTIFY_SOURCE needs optimisation, and the sanitizers check the plain library calls, not the
# checked ones it puts in their place: optimised builds without sanitizers get it.
set(_cm_hardening -fstack-protector-strong)
set(_cm_flags -fstack-clash-protection -fcf-protection)
if(WIN32)
    # mingw-w64's GCC 12 crashes on some functions with stack-clash protection (SEH unwind info).
    list(REMOVE_ITEM _cm_flags -fstack-clash-protection)
endif()
foreach(_cm_flag ${_cm_flags})
    string(MAKE_C_IDENTIFIER "CINDERMOOR_HAS${_cm_flag}" _cm_has)
    check_cxx_compiler_flag(${_cm_flag} ${_cm_has})
    if(${_cm_has})
        list(APPEND _cm_hardening ${_cm_flag})
    endif()
endforeach()
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT CINDERMOOR_FUZZ)
    # -U first: a compiler that defines it already would otherwise warn about the redefinition.
    list(APPEND _cm_hardening "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
endif()
target_compile_options(cindermoor_common INTERFACE ${_cm_hardening})
if(WIN32)
    # mingw-w64 keeps the stack guard and the checked calls in libssp, linked on request only.
    target_link_libraries(cindermoor_common INTERFACE ssp)
endif()
if(NOT WIN32)
    target_link_options(cindermoor_common INTERFACE "LINKER:-z,relro,-z,now")
endif()
set_property(TARGET cindermoor_common PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
unset(_cm_hardening)
unset(_cm_flags)
