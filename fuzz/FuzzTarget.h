#pragma once
// The entry point every fuzz target defines. libFuzzer calls it when the target is built with -DFUZZ=ON;
// ReplayMain.cpp calls it for each file of a seed corpus, so the seeds run as an ordinary test.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
