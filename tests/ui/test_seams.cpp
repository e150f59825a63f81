// The real window against the simulated sensor, driven by a seeded random
// user: RUN, VIDEO, STOP, SEND, GET, TEACH, RESET, START RECORD and its stop,
// edits, page changes and a popup, pressed at random moments (right after STOP
// too), while the sensor's line fails at random: noise, damaged CRCs, split,
// late, dropped and error replies, triggered frames in EXT-IN0-L/H mode, a
// closed connection. After every step: every press reached the sensor or its
// refusal stands in the connection log; on a stretch of sound line no exchange
// failed; SEND wrote what the controls show; a recording's file holds the
// records the sensor sent.
//
// VK_SEAM_SEED and VK_SEAM_STEPS choose the run; a failure names both, so that
// the run can be repeated. The long run is the build target `seam-soak`.
#include "link/sensorSession.h"
#include "panel/panelFixture.h"
#include "panel/recordings.h"

#include "codec/frameCodec.h"
#include "codec/orders.h"
#include "core/recordFormat.h"
#include "link/runState.h"
#include "link/sensorLink.h"
#include "parameterFrame.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>

using paneltest::fileBytes;
using paneltest::PanelTest;
using paneltest::sampleLines;
using paneltest::soundFrames;
using paneltest::Values;
using sim::FaultKind;

namespace
{

constexpr uint64_t kDefaultSeed = 20270103;
constexpr int kDefaultSteps = 2000;
// The reply limits of the session: a loaded machine still answers a sound
// request well inside them, and a dropped reply costs no more than this.
constexpr int kReplyLimitMs = 500;
// Triggered frames per second while the sensor is in EXT-IN0-L/H mode.
constexpr double kTriggerHz = 20;
// How long a press may take to reach the sensor once the link is free: the
// cycle in flight (two exchanges of VIDEO, each at most a header and a data
// limit), the request's own, and room for a machine with every core busy.
constexpr int kServeLimitMs = 6 * kReplyLimitMs + 4000;
// Nothing a recording took may come later than this after its end was pressed.
constexpr int kEndLimitMs = 4 * kReplyLimitMs + 4000;
constexpr int kDelayMs = 120;
constexpr int kSplitPauseMs = 15;
constexpr int kMaxReportedSeams = 6;
constexpr std::size_t kHistorySteps = 25;

uint64_t seedFromEnvironment()
{
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("VK_SEAM_SEED").toULongLong(&ok);
    return ok ? seed : kDefaultSeed;
}

int stepsFromEnvironment()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("VK_SEAM_STEPS", &ok);
    return ok && steps > 0 ? steps : kDefaultSteps;
}

// The faults a stretch of line may carry, one kind at a time, with its chance per frame.
struct FaultChoice {
    FaultKind kind;
    double perFrame;
};
constexpr std::array<FaultChoice, 7> kFaultChoices{{
    {FaultKind::Garbage, 0.2},
    {FaultKind::HeaderCrc, 0.1},
    {FaultKind::DataCrc, 0.1},
    {FaultKind::Split, 0.5},
    {FaultKind::Delay, 0.3},
    {FaultKind::ErrorReply, 0.05},
    {FaultKind::Drop, 0.02},
}};

// A request as the sensor received it, and whether the loop buttons were
// dimmed then: a request of a loop that a press started, not of one ending.
// A loop whose first exchange failed at once (noise already waiting) has
// ended by the time the sensor reads its request: the link failed then.
struct Received {
    uint8_t order;
    uint16_t param;
    bool loopsDimmed;
    bool linkFailed;
};

// What the parameter page shows of the fields the random user edits, and
// what a SEND wrote of them.
struct ShownParameters {
    int evalMode = 0;
    int teach = 0;
    int upper = 0;
    int lower = 0;
    int rs232Mode = 0;
    bool operator==(const ShownParameters &) const = default;
    std::string describe() const
    {
        std::ostringstream s;
        s << "eval mode " << evalMode << ", teach " << teach << ", tolerances +" << upper << "/-"
          << lower << ", RS-232 mode " << rs232Mode;
        return s.str();
    }
};

