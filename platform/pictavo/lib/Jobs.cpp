/*
 * Runs operations on bitmaps in a pool of worker threads that grows as jobs arrive, keeping jobs
 * on the same pixel buffer in start order while jobs on different buffers run side by side. Start
 * queues a Job and may add a thread. Each worker takes jobs through Next, which skips any job
 * whose pixel pointer is in running_ or belongs to an older queued job, runs it without the lock,
 * then erases the pointer. RunNow and WaitForPixels share that state through Claim, Unclaim and
 * Busy, and every change to the queue or running_ is followed by notify_all on changed_. Finish
 * releases the owned handles and sends one complete or error event.
 */
#include "platform/pictavo/lib/Jobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace pictavo {

namespace {

using Clock = std::chrono::steady_clock;
// Progress events for one job are at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Job {
    // Start sets this from a counter under the lock, so ids rise in start order beginning at 1.
    int64_t id = 0;
    std::string code;
    PictavoBitmapHandle handle{};
    Operation operation;
    // Finish releases these handles with ReleaseHandle whether the job succeeded or failed.
    std::vector<PictavoBitmapHandle*> owned;
};

void Send(const Job& job, const char* type, const std::string& data) {
    if (job.handle.statusFunction == nullptr) return;
    std::string text = data;  // the record's data is writable by contract
    // The event points into the job and into the local copy, so its strings are valid only during
    // the callback.
    PictavoStatusEvent event{job.code.c_str(), type, text.data(), "", job.handle.context, job.id, 0, 0};
    job.handle.statusFunction(&event);
}

std::string ErrorData(const std::string& reason) {
    // Escapes only quotes and backslashes, so the reason a"b becomes {"error":"a\"b"}.
    std::string data = "{\"error\":\"";
    for (const char c : reason) {
        if (c == '"' || c == '\\') data += '\\';
        data += c;
    }
    return data + "\"}";
}

class JobProgress final : public Progress {
  public:
    JobProgress(const Job& job, const std::atomic<bool>& stopping) : job_(job), stopping_(stopping) {}
    bool Continue(double fraction) override {
        // Once End sets stopping_, operations see false and return "cancelled".
        if (stopping_) return false;
        const Clock::time_point now = Clock::now();
        // A fraction of 1 or more never sends an event, and percent stops at 99, so 100 comes only
        // from the complete event. last_ starts at construction, so the first event comes at least
        // 100 ms after the job began running.
        if (now - last_ >= kProgressInterval && fraction < 1.0) {
            last_ = now;
            const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 99);
            Send(job_, "progress", "{\"progress\":" + std::to_string(percent) + "}");
        }
        return true;
    }

  private:
    // These are references: a JobProgress lives only inside Run, which is shorter than the job and
    // the pool.
    const Job& job_;
    const std::atomic<bool>& stopping_;
    Clock::time_point last_ = Clock::now();
};

class Pool {
  public:
    ~Pool() { End(); }

