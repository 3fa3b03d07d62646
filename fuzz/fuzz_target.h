#pragma once
// The entry point that libFuzzer calls, and replay_main.cpp in its stead.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