ShownParameters shownOnThePage()
{
    const auto &p = mainPanel->para;
    ShownParameters shown;
    shown.evalMode = ringValue(p.DROPevalmode);
    shown.teach = getInt(p.NEDITTeach);
    shown.upper = getInt(p.NEDITToleranceUP);
    shown.lower = getInt(p.NEDITToleranceLO);
    shown.rs232Mode = ringValue(mainPanel->recorder.DROPrs232mode);
    return shown;
}

std::optional<ShownParameters> written(const QByteArray &data)
{
    const auto frame = sim::ParameterFrame::fromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(data.constData()),
                                 static_cast<std::size_t>(data.size())));
    if (!frame)
        return std::nullopt;
    ShownParameters sent;
    sent.evalMode = frame->get(sim::Param::EvalMode);
    sent.teach = frame->get(sim::Param::TeachValue);
    sent.upper = frame->get(sim::Param::UpperTolerance);
    sent.lower = frame->get(sim::Param::LowerTolerance);
    sent.rs232Mode = frame->get(sim::Param::Rs232Mode);
    return sent;
}

} // namespace

class SeamTest : public PanelTest
{
  protected:
    // A press still waiting to reach the sensor: met by a request the sensor
    // received after it, or by a line the connection log gained after it.
    struct Pending {
        std::string what;
        int step;
        std::size_t fromRequest;
        qsizetype logLength;
        std::function<bool(const Received &)> meets;
        // Pressed while a recording ran: it may wait for the recording's end.
        bool duringRecording;
    };

    // A recording started by a press, until it has ended.
    struct Recording {
        bool triggered = false;
        int samples = 0;
        qsizetype tapAtStart = 0;
        qsizetype tapAtStop = -1;  // when its end was pressed
        qsizetype tapSettled = -1; // what the program must have read by then
        int step = 0;
        QPointer<QObject> running; // the window's recording while it runs
        std::size_t fromRequest = 0;
    };

    void SetUp() override
    {
        PanelTest::SetUp();
        seed = seedFromEnvironment();
        steps = stepsFromEnvironment();
        random.seed(seed);
        std::printf("seam run: VK_SEAM_SEED=%llu VK_SEAM_STEPS=%d\n",
                    static_cast<unsigned long long>(seed), steps);
        std::fflush(stdout);
        sim::SensorConfig config;
        config.seed = seed;
        startTcpSimulator(config);
        simulator->setTriggerRate(kTriggerHz);
        writeTcpSettings(tcpPort);
        session().times.tcpHeaderMs = kReplyLimitMs;
        session().times.tcpDataMs = kReplyLimitMs;
        ASSERT_EQ(startProgram(), 1) << statusLineText().toStdString();
        panelState().recordFile = dir.filePath(QStringLiteral("RECORD.DAT"));
        enter(mainPanel->recorder.NUMinctime, 0.1);
        QObject::connect(
            simulator.get(), &sim::Simulator::requestReceived, simulator.get(),
            [this](const frame::FrameHeader &h, const QByteArray &data) { onRequest(h, data); });
        QObject::connect(&session().exchange, &FrameExchange::finished, simulator.get(),
                         [this](const LinkOutcome &outcome) { onExchangeEnd(outcome); });
        resynchronise();
    }

    // Seams are told with the run that shows them and what led there.
    void seam(const std::string &what)
    {
        ++seamsFound;
        std::string history;
        for (const std::string &s : lastSteps)
            history += "\n    " + s;
        ADD_FAILURE() << "seam at step " << step << ": " << what
                      << "\n  repeat: VK_SEAM_SEED=" << seed << " VK_SEAM_STEPS=" << steps
                      << "\n  status line \"" << statusLineText().toStdString() << "\"\n  runState "
                      << session().runState << ", loop running " << loopRunning()
                      << ", requests held " << session().deferred.heldForLoop() << ", waiting "
                      << session().deferred.any() << "\n  last steps:" << history;
    }

