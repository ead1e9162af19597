// Reading an environment variable, per platform.
#pragma once

#include <string>

namespace kqmedia {

// The variable's current value, also after the process itself changed it
// (process.env in JavaScript); empty when it is unset.
std::string environmentValue(const char* name);

}  // namespace kqmedia
