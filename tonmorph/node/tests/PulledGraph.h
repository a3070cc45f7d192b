#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/tests/TestPlayer.h"

namespace kelvane::node::testkit {

// A context whose destination discards blocks, pulled on the test's own thread in
// the context's processing order, so a test sees every block of every node.
class PulledGraph {
  public:
    AudioContext context;

    explicit PulledGraph(int32_t rate = 44100, int64_t framesPerBlock = 4096) {
        UseDiscardingPlayer(context, rate, 2);
        context.framesPerBlock = framesPerBlock;
    }

    void Connect(AudioNode* from, AudioNode* to) { context.Connect(from, to); }
    void ConnectToOutput(AudioNode* node) { context.Connect(node, context.Destination()); }
    int32_t Prepare() { return context.Prepare(); }

    void PullBlock() { context.PullBlock(); }

    // Pulls `blocks` blocks and returns channel `c` of the node's output, block after block.
    std::vector<float> Record(AudioNode& node, int blocks, int c = 0) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            PullBlock();
            const float* s = node.outputBus->Samples(c);
            out.insert(out.end(), s, s + context.framesPerBlock);
        }
        return out;
    }
};

// Amplitude and phase (degrees) of the sinusoid at `hz` that best fits y[from..),
// by least squares against sin and cos: exact for a steady sinusoid of that
// frequency whatever the window length.
struct SineFit {
    double amplitude;
    double phaseDegrees;
};

inline SineFit FitSine(const std::vector<float>& y, size_t from, double hz, double rate) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = from; n < y.size(); ++n) {
        const double w = 2.0 * M_PI * hz * static_cast<double>(n) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;  // y ≈ a·sin + b·cos = A·sin(w + φ)
    const double b = (yc * ss - ys * sc) / det;
    return {std::hypot(a, b), std::atan2(b, a) * 180.0 / M_PI};
}

}  // namespace kelvane::node::testkit
