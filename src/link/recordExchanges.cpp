/*
 * Turns each record order into one exchange and unpacks its reply straight from the session's
 * receive buffer, so a reply must be taken before the next request clears it.
 */
#include "link/recordExchanges.h"
#include "link/sensorSession.h"

#include "codec/orders.h"
#include "core/dataRecord.h"
#include "core/parameterFrame.h"

#include <array>

LinkOutcome requestDataRecord()
{
    const LinkOutcome outcome = transactOrder(ORDER_GET_DATA);
    // After a failed exchange the session keeps its previous data record.
    if (outcome.ok())
        takeDataRecord();
    return outcome;
}

uint16_t buildDataRecordRequest()
{
    buildFrame(ORDER_GET_DATA, 0, nullptr, 0);
    // With no data part, the header is the whole frame.
    return frame::kHeaderSize;
}

LinkOutcome sendDataRecordRequest()
{
    return sendRequest(buildDataRecordRequest());
}

void takeDataRecord()
{
    session().dataRecord = unpackDataRecord(rxDataSpan(kDataRecordSize));
}

LinkOutcome requestParameterFrame(uint16_t target)
{
    // Any target but TARGET_EEPROM means RAM; none is refused.
    const LinkOutcome outcome =
        transactOrder(target == TARGET_EEPROM ? ORDER_READ_PARA_EEPROM : ORDER_READ_PARA_RAM);
    if (outcome.ok())
        session().parameterFrame = unpackParameterFrame(rxDataSpan(kParameterFrameSize));
    return outcome;
}

LinkOutcome requestParameterStore(uint16_t target)
{
    const std::array<uint8_t, kParameterFrameSize> data =
        packParameterFrame(session().parameterFrame);
    return transactOrder(target == TARGET_EEPROM ? ORDER_WRITE_PARA_EEPROM : ORDER_WRITE_PARA_RAM,
                         0, data);
}
