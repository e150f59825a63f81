// The check of a reply's bytes against a triggered frame (order 18) the sensor
// sent on its own: dropped as a whole when it is sound and the request was of
// another order, judged as any reply otherwise.

#include "codec/orders.h"
#include "link/replyCheck.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes counting(std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

const Bytes kTriggered = frame::encodeFrame(ORDER_GET_DATA_TRIGGERED, 0, counting(36));
const Bytes kEchoReply = frame::encodeFrame(ORDER_ECHO, 0);

Bytes concat(Bytes bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

Bytes firstBytes(const Bytes &bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

Bytes withFlippedByte(Bytes bytes, std::size_t index)
{
    bytes[index] ^= 0x01;
    return bytes;
}

struct CheckCase {
    const char *name;
    uint8_t requestOrder;
    Bytes received;
    std::optional<LinkResult> end; // nothing: the exchange waits on
    bool headerTaken;
    std::size_t strayFrame;
};

void PrintTo(const CheckCase &row, std::ostream *os)
{
    *os << row.name;
}

using enum LinkResult;

// clang-format off
const CheckCase kCases[] = {
    {"TriggeredFrameAheadOfTheReply", ORDER_ECHO, concat(kTriggered, kEchoReply),
     std::nullopt, false, kTriggered.size()},
    {"TriggeredFrameBeforeAnyReply", ORDER_READ_PARA_RAM, kTriggered,
     std::nullopt, false, kTriggered.size()},
    {"EmptyTriggeredFrame", ORDER_FIRMWARE_INFO,
     concat(frame::encodeFrame(ORDER_GET_DATA_TRIGGERED, 0), kEchoReply),
     std::nullopt, false, frame::kHeaderSize},
    // Split across arrivals: neither taken nor dropped, and the header's time
    // limit goes on.
    {"TriggeredHeaderSoFar", ORDER_ECHO, firstBytes(kTriggered, frame::kHeaderSize),
     std::nullopt, false, 0},
    {"TriggeredDataPartStillComing", ORDER_ECHO, firstBytes(kTriggered, kTriggered.size() - 1),
     std::nullopt, false, 0},
    // Broken triggered frames end the exchange as they always did.
    {"TriggeredFrameWithDamagedHeader", ORDER_ECHO, concat(withFlippedByte(kTriggered, 3), kEchoReply),
     BadHeader, false, 0},
    {"TriggeredFrameWithDamagedData", ORDER_ECHO, concat(withFlippedByte(kTriggered, 20), kEchoReply),
     BadData, true, 0},
    {"TriggeredHeaderBeyondTheBuffer", ORDER_ECHO,
     frame::encodeFrame(ORDER_GET_DATA_TRIGGERED, 0, counting(frame::kMaxDataLength + 1)),
     BadHeader, false, 0},
    // A request of order 18 is answered by it.
    {"RequestOfOrder18", ORDER_GET_DATA_TRIGGERED, concat(kTriggered, kEchoReply),
     Ok, true, 0},
    {"RequestOfOrder18DataStillComing", ORDER_GET_DATA_TRIGGERED, firstBytes(kTriggered, 20),
     std::nullopt, true, 0},
    // Any other order still answers any request.
    {"ReplyOfAnotherOrder", ORDER_ECHO, frame::encodeFrame(ORDER_HARDWARE_INFO, 3),
     Ok, true, 0},
    {"ErrorReply", ORDER_GET_DATA, frame::encodeFrame(ORDER_ERROR_REPLY, 1),
     ErrorReply, true, 0},
};
// clang-format on

class ReplyCheckCases : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ReplyCheckCases, DecidesTheExchange)
{
    const CheckCase &row = GetParam();
    const ReplyCheck check = checkReply(row.received, row.requestOrder);
    ASSERT_EQ(check.end.has_value(), row.end.has_value());
    if (row.end) {
        EXPECT_EQ(check.end->result, *row.end);
    }
    EXPECT_EQ(check.headerTaken, row.headerTaken);
    EXPECT_EQ(check.strayFrame, row.strayFrame);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplyCheckCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each request whose reply is a record: a sound reply with a shorter data part
// is no record, whatever its order; one as long as the record or longer is.
TEST(ReplyCheckOfRecords, AReplyShorterThanItsRecordFails)
{
    const std::pair<uint8_t, std::size_t> records[] = {
        {ORDER_READ_PARA_RAM, 54}, {ORDER_READ_PARA_EEPROM, 54}, {ORDER_FIRMWARE_INFO, 72},
        {ORDER_GET_DATA, 36},      {ORDER_GET_VIDEO, 512},       {ORDER_HARDWARE_INFO, 32},
        {ORDER_READ_CALIB, 24},
    };
    for (const auto &[order, size] : records) {
        for (const uint8_t replyOrder : {order, uint8_t{ORDER_ECHO}}) {
            for (const std::size_t length :
                 {std::size_t{0}, std::size_t{1}, size - 1, size, size + 1}) {
                SCOPED_TRACE(testing::Message() << "order " << int{order} << ", reply order "
                                                << int{replyOrder} << ", " << length << " bytes");
                const ReplyCheck check =
                    checkReply(frame::encodeFrame(replyOrder, 0, counting(length)), order);
                ASSERT_TRUE(check.end);
                EXPECT_EQ(check.end->result, length < size ? ShortReply : Ok);
                EXPECT_TRUE(check.headerTaken);
            }
        }
    }
    // Requests whose reply carries no record take one without data.
    for (const uint8_t order : {ORDER_ECHO, ORDER_WRITE_PARA_RAM, ORDER_RESET_OUTPUTS,
                                ORDER_HW_INFO_DUMP, ORDER_SET_BAUDRATE}) {
        const ReplyCheck check = checkReply(frame::encodeFrame(order, 0), order);
        ASSERT_TRUE(check.end) << int{order};
        EXPECT_EQ(check.end->result, Ok) << int{order};
    }
}

// Triggered frames one behind the other all go before the reply, which is
// then taken as if they had never come.
TEST(ReplyCheckPastTriggeredFrames, DropsEachFrameAndKeepsWhatFollows)
{
    const Bytes surplus{1, 2, 3};
    Bytes received = concat(concat(concat(kTriggered, kTriggered), kEchoReply), surplus);
    std::vector<Bytes> dropped;
    const ReplyCheck check = checkReplyPastTriggeredFrames(
        [&] { return std::span<const uint8_t>(received); }, ORDER_ECHO,
        [&](std::span<const uint8_t> frame) {
            dropped.emplace_back(frame.begin(), frame.end());
            received.erase(received.begin(), received.begin() + static_cast<long>(frame.size()));
        });
    ASSERT_TRUE(check.end);
    EXPECT_EQ(check.end->result, Ok);
    EXPECT_TRUE(check.headerTaken);
    EXPECT_EQ(dropped, (std::vector<Bytes>{kTriggered, kTriggered}));
    EXPECT_EQ(received, concat(kEchoReply, surplus));
}

} // namespace
