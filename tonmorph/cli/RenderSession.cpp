#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tonmorph/cli/Arguments.h"
#include "tonmorph/cli/CommandLine.h"
#include "tonmorph/cli/Diagnosis.h"
#include "tonmorph/cli/RenderJob.h"
#include "tonmorph/include/Tonmorph.h"

namespace cli {

namespace {

// What the library's callbacks (on its worker thread) leave for the main thread.
struct Progress {
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> status;
    bool ended = false;
} progress;

void OnProgress(RenderMessage* message) {
    std::lock_guard<std::mutex> guard(progress.m);
    progress.status.assign(message->status, message->status + message->count);
}

void OnEnd(RenderMessage* message) {
    std::lock_guard<std::mutex> guard(progress.m);
    progress.status.assign(message->status, message->status + message->count);
    progress.ended = true;
    progress.cv.notify_all();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One line per file: a bar on a terminal, plain percentages otherwise.
class ProgressDisplay {
  public:
    ProgressDisplay(const std::vector<const RenderJob*>& jobs, bool enabled)
        : jobs_(jobs), enabled_(enabled), terminal_(isatty(STDERR_FILENO) == 1) {}

    void Draw(const std::vector<float>& status, bool force) {
        if (!enabled_ || status.size() != jobs_.size()) return;
        const auto now = std::chrono::steady_clock::now();
        if (!terminal_ && !force && now - lastPlain_ < std::chrono::seconds(1)) return;
        lastPlain_ = now;
        if (terminal_ && drawn_) std::fprintf(stderr, "\033[%zuA", jobs_.size());
        for (size_t i = 0; i < jobs_.size(); ++i) {
            const float s = status[i];
            const double fraction = s < 0.0f ? 0.0 : (s > 1.0f ? 1.0 : s);
            const char* label = s == -1.0f   ? "failed"
                                : s == -2.0f ? "cancelled"
                                : s >= 1.0f  ? "done"
                                             : nullptr;
            const std::string name = BaseName(jobs_[i]->output);
            if (terminal_) {
                constexpr int kWidth = 30;
                const int filled = static_cast<int>(fraction * kWidth);
                std::string bar(static_cast<size_t>(filled), '#');
                bar.append(static_cast<size_t>(kWidth - filled), '.');
                std::fprintf(stderr, "\r\033[K[%s] %3d%% %-9s %s\n", bar.c_str(),
                             static_cast<int>(fraction * 100), label ? label : "", name.c_str());
            } else {
                std::fprintf(
                    stderr, "%s: %s\n", name.c_str(),
                    label ? label : (std::to_string(static_cast<int>(fraction * 100)) + "%").c_str());
            }
        }
        std::fflush(stderr);
        drawn_ = true;
    }

  private:
    std::vector<const RenderJob*> jobs_;
    bool enabled_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastPlain_{};
};

}  // namespace

int RunRenderJobs(const std::vector<RenderJob>& jobs, const RenderOptions& options) {
    int failures = 0;
    std::vector<const RenderJob*> submitted;
    for (const RenderJob& job : jobs) {
        // What can be seen before the job is said now, with its reason; the library would only
        // report the job failed.
        std::string problem = InputProblem(job.input);
        if (problem.empty()) problem = OutputProblem(job.input, job.output);
        if (!problem.empty()) {
            std::printf("failed     %s: %s\n", job.output.c_str(), problem.c_str());
            ++failures;
            continue;
        }
        // Ranges that lie wholly past the end render nothing: say so (the container's duration
        // may be an estimate, so the job still runs and renders what is there).
        const int64_t duration = job.ranges.empty() ? -1 : ContainerDurationMs(job.input);
        for (size_t r = 0; duration >= 0 && r + 1 < job.ranges.size(); r += 2) {
            if (job.ranges[r] >= duration) {
                std::fprintf(stderr, "tonmorph: warning: range %d-%d lies past the end of '%s' (%lld ms)\n",
                             job.ranges[r], job.ranges[r + 1], job.input.c_str(),
                             static_cast<long long>(duration));
            }
        }
        submitted.push_back(&job);
    }
    if (submitted.empty()) return failures > 0 ? kSomeFailed : kAllDone;

    if (!options.tempDir.empty() && SetExtractTempPath(options.tempDir.c_str()) != 0) {
        std::fprintf(stderr, "tonmorph: cannot create the temporary folder '%s'\n", options.tempDir.c_str());
        return kBadUsage;
    }
    SetMaxRenderersRunTogether(options.jobs);
    SubscribeRenderListProgress(OnProgress);
    SubscribeRenderListEnd(OnEnd);
    InstallInterruptHandler();  // a closed terminal stops the run as Ctrl-C does

    // The library copies every array, so these may go when Render returns.
    std::vector<const char*> inputs, outputs;
    std::vector<int32_t> effects, paramCounts, rangeCounts, ranges;
    std::vector<double> params, gains, volumes;
    const bool anyEqualizer = [&] {
        for (const RenderJob* j : submitted)
            if (j->equalizer) return true;
        return false;
    }();
    for (const RenderJob* j : submitted) {
        inputs.push_back(j->input.c_str());
        outputs.push_back(j->output.c_str());
        effects.push_back(j->effect);
        paramCounts.push_back(static_cast<int32_t>(j->params.size()));
        params.insert(params.end(), j->params.begin(), j->params.end());
        rangeCounts.push_back(static_cast<int32_t>(j->ranges.size()));
        ranges.insert(ranges.end(), j->ranges.begin(), j->ranges.end());
        const std::array<double, 10> flat{};
        const auto& eq = j->equalizer ? *j->equalizer : flat;
        gains.insert(gains.end(), eq.begin(), eq.end());
        volumes.push_back(j->volume);
    }
    {
        std::lock_guard<std::mutex> guard(progress.m);
        progress.ended = false;
        progress.status.assign(submitted.size(), 0.0f);
    }
    const auto started = std::chrono::steady_clock::now();
    Render(inputs.data(), outputs.data(), effects.data(), params.empty() ? nullptr : params.data(),
           paramCounts.data(), ranges.empty() ? nullptr : ranges.data(), rangeCounts.data(),
           anyEqualizer ? gains.data() : nullptr, volumes.data(), static_cast<int32_t>(submitted.size()));

    ProgressDisplay display(submitted, !options.quiet);
    std::vector<float> status;
    std::vector<float> atCancel;  // what had finished when the user interrupted
    bool cancelled = false;
    for (;;) {
        std::unique_lock<std::mutex> guard(progress.m);
        progress.cv.wait_for(guard, std::chrono::milliseconds(100), [] { return progress.ended; });
        status = progress.status;
        const bool ended = progress.ended;
        guard.unlock();
        if (ended) break;
        display.Draw(status, false);
        if (Interrupted() && !cancelled) {
            atCancel = status;
            // The library removes the unfinished outputs it was writing; finished files, and the
            // outputs of jobs that had not started (which may be files of an earlier run), stay.
            CancelRenderAll();
            cancelled = true;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (cancelled) {
        // The library reports every job cancelled; the ones finished before are kept, and shown so.
        for (size_t i = 0; i < status.size() && i < atCancel.size(); ++i) {
            if (atCancel[i] >= 1.0f && ::access(submitted[i]->output.c_str(), F_OK) == 0) status[i] = 1.0f;
        }
    }
    display.Draw(status, true);
    // After the last drawing, so that the bars are redrawn in place until then.
    if (cancelled) std::fprintf(stderr, "tonmorph: interrupted, unfinished files removed\n");

    for (size_t i = 0; i < submitted.size(); ++i) {
        const RenderJob& job = *submitted[i];
        const float s = i < status.size() ? status[i] : -1.0f;
        if (s >= 1.0f) {
            std::printf("done       %s\n", job.output.c_str());
            continue;
        }
        if (cancelled) {
            std::printf("cancelled  %s\n", job.output.c_str());
        } else {
            std::printf("failed     %s: %s\n", job.output.c_str(),
                        FailureReason(job.input, job.output, job.effect, options.tempDir).c_str());
        }
        ++failures;
    }
    std::fflush(stdout);
    if (!options.quiet) std::fprintf(stderr, "%zu file(s) in %.1f s\n", submitted.size(), seconds);
    DisposeAllTemps();
    Dispose();
    if (cancelled) return kInterrupted;
    return failures > 0 ? kSomeFailed : kAllDone;
}

}  // namespace cli
