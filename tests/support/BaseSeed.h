// The base seed of a seeded test.
#pragma once

#include <cstdlib>

// The number in the environment variable named, else the one given.
inline unsigned BaseSeed(const char* variable, unsigned otherwise) {
    const char* given = std::getenv(variable);
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : otherwise;
}
