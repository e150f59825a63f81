#pragma once
// A simulator endpoint that keeps a copy of every byte the sensor sends, for
// tests that compare what the program took with what the sensor said.

#include <QByteArray>

namespace testsupport
{

template <typename Endpoint> class Tapped : public Endpoint
{
  public:
    void send(const QByteArray &bytes) override
    {
        sent += bytes;
        Endpoint::send(bytes);
    }
    QByteArray sent;
};

} // namespace testsupport
