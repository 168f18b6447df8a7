#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

// A broken invariant must end the run so that libFuzzer records the input as a crash; the
// message says which one, since the stack alone often does not.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace cm::fuzz {

/// Ends the run for an exception the reader must never throw, naming it.
[[noreturn]] inline void unexpectedException(const std::exception& error)
{
    std::fprintf(stderr, "unexpected exception %s: %s\n", typeid(error).name(), error.what());
    std::abort();
}

}  // namespace cm::fuzz
