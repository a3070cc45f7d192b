#include "tonmorph/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/node/FrameTime.h"
#include "tonmorph/render/Resources.h"
#include "tonmorph/render/SettingDefaults.h"

namespace kelvane::render {

namespace {
// Settings are handed to effects through one array shared by all renderers; only
// the render list's worker thread writes it.
std::array<float, Renderer::kMaxEffectParams>& SharedParams() {
    static std::array<float, Renderer::kMaxEffectParams> params{};
    return params;
}

void DisposeEffect(std::unique_ptr<effect::Effect>& e) {
    if (!e) return;
    e->Dispose();
    e.reset();
}
}  // namespace

Renderer::Renderer() : context(std::make_unique<node::AudioContext>()) {
    equalizer = std::make_unique<composite::Equalizer>(context.get());
    gain = std::make_unique<node::GainNode>(context.get(), 1.0f);
    context->SetDestination(1, 44100, 2);
    destination = static_cast<node::FileWriterNode*>(context->Destination());
    reader = std::make_unique<node::FileReaderNode>(context.get());
    context->Connect(equalizer->output.get(), gain.get());
    context->Connect(gain.get(), destination);
    context->progressListeners.push_back([this](int32_t v) { OnBlockRendered(v); });
}

Renderer::~Renderer() {
    Release();
}

void Renderer::Release() {
    if (!context) return;
    context->Stop();
    DisposeEffect(effect);
    if (reader) reader->Dispose();
    reader.reset();
    if (equalizer) equalizer->Dispose();
    equalizer.reset();
    if (gain) gain->Dispose();
    gain.reset();
    context->Dispose();
    context.reset();
    destination = nullptr;
}

void Renderer::ReplaceEffect(effect::Effect* next) {
    DisposeEffect(effect);
    effect.reset(next);
}

void Renderer::ConnectSource() {
    // The reader feeds exactly one node: drop what an earlier job connected it to.
    for (int64_t target : context->GetOutputsOf(reader->id)) context->DisconnectIds(reader->id, target);
    if (effect) {
        context->Connect(reader.get(), effect->Input());
        context->Connect(effect->Output(), equalizer->input.get());
    } else {
        context->Connect(reader.get(), equalizer->input.get());
    }
}

bool Renderer::Load(const RenderRequest& q, Opening& opened) {
    if (opened.sameFile) return false;  // the output would overwrite the input while it is read
    if (opened.result < 0 ||
        reader->Adopt(q.inputPath.c_str(), std::move(opened.reader), opened.result) < 0) {
        return false;
    }
    // Nothing of the previous job's play range may carry over to this one.
    BeginJob();
    if (!q.ranges.empty()) {
        context->WithLock([&] { reader->SetRanges(q.ranges.data(), static_cast<int32_t>(q.ranges.size())); });
    } else {
        SetFullRange();
    }
    if (!effect || effect->type != q.effectType || effectLacksSounds) {
        const int64_t failuresBefore = ExtractionFailures();
        ReplaceEffect(effect::CreateEffect(q.effectType, context.get()));
        // An effect whose sound files could not be written would render the dry voice as if
        // nothing were wrong: the job fails instead.
        effectLacksSounds = ExtractionFailures() != failuresBefore;
    }
    if (effectLacksSounds) {
        std::printf("The effect's sound files cannot be written into the temporary folder\n");
        std::fflush(stdout);
        return false;
    }
    if (!q.effectParams.empty())
        SetEffectParams(q.effectParams.data(), static_cast<int32_t>(q.effectParams.size()));
    if (q.equalizerGains) {
        for (int j = 0; j < composite::Equalizer::kBands; ++j) {
            // A NaN or infinite gain is the band's default (0 dB); a finite one is kept within
            // what the filters can compute (beyond +-120 dB the coefficients overflow).
            const float dB = UsableSetting((*q.equalizerGains)[static_cast<size_t>(j)], 0.0f);
            equalizer->SetBandGain(j, std::clamp(dB, -120.0f, 120.0f));
        }
    }
    // The volume: NaN or infinite is its default (1); negative is silence; at most 1000.
    if (gain->gain) gain->gain->defaultValue = std::clamp(UsableSetting(q.volume, 1.0f), 0.0f, 1000.0f);
    destination->path = q.outputPath;
    return Start() >= 0;
}

int32_t Renderer::Start() {
    if (!context) return kNotReady;
    ConnectSource();
    if (reader->ranges.empty()) SetFullRange();
    if (reader->ranges.empty()) return kNoPlayRange;  // an input without a duration cannot be played
    if (effect) effect->ArmSources();
    const int32_t e = context->Prepare();
    // Prepare opens the output once everything before it has initialised.
    wroteOutput = destination->writer && destination->writer->IsOpen();
    if (e < 0) return e;
    state = kRunning;
    progressMs = 0;
    done = false;
    writeFailed = false;
    reportedProgress = 0.0f;
    // The container's figure; replaced by the decoded length once a whole-file job reaches the end.
    durationMs = reader->DurationMs();
    const int64_t rate = std::max(reader->SourceSampleRate(), 1);
    startMs = reader->ranges.front().start * 1000 / rate;
    toRealEnd = reader->PlaysToRealEnd();
    endMs = toRealEnd ? std::max<int64_t>(durationMs.load(), 0) : reader->ranges.back().end * 1000 / rate;
    // Wherever an earlier job left the reader, the new one starts at its first range.
    reader->cursor = -1;
    reader->SeekMs(startMs);
    context->Start();
    return e;
}

int32_t Renderer::Finish() {
    if (!context) return 0;
    const bool wasActive = state != kIdle;
    if (state == kRunning) {
        state = kStopping;
        context->Stop();
    }
    context->FinishDestination();
    context->Reset();
    state = kIdle;
    const int32_t written = destination != nullptr ? destination->Status() : 0;
    return wasActive && (written < 0 || writeFailed) ? (written < 0 ? written : -1) : 0;
}

void Renderer::SetFullRange() {
    context->WithLock([&] { reader->PlayWhole(); });
}

void Renderer::BeginJob() {
    wroteOutput = false;
    context->WithLock([&] { reader->ClearPlayState(); });
}

float Renderer::Progress() {
    if (done) return reportedProgress = 1.0f;
    const int64_t end = endMs.load();
    float value = end > 0 ? static_cast<float>(progressMs.load()) / static_cast<float>(end) : 0.0f;
    if (!std::isfinite(value)) value = 0.0f;
    // 1 means done; a job that is not done yet stays just below it.
    value = std::clamp(value, 0.0f, 0.999f);
    reportedProgress = std::max(reportedProgress, value);
    return reportedProgress;
}

void Renderer::SetEffectParams(const double* values, int32_t count) {
    if (values == nullptr || count <= 0) return;
    if (count > kMaxEffectParams) count = kMaxEffectParams;
    auto& params = SharedParams();
    const int32_t type = effect ? effect->type : 0;
    for (int32_t k = 0; k < count; ++k) {
        params[static_cast<size_t>(k)] = UsableSetting(values[k], EffectSettingDefault(type, k));
    }
    context->WithLock([&] {
        if (effect) effect->SetParams(params.data(), count);
    });
}

int64_t Renderer::SourceFrameToMs(int64_t framesBack) {
    const auto& ranges = reader->ranges;
    if (ranges.empty()) return 0;
    const auto last = static_cast<int64_t>(ranges.size()) - 1;
    int64_t i = std::clamp<int64_t>(reader->rangeIndex, 0, last);
    const node::Timeline::Range* s = &ranges[static_cast<size_t>(i)];
    int64_t pos = reader->cursor;
    // Every step passes one range; ranges of no length would let the walk circle for ever.
    for (int64_t steps = 0; framesBack > 0 && pos - framesBack < s->start && steps <= 2 * (last + 1);
         ++steps) {
        framesBack -= pos - s->start;
        i = i - 1 < 0 ? last : i - 1;
        s = &ranges[static_cast<size_t>(i)];
        pos = s->end;
    }
    const int32_t rate = reader->SourceSampleRate();
    if (rate <= 0) return 0;
    return node::FramesToMs(pos - framesBack, rate);
}

void Renderer::OnBlockRendered(int32_t) {
    bool reachedEnd = false;
    {
        std::lock_guard<std::mutex> progress(progressLock);
        reachedEnd = context->WithLock([&] { return TakeProgress(); });
    }
    // Everything the play ranges hold has reached the file: no block of trailing silence
    // is rendered while the worker has yet to notice (it finishes the job).
    if (reachedEnd) context->Stop();
}

bool Renderer::TakeProgress() {
    const auto produced = static_cast<int32_t>(reader->produced);
    auto written = static_cast<int32_t>(destination->FramesDelivered());
    if (effect) {
        const auto latencyMs = static_cast<int64_t>(effect->LatencySeconds() * 1000.0f);
        const auto latencyFrames = static_cast<int64_t>(static_cast<float>(latencyMs) * 0.001f *
                                                        static_cast<float>(context->SampleRate()));
        const float tempo = effect->TempoFactor();
        const float corrected = static_cast<float>(written - latencyFrames) / (tempo > 0.0f ? tempo : 1.0f);
        written = std::isfinite(corrected)
                      ? static_cast<int32_t>(std::clamp(corrected, -2147483648.0f, 2147483520.0f))
                      : 0;
    }
    const auto behind =
        static_cast<int32_t>(static_cast<uint32_t>(produced) - static_cast<uint32_t>(written));
    if (written >= 0) progressMs = SourceFrameToMs(behind);
    if (written >= 0 && !done) {
        if (!toRealEnd && progressMs.load() >= endMs.load()) {
            done = true;
        } else if (reader->ended && behind <= 0) {
            // The material has run out (at the last range's end or, earlier, at the file's
            // real end) and all that was played has come out of the effect.
            if (toRealEnd) durationMs = progressMs.load();  // the decoded length
            endMs = toRealEnd ? progressMs.load() : std::min(endMs.load(), progressMs.load());
            done = true;
        }
    }
    if (destination->Status() < 0) writeFailed = true;  // nothing more can reach the file
    return state == kRunning && (done || writeFailed);
}

}  // namespace kelvane::render
