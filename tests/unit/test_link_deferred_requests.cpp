// The requests a loop serves between its cycles: each with the action of the
// one who asked, in the fixed order, once however often it was asked; at once
// when no loop owns the link.

#include "link/runState.h"
#include "link/sensorSession.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(DeferredRequests, ServesEachAskedOnceInTheFixedOrderWithTheLastAction)
{
    DeferredRequests requests;
    std::string served;
    // The returned action runs later, inside serveAll(), so it holds its own copy of the letter
    // and a reference to the shared string. The string then shows which actions ran and in what
    // order.
    const auto mark = [&served](char c) { return [&served, c] { served += c; }; };
    requests.ask(DeferredRequest::CalibStore, mark('s'));
    requests.ask(DeferredRequest::Teach, mark('x'));
    requests.ask(DeferredRequest::Reset, mark('r'));
    requests.ask(DeferredRequest::Teach, mark('t')); // asked again: this action serves it
    requests.ask(DeferredRequest::Send, mark('S'));
    requests.ask(DeferredRequest::Get, mark('G'));
    requests.ask(DeferredRequest::CalibStart, mark('b'));

    // The expected SGtrbs differs from the order of asking: Send, Get, Teach, Reset, CalibStart,
    // CalibStore. Teach shows up once, as t, because its second action replaced x.
    EXPECT_FALSE(requests.serveAll()) << "no calibration stop was asked";
    EXPECT_EQ(served, "SGtrbs");
    EXPECT_FALSE(requests.any());
    served.clear();
    EXPECT_FALSE(requests.serveAll());
    EXPECT_EQ(served, "");
}

TEST(DeferredRequests, ACalibrationStopIsReportedAndAnActionMayAskForTheNextCycle)
{
    DeferredRequests requests;
    int teaches = 0;
    // The action asks for its own kind while it is being served. That new request must survive the
    // current pass and not run in it, so the count is 1 after the first serveAll() and 2 after the
    // second.
    requests.ask(DeferredRequest::Teach, [&] {
        ++teaches;
        if (teaches == 1)
            requests.ask(DeferredRequest::Teach, [&] { ++teaches; });
    });
    requests.ask(DeferredRequest::CalibStop, [] {});

    EXPECT_TRUE(requests.serveAll());
    EXPECT_EQ(teaches, 1);
    EXPECT_TRUE(requests.asked(DeferredRequest::Teach)) << "left for the next cycle";
    EXPECT_FALSE(requests.asked(DeferredRequest::CalibStop));
    EXPECT_FALSE(requests.serveAll());
    EXPECT_EQ(teaches, 2);
}

TEST(DeferredRequests, RunOrDeferActsAtOnceOnlyWhileNoLoopOwnsTheLink)
{
    // runOrDefer() is given no session, yet its effect shows up in this object, so the object has
    // to exist before the first call.
    ActiveSession active;
    SensorSession &s = active.sensor;
    int sends = 0;
    for (const RunState owner : {RUN_ACTIVE, RUN_FAILED, RUN_RECORDED}) {
        s.runState = owner;
        runOrDefer(DeferredRequest::Send, [&] { ++sends; });
        EXPECT_EQ(sends, 0) << owner;
        EXPECT_TRUE(s.deferred.asked(DeferredRequest::Send)) << owner;
    }
    s.runState = RUN_IDLE;
    // Send is still pending from the rounds above. Acting at once also clears that request without
    // running its action, so the count is 1 and not 2.
    runOrDefer(DeferredRequest::Send, [&] { ++sends; });
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(s.deferred.asked(DeferredRequest::Send)) << "served, not left for a loop";
}

} // namespace
