// Generates the sounds the library embeds: eight impulse responses written as WAV files, and the
// two background loops as WAV files that make-resources.sh encodes to MP3.
//
//   make-resources OUT_DIR LOOP_DIR
//
// Every random choice comes from a fixed seed, so a run reproduces the committed files. Nothing here
// depends on the library: the build uses the committed files, never this program.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    double Gauss() {
        double u = Uniform();
        while (u <= 1e-300) u = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * Uniform());
    }

  private:
    uint64_t state;
};

using Signal = std::vector<double>;

// Second-order sections after the well-known cookbook formulas, run in double.
class Biquad {
  public:
    static Biquad LowPass(double rate, double f, double q) { return Make(rate, f, q, 0, Kind::kLowPass); }
    static Biquad HighPass(double rate, double f, double q) { return Make(rate, f, q, 0, Kind::kHighPass); }
    static Biquad Peak(double rate, double f, double q, double db) {
        return Make(rate, f, q, db, Kind::kPeak);
    }
    static Biquad HighShelf(double rate, double f, double db) {
        return Make(rate, f, 0.7071, db, Kind::kHighShelf);
    }

    double Run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void Apply(Signal& s) {
        for (double& v : s) v = Run(v);
    }
    // Runs the loop twice and keeps the second pass, so that the filter state at the loop's start
    // equals the state its end leaves: the filtered loop still joins without a step.
    void ApplyCircular(Signal& s) {
        for (double v : s) Run(v);
        Apply(s);
    }

