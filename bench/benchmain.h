#pragma once

#include <benchmark/benchmark.h>

// main() of a benchmark program that needs a Qt application object of the given kind.
template <typename Application> int RunBenchmarks(int argc, char** argv) {
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
