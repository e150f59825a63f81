/*
 * Reads a signed decimal number from the start of a text, ignoring what follows the digits.
 */
#include "link/sensorLink.h"

int32_t portNumberFromText(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    // Stopping once the value passes INT32_MAX keeps the int64_t from overflowing; "99999999999"
    // then gives 0.
    while (i < text.size() && text[i].isDigit() && value <= INT32_MAX) {
        value = value * 10 + text[i].digitValue();
        any = true;
        ++i;
    }
    if (!any || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(negative ? -value : value);
}
