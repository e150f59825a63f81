/*
 * Bytes collect in one buffer across calls. Each call to feed cuts the complete frames off its
 * front and leaves an unfinished one for the next call, while unusable bytes leave through skip,
 * which counts them.
 */
#include "frameReader.h"

#include <algorithm>

namespace sim
{

std::vector<RequestFrame> FrameReader::feed(std::span<const uint8_t> bytes, double nowS)
{
    // The gap runs from the previous call, not from the frame's start, so a slow frame survives
    // while its pieces keep coming.
    if (!buffer_.empty() && nowS - lastByteS_ > kStaleAfterS)
        skip(buffer_.size());
    lastByteS_ = nowS;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

    std::vector<RequestFrame> frames;
    while (!buffer_.empty()) {
        const auto sync = std::find(buffer_.begin(), buffer_.end(), frame::kSync);
        skip(static_cast<std::size_t>(sync - buffer_.begin()));
        if (buffer_.size() < frame::kHeaderSize)
            break;
        const std::span<const uint8_t, frame::kHeaderSize> headerBytes(buffer_.data(),
                                                                       frame::kHeaderSize);
        const auto header = frame::decodeHeader(headerBytes);
        if (!frame::headerIsValid(headerBytes) || header.length > frame::kMaxDataLength) {
            // Only the sync byte goes, since a real frame may begin within the header bytes just
            // checked.
            skip(1);
            continue;
        }
        const std::size_t total = frame::kHeaderSize + header.length;
        // The header stays buffered and is decoded again next time.
        if (buffer_.size() < total)
            break;
        frames.push_back({header, std::vector<uint8_t>(buffer_.begin() + frame::kHeaderSize,
                                                       buffer_.begin() + total)});
        buffer_.erase(buffer_.begin(), buffer_.begin() + total);
    }
    return frames;
}

void FrameReader::skip(std::size_t count)
{
    skipped_ += count;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace sim
