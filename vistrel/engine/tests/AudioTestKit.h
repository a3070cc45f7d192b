/*
 * Supplies the audio tests with a scripted capture backend, a hand-moved clock, a sample-to-byte
 * helper, an AAC context, a tone meter and a fixture that sends the log to a scratch file. A test
 * keeps a shared FakeDevice and hands a FakeCaptureBackend over it to the code under test. It then
 * queues data or holes with Deliver and DeliverHole and sets fields such as failAt or failRead,
 * which the backend reads on each call. Queued fragments stay until Read passes them all to the
 * sink or Resume discards them, and PendingBytes counts them in the meantime.
 */
#pragma once

// Test support for the audio path: a scripted capture backend, a fake clock and a
// log of the test's own.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/AudioCapturer.h"
#include "vistrel/engine/Log.h"

namespace vistrel::testing {

// Shared between a test and the backend it handed to a capturer.
struct FakeDevice {
    // Taken by Deliver, DeliverHole, Resume, PendingBytes and Read around the queue; the other
    // fields are read and counted without it.
    std::mutex lock;
    // Returned as is by DeviceFormat.
    platform::pulse::DeviceSampleFormat format{48000, 2, 32, true};
    // Open writes this stage back to the caller; any value other than kNone also makes Open return
    // kStreamNoServer.
    platform::pulse::CaptureOpenStage failAt = platform::pulse::CaptureOpenStage::kNone;
    bool hasVolumeControl = true;
    // When set, PendingBytes and Read return kStreamDisconnected and leave the queue as it is.
    bool failRead = false;
    // One counter each for SetVolumeFull, Start, Pause and Resume, raised once per call; all four
    // calls return 0.
    int volumeSets = 0, starts = 0, pauses = 0, resumes = 0;
    // Fragments waiting: an empty vector with `holeBytes` stands for a hole.
    struct Fragment {
        std::vector<uint8_t> bytes;
        // Read treats a fragment as a hole whenever this is above zero and passes the sink a null
        // pointer with this length. PendingBytes adds it like data, so 4 queued bytes plus a
        // 960-byte hole report 964.
        int64_t holeBytes = 0;
    };
    std::deque<Fragment> waiting;