    void onRequest(const frame::FrameHeader &h, const QByteArray &data)
    {
        const bool loopsDimmed = !mainPanel->main.BTNRun->isEnabled();
        requests.push_back({h.order, h.param, loopsDimmed, session().runState == RUN_FAILED});
        if (cleanArming && !simulator->outputPending()) {
            cleanArming = false;
            cleanFromRequest = requests.size() - 1;
        }
        if (h.order == ORDER_WRITE_PARA_RAM || h.order == ORDER_WRITE_PARA_EEPROM) {
            const auto sent = written(data);
            if (!sent)
                seam("SEND wrote " + std::to_string(data.size()) + " bytes");
            else if (!sendShown)
                seam("a parameter frame went out without a SEND");
            else if (!(*sent == *sendShown) && !(*sent == shownOnThePage()))
                // What the page showed at the press, or shows now: a teach or
                // GET served after a deferred SEND was pressed shows its values.
                seam("SEND wrote " + sent->describe() + "; the page showed " +
                     sendShown->describe() + " at the press and shows " +
                     shownOnThePage().describe());
        }
    }

    // Exchanges end in the order their requests reached the sensor, but for
    // the requests that never reached it (a closed connection), which the
    // resynchronisation after a reconnect takes out.
    void onExchangeEnd(const LinkOutcome &outcome)
    {
        const std::size_t request = exchangesEnded++ + requestOffset;
        if (outcome.result == LinkResult::Busy || outcome.result == LinkResult::Quit)
            return;
        if (!cleanFromRequest || request < *cleanFromRequest)
            return;
        if (!cleanCounting) {
            // After the first sound exchange of the stretch nothing of the
            // faulty line can be left on its way.
            cleanCounting = outcome.ok();
            return;
        }
        ++cleanExchanges;
        if (!outcome.ok()) {
            const std::string order =
                request < requests.size() ? std::to_string(requests[request].order) : "?";
            seam(std::string("an exchange failed on a sound line: ") +
                 linkResultName(outcome.result) + " for order " + order + " (" +
                 session().statusText.toStdString() + ")");
        }
    }

    void resynchronise()
    {
        waitFor([] { return !transactionActive(); }, kServeLimitMs);
        requestOffset = requests.size() - exchangesEnded;
    }

    // The line's faults for the next stretch: none, or one kind at random.
    void chooseStretch()
    {
        simulator->clearFaults();
        cleanCounting = false;
        cleanFromRequest.reset();
        stretchKind.reset();
        if (std::bernoulli_distribution(0.5)(random)) {
            cleanArming = true;
            ++stretches["sound"];
            return;
        }
        cleanArming = false;
        const FaultChoice &c = kFaultChoices[pick(kFaultChoices.size())];
        sim::FaultPlan plan{c.kind};
        plan.probability = c.perFrame;
        plan.delayMs = kDelayMs;
        plan.pauseMs = kSplitPauseMs;
        plan.pieces = 3;
        simulator->setFault(plan);
        stretchKind = c.kind;
        ++stretches[std::string(sim::faultKindName(c.kind))];
    }