  private:
    enum class Kind { kLowPass, kHighPass, kPeak, kHighShelf };
    static Biquad Make(double rate, double f, double q, double db, Kind kind) {
        Biquad b;
        const double w = 2.0 * kPi * f / rate;
        const double cw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        const double a = std::pow(10.0, db / 40.0);
        double n0 = 0, n1 = 0, n2 = 0, d0 = 1, d1 = 0, d2 = 0;
        switch (kind) {
            case Kind::kLowPass:
                n0 = (1 - cw) / 2, n1 = 1 - cw, n2 = (1 - cw) / 2, d0 = 1 + alpha, d1 = -2 * cw,
                d2 = 1 - alpha;
                break;
            case Kind::kHighPass:
                n0 = (1 + cw) / 2, n1 = -(1 + cw), n2 = (1 + cw) / 2, d0 = 1 + alpha, d1 = -2 * cw,
                d2 = 1 - alpha;
                break;
            case Kind::kPeak:
                n0 = 1 + alpha * a, n1 = -2 * cw, n2 = 1 - alpha * a;
                d0 = 1 + alpha / a, d1 = -2 * cw, d2 = 1 - alpha / a;
                break;
            case Kind::kHighShelf: {
                const double s = 2 * std::sqrt(a) * alpha;
                n0 = a * ((a + 1) + (a - 1) * cw + s), n1 = -2 * a * ((a - 1) + (a + 1) * cw);
                n2 = a * ((a + 1) + (a - 1) * cw - s);
                d0 = (a + 1) - (a - 1) * cw + s, d1 = 2 * ((a - 1) - (a + 1) * cw),
                d2 = (a + 1) - (a - 1) * cw - s;
                break;
            }
        }
        b.b0 = n0 / d0, b.b1 = n1 / d0, b.b2 = n2 / d0, b.a1 = d1 / d0, b.a2 = d2 / d0;
        return b;
    }
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

void LowPass(Signal& s, double rate, double f, int sections = 1) {
    for (int i = 0; i < sections; ++i) Biquad::LowPass(rate, f, 0.7071).Apply(s);
}
void HighPass(Signal& s, double rate, double f, int sections = 1) {
    for (int i = 0; i < sections; ++i) Biquad::HighPass(rate, f, 0.7071).Apply(s);
}

Signal Noise(Random& r, size_t n) {
    Signal s(n);
    for (double& v : s) v = r.Gauss();
    return s;
}

// ---- WAV output --------------------------------------------------------------------------------

void Put16(std::string& out, uint32_t v) {
    out.append({char(v & 0xFF), char((v >> 8) & 0xFF)});
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteWav(const std::string& path, const std::vector<Signal>& ch, int rate, int bits) {
    const size_t frames = ch[0].size();
    const auto channels = static_cast<uint32_t>(ch.size());
    const uint32_t bytesPer = static_cast<uint32_t>(bits) / 8;
    const auto dataBytes = static_cast<uint32_t>(frames * channels * bytesPer);
    std::string out;
    out += "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // integer PCM
    Put16(out, channels);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * channels * bytesPer);
    Put16(out, channels * bytesPer);
    Put16(out, static_cast<uint32_t>(bits));
    out += "data";
    Put32(out, dataBytes);
    const double full = std::ldexp(1.0, bits - 1) - 1.0;
    for (size_t i = 0; i < frames; ++i) {
        for (const Signal& s : ch) {
            const double clamped = std::clamp(s[i], -1.0, 1.0);
            auto v = static_cast<int32_t>(std::lround(clamped * full));
            for (uint32_t b = 0; b < bytesPer; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

void NormalizePeak(std::vector<Signal>& ch, double peak) {
    double m = 0;
    for (const Signal& s : ch)
        for (double v : s) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (Signal& s : ch)
        for (double& v : s) v *= peak / m;
}

void FadeOut(Signal& s, size_t n) {
    n = std::min(n, s.size());
    for (size_t i = 0; i < n; ++i) {
        const double g = 0.5 * (1.0 + std::cos(kPi * static_cast<double>(i + 1) / static_cast<double>(n)));
        s[s.size() - n + i] *= g;
    }
}

// ---- rooms ---------------------------------------------------------------------------------------

constexpr double kRate = 44100.0;

size_t Frames(double seconds, double rate = kRate) {
    return static_cast<size_t>(std::lround(seconds * rate));
}

// A room's impulse response: the direct sound, a few discrete early echoes, then a dense tail whose
// three bands (below 500 Hz, up to 4 kHz, above) fade to -60 dB in their own reverberation times.
struct Room {
    double seconds;
    double tailStart;  // seconds from the direct sound to the start of the dense tail
    double buildUp;    // time constant of the tail's growth (seconds): longer for rough rooms
    double rtLow, rtMid, rtHigh;
    double highLevel;    // level of the top band against the others: brightness
    double reverbRatio;  // energy of the tail against the direct sound
    int echoes;          // discrete early reflections
    double echoFrom, echoTo;
    double echoLowPass;  // walls that swallow highs make dull echoes
    uint64_t seed;
};

Signal RoomChannel(const Room& room, Random& r) {
    const size_t n = Frames(room.seconds);
    Signal out(n, 0.0);
    out[0] = 1.0;

    Signal echoes(n, 0.0);
    for (int e = 0; e < room.echoes; ++e) {
        const double t = r.Range(room.echoFrom, room.echoTo);
        const auto at = static_cast<size_t>(t * kRate);
        if (at >= n) continue;
        const double gain =
            r.Range(0.25, 0.6) * std::exp(-(t - room.echoFrom) * 8.0) * (r.Uniform() < 0.5 ? -1 : 1);
        echoes[at] += gain;
    }
    LowPass(echoes, kRate, room.echoLowPass, 2);

    const struct {
        double rt, lo, hi, level;
    } bands[] = {
        {room.rtLow, 0, 500, 1.0}, {room.rtMid, 500, 4000, 1.0}, {room.rtHigh, 4000, 0, room.highLevel}};
    Signal tail(n, 0.0);
    for (const auto& band : bands) {
        Signal b = Noise(r, n);
        if (band.lo > 0) HighPass(b, kRate, band.lo, 2);
        if (band.hi > 0) LowPass(b, kRate, band.hi, 2);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate - room.tailStart;
            if (t < 0) {
                b[i] = 0;
                continue;
            }
            const double grow = 1.0 - std::exp(-t / room.buildUp);
            b[i] *= band.level * grow * std::exp(-6.907755 * t / band.rt);  // -60 dB at t = rt
        }
        for (size_t i = 0; i < n; ++i) tail[i] += b[i];
    }
    double energy = 0;
    for (double v : tail) energy += v * v;
    const double g = std::sqrt(room.reverbRatio / std::max(energy, 1e-30));
    for (size_t i = 0; i < n; ++i) out[i] += echoes[i] + tail[i] * g;
    HighPass(out, kRate, 25.0);  // no rumble below the voice, no offset
    FadeOut(out, Frames(0.03));
    return out;
}

bool MakeRoom(const std::string& path, const Room& room, int bits) {
    Random r(room.seed);
    std::vector<Signal> ch{RoomChannel(room, r), RoomChannel(room, r)};  // two decorrelated ears
    NormalizePeak(ch, 0.89);
    return WriteWav(path, ch, static_cast<int>(kRate), bits);
}

// ---- devices -------------------------------------------------------------------------------------

// A loudspeaker in a small box heard from close by: a band-limited pulse, cabinet resonances that
// ring briefly, and a very short box reflection tail; both channels nearly the same.
struct Box {
    double seconds;
    double lowCut, highCut;
    int sections;  // steepness of the band edges
    struct Resonance {
        double f, q, db;
    } resonances[3];
    double ringFreq[2];
    double ringDecay;  // seconds for a cabinet ring to fall by 60 dB
    double tailRt;
    double tailLevel;
    uint64_t seed;
};

bool MakeBox(const std::string& path, const Box& box, int bits) {
    Random r(box.seed);
    const size_t n = Frames(box.seconds);
    const Signal common = [&] {
        Signal s(n, 0.0);
        s[0] = 1.0;
        for (double f : box.ringFreq) {
            const double phase = r.Range(0, 2 * kPi);
            for (size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / kRate;
                s[i] += 0.08 * std::exp(-6.907755 * t / box.ringDecay) * std::sin(2 * kPi * f * t + phase);
            }
        }
        return s;
    }();
    std::vector<Signal> ch;
    for (int c = 0; c < 2; ++c) {
        Signal s = common;
        Signal tail = Noise(r, n);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            tail[i] *= box.tailLevel * (1.0 - std::exp(-t / 0.002)) * std::exp(-6.907755 * t / box.tailRt);
        }
        for (size_t i = 0; i < n; ++i) s[i] += tail[i];
        HighPass(s, kRate, box.lowCut, box.sections);
        LowPass(s, kRate, box.highCut, box.sections);
        for (const auto& res : box.resonances) {
            if (res.f > 0) Biquad::Peak(kRate, res.f, res.q, res.db).Apply(s);
        }
        FadeOut(s, Frames(std::min(0.03, box.seconds / 4)));
        ch.push_back(std::move(s));
    }
    NormalizePeak(ch, 0.89);
    return WriteWav(path, ch, static_cast<int>(kRate), bits);
}

// A dull, muffled path: the voice as heard through a thick cloth or a wall, with a short dark
// reflection tail.
bool MakeMuffler(const std::string& path, double seconds, uint64_t seed) {
    Random r(seed);
    const size_t n = Frames(seconds);
    std::vector<Signal> ch;
    for (int c = 0; c < 2; ++c) {
        Signal s(n, 0.0);
        s[0] = 1.0;
        Signal tail = Noise(r, n);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            tail[i] *= 0.02 * (1.0 - std::exp(-t / 0.004)) * std::exp(-6.907755 * t / 0.45);
        }
        for (size_t i = 0; i < n; ++i) s[i] += tail[i];
        LowPass(s, kRate, 420.0, 3);
        Biquad::Peak(kRate, 180.0, 1.2, 4.0).Apply(s);
        HighPass(s, kRate, 40.0);
        FadeOut(s, Frames(0.03));
        ch.push_back(std::move(s));
    }
    NormalizePeak(ch, 0.89);
    return WriteWav(path, ch, static_cast<int>(kRate), 16);
}

// ---- music loops ---------------------------------------------------------------------------------

// A stereo loop buffer: notes are written modulo its length, so anything that rings past the end
// continues at the start and the loop joins without a click.
struct Loop {
    double rate;
    size_t frames;
    Signal left, right;
    Loop(double r, size_t n) : rate(r), frames(n), left(n, 0.0), right(n, 0.0) {}
    void Add(int64_t at, double l, double rr) {
        const auto n = static_cast<int64_t>(frames);
        const auto i = static_cast<size_t>(((at % n) + n) % n);
        left[i] += l;
        right[i] += rr;
    }
    // A sustained tone that lasts the whole loop must complete whole cycles in it.
    double Cyclic(double f) const {
        const double seconds = static_cast<double>(frames) / rate;
        return std::round(f * seconds) / seconds;
    }
};

double Envelope(double t, double attack, double hold, double release) {
    if (t < 0) return 0;
    if (t < attack) return 0.5 - 0.5 * std::cos(kPi * t / attack);
    if (t < attack + hold) return 1;
    const double u = t - attack - hold;
    if (u < release) return 0.5 + 0.5 * std::cos(kPi * u / release);
    return 0;
}

// A soft additive tone: harmonics falling at `rolloff` dB per harmonic, two voices detuned for width.
void Pad(Loop& loop, double start, double f, double amp, double attack, double hold, double release,
         double pan, int harmonics, double rolloff, double detune) {
    const double length = attack + hold + release;
    const auto from = static_cast<int64_t>(std::llround(start * loop.rate));
    const size_t count = static_cast<size_t>(length * loop.rate);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / loop.rate;
        const double e = amp * Envelope(t, attack, hold, release);
        double a = 0, b = 0;
        for (int h = 1; h <= harmonics; ++h) {
            const double fh = f * h;
            if (fh > loop.rate * 0.45) break;
            const double g = std::pow(10.0, -rolloff * (h - 1) / 20.0) / h;
            a += g * std::sin(2 * kPi * fh * (1 + detune) * t);
            b += g * std::sin(2 * kPi * fh * (1 - detune) * t + 0.7 * h);
        }
        loop.Add(from + static_cast<int64_t>(i), e * (a * (1 - pan) + b * 0.5),
                 e * (b * (1 + pan) + a * 0.5));
    }
}

// A tuned drum: a sine whose pitch falls from f0 to f1, with a short noise burst at the hit.
void Drum(Loop& loop, Random& r, double start, double f0, double f1, double amp, double decay) {
    const auto from = static_cast<int64_t>(std::llround(start * loop.rate));
    const size_t count = static_cast<size_t>(decay * 1.5 * loop.rate);
    double phase = 0;
    Biquad click = Biquad::LowPass(loop.rate, 1800.0, 0.7);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / loop.rate;
        const double f = f1 + (f0 - f1) * std::exp(-t / 0.05);
        phase += 2 * kPi * f / loop.rate;
        const double body = std::sin(phase) * std::exp(-6.907755 * t / decay);
        const double noise = click.Run(r.Gauss()) * std::exp(-t / 0.012) * 0.6;
        const double v = amp * (body + noise) * (1.0 - std::exp(-t / 0.0015));
        loop.Add(from + static_cast<int64_t>(i), v, v);
    }
}