    // Cancels the queued jobs, stops the running ones and joins the threads; later jobs start
    // new threads.
    void End() {
        std::deque<std::unique_ptr<Job>> left;
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // While stopping_ is set, Start drops new jobs with no event, idle workers exit, and
            // running jobs cancel through JobProgress.
            stopping_ = true;
            left.swap(queue_);
            workers.swap(workers_);
        }
        changed_.notify_all();
        // The queued jobs are finished outside the lock, so their status callbacks run without it
        // held.
        for (auto& job : left) Finish(*job, "cancelled");
        // Joining waits for running jobs to return. A job whose operation answered "cancelled"
        // ends with an error event.
        for (auto& worker : workers) worker.join();
        std::lock_guard<std::mutex> guard(lock_);
        // This is cleared only after every thread has joined, so the next Start begins with no
        // workers and spawns one.
        stopping_ = false;
    }

    void Start(std::unique_ptr<Job> job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            job->id = ++lastId_;
            queue_.push_back(std::move(job));
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            // A thread is added only when no worker is idle and there are fewer than one per core.
            // hardware_concurrency may report 0, hence the max with 1.
            if (workers_.size() < cores && idle_ == 0) {
                try {
                    workers_.emplace_back([this] { Work(); });
                } catch (...) {
                    // The threads there are take this job too; with none it waits for the next start.
                }
            }
        }
        // Wakes an idle worker, and also any Claim or WaitFor waiting on these pixels, since Busy
        // counts queued jobs.
        changed_.notify_all();
    }

    // Claims the pixels once no earlier job on them is queued or running.
    void Claim(const uint32_t* pixels) {
        std::unique_lock<std::mutex> guard(lock_);
        // Busy also counts queued jobs, so the caller waits until every job started earlier on
        // these pixels has finished.
        changed_.wait(guard, [&] { return !Busy(pixels); });
        // Once inserted, Next skips later jobs on these pixels until Unclaim.
        running_.insert(pixels);
    }
    void Unclaim(const uint32_t* pixels) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Removes one entry. It must follow a Claim on the same pixels, or find returns end.
            running_.erase(running_.find(pixels));
        }
        changed_.notify_all();
    }
    void WaitFor(const uint32_t* pixels) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return !Busy(pixels); });
    }

  private:
    bool Busy(const uint32_t* pixels) const {
        if (running_.count(pixels) != 0) return true;
        for (const auto& job : queue_) {
            if (job->handle.pixels == pixels) return true;
        }
        return false;
    }

    // The oldest job whose pixels are free and not wanted by an older queued job; null if none.
    std::unique_ptr<Job> Next() {
        // Collects the pixels of skipped jobs, so a younger job on them waits even when they
        // aren't running. Queue [A on P while P runs, B on Q, C on P] takes B, and C runs after A.
        std::set<const uint32_t*> passed;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            const uint32_t* pixels = (*it)->handle.pixels;
            if (running_.count(pixels) == 0 && passed.count(pixels) == 0) {
                std::unique_ptr<Job> job = std::move(*it);
                queue_.erase(it);
                // Marked as running before the lock is released, so no other worker takes a job on
                // the same pixels.
                running_.insert(pixels);
                return job;
            }
            passed.insert(pixels);
        }
        return nullptr;
    }

    void Work() {
        std::unique_lock<std::mutex> guard(lock_);
        while (true) {
            std::unique_ptr<Job> job = Next();
            if (!job) {
                if (stopping_) return;
                // idle_ counts workers waiting here, and Start spawns a thread only when it is
                // zero.
                ++idle_;
                changed_.wait(guard);
                --idle_;
                continue;
            }
            // The operation runs without the lock, so other workers and Claim callers can proceed.
            guard.unlock();
            Run(*job);
            guard.lock();
            running_.erase(running_.find(job->handle.pixels));
            guard.unlock();
            changed_.notify_all();
            // The job and its operation's captured data are destroyed outside the lock.
            job.reset();
            guard.lock();
        }
    }

    void Run(const Job& job) {
        std::string refused;
        const Surface surface = Surface::Of(job.handle);
        if (!surface.Valid()) {
            refused = "the bitmap has no pixels";
        } else {
            JobProgress progress(job, stopping_);
            try {
                refused = job.operation(surface, progress);
            } catch (...) {
                refused = "out of memory";
            }
        }
        Finish(job, refused);
    }

    static void Finish(const Job& job, const std::string& refused) {
        // Owned handles are freed before the event, so they are already gone when the callback
        // hears of the end.
        for (PictavoBitmapHandle* owned : job.owned) ReleaseHandle(owned);
        if (refused.empty()) {
            Send(job, "complete", "{\"progress\":100}");
        } else {
            Send(job, "error", ErrorData(refused));
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> queue_;
    std::multiset<const uint32_t*> running_;
    std::vector<std::thread> workers_;
    // Atomic because JobProgress reads it from running jobs without the lock.
    std::atomic<bool> stopping_{false};
    unsigned idle_ = 0;
    int64_t lastId_ = 0;
};

// Destroyed when the library is unloaded: queued and running jobs end before the code goes.
Pool pool;

}  // namespace

void StartJob(const char* code, const PictavoBitmapHandle& handle, Operation operation,
              std::vector<PictavoBitmapHandle*> owned) {
    try {
        auto job = std::make_unique<Job>();
        job->code = code;
        job->handle = handle;
        job->operation = std::move(operation);
        job->owned = std::move(owned);
        pool.Start(std::move(job));
    } catch (...) {
        // If building the job throws before owned is moved into it, the handles are released here.
        for (PictavoBitmapHandle* h : owned) ReleaseHandle(h);
    }
}

std::string RunNow(const PictavoBitmapHandle& handle, const Operation& operation) {
    const Surface surface = Surface::Of(handle);
    if (!surface.Valid()) return "the bitmap has no pixels";
    // Waits for jobs queued or running on these pixels, then holds them so workers start no later
    // job on them until Unclaim.
    pool.Claim(handle.pixels);
    Silent silent;
    std::string refused;
    try {
        refused = operation(surface, silent);
    } catch (...) {
        refused = "out of memory";
    }
    // Reached even when the operation threw, so the pixels are always released.
    pool.Unclaim(handle.pixels);
    return refused;
}

void WaitForPixels(const uint32_t* pixels) {
    pool.WaitFor(pixels);
}

void EndJobs() {
    pool.End();
}

void ReleaseHandle(PictavoBitmapHandle* handle) {
    if (handle == nullptr) return;
    // Both the pixels and the handle come from malloc, and std::free ignores null pixels.
    std::free(handle->pixels);
    std::free(handle);
}

}  // namespace pictavo
