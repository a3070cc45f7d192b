/*
 * Builds one FFmpeg filter graph per recording that turns raw microphone and speaker chunks into
 * frames in the audio encoder's own format. init creates a SourceResampler, a reusable push frame
 * and an abuffer source for each enabled source, then the gain, mix and sink filters, links them
 * according to which sources are on, and configures the graph. addMicrophone and addSpeaker
 * convert a chunk, cut the resampler's FIFO into whole encoder frames and push them, while
 * pullFrame and releaseFrame empty the sink from another thread. One mutex guards every touch of
 * the graph and the push frames, and release tears everything down, including after any init
 * failure.
 */
#include "vistrel/engine/AudioMixer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <charconv>
#include <cstdio>
#include <string>

#include "vistrel/engine/Log.h"

namespace vistrel {

namespace {

// Applied by mic_gain to the microphone alone, and again by volume after amix when both sources
// are on. With both sources, then, a microphone sample passes through two doublings and a speaker
// sample through one. The speaker-only graph has no gain at all.
constexpr double kGain = 2.0;

// "volume=%f" in the C locale whatever the user's locale says: "volume=2.000000".
std::string VolumeArgument(double value) {
    // std::to_chars writes no terminator, so the string is built from the range it reports;
    // kGain's 2.0 uses 8 of the 64 bytes.
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 6).ptr;
    return "volume=" + std::string(digits, end);
}

}  // namespace

AudioMixer::~AudioMixer() {
    release();
}

// Frees everything init has built so far, so a failed init leaves the mixer as empty as after
// release, and passes the error through unchanged.
int AudioMixer::fail(int error) {
    release();
    return error;
}