// A bell: inharmonic partials that fade at different speeds.
void Bell(Loop& loop, double start, double f, double amp, double decay, double pan) {
    static const double ratios[] = {1.0, 2.01, 2.76, 4.07, 5.43};
    static const double gains[] = {1.0, 0.6, 0.45, 0.25, 0.15};
    const auto from = static_cast<int64_t>(std::llround(start * loop.rate));
    const size_t count = static_cast<size_t>(decay * loop.rate);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / loop.rate;
        double v = 0;
        for (int k = 0; k < 5; ++k) {
            v += gains[k] * std::sin(2 * kPi * f * ratios[k] * t) *
                 std::exp(-6.907755 * t * (1 + k) / (decay * 1.2));
        }
        v *= amp * (1.0 - std::exp(-t / 0.002));
        loop.Add(from + static_cast<int64_t>(i), v * (1 - pan), v * (1 + pan));
    }
}

// A rising bubble: a sine chirp with a quick decay.
void Bubble(Loop& loop, double start, double f, double rise, double length, double amp, double pan) {
    const auto from = static_cast<int64_t>(std::llround(start * loop.rate));
    const size_t count = static_cast<size_t>(length * loop.rate);
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / loop.rate;
        phase += 2 * kPi * f * std::pow(rise, t / length) / loop.rate;
        const double v =
            amp * std::sin(phase) * std::exp(-t / (length * 0.35)) * (1.0 - std::exp(-t / 0.002));
        loop.Add(from + static_cast<int64_t>(i), v * (1 - pan), v * (1 + pan));
    }
}

