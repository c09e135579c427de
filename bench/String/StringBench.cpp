#include <benchmark/benchmark.h>

#include <string>

#include "String/String.hpp"

namespace {

// Builds a 4 KiB text one character at a time; the argument is the growth step.
void appendCharacter(benchmark::State& state)
{
    const auto step = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        String s("", step);
        for (int i = 0; i < 4096; ++i) {
            s.append(static_cast<char>('a' + i % 26));
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(appendCharacter)->Arg(8)->Arg(256)->Arg(2048);

// Builds a 4 KiB text from 16-character lines; the argument is the growth step.
void appendText(benchmark::State& state)
{
    const auto step = static_cast<uint16_t>(state.range(0));
    const char line[] = "CHG /MEDIA/XP\r\n";
    for (auto _ : state) {
        String s("", step);
        for (int i = 0; i < 4096 / 16; ++i) {
            s.append(line);
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(appendText)->Arg(8)->Arg(256)->Arg(2048);

// The common pattern: a string made from a format text, then given its arguments.
void formatOwnText(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        String s("SL# %d %s");
        s.format(++n, "VIDEO");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(formatOwnText);

void fromFormat(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        String s = String::fromFormat("SL# %d %s", ++n, "VIDEO");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(fromFormat);

// A result past the short area takes the second formatting pass.
void fromFormatLong(benchmark::State& state)
{
    const std::string fill(1000, 'f');
    for (auto _ : state) {
        String s = String::fromFormat("%s %d", fill.c_str(), 1);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(fromFormatLong);

} // namespace
