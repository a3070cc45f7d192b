// The yardstick for BM_FftRoundTrip: FFTW's single-precision complex transform of the same sizes,
// planned with FFTW_MEASURE (its tuned plan), a forward and a backward transform in place per
// iteration, scaled by 1/n as ours is. Linked by this benchmark only, never by the library.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "bench/BenchSupport.h"

namespace tonmorph_bench {
namespace {

void BM_FftwRoundTrip(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(n)));
    fftwf_plan forward = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan backward = fftwf_plan_dft_1d(n, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    for (int i = 0; i < n; ++i) {
        data[i][0] = SpeechLike(i, 0);
        data[i][1] = 0.0f;
    }
    const float scale = 1.0f / static_cast<float>(n);
    Measure(state, 2, 0, [&] {
        fftwf_execute(forward);
        fftwf_execute(backward);
        for (int i = 0; i < n; ++i) {
            data[i][0] *= scale;
            data[i][1] *= scale;
        }
        benchmark::DoNotOptimize(data);
    });
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}
BENCHMARK(BM_FftwRoundTrip)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tonmorph_bench
