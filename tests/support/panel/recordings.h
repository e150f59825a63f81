#pragma once
// What the sensor sent and what the recorder wrote, side by side: the sound
// frames among the sensor's bytes (PanelTest::tap), and the sample lines of a
// record file.

#include "codec/frameCodec.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace paneltest
{

struct SentFrame {
    frame::FrameHeader header;
    std::vector<uint8_t> data;
};

// Every sound frame of this order in what the sensor sent, found by trying
// every position, so noise and damaged frames between them do not matter.
inline std::vector<SentFrame> sentFrames(const QByteArray &sent, uint8_t order)
{
    const auto *b = reinterpret_cast<const uint8_t *>(sent.constData());
    const std::size_t n = static_cast<std::size_t>(sent.size());
    std::vector<SentFrame> frames;
    for (std::size_t at = 0; at + frame::kHeaderSize <= n; ++at) {
        const std::span<const uint8_t, frame::kHeaderSize> head(b + at, frame::kHeaderSize);
        if (!frame::headerIsValid(head))
            continue;
        const frame::FrameHeader h = frame::decodeHeader(head);
        const uint8_t *data = b + at + frame::kHeaderSize;
        if (h.order != order || at + frame::kHeaderSize + h.length > n ||
            frame::crc8(std::span<const uint8_t>(data, h.length)) != h.dataCrc)
            continue;
        frames.push_back({h, std::vector<uint8_t>(data, data + h.length)});
    }
    return frames;
}

// The five values a recorder line holds, in the line's order.
using Values = std::array<int64_t, 5>;

// The values of every sound data record of this order the sensor sent: what
// the recorder should have taken.
inline std::vector<Values> soundFrames(const QByteArray &sent, uint8_t order)
{
    std::vector<Values> values;
    for (const SentFrame &f : sentFrames(sent, order)) {
        if (f.data.size() < 12)
            continue;
        const std::span<const uint8_t> d(f.data);
        values.push_back({frame::getU16(d, 4), frame::getU16(d, 0), frame::getU16(d, 2),
                          frame::getU16(d, 6), frame::getI32(d, 8)});
    }
    return values;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample lines after the seven header lines, checked for their layout.
inline std::vector<Values> sampleLines(const QByteArray &file)
{
    static const QRegularExpression line(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\t(\\d+)\\t(\\d+)\\t(\\d+)\\t(\\d+)\\t(-?\\d+)$"));
    const QList<QByteArray> lines = file.split('\n');
    std::vector<Values> values;
    EXPECT_TRUE(file.isEmpty() || file.endsWith("\r\n"));
    for (qsizetype i = 7; i < lines.size(); ++i) {
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break;
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
        const auto m = line.match(QString::fromLatin1(lines[i].chopped(1)));
        EXPECT_TRUE(m.hasMatch()) << lines[i].toStdString();
        if (!m.hasMatch())
            continue;
        values.push_back({m.captured(1).toLongLong(), m.captured(2).toLongLong(),
                          m.captured(3).toLongLong(), m.captured(4).toLongLong(),
                          m.captured(5).toLongLong()});
    }
    return values;
}

} // namespace paneltest