    std::size_t pick(std::size_t n)
    {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // The event loop runs on for `ms`, as while a user moves the mouse.
    void pause(int ms)
    {
        const qsizetype tapBefore = tap->size();
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (t.elapsed() < ms);
        // Whatever the sensor sent before a pause has been read by its end.
        if (ms >= 10)
            tapSettled = tapBefore;
    }

    bool recordingRuns() const { return recording.has_value(); }

    // What the sensor and the log had before a press: a request served at
    // once reaches the sensor inside the press.
    struct Before {
        std::size_t requests;
        qsizetype logLength;
        bool recording;
    };
    Before now() const { return {requests.size(), connLogText().size(), recordingRuns()}; }

    void expect(const Before &before, const std::string &what,
                std::function<bool(const Received &)> meets)
    {
        pending.push_back(
            {what, step, before.requests, before.logLength, std::move(meets), before.recording});
    }

    static std::function<bool(const Received &)> order(uint8_t wanted)
    {
        return [wanted](const Received &r) { return r.order == wanted; };
    }
    // A request of a loop that the press started, not of one still ending.
    static std::function<bool(const Received &)> loopOrder(uint8_t wanted, uint16_t param)
    {
        return [wanted, param](const Received &r) {
            return r.order == wanted && r.param == param && (r.loopsDimmed || r.linkFailed);
        };
    }

    bool met(const Pending &p) const
    {
        if (connLogText().size() > p.logLength)
            return true;
        for (std::size_t i = p.fromRequest; i < requests.size(); ++i)
            if (p.meets(requests[i]))
                return true;
        return false;
    }

    // The orders received from `from` on, each with whether the loop buttons were dimmed.
    std::string receivedSince(std::size_t from) const
    {
        constexpr std::size_t kShown = 12;
        std::string told;
        for (std::size_t i = from; i < requests.size() && i < from + kShown; ++i)
            told += std::to_string(requests[i].order) + (requests[i].loopsDimmed ? "d " : " ");
        if (requests.size() > from + kShown)
            told += "...";
        return told.empty() ? std::string("nothing") : told;
    }

    // Every press has reached the sensor or been refused in the log; those
    // made during a recording may wait for its end.
    void checkPresses()
    {
        const auto open = [this] {
            return std::any_of(pending.begin(), pending.end(), [this](const Pending &p) {
                return !met(p) && !(p.duringRecording && recordingRuns());
            });
        };
        QElapsedTimer waited;
        waited.start();
        while (open() && waited.elapsed() < kServeLimitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            watchRecording();
        }
        std::erase_if(pending, [this](const Pending &p) {
            if (met(p))
                return true;
            if (p.duringRecording && recordingRuns())
                return false;
            seam(p.what + " (step " + std::to_string(p.step) +
                 ") neither reached the sensor nor was refused in the log; the sensor received " +
                 receivedSince(p.fromRequest));
            return true;
        });
    }

    void press(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    QAbstractButton *buttonFor(const std::string &name) const
    {
        auto &m = mainPanel->main;
        if (name == "RUN")
            return m.BTNRun;
        if (name == "VIDEO")
            return m.BTNVideo;
        if (name == "SEND")
            return m.BTNSend;
        if (name == "GET")
            return m.BTNGet;
        if (name == "RESET")
            return m.ButtonReset;
        if (name == "TEACH")
            return mainPanel->para.ButtonTeach;
        if (name == "START RECORD")
            return mainPanel->recorder.CBTNStartRecord;
        return nullptr;
    }

    // Presses the button as a user does, with its page in front; a dimmed
    // button is no press. Returns whether it was pressed.
    bool pressSensorButton(const std::string &name)
    {
        QAbstractButton *button = buttonFor(name);
        if (name == "TEACH")
            mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
        if (name == "START RECORD")
            mainPanel->main.TABmain->setCurrentWidget(mainPanel->recorderPage);
        if (!button->isEnabled() || !button->isVisible())
            return false;
        const bool busyBefore = loopRunning();
        const Before before = now();
        if (name == "SEND")
            sendShown = shownOnThePage();
        if (name == "START RECORD") {
            popups.confirmAnswers = {true};
            const qsizetype tapAtStart = tap->size();
            const bool triggered = session().parameterFrame.rs232Mode == RS232_EXT_TRIGGER;
            press(button);
            if (!busyBefore && loopRunning()) {
                recording = Recording{triggered,
                                      getInt(mainPanel->recorder.NUMsample),
                                      tapAtStart,
                                      -1,
                                      -1,
                                      step,
                                      panelState().runningLoop,
                                      before.requests};
                ++recordings;
                if (!triggered)
                    expect(before, name, loopOrder(ORDER_GET_DATA, 0));
            } else {
                // Refused, or kept until the link is free.
                expect(before, name,
                       triggered ? std::function<bool(const Received &)>(
                                       [](const Received &) { return false; })
                                 : loopOrder(ORDER_GET_DATA, 0));
            }
            return true;
        }
        press(button);
        if (name == "RUN")
            expect(before, name, loopOrder(ORDER_GET_DATA, 0));
        else if (name == "VIDEO")
            // Its cycle asks for a data record first: on a faulty line that
            // first exchange may fail and end the loop before a profile is asked.
            expect(before, name, loopOrder(ORDER_GET_DATA, 0));
        else if (name == "SEND")
            expect(before, name, order(ORDER_WRITE_PARA_RAM));
        else if (name == "GET")
            expect(before, name, order(ORDER_READ_PARA_RAM));
        else if (name == "TEACH")
            expect(before, name, order(ORDER_TEACH));
        else if (name == "RESET")
            expect(before, name, order(ORDER_RESET_OUTPUTS));
        return true;
    }

    void pressStop() { press(mainPanel->main.BTNStop); }

    void pressRecordStop()
    {
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->recorderPage);
        QAbstractButton *stop = mainPanel->recorder.PICBTNStopRecord;
        if (!stop->isEnabled())
            return;
        if (recording && recording->tapAtStop < 0) {
            recording->tapAtStop = tap->size();
            recording->tapSettled = tapSettled;
        }
        press(stop);
    }

    // A recording that has ended: its file against what the sensor sent.
    void watchRecording()
    {
        // A loop started at once after it does not hide its end.
        if (!recording || (recording->running && panelState().runningLoop == recording->running))
            return;
        const Recording r = *recording;
        recording.reset();
        const QByteArray sentDuring = tap->mid(r.tapAtStart);
        const auto lines = sampleLines(fileBytes(panelState().recordFile));
        const QString ending = getText(mainPanel->recorder.TEXTRecorderStatus);
        linesChecked += static_cast<int>(lines.size());
        if (r.triggered) {
            checkTriggeredFile(r, lines);
            return;
        }
        const auto sound = soundFrames(sentDuring, ORDER_GET_DATA);
        // A sound reply behind noise failed its exchange and ended the recording.
        const bool failed = ending.startsWith(QStringLiteral("DATA-REC. ERROR"));
        const bool holdsAll = lines == sound;
        const bool holdsAllButTheFailed = failed && lines.size() + 1 == sound.size() &&
                                          std::equal(lines.begin(), lines.end(), sound.begin());
        if (!holdsAll && !holdsAllButTheFailed)
            seam("a recording by interval (step " + std::to_string(r.step) + ") holds " +
                 std::to_string(lines.size()) + " lines of " + std::to_string(sound.size()) +
                 " sound replies; it ended \"" + ending.toStdString() + "\"; the sensor received " +
                 receivedSince(r.fromRequest));
    }

    // The file holds the sound triggered frames in the order sent, none twice
    // and none skipped: from the first sent after START (or one still on its
    // way then) to the last the program had read when the end was pressed,
    // or to the last sample the recording asked for.
    void checkTriggeredFile(const Recording &r, const std::vector<Values> &lines)
    {
        const auto sound = soundFrames(tap->mid(r.tapAtStart), ORDER_GET_DATA_TRIGGERED);
        // The last frame before START: a few frames' bytes are enough to find it.
        constexpr qsizetype kLookBack = 256;
        const qsizetype from = std::max<qsizetype>(0, r.tapAtStart - kLookBack);
        const auto before =
            soundFrames(tap->mid(from, r.tapAtStart - from), ORDER_GET_DATA_TRIGGERED);
        std::vector<Values> candidates;
        if (!before.empty())
            candidates.push_back(before.back());
        const std::size_t lead = candidates.size();
        candidates.insert(candidates.end(), sound.begin(), sound.end());
        const auto startsAt = [&](std::size_t from) {
            return from + lines.size() <= candidates.size() &&
                   std::equal(lines.begin(), lines.end(), candidates.begin() + from);
        };
        const bool inOrder = lines.empty() || startsAt(lead) || (lead == 1 && startsAt(0));
        std::size_t required = 0;
        if (r.tapSettled > r.tapAtStart)
            required = soundFrames(tap->mid(r.tapAtStart, r.tapSettled - r.tapAtStart),
                                   ORDER_GET_DATA_TRIGGERED)
                           .size();
        const std::size_t afterStart =
            lead == 1 && !startsAt(lead) ? lines.size() - 1 : lines.size();
        const bool complete = static_cast<int>(lines.size()) >= r.samples || afterStart >= required;
        if (!inOrder || !complete)
            seam("a recording by trigger (step " + std::to_string(r.step) + ") holds " +
                 std::to_string(lines.size()) + " lines; the sensor sent " +
                 std::to_string(sound.size()) + " sound frames, " + std::to_string(required) +
                 " of them read before its end");
    }

    // The connection goes: the sensor closes it instead of its next reply.
    // The operator connects again from the connection page.
    void closeConnection()
    {
        checkPresses();
        // The exchange the close ends fails; the line is sound again only
        // once the connection is new.
        simulator->clearFaults();
        cleanArming = false;
        cleanCounting = false;
        cleanFromRequest.reset();
        sim::FaultPlan close{FaultKind::Close};
        close.count = 1;
        simulator->setFault(close);
        // Only a request gives the sensor a reply to close the connection on:
        // a loop or a recording by interval that runs, or a press. A recording
        // waiting for triggers asks nothing, a loop whose reply in flight is
        // lost fails without a request after it, and a link that failed may
        // have dimmed every button; the operator connects again all the same.
        const std::size_t requestsBefore = requests.size();
        const auto closed = [] { return session().link.tcpConnected == 0; };
        const auto nothingAsked = [&] { return requests.size() == requestsBefore; };
        bool asking = session().runState == RUN_ACTIVE && !(recording && recording->triggered);
        if (asking)
            waitFor([&] { return closed() || !nothingAsked() || !loopRunning(); }, kServeLimitMs);
        std::string pressed = "nothing pressed";
        if (!closed() && nothingAsked() && !loopRunning()) {
            if (pressSensorButton("GET"))
                pressed = "GET pressed";
            else if (pressSensorButton("RESET"))
                pressed = "RESET pressed";
            asking = pressed != "nothing pressed";
        }
        const bool noticed = !asking || waitFor(closed, kServeLimitMs);
        simulator->clearFaults();
        if (!noticed)
            seam("no request went out for the sensor to close the connection on, or the program "
                 "missed the close; the sensor received " +
                 receivedSince(requestsBefore) + "; " + pressed);
        checkPresses();
        // A recording by trigger waits on without a link: the operator ends it.
        pressStop();
        pressRecordStop();
        waitFor([] { return !loopRunning(); }, kServeLimitMs);
        watchRecording();
        simulator->clearFaults();
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->connectPage);
        QTest::mouseClick(mainPanel->connect.CBTNTryToConnect, Qt::LeftButton);
        if (!waitFor([] { return session().link.tcpConnected == 1 && !transactionActive(); },
                     kServeLimitMs))
            seam("CONNECT did not reach the sensor again");
        resynchronise();
        ++reconnects;
        chooseStretch();
    }

