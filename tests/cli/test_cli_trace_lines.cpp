// The protocol trace's line for frames that are not whole or not known: the
// trace must show what came, not what should have come.

#include "link/protocolTrace.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(TraceLine, ShowsWhateverCameAndHowTheExchangeEnded)
{
    const qint64 at = QDateTime(QDate(2026, 12, 15), QTime(15, 57, 39, 625)).toMSecsSinceEpoch();
    const struct {
        std::vector<uint8_t> bytes;
        TraceDirection direction;
        LinkResult result;
        const char *line;
    } cases[] = {
        {{},
         TraceDirection::Received,
         LinkResult::Timeout,
         "2026-12-15T15:57:39.625\tRX\t-\t-\t-\t\tTimeout"},
        {{0x55, 0x08, 0x00},
         TraceDirection::Received,
         LinkResult::Timeout,
         "2026-12-15T15:57:39.625\tRX\t-\t-\t-\t55 08 00\tTimeout"},
        // An unknown order and a damaged header CRC are shown as they stand.
        {{0x55, 0x63, 0x34, 0x12, 0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD},
         TraceDirection::Received,
         LinkResult::BadHeader,
         "2026-12-15T15:57:39.625\tRX\t99\t4660\t2\t55 63 34 12 02 00 00 00 AB CD\tBadHeader"},
        {{0x55, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAA, 0x00},
         TraceDirection::Received,
         LinkResult::ErrorReply,
         "2026-12-15T15:57:39.625\tRX\tERROR_REPLY\t2\t0\t55 00 02 00 00 00 AA 00\tErrorReply"},
        {{0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76},
         TraceDirection::Sent,
         LinkResult::Quit,
         "2026-12-15T15:57:39.625\tTX\tGET_DATA\t0\t0\t55 08 00 00 00 00 AA 76\tQuit"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(traceLine(at, c.direction, c.bytes, c.result).toStdString(), c.line);
}

} // namespace
