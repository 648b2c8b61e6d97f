// Decode and export of the foot controllers' whole settings images, as every changed poll and
// every file export does them.

#include "core/devices/trevan/trevan_data.h"
#include "core/devices/trevan_plus/trevan_plus_data.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace quirrel;

namespace {

// Fills a deterministic image with the low byte of i * 131 + 7: i = 0 gives 7, i = 1 gives 138, i
// = 2 gives 269 mod 256 = 13. Since 131 is odd, every 256 bytes hold each byte value once.
Bytes someImage(int size)
{
    Bytes image(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return image;
}

void trevanPlusDecode(benchmark::State& state)
{
    const Bytes image = someImage(TrevanPlusLayout::imageSize);
    // The image and the model are made before the loop, so only setData is timed.
    auto model = std::make_unique<TrvpModel>();
    for (auto _ : state)
        benchmark::DoNotOptimize(model->setData(image));
    // The rate is reported per byte of the whole image decoded.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(image.size()));
}
BENCHMARK(trevanPlusDecode)->Unit(benchmark::kMicrosecond);

void trevanPlusExport(benchmark::State& state)
{
    auto model = std::make_unique<TrvpModel>();
    // Decoded once before the loop, so every iteration exports the same model state.
    model->setData(someImage(TrevanPlusLayout::imageSize));
    for (auto _ : state)
        benchmark::DoNotOptimize(model->exportData());
    state.SetBytesProcessed(state.iterations() * TrevanPlusLayout::imageSize);
}
BENCHMARK(trevanPlusExport)->Unit(benchmark::kMicrosecond);

void trevanDecode(benchmark::State& state)
{
    // Same measure as trevanPlusDecode, for the Trevan's image layout.
    const Bytes image = someImage(TrevanLayout::imageSize);
    auto model = std::make_unique<TrvModel>();
    for (auto _ : state)
        benchmark::DoNotOptimize(model->setData(image));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(image.size()));
}
BENCHMARK(trevanDecode)->Unit(benchmark::kMicrosecond);

} // namespace
