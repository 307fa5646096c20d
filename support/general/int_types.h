// int_types.h: the short fixed-width integer names used across the code.
// int32 is exactly 32 bits, uint64 exactly 64, and so on; they are the
// <cstdint> types under the names the rest of the program uses.
#pragma once
#include <cstdint>
#include <cstddef>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
