#pragma once

#include "tonmorph/node/Buffer.h"
#include "tonmorph/node/InputNode.h"

namespace kelvane::node {

// A looping wave table holding one period of a sine, triangle, sawtooth or square,
// every channel carrying the same signal. The period is a whole number of frames,
// so the frequency produced is sampleRate / period. A negative frequency inverts
// the wave. Plays only while armed; the read position survives Reset and Initialize.
//
// The table is rebuilt before the next block whenever `tableDirty` is set (writers of
// frequency, detune or waveform set it; the setters below do) and after a change of
// sample rate. A frequency of 0, or one whose period is below one frame or beyond
// kMaxTableFrames, leaves no table: the oscillator outputs zeros until a usable
// frequency is set. A table rebuilt shorter than the read position wraps the
// position into the new period. Periods longer than kMaxStoredPeriod (control
// oscillators below about 0.7 Hz) are not stored: their entries, the same values,
// are computed as they are played, so that a 0.0005 Hz vibrato does not hold a
// 350 MB table.
class OscillatorNode : public InputNode {
  public:
    enum Waveform : int32_t { kSine = 0, kTriangle = 1, kSawtooth = 2, kSquare = 3 };  // others play a sine
    static constexpr double kMaxTableFrames = 2147483647.0;
    static constexpr int64_t kMaxStoredPeriod = int64_t{1} << 16;

    float frequency = 440.0f;
    float detune = 0.0f;
    int32_t waveform = kSine;
    Buffer<float> table;
    bool tableDirty = true;
    int64_t readPosition = 0;

    explicit OscillatorNode(AudioContext* ctx);

    void SetFrequency(float hz);
    void SetDetune(float cents);
    void SetWaveform(int32_t shape);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Dispose() override;

  private:
    void RebuildTable();
    // Entry i of the current period, stored or not: the wave, upside down for a negative frequency.
    float EntryAt(int64_t i) const;

    int64_t period = 0;     // frames of one period; 0 while there is no usable frequency
    bool inverted = false;  // a negative frequency plays the wave upside down
};

}  // namespace kelvane::node
