#pragma once

// The microphone's noise filter: a windowed-sinc low-pass FIR whose history carries
// over from chunk to chunk.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel {

// The filter chosen for a noise-filter level and a sample rate (edges as fractions of the rate).
struct NoiseFilterDesign {
    double lowEdge = 0.0;
    double highEdge = 0.0;
    int taps = 0;  // odd
    double cutoff = 0.0;
};
NoiseFilterDesign DesignNoiseFilter(double level, int sampleRate);

class LowPassFir {
  public:
    // A Hamming-windowed sinc of `taps` coefficients (odd) with the cutoff as a fraction of the rate.
    LowPassFir(int taps, double cutoff);
    // Given coefficients, for tests.
    explicit LowPassFir(std::vector<double> coefficients);

    double filter(double sample);
    // Filters 16-bit samples in place, all channels as one sequence; results beyond
    // the 16-bit range are held at its ends.
    void filter16(int16_t* samples, int64_t count);

    const std::vector<double>& coefficients() const { return coefficients_; }
    int taps() const { return static_cast<int>(coefficients_.size()); }

  private:
    std::vector<double> coefficients_;
    std::vector<double> history_;  // a ring: newest at next_ - 1
    size_t next_ = 0;
};

}  // namespace vistrel
