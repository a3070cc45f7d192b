#pragma once

#include <memory>
#include <string>

#include "tonmorph/io/FFmpegFileWriter.h"
#include "tonmorph/node/Buffer.h"
#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node {

// Sink of an offline render: every block, silent or not, is interleaved to 16-bit
// PCM and encoded into the file at `path` (set by the owner before Initialize).
class FileWriterNode : public DestinationNode {
  public:
    std::unique_ptr<io::FFmpegFileWriter> writer;
    std::string path;
    int64_t framesWritten = 0;
    Buffer<char> pcm;

    explicit FileWriterNode(AudioContext* ctx);
    ~FileWriterNode() override;

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;
    void Dispose() override;
    int64_t FramesDelivered() override { return framesWritten; }
    void Finish() override;
    // 0 while every write (and, after Finish, the flush and the trailer) succeeded; else the
    // writer's first failure code. A failed file is removed by the writer when it is closed.
    int32_t Status() const { return writer ? writer->Status() : -1; }
};

}  // namespace kelvane::node
