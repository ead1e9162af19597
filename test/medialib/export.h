// Marks the symbols that may leave the image. Every variant links the same
// objects; its version script (ELF) or module-definition file (Windows) then
// narrows the marked set to the names that variant exports.
#pragma once

#if defined(_WIN32)
// The .def file alone decides on Windows: a dllexport here would put every
// entry point into every variant.
#define KQ_STANDIN_EXPORT
#else
#define KQ_STANDIN_EXPORT __attribute__((visibility("default")))
#endif
