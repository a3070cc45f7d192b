/*
 * Encodes the summed input into the file at `path` as 16-bit PCM. Initialize opens the writer,
 * Process interleaves and writes each block, and Finish closes the writer.
 */
#include "tonmorph/node/FileWriterNode.h"

#include "tonmorph/io/ErrorCode.h"
#include "tonmorph/node/ResultCodes.h"

namespace kelvane::node {

FileWriterNode::FileWriterNode(AudioContext* ctx)
    : DestinationNode(ctx, 1), writer(std::make_unique<io::FFmpegFileWriter>()) {}

FileWriterNode::~FileWriterNode() {
    writer.reset();
}

int32_t FileWriterNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    framesWritten = 0;
    if (!writer) return kFailed;
    // framesWritten restarts at 0 because each Initialize opens the file anew with the node's rate
    // and channels.
    return io::ReduceError16(writer->Open(path.c_str(), sampleRate, 16, channels));
}

int64_t FileWriterNode::Process(int32_t) {
    const AudioBus& bus = *summingBus;
    const int64_t frames = bus.Frames();
    const int64_t bytes = frames * bus.channels * 2;
    // The buffer holds one block of 16-bit samples: frames × channels × 2 bytes.
    pcm.Reserve(bytes);
    pcm.Resize(bytes);
    int64_t produced = 0;
    bus.Interleave16(pcm.data, &produced);
    if (writer) writer->Write(pcm.data, produced);
    framesWritten += framesPerBlock;
    return frames;
}

void FileWriterNode::Finish() {
    if (writer) writer->Close();
}

void FileWriterNode::Dispose() {
    Finish();
    writer.reset();
    DestinationNode::Dispose();
}

}  // namespace kelvane::node