// Creates the resampler, push frame and abuffer for one source. On an error it returns at once and
// leaves what it made in the members, for the caller's fail to free.
int AudioMixer::buildSource(const CaptureFormat& format, const AVCodecContext* encoder, const char* name,
                            std::unique_ptr<SourceResampler>* resampler, AVFrame** pushFrame,
                            AVFilterContext** buffer) {
    *resampler = std::make_unique<SourceResampler>();
    int result = (*resampler)->init(format, encoder);
    if (result < 0) return result;
    // The push frame is allocated once, with frameSize_ samples in the encoder's format, rate and
    // layout, and every pushed frame is read into it. For that reason frameSize_ must be set
    // before this runs.
    AVFrame* push = *pushFrame = av_frame_alloc();
    if (push == nullptr) return AVERROR(ENOMEM);
    push->format = encoder->sample_fmt;
    push->sample_rate = encoder->sample_rate;
    push->nb_samples = frameSize_;
    if ((result = av_channel_layout_copy(&push->ch_layout, &encoder->ch_layout)) < 0) return result;
    if ((result = av_frame_get_buffer(push, 0)) < 0) return result;

    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    if (abuffer == nullptr) {
        std::fprintf(stderr, "Could not find the abuffer filter.\n");
        return AVERROR_FILTER_NOT_FOUND;
    }
    *buffer = avfilter_graph_alloc_filter(graph_, abuffer, name);
    if (*buffer == nullptr) {
        std::fprintf(stderr, "Could not allocate the abuffer instance.\n");
        return AVERROR(ENOMEM);
    }
    char layout[64] = {};
    av_channel_layout_describe(&encoder->ch_layout, layout, sizeof(layout));
    av_opt_set(*buffer, "channel_layout", layout, AV_OPT_SEARCH_CHILDREN);
    av_opt_set(*buffer, "sample_fmt", av_get_sample_fmt_name(encoder->sample_fmt), AV_OPT_SEARCH_CHILDREN);
    // The source is declared in the encoder's format because the resampler already converts to it;
    // a time base of 1/sample_rate lets add count pts in samples.
    av_opt_set_q(*buffer, "time_base", AVRational{1, encoder->sample_rate}, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(*buffer, "sample_rate", encoder->sample_rate, AV_OPT_SEARCH_CHILDREN);
    if ((result = avfilter_init_str(*buffer, nullptr)) < 0) {
        std::fprintf(stderr, "Could not initialize the abuffer filter.\n");
        return result;
    }
    return 0;
}

int AudioMixer::init(const AVCodecContext* encoder, const CaptureFormat* microphone,
                     const CaptureFormat* speaker) {
    // Calling init again first drops the previous graph, resamplers and push frames.
    release();
    writeLog("AudioMixer", __LINE__, "===================== Initialize audio mixer =======================");
    bothSources_ = microphone != nullptr && speaker != nullptr;
    // Encoders that report a frame_size of 0 get 1024-sample frames.
    frameSize_ = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    graph_ = avfilter_graph_alloc();
    if (graph_ == nullptr) {
        std::fprintf(stderr, "Unable to create filter graph.\n");
        return AVERROR(ENOMEM);
    }
    const std::string gain = VolumeArgument(kGain);
    int result = 0;

    // Only the microphone has a gain stage of its own; the speaker source gets none.
    if (microphone != nullptr) {
        writeLog("AudioMixer", __LINE__, "Initialize microphone filter");
        if ((result = buildSource(*microphone, encoder, "src0", &microphone_, &microphonePush_,
                                  &microphoneSource_)) < 0)
            return fail(result);
        writeLog("AudioMixer", __LINE__, "Succeed initialize microphone filter");
        const AVFilter* volume = avfilter_get_by_name("volume");
        if (volume == nullptr) {
            std::fprintf(stderr, "Could not find the volume filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        if ((result = avfilter_graph_create_filter(&microphoneGain_, volume, "mic_gain", gain.c_str(),
                                                   nullptr, graph_)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "error initializing volume filter\n");
            return fail(result);
        }
    }
    if (speaker != nullptr) {
        writeLog("AudioMixer", __LINE__, "Initialize speaker filter");
        if ((result = buildSource(*speaker, encoder, "src1", &speaker_, &speakerPush_, &speakerSource_)) < 0)
            return fail(result);
        writeLog("AudioMixer", __LINE__, "Succeed initialize speaker filter");
    }
    // With two sources, amix takes mic_gain as input 0 and src1 as input 1, and volume follows it
    // before the sink.
    if (bothSources_) {
        writeLog("AudioMixer", __LINE__, "Initialize amix filter");
        const AVFilter* amix = avfilter_get_by_name("amix");
        if (amix == nullptr) {
            av_log(nullptr, AV_LOG_ERROR, "Could not find the mix filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        if ((result = avfilter_graph_create_filter(&mix_, amix, "amix", "inputs=2", nullptr, graph_)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Cannot create audio amix filter\n");
            return fail(result);
        }
        writeLog("AudioMixer", __LINE__, "Succeed initialize amix filter");
        writeLog("AudioMixer", __LINE__, "initialize volume filter");
        const AVFilter* volume = avfilter_get_by_name("volume");
        if (volume == nullptr) {
            std::fprintf(stderr, "Could not find the volume filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        if ((result = avfilter_graph_create_filter(&volume_, volume, "volume", gain.c_str(), nullptr,
                                                   graph_)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "error initializing volume filter\n");
            return fail(result);
        }
        writeLog("AudioMixer", __LINE__, "Succeed initialize volume filter");
    }

    writeLog("AudioMixer", __LINE__, "Initialize sink filter");
    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    if (abuffersink == nullptr) {
        av_log(nullptr, AV_LOG_ERROR, "Could not find the abuffersink filter.\n");
        return fail(AVERROR_FILTER_NOT_FOUND);
    }
    sink_ = avfilter_graph_alloc_filter(graph_, abuffersink, "sink");
    if (sink_ == nullptr) {
        av_log(nullptr, AV_LOG_ERROR, "Could not allocate the abuffersink instance.\n");
        return fail(AVERROR(ENOMEM));
    }
    if ((result = avfilter_init_str(sink_, nullptr)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not initialize the abuffersink instance.\n");
        return fail(result);
    }
    // The sink accepts the encoder's format, layout and rate only.
    const int formats[] = {encoder->sample_fmt, -1};
    // Each list ends with -1, the terminator av_opt_set_int_list is told to stop at.
    if ((result = av_opt_set_int_list(sink_, "sample_fmts", formats, -1, AV_OPT_SEARCH_CHILDREN)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output sample format\n");
        return fail(result);
    }
    char layout[64] = {};
    av_channel_layout_describe(&encoder->ch_layout, layout, sizeof(layout));
    if ((result = av_opt_set(sink_, "ch_layouts", layout, AV_OPT_SEARCH_CHILDREN)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output channel layout\n");
        return fail(result);
    }
    const int rates[] = {encoder->sample_rate, -1};
    if ((result = av_opt_set_int_list(sink_, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output sample rate\n");
        return fail(result);
    }
    writeLog("AudioMixer", __LINE__, "Succeed initialize sink filter");

    writeLog("AudioMixer", __LINE__, "link filters");
    // With both sources the chain is src0, mic_gain, amix input 0 and src1, amix input 1, then
    // volume, then sink. Microphone only gives src0, mic_gain, sink, and speaker only feeds src1
    // straight into the sink. With no source at all, the sink already built stays unlinked and
    // init fails with EINVAL.
    if (bothSources_) {
        result = avfilter_link(microphoneSource_, 0, microphoneGain_, 0);
        if (result >= 0) result = avfilter_link(microphoneGain_, 0, mix_, 0);
        if (result >= 0) result = avfilter_link(speakerSource_, 0, mix_, 1);
        if (result >= 0) result = avfilter_link(mix_, 0, volume_, 0);
        if (result >= 0) result = avfilter_link(volume_, 0, sink_, 0);
    } else if (microphone != nullptr) {
        result = avfilter_link(microphoneSource_, 0, microphoneGain_, 0);
        if (result >= 0) result = avfilter_link(microphoneGain_, 0, sink_, 0);
    } else if (speaker != nullptr) {
        result = avfilter_link(speakerSource_, 0, sink_, 0);
    } else {
        result = AVERROR(EINVAL);
    }
    if (result < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error connecting filters\n");
        return fail(result);
    }
    writeLog("AudioMixer", __LINE__, "Succeed link filters");

    writeLog("AudioMixer", __LINE__, "Configure filter graph");
    // Configuration negotiates formats across the links, and the sink's single allowed format,
    // layout and rate make the graph end in exactly the encoder's.
    if ((result = avfilter_graph_config(graph_, nullptr)) < 0) {
        writeLog("AudioMixer", __LINE__, "Error configure filter graph");
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof(text));
        av_log(nullptr, AV_LOG_ERROR, "Error while configuring graph : %s\n", text);
        return fail(result);
    }
    writeLog("AudioMixer", __LINE__, "Succeed Configure filter graph");
    char* dump = avfilter_graph_dump(graph_, nullptr);
    if (dump != nullptr) av_log(nullptr, AV_LOG_INFO, "Graph :\n%s\n", dump);
    av_free(dump);
    // The counters restart only after a successful build, so the first frame pushed from each
    // source gets pts 0.
    microphoneFrames_.store(0);
    speakerFrames_.store(0);
    pulledFrames_.store(0);
    writeLog("AudioMixer", __LINE__,
             "===================== Succeed Initialize audio mixer =======================");
    return 0;
}

int AudioMixer::add(SourceResampler* resampler, AVFrame* pushFrame, AVFilterContext* buffer,
                    std::atomic<int64_t>* counter, const uint8_t* planarChunk, int64_t bytes) {
    // Fails when the matching source is off, as addSpeaker does in a microphone-only mixer.
    if (resampler == nullptr || buffer == nullptr) return AVERROR(EINVAL);
    const int converted = resampler->convert(planarChunk, bytes);
    if (converted < 0) return converted;
    // Only whole encoder frames leave the FIFO, and the rest waits for the next chunk. With
    // frameSize_ 1024 and 2500 samples queued, two frames are pushed and 452 samples stay behind.
    while (av_audio_fifo_size(resampler->fifo()) >= frameSize_) {
        int pushed = 0;
        {
            // The graph may still hold the last frame's buffer and release it on the drain
            // thread: the buffer is refilled under the graph's lock, in one of our own if shared.
            std::lock_guard<std::mutex> guard(graphLock_);
            if (av_frame_make_writable(pushFrame) < 0) return AVERROR(ENOMEM);
            av_audio_fifo_read(resampler->fifo(), reinterpret_cast<void**>(pushFrame->data), frameSize_);
            // pts counts samples in the 1/sample_rate time base: the third frame of 1024 samples
            // gets 2 * 1024 = 2048.
            pushFrame->pts = counter->load() * frameSize_;
            // Test hook: each refused push counts refusePushes_ down by one and fails the way a
            // graph refusal would.
            if (refusePushes_ > 0) {
                --refusePushes_;
                pushed = AVERROR(EINVAL);
            } else {
                // KEEP_REF leaves pushFrame holding its buffer after the push, so the same frame
                // is refilled for the next push rather than allocated anew.
                pushed = av_buffersrc_add_frame_flags(buffer, pushFrame, AV_BUFFERSRC_FLAG_KEEP_REF);
            }
        }
        if (pushed < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error while feeding the audio filtergraph\n");
            return -1;
        }
        // The counter moves only after a push succeeds, so it counts frames the graph accepted and
        // sets the next frame's pts.
        counter->fetch_add(1);
    }
    return 0;
}

int AudioMixer::addMicrophone(const uint8_t* planarChunk, int64_t bytes) {
    return add(microphone_.get(), microphonePush_, microphoneSource_, &microphoneFrames_, planarChunk, bytes);
}

int AudioMixer::addSpeaker(const uint8_t* planarChunk, int64_t bytes) {
    return add(speaker_.get(), speakerPush_, speakerSource_, &speakerFrames_, planarChunk, bytes);
}

// The sink is read under the same lock that add holds while pushing, so pulling and pushing never
// touch the graph at once. After release the null sink gives EINVAL, and an empty sink gives
// AVERROR(EAGAIN) without touching pulledFrames_.
int AudioMixer::pullFrame(AVFrame* frame) {
    std::lock_guard<std::mutex> guard(graphLock_);
    if (sink_ == nullptr) return AVERROR(EINVAL);
    const int result = av_buffersink_get_frame(sink_, frame);
    if (result >= 0) pulledFrames_.fetch_add(1);
    return result;
}

// Unreferencing under the lock keeps the release of the graph's reference from racing the writable
// check in add.
void AudioMixer::releaseFrame(AVFrame* frame) {
    std::lock_guard<std::mutex> guard(graphLock_);
    av_frame_unref(frame);
}

// Skips a source that is off, and returns true as soon as one resampler's bufferedOutput reaches
// its outSamples.
bool AudioMixer::resamplersHoldOutput() const {
    for (const SourceResampler* r : {microphone_.get(), speaker_.get()})
        if (r != nullptr && r->bufferedOutput() >= r->outSamples()) return true;
    return false;
}

// avfilter_graph_free frees every filter context in the graph, so the six pointers are cleared
// along with it. av_frame_free nulls the push frames, so a second call finds nothing left to free.
void AudioMixer::release() {
    std::lock_guard<std::mutex> guard(graphLock_);
    avfilter_graph_free(&graph_);
    microphoneSource_ = microphoneGain_ = speakerSource_ = mix_ = volume_ = sink_ = nullptr;
    av_frame_free(&microphonePush_);
    av_frame_free(&speakerPush_);
    microphone_.reset();
    speaker_.reset();
}

}  // namespace vistrel
