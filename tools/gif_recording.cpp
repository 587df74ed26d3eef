// Recording a run as an animated GIF with giflib.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif_recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "output_files.h"

namespace kirune::run {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The longest delay one frame can carry, in hundredths.
constexpr std::uint32_t kLongestDelay = 0xFFFF;

// A time of the run to the nearest hundredth. Pauses last a little more than their 50 ms, so
// times fall between hundredths; rounding each frame's start (not its length) keeps every frame
// within 5 ms of its time however long the run.
std::uint32_t Hundredths(std::uint32_t ms)
{
    return static_cast<std::uint32_t>((std::uint64_t{ms} + 5) / 10);
}

[[noreturn]] void Fail(int error)
{
    const char* reason = GifErrorString(error);
    throw std::runtime_error(reason != nullptr ? reason : "cannot write the GIF file");
}

}  // namespace

// The encoded frames collect in memory, compressed as they come; the file is written whole at
// the end, as every other output of the runner is.
struct GifRecording::File {
    GifFileType* Gif = nullptr;
    std::string Bytes;

    static int Write(GifFileType* gif, const GifByteType* bytes, int count)
    {
        static_cast<File*>(gif->UserData)->Bytes.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        return count;
    }

    void Check(int result) const
    {
        if (result == GIF_ERROR) Fail(Gif->Error);
    }
};

GifRecording::GifRecording(std::string path, int scale)
    : file_(std::make_unique<File>()), path_(std::move(path)), scale_(std::max(1, scale)), open_(kWidth, kHeight), written_(kWidth, kHeight)
{
    int error = 0;
    file_->Gif = EGifOpen(file_.get(), &File::Write, &error);
    if (file_->Gif == nullptr) Fail(error);
    EGifSetGifVersion(file_->Gif, true);
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    const int put = EGifPutScreenDesc(file_->Gif, kWidth * scale_, kHeight * scale_, 1, 0, map);
    GifFreeMapObject(map);
    file_->Check(put);
    // Shown over and over, as a recording on a page is expected to.
    static const GifByteType kLoop[] = "NETSCAPE2.0";
    const GifByteType forever[3] = {1, 0, 0};
    file_->Check(EGifPutExtensionLeader(file_->Gif, APPLICATION_EXT_FUNC_CODE));
    file_->Check(EGifPutExtensionBlock(file_->Gif, 11, kLoop));
    file_->Check(EGifPutExtensionBlock(file_->Gif, 3, forever));
    file_->Check(EGifPutExtensionTrailer(file_->Gif));
}

GifRecording::~GifRecording()
{
    if (file_->Gif != nullptr) {
        int error = 0;
        EGifCloseFile(file_->Gif, &error);
    }
}

void GifRecording::Picture(std::uint32_t time, const TBitmap& picture)
{
    const std::uint32_t at = Hundredths(time);
    if (!havePicture_ || at == openAt_) {
        // The first picture, or a later one of the same hundredth, which takes its place.
        havePicture_ = true;
        open_ = picture;
        return;
    }
    if (picture == open_) return;
    WriteFrame(open_, at - openAt_);
    open_ = picture;
    openAt_ = at;
}

void GifRecording::Finish(std::uint32_t endTime)
{
    const std::uint32_t end = std::max(Hundredths(endTime), openAt_);
    WriteFrame(open_, end - openAt_);
    int error = 0;
    GifFileType* gif = file_->Gif;
    file_->Gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail(error);
    WriteOutput(path_, OutputKind::Gif, file_->Bytes);
}

void GifRecording::WriteFrame(const TBitmap& picture, std::uint32_t hundredths)
{
    GifFileType* gif = file_->Gif;
    TRect box = anyWritten_ ? picture.DifferenceFrom(written_) : TRect{0, 0, kWidth, kHeight};
    // A frame that changes nothing still needs a pixel to carry its delay.
    if (box.IsEmpty()) box = {0, 0, 1, 1};
    for (bool first = true; first || hundredths > 0; first = false) {
        const std::uint32_t delay = std::min(hundredths, kLongestDelay);
        hundredths -= delay;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delay);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        file_->Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
        const int width = box.Width() * scale_;
        file_->Check(EGifPutImageDesc(gif, box.Left * scale_, box.Top * scale_, width, box.Height() * scale_, false, nullptr));
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int y = box.Top; y < box.Bottom; ++y) {
            for (int x = box.Left; x < box.Right; ++x) {
                const GifPixelType value = picture.Pixel(x, y) == clWhite ? 1 : 0;
                std::fill_n(line.begin() + (x - box.Left) * scale_, scale_, value);
            }
            for (int repeat = 0; repeat < scale_; ++repeat) file_->Check(EGifPutLine(gif, line.data(), width));
        }
        ++frames_;
        // A delay too long for one frame goes on in frames that change nothing.
        box = {0, 0, 1, 1};
    }
    written_ = picture;
    anyWritten_ = true;
}

}  // namespace kirune::run
