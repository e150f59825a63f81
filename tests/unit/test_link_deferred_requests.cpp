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

// A loop holds its requests from its start until its last cycle has ended,
// whatever runState says meanwhile (STOP makes it idle before that); a
// recording keeps runState active; a failed or finished owner holds nothing.
TEST(DeferredRequests, RunOrDeferActsAtOnceOnlyWhileNoLoopOwnsTheLink)
{
    struct Case {
        RunState runState;
        bool loopHolds;
        bool servedAtOnce;
    };
    const Case cases[] = {
        {RUN_ACTIVE, true, false},   {RUN_IDLE, true, false}, {RUN_FAILED, true, false},
        {RUN_ACTIVE, false, false},  {RUN_IDLE, false, true}, {RUN_FAILED, false, true},
        {RUN_RECORDED, false, true},
    };
    for (const Case &c : cases) {
        ActiveSession active;
        SensorSession &s = active.sensor;
        s.runState = c.runState;
        s.deferred.holdForLoop(c.loopHolds);
        int sends = 0;
        runOrDefer(DeferredRequest::Send, [&] { ++sends; });
        EXPECT_EQ(sends, c.servedAtOnce ? 1 : 0) << c.runState << " held " << c.loopHolds;
        EXPECT_EQ(s.deferred.asked(DeferredRequest::Send), !c.servedAtOnce)
            << c.runState << " held " << c.loopHolds;
    }
}

} // namespace
