#include "display/videoData.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "link/com232.h"
#include "link/linkTexts.h"
#include "link/runState.h"
#include "link/status.h"

LinkOutcome requestVideo(uint16_t param)
{
    const LinkOutcome outcome = transactOrder(ORDER_GET_VIDEO, param);
    if (outcome.ok())
        takeVideo(param);
    return outcome;
}

uint16_t buildVideoRequest(uint16_t param)
{
    buildFrame(ORDER_GET_VIDEO, param, nullptr, 0);
    return frame::kHeaderSize;
}

void takeVideo(uint16_t param)
{
    // Any param other than kVideoParamProfile fills the threshold curve.
    Curve &target =
        param == kVideoParamProfile ? session().videoProfile : session().autoThresholdCurve;
    // 256 little-endian values; bytes the reply did not carry are 0 (rxFrame is cleared).
    const auto data = rxDataSpan(kVideoDataSize);
    // Value i takes bytes 2i and 2i + 1, low byte first: value 3 starts at byte 6, and bytes 0x34
    // 0x12 give 0x1234.
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = frame::getU16(data, 2 * i);
}

LinkOutcome fetchVideo(uint16_t param)
{
    const LinkOutcome outcome = requestVideo(param);
    if (outcome.ok()) {
        session().statusText = QStringLiteral("Transmission successful  - Line Ok!");
    } else {
        setFailureStatus(outcome, LinkOperation::Fetch);
        // A refusal of the busy link leaves the loop that holds it running.
        if (outcome.result != LinkResult::Busy)
            session().runState = RUN_IDLE;
    }
    return outcome;
}
