#include "identification.h"

#include "com232.h"
#include "orders.h"
#include "status.h"

int echoCheck()
{
    buildFrame(ORDER_ECHO, 0, nullptr, 0);
    const int r = transact(8) == 1 ? 1 : 0;
    statusText = r == 1 ? QStringLiteral("Echo Check - Line Ok!")
                        : QStringLiteral("read error - not sync byte 0x55!");
    showStatusLine(statusText);
    statusText += QLatin1Char('\n');
    appendConnLog(statusText);
    return r;
}
