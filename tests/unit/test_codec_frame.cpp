// Known answers of the frame codec: CRC values and the request frames of every order.
#include "codec/frameCodec.h"
#include "codec/orders.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(Crc8, KnownAnswers)
{
    // With no input the CRC is its start value. The same 0xAA stands in byte 6 of the request
    // frames below that carry no data.
    EXPECT_EQ(frame::crc8(std::span<const uint8_t>{}), 0xAA);
    const std::string_view abc = "abc";
    EXPECT_EQ(frame::crc8(reinterpret_cast<const uint8_t *>(abc.data()), 0, 3), 0xDE);
    // Over a complete valid header the CRC is 0.
    const Bytes echo{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C};
    // The last header byte is the CRC of the seven before it, so running the CRC over all eight
    // leaves 0. A receiver can check a header this way without picking the byte out.
    EXPECT_EQ(frame::crc8(echo), 0);
}

// A frame starts with 0x55 and the order, then param and data length with the low byte first, the
// CRC of the data and the CRC of the header. Param 0x1100, for example, goes out as 0x00, 0x11.
struct RequestCase {
    const char *name;
    uint8_t order;
    uint16_t param;
    Bytes data;
    Bytes expected; // the whole frame; for long data parts only the header
};

class RequestFrames : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(RequestFrames, MatchTheBytesOnTheLine)
{
    const auto &c = GetParam();
    const Bytes frameBytes = frame::encodeFrame(c.order, c.param, c.data);
    // This has to stop the test on a short frame, because the slice below would otherwise run past
    // its end.
    ASSERT_GE(frameBytes.size(), c.expected.size());
    EXPECT_EQ(Bytes(frameBytes.begin(), frameBytes.begin() + static_cast<long>(c.expected.size())),
              c.expected)
        << c.name;
    // Where a row lists only the header, this is the check that the data part was appended in
    // full.
    EXPECT_EQ(frameBytes.size(), 8 + c.data.size());
}

// The calibration row is the one with data: 16384 goes out as 00 40 00 00, followed by four zero
// bytes, which gives length 8 and a data CRC other than 0xAA.
INSTANTIATE_TEST_SUITE_P(
    Orders, RequestFrames,
    ::testing::Values(
        RequestCase{"echo", ORDER_ECHO, 0, {}, {0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C}},
        RequestCase{
            "get data", ORDER_GET_DATA, 0, {}, {0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x76}},
        RequestCase{"hw info dump",
                    ORDER_HW_INFO_DUMP,
                    kHwInfoDumpKey,
                    {},
                    {0x55, 0xC2, 0xAD, 0x2B, 0x00, 0x00, 0xAA, 0x1D}},
        RequestCase{"calibration store",
                    ORDER_CALIBRATION,
                    kCalibParamStore,
                    calibrationStoreData(16384, 0),
                    {0x55, 0x0C, 0x02, 0x00, 0x08, 0x00, 0x51, 0x58, 0x00, 0x40, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00}},
        RequestCase{"set baud rate 4",
                    ORDER_SET_BAUDRATE,
                    4,
                    {},
                    {0x55, 0xBE, 0x04, 0x00, 0x00, 0x00, 0xAA, 0xDC}},
        RequestCase{"auto threshold curve",
                    ORDER_GET_VIDEO,
                    kVideoParamAutoThreshold,
                    {},
                    {0x55, 0x09, 0x01, 0x00, 0x00, 0x00, 0xAA, 0x8C}},
        RequestCase{"erase page 1",
                    ORDER_XFLASH_ERASE,
                    0x1100,
                    {},
                    {0x55, 0xB4, 0x00, 0x11, 0x00, 0x00, 0xAA, 0xBB}}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (auto &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Header, DecodeRoundTripAndValidity)
{
    const Bytes data{1, 2, 3};
    // The header takes its length and data CRC from the data; the three bytes themselves are not
    // part of it.
    const auto h = frame::makeHeader(ORDER_TEACH, 0x1234, data);
    const auto bytes = frame::encodeHeader(h);
    EXPECT_TRUE(frame::headerIsValid(bytes));
    const auto back = frame::decodeHeader(bytes);
    EXPECT_EQ(back.order, ORDER_TEACH);
    EXPECT_EQ(back.param, 0x1234);
    EXPECT_EQ(back.length, 3);
    EXPECT_EQ(back.dataCrc, frame::crc8(data));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A fresh copy per pass keeps exactly one bit wrong. A CRC-8 detects every single-bit
        // error, so a flip has to be noticed in whichever byte it falls, the two CRC bytes
        // included.
        auto corrupted = bytes;
        corrupted[i] ^= 0x01;
        EXPECT_FALSE(frame::headerIsValid(corrupted)) << "byte " << i;
    }
}

TEST(Orders, BaudTableAndXflashPages)
{
    EXPECT_EQ(baudRateForIndex(0), 9600);
    // Index 4 is also the parameter of the "set baud rate 4" request above, so table and order
    // have to agree on it.
    EXPECT_EQ(baudRateForIndex(4), 115200);
    EXPECT_EQ(baudRateForIndex(7), 19200);
    // A negative index yields 19200 and must not reach into the table.
    EXPECT_EQ(baudRateForIndex(-1), 19200);
    // A page address lies in 0x1000 to 0x1F00 and has a zero low byte. 0x1101 fails on the low
    // byte, 0x2000 and 0x0F00 on the range.
    EXPECT_TRUE(isXflashPageAddress(0x1000));
    EXPECT_TRUE(isXflashPageAddress(0x1F00));
    EXPECT_FALSE(isXflashPageAddress(0x2000));
    EXPECT_FALSE(isXflashPageAddress(0x1101));
    EXPECT_FALSE(isXflashPageAddress(0x0F00));
}