// Filtered noise whose level swells and ebbs with `period`, which must divide the loop.
void Swell(Loop& loop, Random& r, double lowPass, double amp, double period) {
    for (Signal* s : {&loop.left, &loop.right}) {
        Signal n = Noise(r, loop.frames);
        Biquad::LowPass(loop.rate, lowPass, 0.7071).ApplyCircular(n);
        Biquad::LowPass(loop.rate, lowPass, 0.7071).ApplyCircular(n);
        Biquad::HighPass(loop.rate, 40.0, 0.7071).ApplyCircular(n);
        for (size_t i = 0; i < loop.frames; ++i) {
            const double t = static_cast<double>(i) / loop.rate;
            // Lowest at the join, where the loop starts and ends.
            const double g = 0.55 - 0.45 * std::cos(2 * kPi * t / period + (s == &loop.left ? 0.0 : 0.4));
            (*s)[i] += amp * g * n[i];
        }
    }
}

double Note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

bool WriteLoop(const std::string& path, Loop& loop) {
    std::vector<Signal> ch{loop.left, loop.right};
    NormalizePeak(ch, 0.7);  // headroom for the encoder's overshoot
    return WriteWav(path, ch, static_cast<int>(loop.rate), 16);
}

// A dark, slow pulse in D minor: drone, drum on every beat with an accent each bar, low bells.
bool MakeDarkLoop(const std::string& path) {
    Random r(112);
    Loop loop(48000.0, Frames(14.0, 48000.0));
    const double beat = 14.0 / 16.0;
    const double offbeat = beat / 2;  // the loop joins between two hits, not on one
    // The drone plays the whole loop: whole cycles only, and its tremolo completes two periods.
    for (const auto& [f, pan, amp] : {std::tuple{Note(38), -0.3, 0.30}, std::tuple{Note(45), 0.3, 0.18},
                                      std::tuple{Note(26), 0.0, 0.35}}) {
        const double fc = loop.Cyclic(f);
        for (size_t i = 0; i < loop.frames; ++i) {
            const double t = static_cast<double>(i) / loop.rate;
            // Quietest, and every partial at a zero crossing, where the loop joins: an encoder that
            // starts from silence adds the least noise there.
            const double trem = 0.7 - 0.3 * std::cos(2 * kPi * t / 7.0);
            double v = 0;
            for (int h = 1; h <= 12; ++h) v += std::sin(2 * kPi * fc * h * t) / (h * h * 0.6 + 0.4);
            loop.Add(static_cast<int64_t>(i), amp * trem * v * (1 - pan), amp * trem * v * (1 + pan));
        }
    }
    for (int b = 0; b < 16; ++b) {
        const bool accent = b % 4 == 0;
        Drum(loop, r, b * beat + offbeat, accent ? 110.0 : 90.0, accent ? 42.0 : 50.0, accent ? 0.9 : 0.45,
             accent ? 1.4 : 0.6);
    }
    for (int bar = 0; bar < 4; ++bar) {
        const int midi = bar % 2 == 0 ? 62 : 63;  // D then E flat: the minor second is the menace
        Bell(loop, bar * 4 * beat + 2 * beat + offbeat, Note(midi), 0.12, 3.5, bar % 2 == 0 ? -0.4 : 0.4);
    }
    Swell(loop, r, 300.0, 0.06, 7.0);
    return WriteLoop(path, loop);
}

