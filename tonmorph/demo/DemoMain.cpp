// Renders a short built-in graph (a chord whose level follows a parameter's
// ramps) through a context's render thread into an audio file.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "tonmorph/demo/DemoTone.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileWriterNode.h"

using namespace kelvane::node;

int main(int argc, char** argv) {
    // More than one argument, or -h / --help, prints usage and stops.
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr,
                     "usage: tonmorph-demo [OUTPUT]\n"
                     "Renders a 3-second demo chord into OUTPUT (default tonmorph-demo.mp3);\n"
                     "the extension chooses the format (mp3, wav, m4a, ogg, flac...).\n");
        // Exits with 2 on misuse and 0 on a help request.
        return argc > 2 ? 2 : 0;
    }
    const std::string path = argc == 2 ? argv[1] : "tonmorph-demo.mp3";
    constexpr int32_t kRate = 44100;
    constexpr int64_t kDurationFrames = 3 * kRate;

    AudioContext context;
    context.SetDestination(1, kRate, 2);
    // The destination is used as a file writer, and its path is set before Prepare. A failing
    // Prepare is reported as an unwritable file.
    auto* writer = static_cast<FileWriterNode*>(context.Destination());
    writer->path = path;

    AudioParam level(&context);
    // The level reaches 0.8 at 500, holds it until 2400, and is back at 0 at 3000.
    level.events = {{0, 0.0f, 0}, {500, 0.8f, 1}, {2400, 0.8f, 1}, {3000, 0.0f, 1}};
    demo::DemoTone tone(&context, &level);
    // Linking the parameter into the tone lets the context order it ahead of the tone.
    context.Connect(&level, &tone);
    context.Connect(&tone, writer);

    if (context.Prepare() < 0) {
        std::fprintf(stderr, "tonmorph-demo: cannot write '%s'\n", path.c_str());
        return 1;
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    // Runs on each progress report. Once the position reaches three seconds, it sets done under
    // the lock and wakes main.
    context.progressListeners.push_back([&](int32_t) {
        if (context.position.load() < kDurationFrames) return;
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    context.Start();
    {
        std::unique_lock<std::mutex> guard(doneLock);
        // The predicate guards against a wake-up arriving before done is set.
        doneSignal.wait(guard, [&] { return done; });
    }
    // Rendering stops before the file is finished and the nodes are disposed, so nothing renders
    // from disposed nodes.
    context.Stop();
    context.FinishDestination();
    tone.Dispose();
    level.Dispose();

    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    // The position printed may pass three seconds by the blocks rendered before Stop. If
    // absolute() fails, the path is printed as given.
    std::printf("Wrote %lld frames (%.2f s, 44100 Hz, stereo) to %s\n",
                static_cast<long long>(context.position.load()),
                static_cast<double>(context.position.load()) / kRate, (ec ? path : absolute.string()).c_str());
    return 0;
}
