// Recording a run as an animated GIF: one frame for each change of the picture, each shown for
// as long as the run's virtual clock kept it.
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"

namespace kirune::run {

// Collects the pictures of a run as they change and encodes them as it goes, so that a long run
// never holds more than two pictures besides the compressed recording. GIF counts time in hundredths of a second:
// each picture starts at its time rounded to the nearest hundredth, and a picture that a later
// one of the same hundredth replaces is not shown.
class GifRecording {
public:
    // Records for the file at path, written by Finish; throws std::runtime_error naming the
    // reason when the recording cannot begin. scale: each pixel becomes a scale x scale block.
    GifRecording(std::string path, int scale);
    ~GifRecording();
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // The picture as it is at `time` milliseconds of the run.
    void Picture(std::uint32_t time, const TBitmap& picture);

    // Adds the last picture, shown until `endTime`, and writes the file whole (never over a file
    // that is no GIF); throws std::runtime_error naming the reason.
    void Finish(std::uint32_t endTime);

    int FramesWritten() const { return frames_; }

private:
    void WriteFrame(const TBitmap& picture, std::uint32_t hundredths);

    struct File;
    std::unique_ptr<File> file_;
    std::string path_;
    int scale_;
    bool havePicture_ = false;
    TBitmap open_;           // the picture whose duration is still running
    std::uint32_t openAt_ = 0;  // its start, in hundredths
    TBitmap written_;        // the latest picture written: the next frame draws only its changes
    bool anyWritten_ = false;
    int frames_ = 0;
};

}  // namespace kirune::run