// A calm underwater drift: slow pad chords in A minor, bubbles, a soft pulse, swelling low noise.
bool MakeWaterLoop(const std::string& path) {
    Random r(113);
    Loop loop(44100.0, Frames(68.0, 44100.0));
    const double chord = 17.0;
    const int chords[4][4] = {{57, 64, 67, 71}, {53, 60, 64, 69}, {48, 55, 64, 71}, {55, 62, 64, 71}};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) {
            Pad(loop, c * chord - 2.0, Note(chords[c][k]), 0.10, 4.0, chord - 4.0, 6.0, (k - 1.5) * 0.25, 6,
                7.0, 0.0015);
        }
        Pad(loop, c * chord - 1.0, Note(chords[c][0] - 12), 0.16, 3.0, chord - 3.0, 5.0, 0.0, 4, 9.0, 0.001);
    }
    for (int p = 0; p < 16; ++p) Drum(loop, r, p * 4.25 + 0.5, 70.0, 45.0, 0.25, 1.2);
    for (int b = 0; b < 110; ++b) {
        const double start = r.Range(0.0, 68.0);
        const int cluster = 1 + static_cast<int>(r.Uniform() * 4);
        for (int k = 0; k < cluster; ++k) {
            Bubble(loop, start + k * r.Range(0.04, 0.12), r.Range(350.0, 1100.0), r.Range(1.6, 3.0),
                   r.Range(0.03, 0.09), r.Range(0.04, 0.09), r.Range(-0.8, 0.8));
        }
    }
    Swell(loop, r, 250.0, 0.12, 8.5);
    return WriteLoop(path, loop);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR LOOP_DIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const std::string loops = argv[2];
    bool ok = true;
    // Cave: long, dark and rough: scattered strong echoes off rock and a slowly growing tail.
    ok &= MakeRoom(out + "/104.wav",
                   {4.004, 0.035, 0.060, 3.9, 3.3, 1.5, 0.45, 5.0, 7, 0.04, 0.22, 3500.0, 104}, 16);
    // Broad room: long but smoother and wider, brighter than the cave.
    ok &= MakeRoom(out + "/105.wav",
                   {4.004, 0.020, 0.025, 3.0, 2.7, 1.9, 0.8, 3.0, 10, 0.015, 0.12, 8000.0, 105}, 16);
    // Hall: a shorter, bright reverberation with dense early reflections.
    ok &= MakeRoom(out + "/102.wav",
                   {1.877, 0.012, 0.012, 1.5, 1.35, 1.15, 1.2, 1.4, 14, 0.008, 0.06, 12000.0, 102}, 24);
    // A plate-like chamber, dense from the start (shipped, not used by an effect).
    ok &= MakeRoom(out + "/110.wav", {4.000, 0.002, 0.004, 2.8, 3.0, 2.6, 1.1, 2.0, 0, 0.0, 0.0, 8000.0, 110},
                   16);
    // A small, close room (shipped, not used by an effect).
    ok &= MakeRoom(out + "/111.wav",
                   {1.640, 0.004, 0.004, 0.55, 0.5, 0.35, 0.8, 0.8, 8, 0.003, 0.03, 9000.0, 111}, 16);
    ok &= MakeMuffler(out + "/106.wav", 1.697, 106);
    // Radio: a small speaker box, telephone-like band with two cabinet resonances.
    ok &= MakeBox(out + "/108.wav",
                  {1.708,
                   300.0,
                   3800.0,
                   3,
                   {{1100.0, 1.5, 3.0}, {2600.0, 2.0, 2.0}, {0, 0, 0}},
                   {830.0, 1870.0},
                   0.06,
                   0.10,
                   0.05,
                   108},
                  16);
    // Old radio: narrower and boxier, a strong nasal resonance.
    ok &= MakeBox(out + "/114.wav",
                  {0.139,
                   520.0,
                   2500.0,
                   4,
                   {{900.0, 4.0, 9.0}, {1700.0, 3.0, 5.0}, {2200.0, 5.0, 3.0}},
                   {640.0, 1450.0},
                   0.05,
                   0.05,
                   0.08,
                   114},
                  24);
    ok &= MakeDarkLoop(loops + "/112.wav");
    ok &= MakeWaterLoop(loops + "/113.wav");
    if (!ok) std::fprintf(stderr, "writing the sounds failed\n");
    return ok ? 0 : 1;
}