    void editParameter()
    {
        auto &p = mainPanel->para;
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->paraPage);
        switch (pick(4)) {
        case 0:
            enter(p.NEDITTeach, between(p.NEDITTeach->minimum(), p.NEDITTeach->maximum()));
            break;
        case 1:
            enter(p.NEDITToleranceUP, between(0, 60));
            break;
        case 2:
            enter(p.NEDITToleranceLO, between(0, 60));
            break;
        default:
            choose(p.DROPevalmode, between(0, 2));
            break;
        }
    }

    void chooseRecorderMode()
    {
        mainPanel->main.TABmain->setCurrentWidget(mainPanel->recorderPage);
        if (mainPanel->recorder.DROPrs232mode->isEnabled())
            choose(mainPanel->recorder.DROPrs232mode, between(0, 1));
        enter(mainPanel->recorder.NUMsample, between(1, 15));
    }

    void showPage()
    {
        QWidget *pages[] = {mainPanel->paraPage,    mainPanel->videoPage,
                            mainPanel->calibPage,   mainPanel->recorderPage,
                            mainPanel->connectPage, mainPanel->statisticsPage};
        mainPanel->main.TABmain->setCurrentWidget(pages[pick(std::size(pages))]);
    }

    // A message box over the window for a moment; whatever runs goes on.
    void openPopup()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("INFO!"), QStringLiteral("Info"),
                        QMessageBox::Ok, mainPanel);
        QTimer::singleShot(between(0, 60), &box, [&box] { box.done(QMessageBox::Ok); });
        box.exec();
    }

    static constexpr const char *kSensorButtons[] = {"RUN",   "VIDEO", "SEND",        "GET",
                                                     "TEACH", "RESET", "START RECORD"};

    std::string oneStep()
    {
        // A user who started a recording mostly watches it for a while.
        if (recordingRuns() && std::bernoulli_distribution(0.7)(random)) {
            pause(between(5, 40));
            return "watch the recording";
        }
        const int roll = between(0, 99);
        if (roll < 40) {
            const std::string name = kSensorButtons[pick(std::size(kSensorButtons))];
            return pressSensorButton(name) ? name : name + " (dimmed)";
        }
        if (roll < 50) {
            pressStop();
            return "STOP";
        }
        if (roll < 60) {
            // Right at the loop's end: the next press in the same turn as STOP.
            pressStop();
            const std::string name = kSensorButtons[pick(std::size(kSensorButtons))];
            return "STOP, then at once " + name +
                   (pressSensorButton(name) ? std::string() : std::string(" (dimmed)"));
        }
        if (roll < 65) {
            pressRecordStop();
            return "stop recording";
        }
        if (roll < 73) {
            editParameter();
            return "edit " + shownOnThePage().describe();
        }
        if (roll < 77) {
            chooseRecorderMode();
            return "recorder mode " + std::to_string(ringValue(mainPanel->recorder.DROPrs232mode));
        }
        if (roll < 84) {
            showPage();
            return "page " + mainPanel->main.TABmain->currentWidget()->objectName().toStdString();
        }
        if (roll < 88) {
            openPopup();
            return "popup";
        }
        if (roll < 95) {
            chooseStretch();
            return "line: " + describeStretch();
        }
        if (roll < 96) {
            closeConnection();
            return "connection closed, CONNECT";
        }
        pause(between(5, 60));
        return "wait";
    }

    std::string describeStretch() const
    {
        return stretchKind ? std::string(sim::faultKindName(*stretchKind)) : "sound";
    }

    void printFigures(double seconds) const
    {
        std::printf("seam run, seed %llu: %d steps in %.1f s, %zu requests, %d recordings with %d "
                    "lines, %d reconnects, %d exchanges checked on a sound line\n  stretches:",
                    static_cast<unsigned long long>(seed), step, seconds, requests.size(),
                    recordings, linesChecked, reconnects, cleanExchanges);
        for (const auto &[name, count] : stretches)
            std::printf(" %s %d", name.c_str(), count);
        std::printf("\n  faults struck:");
        for (const FaultChoice &c : kFaultChoices)
            std::printf(" %s %d", std::string(sim::faultKindName(c.kind)).c_str(),
                        simulator->faults().hits(c.kind));
        std::printf("\n");
    }

    uint64_t seed = kDefaultSeed;
    int steps = kDefaultSteps;
    int step = 0;
    std::mt19937_64 random;
    std::vector<Received> requests;
    std::vector<Pending> pending;
    std::optional<Recording> recording;
    std::optional<ShownParameters> sendShown;
    std::optional<FaultKind> stretchKind;
    qsizetype tapSettled = 0;
    std::size_t exchangesEnded = 0;
    std::size_t requestOffset = 0;
    bool cleanArming = true;
    std::optional<std::size_t> cleanFromRequest;
    bool cleanCounting = false;
    int cleanExchanges = 0;
    int recordings = 0;
    int linesChecked = 0;
    int reconnects = 0;
    int seamsFound = 0;
    std::map<std::string, int> stretches;
    std::deque<std::string> lastSteps;
};

TEST_F(SeamTest, RandomPressesOnAFailingLineLeaveNothingBetweenThePieces)
{
    QElapsedTimer running;
    running.start();
    for (step = 1; step <= steps && seamsFound < kMaxReportedSeams && !HasFatalFailure(); ++step) {
        const std::string done = oneStep();
        lastSteps.push_back(std::to_string(step) + ": " + done);
        if (lastSteps.size() > kHistorySteps)
            lastSteps.pop_front();
        pause(between(0, 12));
        watchRecording();
        checkPresses();
    }
    // The end: every loop and recording stopped, every press accounted for.
    simulator->clearFaults();
    pressStop();
    pressRecordStop();
    waitFor([] { return !loopRunning(); }, kEndLimitMs);
    watchRecording();
    checkPresses();
    printFigures(static_cast<double>(running.elapsed()) / 1000.0);
    EXPECT_GT(recordings, 0);
    EXPECT_GT(cleanExchanges, 0);
}
