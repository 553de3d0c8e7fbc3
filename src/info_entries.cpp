// Build information and generator creation.
#include "handles.h"
#include "nalto_types.h"
#include "random_number_generator.h"

#include <cpp11/declarations.hpp>

#include <cstdint>
#include <memory>

[[cpp11::register]] int nalto_cpp_standard()
{
    return 20;
}

[[cpp11::register]] bool nalto_has_cxx20()
{
    return __cplusplus >= 202002L;
}

[[cpp11::register]] std::string nalto_hello()
{
    return "nalto: C++ core ready, backed by Trova";
}

[[cpp11::register]] SEXP nalto_rng_create(nalto::IntScalar seed)
{
    // The seed is the integer's 32-bit pattern: -1 and 4294967295 agree.
    auto const bits = static_cast<std::uint32_t>(seed.value);
    return nalto::makeHandle(
        std::make_unique<trova::RandomNumberGenerator>(bits));
}