    // Appends behind anything already waiting, so Read delivers fragments in the order they were
    // queued.
    void Deliver(std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(lock);
        waiting.push_back({std::move(bytes), 0});
    }
    // Queues the hole in sequence with data fragments, so Read reports it at that point.
    void DeliverHole(int64_t bytes) {
        std::lock_guard<std::mutex> guard(lock);
        waiting.push_back({{}, bytes});
    }
};

class FakeCaptureBackend final : public CaptureBackend {
  public:
    explicit FakeCaptureBackend(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
    // Writes the configured stage through failedStage on every call, kNone included, so the
    // pointer must not be null.
    int32_t Open(CaptureKind, platform::pulse::CaptureOpenStage* failedStage) override {
        *failedStage = device_->failAt;
        return device_->failAt == platform::pulse::CaptureOpenStage::kNone ? 0
                                                                           : platform::pulse::kStreamNoServer;
    }
    platform::pulse::DeviceSampleFormat DeviceFormat() const override { return device_->format; }
    bool HasVolumeControl() const override { return device_->hasVolumeControl; }
    // The comma operator counts the call and then returns 0.
    int32_t SetVolumeFull() override { return ++device_->volumeSets, 0; }
    int32_t Start() override { return ++device_->starts, 0; }
    int32_t Pause() override { return ++device_->pauses, 0; }
    // Clears the queue before counting, so fragments delivered before Resume are dropped and not
    // read afterwards.
    int32_t Resume() override {
        std::lock_guard<std::mutex> guard(device_->lock);
        device_->waiting.clear();
        return ++device_->resumes, 0;
    }
    // Sums data and hole bytes without taking anything from the queue; fragments of 8 and 4 bytes
    // plus a 16-byte hole report 28.
    int64_t PendingBytes() override {
        std::lock_guard<std::mutex> guard(device_->lock);
        if (device_->failRead) return platform::pulse::kStreamDisconnected;
        int64_t bytes = 0;
        for (const auto& f : device_->waiting) bytes += f.holeBytes + static_cast<int64_t>(f.bytes.size());
        return bytes;
    }
    // Passes each queued fragment to sink in order, then empties the queue and returns the total,
    // holes included. The sink runs while the lock is held, so it must not call Deliver or
    // DeliverHole.
    int64_t Read(platform::pulse::CaptureStream::FragmentSink sink, void* user) override {
        std::lock_guard<std::mutex> guard(device_->lock);
        if (device_->failRead) return platform::pulse::kStreamDisconnected;
        int64_t taken = 0;
        for (const auto& f : device_->waiting) {
            if (f.holeBytes > 0) {
                sink(user, nullptr, f.holeBytes);
                taken += f.holeBytes;
            } else {
                sink(user, f.bytes.data(), static_cast<int64_t>(f.bytes.size()));
                taken += static_cast<int64_t>(f.bytes.size());
            }
        }
        device_->waiting.clear();
        return taken;
    }
    void Close() override {}

  private:
    std::shared_ptr<FakeDevice> device_;
};

// A clock the test moves by hand.
inline int64_t& FakeNow() {
    static int64_t now = 1000000;
    return now;
}
// Returns the value last written through FakeNow; it changes only when a test writes it.
inline int64_t FakeClock() {
    return FakeNow();
}

// Interleaved 16-bit frames as bytes.
inline std::vector<uint8_t> Frames16(const std::vector<int16_t>& samples) {
    // Copies the samples' bytes in host byte order; three samples make six bytes.
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// An AAC encoder context of the tests' own, opened as the encoder opens it.
struct AacContext {
    AVCodecContext* context = nullptr;
    // Uses the encoder's first listed sample format, a default two-channel layout and a time base
    // of one tick per sample. A failed open is reported as a test failure, and the destructor
    // still frees the context.
    explicit AacContext(int rate) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        context = avcodec_alloc_context3(codec);
        context->sample_fmt = codec->sample_fmts[0];
        context->sample_rate = rate;
        av_channel_layout_default(&context->ch_layout, 2);
        context->time_base = AVRational{1, rate};
        EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    }
    ~AacContext() { avcodec_free_context(&context); }
    // Copying is deleted so that only one object ever frees the context.
    AacContext(const AacContext&) = delete;
    AacContext& operator=(const AacContext&) = delete;
};

// Amplitude of one frequency in signal[from, to) (Goertzel); exact for whole cycles.
inline double AmplitudeAt(const std::vector<float>& signal, size_t from, size_t to, double frequency,
                          int rate) {
    // w is the phase step per sample. The two sums are scaled by 2/N, so a sine of amplitude A
    // over whole cycles yields A: for example, amplitude 0.5 at 1000 Hz over 48 samples at 48000
    // Hz gives 0.5. The range must not be empty, because the result divides by to - from.
    const double w = 2 * M_PI * frequency / rate;
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        re += signal[i] * std::cos(w * static_cast<double>(i));
        im += signal[i] * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}
inline double AmplitudeAt(const std::vector<float>& signal, double frequency, int rate) {
    return AmplitudeAt(signal, 0, signal.size(), frequency, rate);
}

// Each test writes the recorder's log into a folder of its own.
class LoggedTest : public ::testing::Test {
  protected:
    // scratch is declared before logPath, so the folder exists when the path is built from it
    // during construction, before SetUp runs.
    platform::testing::ScratchDir scratch{"audio"};
    std::string logPath = scratch.File("log.txt");
    // Points the log at this test's file before turning logging on.
    void SetUp() override {
        SetLogPath(logPath);
        EnableLog(true);
    }
    // Turns logging off first, then resets the path, so the next test starts without this test's
    // file.
    void TearDown() override {
        EnableLog(false);
        SetLogPath("none");
    }
    // Reads the whole log as it stands now; if the file is missing, the result is an empty string.
    std::string LogText() const {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace vistrel::testing
