#pragma once
// Fault injection on the frames the simulated sensor sends. Each fault is a
// plan: what happens, to how many frames, with which probability. Decisions
// come from one seeded generator, so a run repeats exactly with the same seed
// and the same traffic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{

// In the order in which they act on one frame: a dropped or replaced frame is
// not corrupted any more, garbage goes in front before the frame is split.
enum class FaultKind {
    Drop,       // nothing is sent
    Close,      // the connection is closed instead of the reply
    ErrorReply, // the error reply with param 2 replaces the frame
    HeaderCrc,  // the header CRC byte is damaged
    DataCrc,    // a byte of the data part is damaged (frames with data only)
    Garbage,    // garbageBytes random bytes go out before the frame
    Split,      // the frame goes out in `pieces` parts, pauseMs apart
    Delay,      // the frame goes out delayMs late
};
inline constexpr std::size_t kFaultKinds = 8;

struct FaultPlan {
    FaultKind kind = FaultKind::Drop;
    int count = -1;           // frames to hit; -1 = every frame
    double probability = 1.0; // chance for each frame that the fault hits
    int delayMs = 0;
    int pieces = 2;
    int pauseMs = 20;
    int garbageBytes = 4;
};

struct Chunk {
    std::vector<uint8_t> bytes;
    int pauseMs = 0; // wait this long after the previous chunk has gone out
};

struct Delivery {
    std::vector<Chunk> chunks;
    bool closeConnection = false;
};

class FaultInjector
{
  public:
    explicit FaultInjector(uint64_t seed);

    // Replaces the plan of the same kind; plans of other kinds stay active.
    void setFault(const FaultPlan &plan);
    void clearFaults() { plans_.clear(); }

    Delivery apply(std::vector<uint8_t> frame);

    // Frames that went through apply(), and how many of them each kind struck.
    int frames() const { return frames_; }
    int hits(FaultKind kind) const { return hits_[static_cast<std::size_t>(kind)]; }

  private:
    bool fires(FaultPlan &plan, const std::vector<uint8_t> &frame);
    uint8_t damageMask();

    std::vector<FaultPlan> plans_;
    std::mt19937_64 random_;
    int frames_ = 0;
    std::array<int, kFaultKinds> hits_{};
};

std::string_view faultKindName(FaultKind kind);

// "KIND[:key=value,...]", e.g. "delay:ms=300,count=2" or "header-crc:p=0.25".
// Keys: count, p, ms, pieces, pause, bytes. On failure `error` says why.
std::optional<FaultPlan> parseFaultPlan(std::string_view text, std::string &error);

} // namespace sim
